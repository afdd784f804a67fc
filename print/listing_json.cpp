// The JSON listing (--json): the listing as one JSON document (RFC 8259) on
// standard output, for scripts. Its keys are a contract (README, the manual
// page):
//
//   {
//     "image": "disks.d88",
//     "disks": [
//       {"number": 1, "offset": 0, "kind": "program", "media": 0, "media_name": "2D", ...
//        ..., "files": [
//         {"name": "DRIVER", "size": 4096, "state": "complete", "readable": 4096},
//         ...
//       ]},
//       {"number": 2, ..., "kind": "unknown", ..., "files": []}
//     ],
//     "warnings": ["..."],
//     "warning_details": [{"code": "cut_short", "text": "...", "disk": 1, ...}],
//     "read_error": null
//   }
//
// A disk's fields: number, offset, kind ("program", "data", "unknown"),
// media (the byte), media_name ("2D", "2DD", "2HD", "1D", "1DD" or null),
// write_protect (the byte), size (the size field), name, name_bytes,
// plausible (whether its header is a disk's: judgeDiskHeader), files. Each
// warning is in "warnings" as its text and in "warning_details" as an
// object: its code, the same text and the numbers it names, for a reader
// that words it its own way (the web page). Each disk and each file is one
// line, so that a person can read the document too. The document is
// written whatever the image holds: every disk as the reader sees it (a
// disk whose size field is 0 and its repeats included, and those of a file
// that is no D88 image), and, when a read of the image failed, what was
// read before it, with read_error the reason; null when the image was read
// to the end.
//
// Its strings are written as json_writer.h says: valid UTF-8 whatever the
// image or the path, a disk's name decoded from Shift_JIS (name_bytes keeps
// its exact bytes as lower-case hex), and all of it ASCII for a terminal
// whose locale is neither UTF-8 nor Shift_JIS.
//
// The document is written as the walk goes, each disk as soon as the walk
// has recorded it, and handed to the console at once, so that a fault of
// the image's mapping finds nothing of it waiting here: the run's end at
// such a fault then closes it with a tail made before the walk.
#include "print/listing_json.h"

#include "d88/image_file.h"
#include "print/console.h"
#include "print/json_writer.h"
#include "print/report.h"

