// The text listing (--list): a header, a line for each disk, and under each
// disk a plan knows, a line for each file a cut would write, with how much
// of it the disk holds. The format is for people and for scripts alike.
//
//   disk  kind          media  protect        size  name
//      1  Program Disk  2D     no           348848  SAMPLE PROGRAM
//           DRIVER      4096  complete
//           VOICE       1024  missing
//           MUS100      2048  incomplete 512
//      2  unknown       2HD    yes            5184  NOTES
//
// Columns have fixed widths, so that every field starts at the same place
// on every line; the disk's name comes last, and a line with no name ends
// after the size. The kind is the plan's ("Program Disk", "Data Disk") or
// "unknown". The media byte is shown as 2D, 2DD or 2HD, the write-protect
// byte as no or yes, and either as 0xNN when it is none of them ("-" for a
// disk whose header could not be read). The size is the disk's size field.
// The name is shown as shift_jis.h says.
#include <cstdio>

#include "cutter/console.h"
#include "cutter/listing.h"
#include "cutter/messages.h"
#include "cutter/shift_jis.h"

namespace cutter {

namespace {

// What a header byte's values mean, as the format names them.
struct ByteName {
    std::int32_t value;
    const char* name;
};

constexpr ByteName kMediaNames[] = {{0x00, "2D"}, {0x10, "2DD"}, {0x20, "2HD"}};
constexpr ByteName kWriteProtectNames[] = {{0x00, "no"}, {0x10, "yes"}};

// Room for "0xNN" and for "-", the mark of a byte no header gave.
constexpr std::size_t kByteTextSize = 8;

template <std::size_t kCount>
const char* nameOf(std::int32_t value, const ByteName (&names)[kCount], char (&text)[kByteTextSize]) {
    for (const ByteName& known : names) {
        if (known.value == value) {
            return known.name;
        }
    }
    if (value < 0) {
        return "-";
    }
    std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(value & 0xFF));
    return text;
}

// A disk line's fixed part takes under 60 bytes; the name at most
// shiftJisFormSize(kDiskNameSize).
constexpr std::size_t kLineSize = 256;

void formatDiskLine(char (&line)[kLineSize], const ListedDisk& disk, const char* name) {
    char mediaText[kByteTextSize];
    char protectText[kByteTextSize];
    std::snprintf(line, sizeof line, kListedDiskFormat, static_cast<long>(disk.number),
                  disk.plan != nullptr ? disk.plan->kind : kUnknownDiskKind,
                  nameOf(disk.media, kMediaNames, mediaText),
                  nameOf(disk.writeProtect, kWriteProtectNames, protectText),
                  static_cast<unsigned long>(disk.size), name[0] != '\0' ? "  " : "", name);
}

// The disk's line, its name in the forms the console takes: UTF-8 for a
// reader of UTF-8, and for any other reader its stored bytes, or ASCII
// alone where that reader is a terminal that reads neither.
void printDiskLine(const ListedDisk& disk) {
    const auto* name = reinterpret_cast<const std::uint8_t*>(disk.name);
    const NameForm bytesForm =
        host::readerOf(Stream::kOut) == host::Reader::kOtherTerminal ? NameForm::kAscii : NameForm::kStored;
    char utf8Name[shiftJisFormSize(kDiskNameSize)];
    char bytesName[shiftJisFormSize(kDiskNameSize)];
    showShiftJis(name, disk.nameLength, NameForm::kUtf8, utf8Name);
    showShiftJis(name, disk.nameLength, bytesForm, bytesName);
    static char utf8Line[kLineSize];
    static char bytesLine[kLineSize];
    formatDiskLine(utf8Line, disk, utf8Name);
    formatDiskLine(bytesLine, disk, bytesName);
    print(Stream::kOut, host::ConsoleText{utf8Line, bytesLine});
}

void printFileLine(const ListedFile& file) {
    const long size = file.size;
    switch (file.state) {
        case FileState::kComplete:
            printLine(Stream::kOut, kListedFileFormat, file.name, size, kCompleteFileState);
            break;
        case FileState::kMissing:
            printLine(Stream::kOut, kListedFileFormat, file.name, size, kMissingFileState);
            break;
        case FileState::kIncomplete:
            printLine(Stream::kOut, kListedIncompleteFileFormat, file.name, size,
                      static_cast<long>(file.readable));
            break;
    }
}

}  // namespace

void printTextListing(const Listing& listing) {
    print(Stream::kOut, host::ConsoleText{kListingHeader, nullptr});
    for (std::int32_t i = 0; i < listing.diskCount; ++i) {
        const ListedDisk& disk = listing.disks[i];
        printDiskLine(disk);
        for (std::int32_t f = 0; f < disk.fileCount; ++f) {
            printFileLine(disk.files[f]);
        }
    }
}

}  // namespace cutter
