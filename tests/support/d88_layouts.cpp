#include "tests/support/d88_layouts.h"

#include <cstdint>

namespace fixture {

namespace {

// A disk formatted blank, as a disk utility leaves it: `tracks` tracks of
// `sectors` sectors of 128 << n bytes, filled with 0xE5. Track index t is
// cylinder t / 2, head t % 2, or cylinder t, head 0, on a single-sided disk.
Disk blank(std::uint8_t media, int tracks, int sectors, std::uint8_t n, bool singleSided = false) {
    Disk disk;
    disk.media = media;
    for (int t = 0; t < tracks; ++t) {
        Track& track = disk.tracks[t];
        for (int r = 1; r <= sectors; ++r) {
            Sector s;
            s.c = static_cast<std::uint8_t>(singleSided ? t : t / 2);
            s.h = static_cast<std::uint8_t>(singleSided ? 0 : t % 2);
            s.r = static_cast<std::uint8_t>(r);
            s.n = n;
            s.data.assign(std::size_t{128} << n, 0xE5);
            track.sectors.push_back(s);
        }
    }
    return disk;
}

Disk named(Disk disk, const std::string& name) {
    disk.name = name;
    return disk;
}

// An unformatted disk as most writers leave it: the header alone, its first
// entry set to where the tracks would start.
Disk unformatted(int trackSlots) {
    Disk disk;
    disk.trackSlots = trackSlots;
    disk.trackOffsetFields[0] = static_cast<std::uint32_t>(0x20 + 4 * trackSlots);
    return disk;
}

// `disk` with every table entry past its last track pointing at its end, as
// one writer is known to leave them.
Disk unusedEntriesAtTheEnd(Disk disk) {
    const auto size = static_cast<std::uint32_t>(buildDisk(disk).size());
    for (int t = disk.tracks.rbegin()->first + 1; t < disk.trackSlots; ++t) {
        disk.trackOffsetFields[t] = size;
    }
    return disk;
}

Disk olderLayout(Disk disk) {
    disk.trackSlots = 160;
    return disk;
}

}  // namespace

std::vector<NamedImage> d88Layouts() {
    Disk writeProtected = named(blank(0x00, 80, 16, 1), "\x83\x66\x81\x5B\x83\x5E");  // データ
    writeProtected.writeProtect = 0x10;
    Disk lastTracksUnformatted = blank(0x00, 80, 16, 1);
    for (int t = 70; t < 80; ++t) lastTracksUnformatted.tracks.erase(t);
    Disk noTableEntry;  // unformatted, its table all zeros
    Disk fm77av40 = named(blank(0x10, 160, 16, 1), "FM77AV40");
    fm77av40.writeProtect = 0x10;
    return {
        {"2D, formatted blank", buildImage({blank(0x00, 80, 16, 1)})},
        {"2D, write-protected, named in Shift_JIS", buildImage({writeProtected})},
        {"2D, its last ten tracks unformatted", buildImage({lastTracksUnformatted})},
        {"2D, unused entries at the disk's end", buildImage({unusedEntriesAtTheEnd(blank(0x00, 80, 16, 1))})},
        {"2DD", buildImage({named(blank(0x10, 160, 16, 1), "BLANK 2DD")})},
        {"2HD, 8 sectors of 1024 bytes", buildImage({blank(0x20, 154, 8, 3)})},
        {"2HD, 18 sectors of 512 bytes", buildImage({blank(0x20, 160, 18, 2)})},
        {"1D, single-sided", buildImage({blank(0x30, 40, 16, 1, true)})},
        {"1DD, single-sided", buildImage({blank(0x40, 80, 9, 2, true)})},
        {"unformatted, the first entry set", buildImage({unformatted(164)})},
        {"unformatted, the table all zeros", buildImage({noTableEntry})},
        {"the older layout, 2D", buildImage({olderLayout(blank(0x00, 80, 16, 1))})},
        {"the older layout, unformatted, alone", buildImage({unformatted(160)})},
        {"the older layout, unformatted, then a 2D disk", buildImage({unformatted(160), blank(0x00, 80, 16, 1)})},
        {"the older layout, 2HD, unused entries at the disk's end",
         buildImage({unusedEntriesAtTheEnd(olderLayout(blank(0x20, 154, 8, 3)))})},
        {"D77, three disks in one file",
         buildImage({named(blank(0x00, 80, 16, 1), "DISK A"), writeProtected, named(unformatted(164), "DISK C")})},
        {"D77, 2DD of the FM77AV40, write-protected", buildImage({fm77av40})},
    };
}

}  // namespace fixture