namespace cutter {

namespace {

// The document goes out a piece at a time: a console takes its text so.
constexpr std::int32_t kPieceSize = 4096;
char piece[kPieceSize + 1];

void emitPiece(const char* text) { printUtf8(Stream::kOut, text); }

JsonWriter json(piece, sizeof piece, emitPiece);
bool diskShown = false;

// A header byte, or null for a disk whose header could not be read.
void putByte(const ListedDisk& disk, std::int32_t value) {
    if (disk.headerRead) {
        json.number(value);
    } else {
        json.raw("null");
    }
}

const char* warningCode(WarningKind kind) {
    switch (kind) {
        case WarningKind::kNotD88:
            return "not_d88";
        case WarningKind::kNotADisk:
            return "not_a_disk";
        case WarningKind::kZeroSize:
            return "zero_size";
        case WarningKind::kMoreDisks:
            return "more_disks";
        case WarningKind::kCutShort:
            return "cut_short";
        case WarningKind::kPastLimit:
            break;
    }
    return "past_limit";
}

const char* stateName(FileState state) {
    switch (state) {
        case FileState::kComplete:
            return "complete";
        case FileState::kIncomplete:
            return "incomplete";
        case FileState::kMissing:
            break;
    }
    return "missing";
}

void putFile(const ListedFile& file) {
    json.raw("{\"name\": ");
    json.string(file.name);
    json.raw(", \"size\": ");
    json.number(file.size);
    json.raw(", \"state\": \"");
    json.raw(stateName(file.state));
    json.raw("\", \"readable\": ");
    json.number(file.readable);
    json.raw("}");
}

void putDisk(const ListedDisk& disk) {
    json.raw("{\"number\": ");
    json.number(disk.number);
    json.raw(", \"offset\": ");
    json.number(disk.offset);
    json.raw(", \"kind\": \"");
    json.raw(disk.plan != nullptr ? disk.plan->key : "unknown");
    json.raw("\", \"media\": ");
    putByte(disk, disk.media);
    json.raw(", \"media_name\": ");
    const char* media = disk.headerRead ? mediaName(disk.media) : nullptr;
    if (media != nullptr) {
        json.string(media);
    } else {
        json.raw("null");
    }
    json.raw(", \"write_protect\": ");
    putByte(disk, disk.writeProtect);
    json.raw(", \"size\": ");
    json.number(disk.size);
    const auto* name = reinterpret_cast<const std::uint8_t*>(disk.name);
    json.raw(", \"name\": ");
    json.shiftJisString(name, disk.nameLength);
    json.raw(", \"name_bytes\": ");
    json.hexString(name, disk.nameLength);
    json.raw(disk.verdict == HeaderVerdict::kPlausible ? ", \"plausible\": true" : ", \"plausible\": false");
    json.raw(", \"files\": [");
    for (std::int32_t f = 0; f < disk.fileCount; ++f) {
        json.raw(f == 0 ? "\n      " : ",\n      ");
        putFile(disk.files[f]);
    }
    json.raw(disk.fileCount > 0 ? "\n    ]}" : "]}");
}

// A warning as an object: its code, its text as in "warnings", and the
// numbers the text names.
void putWarningDetail(const Warning& warning, const char* image, char* text, std::size_t size) {
    json.raw("{\"code\": \"");
    json.raw(warningCode(warning.kind));
    json.raw("\", \"text\": ");
    formatWarning(warning, image, text, size);
    json.string(text);
    switch (warning.kind) {
        case WarningKind::kNotADisk:
        case WarningKind::kZeroSize:
            json.raw(", \"disk\": ");
            json.number(warning.disk);
            break;
        case WarningKind::kMoreDisks:
            json.raw(", \"limit\": ");
            json.number(kMaxDisks);
            break;
        case WarningKind::kCutShort:
            json.raw(", \"disk\": ");
            json.number(warning.disk);
            json.raw(", \"size\": ");
            json.number(warning.size);
            json.raw(", \"holds\": ");
            json.number(warning.holds);
            break;
        case WarningKind::kNotD88:
        case WarningKind::kPastLimit:
            break;
    }
    json.raw("}");
}

// The tails of a document cut short by a fault, by the fault's error:
// kFileShrank, then kMappingFault.
constexpr std::int32_t kTailSize = 512;
char faultTails[2][kTailSize];

// The tail for `error`, written into `room` by a writer of its own: it
// closes "disks" whether or not a disk was shown ("[\n  ]" when none was).
void makeFaultTail(int error, char (&room)[kTailSize]) {
    JsonWriter tail(room, kTailSize, nullptr);
    tail.raw("\n  ],\n  \"warnings\": [],\n  \"warning_details\": [],\n  \"read_error\": ");
    tail.string(readErrorReason(error));
    tail.raw("\n}\n");
}

}  // namespace

void beginJsonListing(const char* image) {
    json.setAsciiOnly(host::readerOf(Stream::kOut) == host::Reader::kOtherTerminal);
    diskShown = false;
    json.raw("{\n  \"image\": ");
    json.string(image);
    json.raw(",\n  \"disks\": [");
    json.flush();
}

void showJsonDisk(const ListedDisk& disk) {
    json.raw(diskShown ? ",\n    " : "\n    ");
    putDisk(disk);
    diskShown = true;
    json.flush();
}

void endJsonListing(const WalkEnd& end, const char* image) {
    json.raw(diskShown ? "\n  ],\n  \"warnings\": [" : "],\n  \"warnings\": [");
    static char text[8192];
    const Warnings& warnings = end.warnings;
    for (std::int32_t i = 0; i < warnings.count; ++i) {
        json.raw(i == 0 ? "\n    " : ",\n    ");
        formatWarning(warnings.items[i], image, text, sizeof text);
        json.string(text);
    }
    json.raw(warnings.count > 0 ? "\n  ],\n  \"warning_details\": [" : "],\n  \"warning_details\": [");
    for (std::int32_t i = 0; i < warnings.count; ++i) {
        json.raw(i == 0 ? "\n    " : ",\n    ");
        putWarningDetail(warnings.items[i], image, text, sizeof text);
    }
    json.raw(warnings.count > 0 ? "\n  ],\n  \"read_error\": " : "],\n  \"read_error\": ");
    if (end.readError != 0) {
        json.string(readErrorReason(end.readError));
    } else {
        json.raw("null");
    }
    json.raw("\n}\n");
    json.flush();
}

const char* jsonFaultTail(int error) {
    const int which = error == d88::kFileShrank ? 0 : 1;
    makeFaultTail(error, faultTails[which]);
    return faultTails[which];
}

}  // namespace cutter
