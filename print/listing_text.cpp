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
//      3  unknown       2D     no                0
//      4  to 64         2D     no                0
//
// Columns have fixed widths, so that every field starts at the same place
// on every line; the disk's name comes last, and a line with no name ends
// after the size. The kind is the plan's ("Program Disk", "Data Disk") or
// "unknown". The media byte is shown as 2D, 2DD, 2HD, 1D or 1DD, the
// write-protect byte as no or yes, and either as 0xNN when it is none of
// them ("-" for a disk whose header could not be read). The size is the
// disk's size field. The name is shown as shift_jis.h says.
//
// A disk whose size field is 0 is followed, up to the reader's limit, by
// disks that start where it does: its own header, met again. They are one
// line, the range's first number, "to" and its last in the kind's column,
// and the repeated header's fields.
//
// A file that is no D88 image (its first header is no disk's, and no disk
// of it is recognised) lists no disk: the header line alone.
#include "print/listing_text.h"

#include <cstdio>

#include "print/console.h"
#include "print/messages.h"
#include "print/report.h"
#include "print/shift_jis.h"

namespace cutter {

namespace {

// Room for "0xNN" and for "-", the mark of a byte no header gave.
constexpr std::size_t kByteTextSize = 8;

// A header byte as its name, as 0xNN when it has none, or as "-".
const char* byteText(std::int32_t value, const char* name, char (&text)[kByteTextSize]) {
    if (name != nullptr) {
        return name;
    }
    if (value < 0) {
        return "-";
    }
    std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(value & 0xFF));
    return text;
}

const char* writeProtectName(std::int32_t value) {
    return value == 0x00 ? "no" : value == 0x10 ? "yes" : nullptr;
}

// A disk line's fixed part takes under 60 bytes; the name at most
// shiftJisFormSize(kDiskNameSize).
constexpr std::size_t kLineSize = 256;

void formatDiskLine(char (&line)[kLineSize], const ListedDisk& disk, const char* kind, const char* name) {
    char mediaText[kByteTextSize];
    char protectText[kByteTextSize];
    std::snprintf(line, sizeof line, kListedDiskFormat, static_cast<long>(disk.number), kind,
                  byteText(disk.media, mediaName(disk.media), mediaText),
                  byteText(disk.writeProtect, writeProtectName(disk.writeProtect), protectText),
                  static_cast<unsigned long>(disk.size), name[0] != '\0' ? "  " : "", name);
}

// The disk's line, its name in the forms the console takes: UTF-8 for a
// reader of UTF-8, and for any other reader its stored bytes, or ASCII
// alone where that reader is a terminal that reads neither.
void printDiskLine(const ListedDisk& disk, const char* kind) {
    const auto* name = reinterpret_cast<const std::uint8_t*>(disk.name);
    const NameForm bytesForm =
        host::readerOf(Stream::kOut) == host::Reader::kOtherTerminal ? NameForm::kAscii : NameForm::kStored;
    char utf8Name[shiftJisFormSize(kDiskNameSize)];
    char bytesName[shiftJisFormSize(kDiskNameSize)];
    showShiftJis(name, disk.nameLength, NameForm::kUtf8, utf8Name);
    showShiftJis(name, disk.nameLength, bytesForm, bytesName);
    static char utf8Line[kLineSize];
    static char bytesLine[kLineSize];
    formatDiskLine(utf8Line, disk, kind, utf8Name);
    formatDiskLine(bytesLine, disk, kind, bytesName);
    print(Stream::kOut, host::ConsoleText{utf8Line, bytesLine});
}

// The disks from `first` to the one numbered `last` that repeat the header
// before them, as one line.
void printRepeatLine(const ListedDisk& first, std::int32_t last) {
    char kind[kByteTextSize + 8];
    std::snprintf(kind, sizeof kind, kRepeatedDisksKindFormat, static_cast<long>(last));
    printDiskLine(first, kind);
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

namespace {

// Where the disk shown last starts, and the disks after it that start there
// too: only a size field of 0 makes the next disk start where this one
// does, the same header, and so the same line, again. They are shown as one
// line once they end.
std::int64_t shownOffset = -1;
ListedDisk firstRepeat;
std::int32_t lastRepeat = 0;  // 0 while none waits

void showWaitingRepeats() {
    if (lastRepeat != 0) {
        printRepeatLine(firstRepeat, lastRepeat);
        lastRepeat = 0;
    }
}

void showDisk(const ListedDisk& disk) {
    if (disk.offset == shownOffset) {
        if (lastRepeat == 0) {
            firstRepeat = disk;
        }
        lastRepeat = disk.number;
        return;
    }
    showWaitingRepeats();
    shownOffset = disk.offset;
    printDiskLine(disk, disk.plan != nullptr ? disk.plan->kind : kUnknownDiskKind);
    for (std::int32_t f = 0; f < disk.fileCount; ++f) {
        printFileLine(disk.files[f]);
    }
}

// A file whose first header is no disk's is no D88 image unless a disk in
// it is recognised, and its listing then shows none of what the reader
// made of it: its disks wait here until one is recognised, and go unshown
// if none is.
ListedDisk waiting[kMaxDisks];
std::int32_t waitingCount = 0;
bool holding = false;

}  // namespace

void beginTextListing() {
    shownOffset = -1;
    lastRepeat = 0;
    waitingCount = 0;
    holding = false;
    print(Stream::kOut, host::ConsoleText{kListingHeader, nullptr});
}

void showTextDisk(const ListedDisk& disk) {
    if (disk.number == 1) {
        holding = disk.verdict == HeaderVerdict::kImplausible;
    }
    if (holding) {
        if (disk.plan == nullptr && waitingCount < kMaxDisks) {
            waiting[waitingCount++] = disk;
            return;
        }
        holding = false;
        for (std::int32_t i = 0; i < waitingCount; ++i) {
            showDisk(waiting[i]);
        }
    }
    showDisk(disk);
}

void endTextListing() { showWaitingRepeats(); }

}  // namespace cutter
