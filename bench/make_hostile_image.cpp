// Writes the images the whole-run benchmark uses to stress sector lookup.
// Every one holds 64 Program Disks (the most a scan visits); unless said
// otherwise a record's ID is FF FF FF FF, which no lookup asks for, and its
// count 0xFFFF, so that no count ends a walk early.
//
//   make_hostile_image long-tracks OUTPUT
//     Tracks 1 to 4, where all the files lie, each hold a 4,096-record
//     chain with the wanted sectors at its end (18 MB).
//   make_hostile_image full-tracks OUTPUT
//     The same with 65,535 records a track, as many as a walk passes: the
//     wanted sectors are the last records a walk reaches (270 MB).
//   make_hostile_image full-tracks-ids OUTPUT
//     The same with an ID of its own for every record: a walk meets 65,535
//     IDs, none of them twice, and every track is looked up again (270 MB).
//   make_hostile_image full-track-shared OUTPUT
//     Tracks 1 to 4 are one 65,535-record track that holds the sectors of
//     all four at its end (68 MB).
//   make_hostile_image shared-chain OUTPUT
//     Tracks 1 to 4 all lead into one chain of 4,194,304 records (64 MiB)
//     whose count fields never end a walk: each disk's part of the chain
//     starts with a record that counts two records, every other record
//     counts one, and the last record of each part holds the next disk's
//     header and boot sector as its data, so a walk from any disk runs on
//     through every later one to the end of the file.
//   make_hostile_image sparse-chains MIB OUTPUT
//     Disks of MIB / 64 MiB each. Tracks 1 to 4 start four chains whose
//     records lie 64 KiB apart (16 bytes of header, 65,520 of data), side by
//     side 16 bytes apart; the data of each disk's last records holds the
//     next disk's header and boot sector, so every walk runs on through
//     every later disk to the end of the file. Each step of a walk lands
//     on a page of its own.
//   make_hostile_image funnel-sparse MIB OUTPUT
//     64 disks of 1 KiB at the start of the file, whose tracks 1 to 4 begin
//     with a record whose data jumps to the same place: a chain of records
//     64 KiB apart that runs to the end of a file of MIB MiB. Every walk
//     (five a disk: tracks 4, 1, 2, 1 and 3) passes the whole chain, each
//     from one of 256 starts of its own.
//   make_hostile_image funnel-dense OUTPUT
//     The same with a chain of 16-byte records, as long as a walk gets
//     (1.1 MB): 320 walks of 65,535 records over one small file.
//   make_hostile_image funnel-dense-ids OUTPUT
//     The same, with an ID of its own for every record of the chain, and
//     each track's first record its sector 1: every file's first sector is
//     found at once, and its second is looked for along the whole chain.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/hostile.h"

