#include "cutter/listing.h"

#include <cstdio>
#include <cstring>

#include "cutter/console.h"
#include "cutter/messages.h"
#include "cutter/plans.h"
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

// Room for "0xNN" and for "-", the mark of a byte no disk was selected for.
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

void formatDiskLine(char (&line)[kLineSize], std::int32_t number, const DiskPlan* plan, const char* name) {
    char mediaText[kByteTextSize];
    char protectText[kByteTextSize];
    std::snprintf(line, sizeof line, kListedDiskFormat, static_cast<long>(number),
                  plan != nullptr ? plan->kind : kUnknownDiskKind,
                  nameOf(diskImage.mediaType(), kMediaNames, mediaText),
                  nameOf(diskImage.writeProtect(), kWriteProtectNames, protectText),
                  static_cast<unsigned long>(diskImage.diskSize()), name[0] != '\0' ? "  " : "", name);
}

// The selected disk's line, its name in both forms the console takes.
void printDiskLine(std::int32_t number, const DiskPlan* plan) {
    const char* name = diskImage.diskName();
    char utf8Name[shiftJisFormSize(kDiskNameSize)];
    char storedName[shiftJisFormSize(kDiskNameSize)];
    showShiftJis(reinterpret_cast<const std::uint8_t*>(name), static_cast<std::int32_t>(std::strlen(name)),
                 utf8Name, storedName);
    static char utf8Line[kLineSize];
    static char storedLine[kLineSize];
    formatDiskLine(utf8Line, number, plan, utf8Name);
    formatDiskLine(storedLine, number, plan, storedName);
    print(Stream::kOut, host::ConsoleText{utf8Line, storedLine});
}

void printFileLine(const PlannedFile& file, const FileReading& reading) {
    const long size = file.size;
    switch (reading.state) {
        case FileState::kComplete:
            printLine(Stream::kOut, kListedFileFormat, file.name, size, kCompleteFileState);
            break;
        case FileState::kMissing:
            printLine(Stream::kOut, kListedFileFormat, file.name, size, kMissingFileState);
            break;
        case FileState::kIncomplete:
            printLine(Stream::kOut, kListedIncompleteFileFormat, file.name, size,
                      static_cast<long>(reading.arrived));
            break;
    }
}

// The selected disk's lines. Nothing is said of a disk or a file whose
// reading failed: the listing ends there.
void listSelectedDisk(std::int32_t number) {
    const DiskPlan* plan = planForSelectedDisk();
    if (diskImage.readError() != 0) {
        return;
    }
    printDiskLine(number, plan);
    if (plan == nullptr) {
        return;
    }
    PlannedFile files[kMaxPlannedFiles];
    const std::int32_t count = plannedFiles(*plan, files);
    for (std::int32_t i = 0; i < count; ++i) {
        const PlannedFile& f = files[i];
        const FileReading reading = readFileRun(f.track, f.c, f.h, f.r, f.n, f.skip, f.size);
        if (diskImage.readError() != 0) {
            return;
        }
        printFileLine(f, reading);
    }
}

}  // namespace

void listImage() {
    print(Stream::kOut, host::ConsoleText{kListingHeader, nullptr});
    const std::int32_t count = diskImage.diskCount();
    for (std::int32_t i = 0; i < count && diskImage.readError() == 0; ++i) {
        // A failed selection shows as a disk with no name, size 0 and "-"
        // for its bytes, which no plan knows.
        diskImage.selectDisk(i);
        listSelectedDisk(i + 1);
    }
}

}  // namespace cutter
