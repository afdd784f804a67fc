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
//     "read_error": null
//   }
//
// A disk's fields: number, offset, kind ("program", "data", "unknown"),
// media (the byte), media_name ("2D", "2DD", "2HD" or null), write_protect
// (the byte), size (the size field), name, name_bytes, files. Each disk and
// each file is one line, so that a person can read the document too. The
// document is written whatever the image holds: every disk as the reader
// sees it (a disk whose size field is 0 and its repeats included), and, when
// a read of the image failed, what was read before it, with read_error the
// reason; null when the image was read to the end.
//
// Every string is valid UTF-8 and holds no raw control character, whatever
// the image or the path:
//   - a disk's name is decoded from Shift_JIS with the text listing's table
//     (shift_jis.h); a byte that begins no character becomes U+FFFD, and
//     name_bytes keeps the name's exact bytes as lower-case hex;
//   - the image's path (and the warnings, which repeat it) is taken as
//     UTF-8; a byte that is not part of a valid UTF-8 character becomes
//     U+FFFD;
//   - ", \ and the control characters (C0, DEL, C1), and U+2028 and U+2029,
//     which end a line in JavaScript, are escaped; nothing else is, but on
//     a terminal whose locale is neither UTF-8 nor Shift_JIS, where every
//     character past ASCII is (the document is ASCII there).
//
// The writer is this file's own rather than a library's. The tool depends
// on the C library alone and uses no C++ runtime (no exceptions, no RTTI,
// nothing allocated per operation): the C libraries Debian keeps (json-c,
// Jansson) would be a second dependency of the package and of the static
// and Windows builds, and the C++ ones (nlohmann/json, JsonCpp, RapidJSON)
// throw, allocate or need the C++ library. None turns bytes that are not
// UTF-8 into U+FFFD, which is most of what is needed here; the document's
// shape is fixed, so its writer is a hundred lines.
#include <cstdio>
#include <cstring>

#include "print/console.h"
#include "cutter/listing.h"
#include "print/shift_jis.h"
#include "print/utf8.h"

namespace cutter {

namespace {

// The document goes out in pieces, each ending between two characters: a
// console takes its text a piece at a time.
constexpr std::int32_t kPieceSize = 4096;
char piece[kPieceSize + 1];
std::int32_t pieceUsed = 0;

void flushPiece() {
    if (pieceUsed > 0) {
        piece[pieceUsed] = '\0';
        printUtf8(Stream::kOut, piece);
        pieceUsed = 0;
    }
}

// Appends `length` bytes, at most one character's or one number's.
void put(const char* bytes, std::int32_t length) {
    if (pieceUsed + length > kPieceSize) {
        flushPiece();
    }
    std::memcpy(piece + pieceUsed, bytes, static_cast<std::size_t>(length));
    pieceUsed += length;
}

// ASCII that needs no escape: the document's punctuation and keys.
void putText(const char* text) {
    for (; *text != '\0'; ++text) {
        put(text, 1);
    }
}

constexpr std::uint32_t kReplacement = 0xFFFD;

// A terminal whose locale is neither UTF-8 nor Shift_JIS takes the bytes
// 0x80-0x9F of a UTF-8 character for controls: for such a reader every
// character past ASCII is written as its \u escape, and the document is
// ASCII. Every other reader gets UTF-8.
bool asciiOnly = false;

void putEscape(std::uint32_t unit) {
    char bytes[16];
    std::snprintf(bytes, sizeof bytes, "\\u%04x", static_cast<unsigned>(unit));
    put(bytes, 6);
}

void putCharacter(std::uint32_t c) {
    char bytes[16];
    switch (c) {
        case '"':
            put("\\\"", 2);
            return;
        case '\\':
            put("\\\\", 2);
            return;
        case '\n':
            put("\\n", 2);
            return;
        case '\t':
            put("\\t", 2);
            return;
        case '\r':
            put("\\r", 2);
            return;
        default:
            break;
    }
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    if (control || c == 0x2028 || c == 0x2029 || (asciiOnly && c >= 0x80 && c < 0x10000)) {
        putEscape(c);
        return;
    }
    if (asciiOnly && c >= 0x10000) {
        putEscape(0xD800 + ((c - 0x10000) >> 10));  // a surrogate pair
        putEscape(0xDC00 + ((c - 0x10000) & 0x3FF));
        return;
    }
    put(bytes, encodeUtf8(c, bytes));
}

struct Decoded {
    std::uint32_t character;
    std::size_t length;
};

// The UTF-8 character at `text`, of which `left` bytes (at least 1) remain:
// U+FFFD and one byte where no valid one starts (RFC 3629: no overlong
// form, no surrogate, nothing past U+10FFFF).
Decoded utf8At(const std::uint8_t* text, std::size_t left) {
    const std::uint8_t lead = text[0];
    if (lead < 0x80) {
        return {lead, 1};
    }
    // The sequence's length, the lead's bits of the character, and the least
    // character that needs that length.
    const std::size_t length = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    const std::uint32_t leadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    std::uint32_t c = lead & leadBits[length];
    if (length == 0 || left < length) {
        return {kReplacement, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) {
            return {kReplacement, 1};
        }
        c = c << 6 | (text[i] & 0x3Fu);
    }
    if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return {kReplacement, 1};
    }
    return {c, length};
}

// A string given as UTF-8, which it may fail to be.
void putString(const char* text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    const std::size_t length = std::strlen(text);
    put("\"", 1);
    for (std::size_t at = 0; at < length;) {
        const Decoded decoded = utf8At(bytes + at, length - at);
        putCharacter(decoded.character);
        at += decoded.length;
    }
    put("\"", 1);
}

// A disk's name, decoded from Shift_JIS.
void putShiftJisString(const std::uint8_t* text, std::int32_t length) {
    put("\"", 1);
    for (std::int32_t at = 0; at < length;) {
        const ShiftJisUnit unit = shiftJisUnitAt(text + at, length - at);
        putCharacter(unit.character != 0 ? unit.character : kReplacement);
        at += unit.length;
    }
    put("\"", 1);
}

void putHexString(const std::uint8_t* bytes, std::int32_t length) {
    static const char kHexDigits[] = "0123456789abcdef";
    put("\"", 1);
    for (std::int32_t i = 0; i < length; ++i) {
        const char pair[2] = {kHexDigits[bytes[i] >> 4], kHexDigits[bytes[i] & 0x0F]};
        put(pair, 2);
    }
    put("\"", 1);
}

void putNumber(long long value) {
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%lld", value);
    if (length > 0) {
        put(digits, length);
    }
}

// A header byte, or null for a disk whose header could not be read.
void putByte(const ListedDisk& disk, std::int32_t value) {
    if (disk.headerRead) {
        putNumber(value);
    } else {
        putText("null");
    }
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
    putText("{\"name\": ");
    putString(file.name);
    putText(", \"size\": ");
    putNumber(file.size);
    putText(", \"state\": \"");
    putText(stateName(file.state));
    putText("\", \"readable\": ");
    putNumber(file.readable);
    putText("}");
}

void putDisk(const ListedDisk& disk) {
    putText("{\"number\": ");
    putNumber(disk.number);
    putText(", \"offset\": ");
    putNumber(disk.offset);
    putText(", \"kind\": \"");
    putText(disk.plan != nullptr ? disk.plan->key : "unknown");
    putText("\", \"media\": ");
    putByte(disk, disk.media);
    putText(", \"media_name\": ");
    const char* media = disk.headerRead ? mediaName(disk.media) : nullptr;
    if (media != nullptr) {
        putString(media);
    } else {
        putText("null");
    }
    putText(", \"write_protect\": ");
    putByte(disk, disk.writeProtect);
    putText(", \"size\": ");
    putNumber(disk.size);
    const auto* name = reinterpret_cast<const std::uint8_t*>(disk.name);
    putText(", \"name\": ");
    putShiftJisString(name, disk.nameLength);
    putText(", \"name_bytes\": ");
    putHexString(name, disk.nameLength);
    putText(", \"files\": [");
    for (std::int32_t f = 0; f < disk.fileCount; ++f) {
        putText(f == 0 ? "\n      " : ",\n      ");
        putFile(disk.files[f]);
    }
    putText(disk.fileCount > 0 ? "\n    ]}" : "]}");
}

}  // namespace

