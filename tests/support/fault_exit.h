// The reader maps an image only for a process that has set a fault exit
// (d88::setFaultExit). This one, for the tests, ends the process with a
// status that names the error, which a death test checks.
#ifndef TESTS_SUPPORT_FAULT_EXIT_H
#define TESTS_SUPPORT_FAULT_EXIT_H

#include <unistd.h>

#include "d88/image_file.h"

namespace fixture {

constexpr int kShrankStatus = 71;  // d88::kFileShrank
constexpr int kFaultStatus = 72;   // d88::kMappingFault

inline void exitOnFault(int error) { _exit(error == d88::kFileShrank ? kShrankStatus : kFaultStatus); }

// Files opened while one lives are mapped, as the command maps them.
class MappingAllowed {
public:
    MappingAllowed() { d88::setFaultExit(exitOnFault); }
    ~MappingAllowed() { d88::setFaultExit(nullptr); }
    MappingAllowed(const MappingAllowed&) = delete;
    MappingAllowed& operator=(const MappingAllowed&) = delete;
};

}  // namespace fixture

#endif
