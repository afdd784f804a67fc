// TEMPORARY STAND-IN for the JSON listing (--json), which is being written
// beside the page; it is removed when that lands, and the page then reads
// the real one. It writes the keys the page reads, in the documented shape:
//
//   {"image": "NAME", "disks": [{"number", "offset", "kind", "media",
//     "media_name", "write_protect", "size", "name", "name_bytes",
//     "files": [{"name", "size", "state", "readable"}]}],
//    "warnings": ["..."], "error": null | "..."}
//
// Unlike the real one, a disk name's bytes that no character stands for
// are shown as \xNN, as the text listing shows them.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cutter/console.h"
#include "cutter/listing.h"
#include "cutter/messages.h"
#include "cutter/shift_jis.h"

namespace cutter {

namespace {

char document[200 * 1024];
std::size_t used = 0;

void put(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(document + used, sizeof document - used, format, args);
    va_end(args);
    if (n > 0) {
        used += static_cast<std::size_t>(n);
        if (used >= sizeof document) {
            used = sizeof document - 1;
        }
    }
}

void putString(const char* text) {
    put("\"");
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p == '"' || *p == '\\') {
            put("\\%c", *p);
        } else if (*p < 0x20 || *p == 0x7F) {
            put("\\u%04x", *p);
        } else {
            put("%c", *p);
        }
    }
    put("\"");
}

const char* kindOf(const ListedDisk& disk) {
    if (disk.plan == nullptr) {
        return "unknown";
    }
    return std::strcmp(disk.plan->kind, "Program Disk") == 0 ? "program" : "data";
}

const char* mediaName(std::int32_t media) {
    switch (media) {
        case 0x00: return "\"2D\"";
        case 0x10: return "\"2DD\"";
        case 0x20: return "\"2HD\"";
        default: return "null";
    }
}

const char* stateOf(FileState state) {
    switch (state) {
        case FileState::kComplete: return "complete";
        case FileState::kIncomplete: return "incomplete";
        case FileState::kMissing: return "missing";
    }
    return "missing";
}

void putDisk(const ListedDisk& disk) {
    put("{\"number\": %ld, \"offset\": %lld, \"kind\": \"%s\", ", static_cast<long>(disk.number),
        static_cast<long long>(disk.offset), kindOf(disk));
    if (disk.headerRead) {
        put("\"media\": %ld, \"media_name\": %s, \"write_protect\": %ld, ", static_cast<long>(disk.media),
            mediaName(disk.media), static_cast<long>(disk.writeProtect));
    } else {
        put("\"media\": null, \"media_name\": null, \"write_protect\": null, ");
    }
    put("\"size\": %lu, \"name\": ", static_cast<unsigned long>(disk.size));
    char utf8Name[shiftJisFormSize(kDiskNameSize)];
    char storedName[shiftJisFormSize(kDiskNameSize)];
    showShiftJis(reinterpret_cast<const std::uint8_t*>(disk.name), disk.nameLength, utf8Name, storedName);
    putString(utf8Name);
    put(", \"name_bytes\": \"");
    for (std::int32_t i = 0; i < disk.nameLength; ++i) {
        put("%02x", static_cast<unsigned>(static_cast<unsigned char>(disk.name[i])));
    }
    put("\", \"files\": [");
    for (std::int32_t f = 0; f < disk.fileCount; ++f) {
        const ListedFile& file = disk.files[f];
        put("%s{\"name\": ", f > 0 ? ", " : "");
        putString(file.name);
        put(", \"size\": %ld, \"state\": \"%s\", \"readable\": %ld}", static_cast<long>(file.size),
            stateOf(file.state), static_cast<long>(file.readable));
    }
    put("]}");
}

}  // namespace

void printJsonListing(const Listing& listing, const char* image) {
    used = 0;
    put("{\"image\": ");
    putString(image);
    put(", \"disks\": [");
    for (std::int32_t i = 0; i < listing.diskCount; ++i) {
        put(i > 0 ? ",\n  " : "\n  ");
        putDisk(listing.disks[i]);
    }
    put("],\n \"warnings\": [");
    if (diskImage.hasMoreDisks()) {
        char line[256];
        std::snprintf(line, sizeof line, "the image holds more than %ld disks; only the first %ld were read",
                      static_cast<long>(kMaxDisks), static_cast<long>(kMaxDisks));
        putString(line);
    }
    put("],\n \"error\": ");
    if (listing.readError != 0) {
        putString(listing.readError == d88::kFileShrank    ? kFileShrankReason
                  : listing.readError == d88::kFileChanged ? kFileChangedReason
                                                          : host::systemReason(listing.readError));
    } else {
        put("null");
    }
    put("}\n");
    print(Stream::kOut, host::ConsoleText{document, nullptr});
}

}  // namespace cutter
