/*
 * Words what a walk over an image found: names for media bytes, warning texts built from the
 * formats in messages.h, and the reason a read failed. reportImage runs once a walk is over and
 * prints either the read error alone or each warning in the walk's order, each formatted by
 * formatWarning into one shared buffer.
 */
#include "print/report.h"

#include <cstdio>

#include "d88/image_file.h"
#include "platform/host.h"
#include "print/console.h"
#include "print/messages.h"

namespace cutter {

const char* mediaName(std::int32_t media) {
    switch (media) {
        case 0x00:
            return "2D";
        case 0x10:
            return "2DD";
        case 0x20:
            return "2HD";
        case 0x30:
            return "1D";
        case 0x40:
            return "1DD";
        default:
            return nullptr;
    }
}

// Both limit arguments are kMaxDisks. snprintf cuts a text longer than size short rather than
// overrun it.
void formatWarning(const Warning& warning, const char* image, char* text, std::size_t size) {
    const long limit = kMaxDisks;
    switch (warning.kind) {
        case WarningKind::kNotD88:
            std::snprintf(text, size, kNotD88Format, image);
            return;
        case WarningKind::kNotADisk:
            std::snprintf(text, size, kNotADiskFormat, static_cast<long>(warning.disk), image);
            return;
        case WarningKind::kZeroSize:
            std::snprintf(text, size, kZeroSizeFormat, static_cast<long>(warning.disk), image, limit);
            return;
        case WarningKind::kMoreDisks:
            std::snprintf(text, size, kMoreDisksFormat, image, limit, limit);
            return;
        case WarningKind::kCutShort:
            std::snprintf(text, size, kCutShortFormat, image, static_cast<long>(warning.disk),
                          static_cast<unsigned long>(warning.size), static_cast<unsigned long>(warning.holds));
            return;
        case WarningKind::kPastLimit:
            std::snprintf(text, size, kPastLimitFormat, image);
            return;
    }
}

const char* readErrorReason(int error) {
    return error == d88::kFileShrank    ? kFileShrankReason
           : error == d88::kFileChanged ? kFileChangedReason
                                        : host::systemReason(error);
}

bool reportImage(const WalkEnd& end, const char* image) {
    // A read error is printed alone: warnings gathered before it go unshown, and false tells the
    // caller the image was not read to the end.
    if (end.readError != 0) {
        printLine(Stream::kErr, kReadFailedFormat, image, readErrorReason(end.readError));
        return false;
    }
    // Static, and reused for each warning: each text is printed before the next one overwrites it.
    static char text[8192];
    for (std::int32_t i = 0; i < end.warnings.count; ++i) {
        formatWarning(end.warnings.items[i], image, text, sizeof text);
        printLine(Stream::kErr, kImageWarningFormat, text);
    }
    return true;
}

}  // namespace cutter