namespace {

// How the document ends when a fault of the image's mapping ends the run
// in the middle of the walk: made at its start, since the fault's handler
// may not make it. By whether a disk was shown, and by the fault's error.
constexpr std::int32_t kTailSize = 512;
char faultTails[2][2][kTailSize];
bool diskShown = false;

// The rest of the document from the closing of "disks" on.
void putEnd(const Warnings& warnings, int readError, const char* image) {
    putText(diskShown ? "\n  ],\n  \"warnings\": [" : "],\n  \"warnings\": [");
    static char text[8192];
    for (std::int32_t i = 0; i < warnings.count; ++i) {
        putText(i == 0 ? "\n    " : ",\n    ");
        formatWarning(warnings.items[i], image, text, sizeof text);
        putString(text);
    }
    putText(warnings.count > 0 ? "\n  ],\n  \"read_error\": " : "],\n  \"read_error\": ");
    if (readError != 0) {
        putString(readErrorReason(readError));
    } else {
        putText("null");
    }
    putText("\n}\n");
}

// Makes faultTails with the writer itself, before anything of the
// document is written.
void makeFaultTails(const char* image) {
    const int errors[2] = {d88::kFileShrank, d88::kMappingFault};
    for (int shown = 0; shown < 2; ++shown) {
        for (int e = 0; e < 2; ++e) {
            diskShown = shown != 0;
            pieceUsed = 0;
            putEnd(Warnings{}, errors[e], image);
            const std::int32_t length = pieceUsed < kTailSize - 1 ? pieceUsed : 0;
            std::memcpy(faultTails[shown][e], piece, static_cast<std::size_t>(length));
            faultTails[shown][e][length] = '\0';
        }
    }
    diskShown = false;
    pieceUsed = 0;
}

}  // namespace

void beginJsonListing(const char* image) {
    asciiOnly = host::readerOf(Stream::kOut) == host::Reader::kOtherTerminal;
    makeFaultTails(image);
    putText("{\n  \"image\": ");
    putString(image);
    putText(",\n  \"disks\": [");
}

void showJsonDisk(const ListedDisk& disk) {
    putText(diskShown ? ",\n    " : "\n    ");
    putDisk(disk);
    diskShown = true;
}

void endJsonListing(const Listing& listing, const char* image) {
    putEnd(listing.warnings, listing.readError, image);
    flushPiece();
}

void printJsonListing(const Listing& listing, const char* image) {
    beginJsonListing(image);
    for (std::int32_t i = 0; i < listing.diskCount; ++i) {
        showJsonDisk(listing.disks[i]);
    }
    endJsonListing(listing, image);
}

void endJsonListingAtFault(int error) {
    putText(faultTails[diskShown ? 1 : 0][error == d88::kFileShrank ? 0 : 1]);
    flushPiece();
}

}  // namespace cutter
