#include "cutter/plans.h"

#include <cstdio>
#include <cstring>

namespace cutter {

D88Image diskImage;
std::uint8_t sectorBuffer[kSectorBufferSize];

namespace {

// Every run of both disks: 16 sectors of 256 bytes (N = 1) per track side.
constexpr std::int32_t kFirstSector = 1;
constexpr std::int32_t kLastSector = 16;

// The boot sector: track 0, sector ID C0 H0 R1 N1, at most 256 bytes.
constexpr std::int32_t kBootSectorBytes = 256;

constexpr std::uint8_t programDiskSignature[kSignatureSize] = {0xF3, 0x97, 0xD3, 0x51,
                                                               0x31, 0x00, 0xC0, 0x11};
constexpr std::uint8_t dataDiskSignature[kSignatureSize] = {0xAF, 0xD3, 0xE6, 0x3E,
                                                            0x3B, 0xD3, 0x31, 0x31};

constexpr PlannedFile programDiskFiles[] = {
    // name     track  C  H  R  N  skip  bytes
    {"DRIVER",  4,     2, 0, 1, 1, 0,    4096},  // track 4, R1 to R16
    {"VOICE",   1,     0, 1, 1, 1, 0,    1024},  // track 1, R1 to R4
};

constexpr ExtractEntry programDiskMusTable[] = {
    // track  sector  bytes
    {2, 1, 2048},   // MUS100: track 2, R1 to R8
    {1, 5, 1024},   // MUS101: track 1, R5 to R8
    {1, 9, 1024},   // MUS102: track 1, R9 to R12
    {1, 13, 256},   // MUS103: track 1, R13
    {3, 1, 1792},   // MUS104: track 3, R1 to R7
    {0, 0, 0},
};

constexpr PlannedFile dataDiskFiles[] = {
    // name     track  C   H  R  N  skip  bytes
    {"VOICE2",  29,    14, 1, 5, 1, 0,    1024},  // track 29, R5 to R8
};

constexpr ExtractEntry dataDiskMusTable[] = {
    // track  sector  bytes
    {29, 9, 1024},  // MUS200: track 29, R9 to R12
    {0, 0, 0},
};

template <std::size_t kCount>
constexpr std::int32_t countOf(const PlannedFile (&)[kCount]) {
    return static_cast<std::int32_t>(kCount);
}

constexpr DiskPlan kPlans[] = {
    {KnownDisk::kProgram, "Program Disk", "program", programDiskSignature, programDiskFiles,
     countOf(programDiskFiles), programDiskMusTable, "MUS1%02d"},
    {KnownDisk::kData, "Data Disk", "data", dataDiskSignature, dataDiskFiles, countOf(dataDiskFiles),
     dataDiskMusTable, "MUS2%02d"},
};

}  // namespace

const DiskPlan* planForSelectedDisk() {
    diskImage.setSectorRange(kFirstSector, kLastSector);
    const std::int32_t got = diskImage.readSector(0, 0, 0, 1, 1, sectorBuffer, kBootSectorBytes);
    if (got < kSignatureSize) {
        return nullptr;
    }
    for (const DiskPlan& plan : kPlans) {
        if (std::memcmp(sectorBuffer, plan.signature, kSignatureSize) == 0) {
            return &plan;
        }
    }
    return nullptr;
}

std::int32_t plannedFiles(const DiskPlan& plan, PlannedFile (&files)[kMaxPlannedFiles]) {
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < plan.fileCount && count < kMaxPlannedFiles; ++i) {
        files[count++] = plan.files[i];
    }
    for (std::int32_t row = 0; plan.musTable[row].sector != 0 && count < kMaxPlannedFiles; ++row) {
        const ExtractEntry& entry = plan.musTable[row];
        PlannedFile& file = files[count++];
        std::snprintf(file.name, sizeof file.name, plan.musNames, static_cast<int>(row));
        file.track = entry.track;
        file.c = entry.track >> 1;
        file.h = entry.track & 1;
        file.r = entry.sector;
        file.n = 1;
        file.skip = 0;
        file.size = entry.bytes;
    }
    return count;
}

FileReading readFileRun(const PlannedFile& file) {
    // A run that stops early leaves the rest of its range as zeros, never as
    // what an earlier read of another file or disk left in the buffer. A
    // short last sector's bytes stay: they are this file's own.
    const std::int32_t wanted = file.skip + file.size;
    std::memset(sectorBuffer, 0, static_cast<std::size_t>(wanted));
    std::int32_t arrived = 0;
    const std::int32_t got =
        diskImage.readSectors(file.track, file.c, file.h, file.r, file.n, sectorBuffer, wanted, &arrived);
    // Bytes that came from a file that has since shrunk may be the zeros of
    // a page it no longer covers: the image must still be whole now.
    diskImage.checkUnchanged();
    if (got == 0) {
        return {FileState::kMissing, 0};
    }
    if (got < wanted) {
        return {FileState::kIncomplete, arrived > file.skip ? arrived - file.skip : 0};
    }
    return {FileState::kComplete, file.size};
}

}  // namespace cutter
