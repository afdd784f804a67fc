#include "cutter/cutter.h"

#include <cstdlib>
#include <cstring>

#include "cutter/console.h"
#include "cutter/host.h"
#include "cutter/listing.h"
#include "cutter/messages.h"
#include "cutter/options.h"
#include "cutter/plans.h"

namespace cutter {

D88Image diskImage;
std::uint8_t sectorBuffer[kSectorBufferSize];

namespace {

const char* invocationName(int argc, char* argv[]) {
    if (argc > 0 && argv[0] != nullptr) {
        return argv[0];
    }
    return "d88cut";
}

// The line that names a wrong option; the usage line follows it.
void reportBadOption(const Options& options) {
    const char* format = kUnknownOptionFormat;
    switch (options.problem) {
        case OptionProblem::kAmbiguous:
            format = kAmbiguousOptionFormat;
            break;
        case OptionProblem::kNeedsDirectory:
            format = kNeedsDirectoryFormat;
            break;
        case OptionProblem::kTakesNoArgument:
            format = kTakesNoArgumentFormat;
            break;
        case OptionProblem::kNone:
        case OptionProblem::kUnknown:
            break;
    }
    printLine(Stream::kErr, format, options.optionPrefix, options.optionLength, options.option);
}

// Cuts the selected disk if a plan knows it. Returns false when an output
// file could not be written.
bool cutSelectedDisk() {
    const DiskPlan* plan = planForSelectedDisk();
    if (plan == nullptr) {
        return true;
    }
    print(Stream::kOut, *plan->recognisedText);
    return runPlan(*plan);
}

// Cuts every recognised disk in file order. A failed read of the image ends
// the walk: what follows could not be trusted to be the image's.
bool cutImage() {
    bool allWritten = true;
    const std::int32_t count = diskImage.diskCount();
    for (std::int32_t i = 0; i < count && diskImage.readError() == 0; ++i) {
        // A failed selection leaves the disk size at 0, so the boot sector
        // read delivers nothing and the disk passes unrecognised.
        diskImage.selectDisk(i);
        allWritten &= cutSelectedDisk();
    }
    return allWritten;
}

// Says so when a read of the image failed, or the image is no longer what
// was read (it shrank or changed under the tool); false then. Otherwise
// says so when the image holds disks past the reader's limit.
bool imageWasRead(const char* path) {
    if (diskImage.checkUnchanged()) {
        if (diskImage.hasMoreDisks()) {
            printLine(Stream::kErr, kMoreDisksFormat, path, static_cast<long>(kMaxDisks),
                      static_cast<long>(kMaxDisks));
        }
        return true;
    }
    const int error = diskImage.readError();
    const char* reason = error == d88::kFileShrank    ? kFileShrankReason
                         : error == d88::kFileChanged ? kFileChangedReason
                                                      : host::systemReason(error);
    printLine(Stream::kErr, kReadFailedFormat, path, reason);
    return false;
}

// The lines a run ends with when a fault of the image's mapping ends it:
// made when the image is opened, since the fault's handler may not make
// them.
PreparedLine shrankLine;
PreparedLine faultLine;

// Ends the run at a fault of the image's mapping (see d88::setFaultExit),
// as a failed read ends it: the temporary file being written (if any) is
// removed, files already cut stay, and the image's read error is the last
// word. This runs in the fault's handler, a signal handler on POSIX: it
// writes only what was made before, through calls a signal handler may
// make.
void endAtImageFault(int error) {
    host::removePendingTemporary();
    endConsoleAtFault(error == d88::kFileShrank ? shrankLine : faultLine);
    std::_Exit(1);
}

}  // namespace

int runCommand(int argc, char* argv[]) {
    host::beginRun();
    beginConsole();
    const Options options = parseOptions(argc, argv, host::kHelpSwitch);
    switch (options.request) {
        case Request::kBadOption:
            reportBadOption(options);
            printLine(Stream::kErr, kUsageFormat, invocationName(argc, argv));
            return 1;
        case Request::kUsage:
            printLine(Stream::kErr, kUsageFormat, invocationName(argc, argv));
            return 1;
        case Request::kHelp:
            printLine(Stream::kOut, kUsageFormat, invocationName(argc, argv));
            print(Stream::kOut, host::ConsoleText{kHelpText, nullptr});
            return finishConsole() ? 0 : 1;
        case Request::kVersion:
            printLine(Stream::kOut, kVersionFormat, D88CUT_VERSION);
            print(Stream::kOut, host::ConsoleText{kVersionNotice, nullptr});
            return finishConsole() ? 0 : 1;
        case Request::kCut:
        case Request::kList:
            break;
    }
    // The directory is checked before the image is opened, for a listing
    // too: a command line that names one that cannot be used is wrong.
    if (const char* reason = host::useOutputDirectory(options.directory)) {
        printLine(Stream::kErr, kDirectoryFailedFormat, options.directory, reason);
        return 1;
    }
    prepareLine(shrankLine, kReadFailedFormat, options.image, kFileShrankReason);
    prepareLine(faultLine, kReadFailedFormat, options.image, host::systemReason(d88::kMappingFault));
    d88::setFaultExit(endAtImageFault);
    host::FileIdentity identity;
    if (!diskImage.openStream(host::openImage(options.image, &identity))) {
        print(Stream::kErr, kOpenFailedText);
        return 1;
    }
    setImageIdentity(identity);
    bool allWritten = true;
    if (options.request == Request::kList) {
        listImage();
    } else {
        allWritten = cutImage();
    }
    const bool read = imageWasRead(options.image);
    const bool printed = finishConsole();
    return allWritten && read && printed ? 0 : 1;
}

}  // namespace cutter
