#include "main/command.h"

#include "cutter/listing.h"
#include "cutter/options.h"
#include "cutter/plans.h"
#include "d88/image_file.h"
#include "main/cut.h"
#include "platform/host.h"
#include "platform/launch.h"
#include "print/console.h"
#include "print/listing_json.h"
#include "print/listing_text.h"
#include "print/messages.h"
#include "print/report.h"

namespace cutter {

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

// The lines a run ends with when a fault of the image's mapping cuts it
// short, by the fault's error: made before the walk, for the end at the
// fault formats nothing.
PreparedLine shrankLine;
PreparedLine faultLine;

// Readies the end of the run at a fault of the image's mapping (see
// host::prepareFaultEnd): the read error's line, and once a JSON document
// has begun, the rest of it.
void prepareFaultEnd(const char* image, bool documentBegun) {
    prepareLine(shrankLine, kReadFailedFormat, image, readErrorReason(d88::kFileShrank));
    prepareLine(faultLine, kReadFailedFormat, image, readErrorReason(d88::kMappingFault));
    host::prepareFaultEnd({documentBegun ? jsonFaultTail(d88::kFileShrank) : "", shrankLine.text},
                          {documentBegun ? jsonFaultTail(d88::kMappingFault) : "", faultLine.text});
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
    prepareFaultEnd(options.image, false);
    const host::OpenedImage opened = host::openImage(options.image);
    if (!diskImage.openStream(opened.file)) {
        print(Stream::kErr, kOpenFailedText);
        printLine(Stream::kErr, kOpenFailedFormat, options.image, opened.failure);
        return 1;
    }
    bool allWritten = true;
    WalkEnd end{};
    if (options.request == Request::kCut) {
        const CutEnd cut = cutImage(opened.identity);
        end = cut.walk;
        allWritten = cut.allWritten;
    } else if (options.json) {
        // Each disk is shown as soon as it is walked, as a cut cuts it.
        beginJsonListing(options.image);
        prepareFaultEnd(options.image, true);
        end = listImage(showJsonDisk);
        endJsonListing(end, options.image);
    } else {
        beginTextListing();
        end = listImage(showTextDisk);
        endTextListing();
    }
    const bool read = reportImage(end, options.image);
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
