// D88 images in the layouts their writers are known to produce, built in
// memory: no real image of anyone's software may be kept with the tests.
// The header rule must take every disk of each for a disk.
#ifndef TESTS_SUPPORT_D88_LAYOUTS_H
#define TESTS_SUPPORT_D88_LAYOUTS_H

#include <string>
#include <vector>

#include "tests/support/d88_builder.h"

namespace fixture {

struct NamedImage {
    std::string name;
    Bytes bytes;
};

// Blank disks of each media type, formatted and not, write-protected or
// not, in the header of 688 bytes and the older tools' 672, one disk to a
// file and several.
std::vector<NamedImage> d88Layouts();

}  // namespace fixture

#endif