namespace {

using fixture::Bytes;

constexpr int kDisks = 64;
constexpr std::size_t kHeaderSize = 688;
constexpr std::size_t kRecordSize = 16;
constexpr std::size_t kBootTrackSize = kRecordSize + 256;
constexpr std::size_t kChainStart = kHeaderSize + kBootTrackSize;  // in each disk
constexpr std::size_t kPartRecords = 65536;
constexpr std::size_t kSparseStep = 64 * 1024;
constexpr std::size_t kMaxWalk = 65535;
constexpr std::size_t kTinyDisk = 1024;
constexpr std::size_t kMiB = 1024 * 1024;

void put16(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* at, std::uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
}

void putRecord(std::uint8_t* at, std::uint32_t count, std::size_t dataLength) {
    std::memset(at, 0xFF, 4);  // an ID no lookup asks for
    put16(at + 4, count);
    put16(at + 14, static_cast<std::uint32_t>(dataLength));
}

// A Program Disk's header at `disk` of size `size`, its boot sector on track
// 0, and tracks 1 to 4 at the given offsets.
void putDisk(std::uint8_t* disk, std::size_t size, const std::size_t (&tracks)[4]) {
    std::memcpy(disk, "HOSTILE", 7);
    put32(disk + 0x1C, static_cast<std::uint32_t>(size));
    put32(disk + 0x20, static_cast<std::uint32_t>(kHeaderSize));
    for (int t = 1; t <= 4; ++t) {
        put32(disk + 0x20 + 4 * t, static_cast<std::uint32_t>(tracks[t - 1]));
    }
    std::uint8_t* boot = disk + kHeaderSize;
    std::memset(boot, 0, kBootTrackSize);
    boot[2] = 1;  // C0 H0 R1 N1
    boot[3] = 1;
    put16(boot + 4, 1);
    put16(boot + 14, 256);
    std::memcpy(boot + kRecordSize, fixture::kProgramSignature, 8);
}

Bytes longTracks(int fillers, bool idEach = false) {
    fixture::Disk disk = fixture::programDisk();
    for (int t = 1; t <= 4; ++t) disk.tracks[t] = bench::hostileTrack(t, fillers, idEach);
    return fixture::buildImage(std::vector<fixture::Disk>(kDisks, disk));
}

Bytes fullTrackShared() {
    fixture::Disk disk = fixture::programDisk();
    fixture::Track shared = bench::hostileTrack(1, static_cast<int>(kMaxWalk) - 4 * 16);
    for (int t = 2; t <= 4; ++t) {
        for (fixture::Sector s : fixture::standardTrack(t).sectors) {
            s.count = 0xFFFF;
            shared.sectors.push_back(s);
        }
    }
    for (int t = 2; t <= 4; ++t) disk.tracks.erase(t);
    disk.tracks[1] = shared;
    const std::uint32_t trackOne =
        static_cast<std::uint32_t>(kHeaderSize + disk.tracks[0].sectors.size() * kBootTrackSize);
    for (int t = 2; t <= 4; ++t) disk.trackOffsetFields[t] = trackOne;
    return fixture::buildImage(std::vector<fixture::Disk>(kDisks, disk));
}

Bytes sharedChain() {
    const std::size_t diskSize = kChainStart + kPartRecords * kRecordSize;
    Bytes image(kDisks * diskSize, 0);
    for (int k = 0; k < kDisks; ++k) {
        std::uint8_t* disk = image.data() + static_cast<std::size_t>(k) * diskSize;
        putDisk(disk, diskSize, {kChainStart, kChainStart, kChainStart, kChainStart});
        for (std::size_t i = 0; i < kPartRecords; ++i) {
            putRecord(disk + kChainStart + i * kRecordSize, i == 0 ? 2 : 1, 0);
        }
        if (k + 1 < kDisks) {
            put16(disk + kChainStart + (kPartRecords - 1) * kRecordSize + 14,
                  static_cast<std::uint32_t>(kChainStart));
        }
    }
    return image;
}

Bytes sparseChains(std::size_t mib) {
    const std::size_t diskSize = mib * kMiB / kDisks;
    Bytes image(kDisks * diskSize, 0);
    // Records first, then the disks over the last records' data.
    for (std::size_t at = kChainStart; at + kRecordSize <= image.size(); at += kSparseStep) {
        for (std::size_t t = 0; t < 4; ++t) {
            if (at + (t + 1) * kRecordSize <= image.size()) {
                putRecord(image.data() + at + t * kRecordSize, 0xFFFF, kSparseStep - kRecordSize);
            }
        }
    }
    for (int k = 0; k < kDisks; ++k) {
        putDisk(image.data() + static_cast<std::size_t>(k) * diskSize, diskSize,
                {kChainStart, kChainStart + 16, kChainStart + 32, kChainStart + 48});
    }
    return image;
}

// 64 disks of kTinyDisk bytes from the file's start; each track's first
// record jumps to kDisks * kTinyDisk, where the chain begins.
Bytes funnel(std::size_t chainRecords, std::size_t step, bool ids = false) {
    const std::size_t chainStart = kDisks * kTinyDisk;
    Bytes image(chainStart + chainRecords * step, 0);
    for (int k = 0; k < kDisks; ++k) {
        const std::size_t base = static_cast<std::size_t>(k) * kTinyDisk;
        putDisk(image.data() + base, kTinyDisk,
                {kChainStart, kChainStart + 16, kChainStart + 32, kChainStart + 48});
        for (std::size_t t = 0; t < 4; ++t) {
            const std::size_t at = base + kChainStart + t * kRecordSize;
            putRecord(image.data() + at, 0xFFFF, chainStart - at - kRecordSize);
            if (ids) {  // the track's sector 1: C = track / 2, H = track % 2, R 1, N 1
                const std::uint8_t id[4] = {static_cast<std::uint8_t>((t + 1) / 2), static_cast<std::uint8_t>((t + 1) % 2),
                                            1, 1};
                std::memcpy(image.data() + at, id, 4);
            }
        }
    }
    for (std::size_t i = 0; i < chainRecords; ++i) {
        std::uint8_t* record = image.data() + chainStart + i * step;
        putRecord(record, 0xFFFF, step - kRecordSize);
        if (ids) {  // head 0xFF: no lookup asks for any of them
            record[0] = static_cast<std::uint8_t>(i);
            record[2] = static_cast<std::uint8_t>(i >> 8);
        }
    }
    return image;
}

std::size_t mibArgument(const char* text) {
    const long mib = std::strtol(text, nullptr, 10);
    if (mib < 1 || mib > 2047) throw std::runtime_error("MIB must be 1 to 2047");
    return static_cast<std::size_t>(mib);
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string kind = argc >= 3 ? argv[1] : "";
    const bool sized = kind == "sparse-chains" || kind == "funnel-sparse";
    if (argc != (sized ? 4 : 3)) {
        std::fprintf(stderr,
                     "usage: make_hostile_image long-tracks|full-tracks|full-tracks-ids|full-track-shared|shared-chain|"
                     "funnel-dense|funnel-dense-ids OUTPUT\n"
                     "       make_hostile_image sparse-chains|funnel-sparse MIB OUTPUT\n");
        return 1;
    }
    try {
        const char* output = argv[argc - 1];
        Bytes image;
        if (kind == "long-tracks") {
            image = longTracks(bench::kChainLength);
        } else if (kind == "full-tracks") {
            image = longTracks(static_cast<int>(kMaxWalk) - 16);
        } else if (kind == "full-tracks-ids") {
            image = longTracks(static_cast<int>(kMaxWalk) - 16, true);
        } else if (kind == "full-track-shared") {
            image = fullTrackShared();
        } else if (kind == "shared-chain") {
            image = sharedChain();
        } else if (kind == "sparse-chains") {
            image = sparseChains(mibArgument(argv[2]));
        } else if (kind == "funnel-sparse") {
            image = funnel((mibArgument(argv[2]) * kMiB - kDisks * kTinyDisk) / kSparseStep, kSparseStep);
        } else if (kind == "funnel-dense") {
            image = funnel(kMaxWalk, kRecordSize);
        } else if (kind == "funnel-dense-ids") {
            image = funnel(kMaxWalk, kRecordSize, true);
        } else {
            std::fprintf(stderr, "make_hostile_image: unknown image %s\n", kind.c_str());
            return 1;
        }
        fixture::writeFile(output, image);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_hostile_image: %s\n", e.what());
        return 1;
    }
    return 0;
}
