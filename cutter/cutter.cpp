#include "cutter/cutter.h"

#include <cstring>

#include "cutter/console.h"
#include "cutter/host.h"
#include "cutter/launch.h"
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

// Carries out the command line and returns the exit status. Started from
// Explorer, the run differs only where a user without a command prompt
// needs it to: a hint in place of the usage line, the files beside the
// image (Explorer's choice of current directory is no place to look for
// them), and a line that names the folder they went to.
int runCommandLine(int argc, char* argv[], bool fromExplorer) {
    const Options options = parseOptions(argc, argv, host::kHelpSwitch);
    switch (options.request) {
        case Request::kBadOption:
            reportBadOption(options);
            printLine(Stream::kErr, kUsageFormat, invocationName(argc, argv));
            return 1;
        case Request::kUsage:
            if (fromExplorer) {
                print(Stream::kErr, kExplorerHintText);
            } else {
                printLine(Stream::kErr, kUsageFormat, invocationName(argc, argv));
            }
            return 1;
        case Request::kHelp:
            printLine(Stream::kOut, kHelpUsageFormat, invocationName(argc, argv));
            print(Stream::kOut, host::ConsoleText{kHelpText, nullptr});
            printLine(Stream::kOut, kReportBugsFormat, D88CUT_BUG_ADDRESS);
            return finishConsole() ? 0 : 1;
        case Request::kVersion:
            printLine(Stream::kOut, kVersionFormat, D88CUT_VERSION);
            print(Stream::kOut, host::ConsoleText{kVersionNotice, nullptr});
            return finishConsole() ? 0 : 1;
        case Request::kCut:
        case Request::kList:
            break;
    }
    const bool cutFromExplorer = fromExplorer && options.request == Request::kCut;
    const char* directory = options.directory;
    if (cutFromExplorer && directory == nullptr) {
        directory = host::folderOf(options.image);
    }
    // The directory is checked before the image is opened, for a listing
    // too: a command line that names one that cannot be used is wrong.
    if (const char* reason = host::useOutputDirectory(directory)) {
        printLine(Stream::kErr, kDirectoryFailedFormat, directory, reason);
        return 1;
    }
    const host::OpenedImage opened = host::openImage(options.image);
    if (!diskImage.openStream(opened.file)) {
        print(Stream::kErr, kOpenFailedText);
        printLine(Stream::kErr, kOpenFailedFormat, options.image, opened.failure);
        return 1;
    }
    setImageIdentity(opened.identity);
    bool allWritten = true;
    if (options.request == Request::kList) {
        static Listing listing;
        walkImage(listing);
        printTextListing(listing);
    } else {
        allWritten = cutImage();
    }
    const bool read = imageWasRead(options.image);
    if (cutFromExplorer) {
        if (const char* folder = host::absolutePath(directory != nullptr ? directory : ".")) {
            printLine(Stream::kOut, kOutputFolderFormat, folder);
        }
    }
    const bool printed = finishConsole();
    return allWritten && read && printed ? 0 : 1;
}

}  // namespace

int runCommand(int argc, char* argv[]) {
    host::beginRun();
    beginConsole();
    const bool fromExplorer = startedFromExplorer(host::launchFacts());
    const int status = runCommandLine(argc, argv, fromExplorer);
    if (fromExplorer) {
        // The window closes with the command: what it said stays until read.
        print(Stream::kErr, kPressEnterText);
        host::waitForEnter();
    }
    return status;
}

}  // namespace cutter
