#include "cutter/cutter.h"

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
    host::FileIdentity identity;
    if (!diskImage.openStream(host::openImage(options.image, &identity))) {
        print(Stream::kErr, kOpenFailedText);
        return 1;
    }
    setImageIdentity(identity);
    bool allWritten = true;
    bool read = true;
    if (options.request == Request::kList) {
        static Listing listing;
        walkImage(listing);
        if (options.json) {
            printJsonListing(listing, options.image);
        } else {
            printTextListing(listing);
        }
        read = reportImage(listing.warnings, listing.readError, options.image);
    } else {
        WalkNotes notes;
        allWritten = cutImage(notes);
        const Warnings warnings = notes.finish();
        read = reportImage(warnings, diskImage.readError(), options.image);
    }
    const bool printed = finishConsole();
    return allWritten && read && printed ? 0 : 1;
}

}  // namespace cutter
