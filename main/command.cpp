#include "main/command.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "print/console.h"
#include "platform/host.h"
#include "platform/launch.h"
#include "cutter/listing.h"
#include "print/messages.h"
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

// Cuts every recognised disk in file order. Returns false when an output
// file could not be written. A failed read of the image ends the walk: what
// follows could not be trusted to be the image's.
bool cutImage(WalkNotes& notes) {
    bool allWritten = true;
    const std::int32_t count = diskImage.diskCount();
    for (std::int32_t i = 0; i < count && diskImage.readError() == 0; ++i) {
        // A failed selection leaves the disk size at 0, so the boot sector
        // read delivers nothing and the disk passes unrecognised.
        diskImage.selectDisk(i);
        const DiskPlan* plan = planForSelectedDisk();
        notes.noteSelectedDisk(plan);
        if (plan != nullptr) {
            print(Stream::kOut, *plan->recognisedText);
            allWritten &= runPlan(*plan);
        }
    }
    return allWritten;
}

// The lines a run ends with when a fault of the image's mapping ends it:
// made when the image is opened, since the fault's handler may not make
// them.
PreparedLine shrankLine;
PreparedLine faultLine;
// Whether a JSON listing is being written, which the fault then closes.
volatile std::sig_atomic_t jsonUnderWay = 0;

// Ends the run at a fault of the image's mapping (see d88::setFaultExit),
// as a failed read ends it: the temporary file being written (if any) is
// removed, files already cut stay, and the image's read error is the last
// word. This runs in the fault's handler, a signal handler on POSIX: it
// writes only what was made before, through calls a signal handler may
// make.
void endAtImageFault(int error) {
    host::removePendingTemporary();
    if (jsonUnderWay != 0) {
        endJsonListingAtFault(error);
    }
    endConsoleAtFault(error == d88::kFileShrank ? shrankLine : faultLine);
    std::_Exit(1);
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
    prepareLine(shrankLine, kReadFailedFormat, options.image, kFileShrankReason);
    prepareLine(faultLine, kReadFailedFormat, options.image, host::systemReason(d88::kMappingFault));
    d88::setFaultExit(endAtImageFault);
    const host::OpenedImage opened = host::openImage(options.image);
    if (!diskImage.openStream(opened.file)) {
        print(Stream::kErr, kOpenFailedText);
        printLine(Stream::kErr, kOpenFailedFormat, options.image, opened.failure);
        return 1;
    }
    setImageIdentity(opened.identity);
    bool allWritten = true;
    bool read = true;
    if (options.request == Request::kList) {
        // Each disk is shown as soon as it is walked, as a cut cuts it.
        static Listing listing;
        if (options.json) {
            beginJsonListing(options.image);
            jsonUnderWay = 1;
            walkImage(listing, showJsonDisk);
            jsonUnderWay = 0;
            endJsonListing(listing, options.image);
        } else {
            beginTextListing();
            walkImage(listing, showTextDisk);
            endTextListing();
        }
        read = reportImage(listing.warnings, listing.readError, options.image);
    } else {
        WalkNotes notes;
        allWritten = cutImage(notes);
        const Warnings warnings = notes.finish();
        read = reportImage(warnings, diskImage.readError(), options.image);
    }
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
    const bool fromExplorer = host::startedFromExplorer(host::launchFacts());
    const int status = runCommandLine(argc, argv, fromExplorer);
    if (fromExplorer) {
        // The window closes with the command: what it said stays until read.
        print(Stream::kErr, kPressEnterText);
        host::waitForEnter();
    }
    return status;
}

}  // namespace cutter
