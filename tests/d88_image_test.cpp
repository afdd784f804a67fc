// The image reader against images built in memory: the directory of disks,
// disk selection, sector lookup and sector ID listings, including damaged
// and hostile tables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "tests/support/d88_builder.h"
#include "tests/support/fault_exit.h"
#include "tests/support/reference_reader.h"
#include "tests/support/run.h"
#include "tests/support/streams.h"

using fixture::Bytes;
using fixture::Disk;
using fixture::Sector;
using fixture::Track;

namespace {

constexpr std::uint32_t kFirstTrackOffset = 688;

Sector sector(std::uint8_t c, std::uint8_t h, std::uint8_t r, std::uint8_t n, std::size_t length,
              std::uint8_t fill) {
    Sector s;
    s.c = c;
    s.h = h;
    s.r = r;
    s.n = n;
    s.data.assign(length, fill);
    return s;
}

void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

Disk namedDisk(const std::string& name, std::uint8_t media = 0) {
    Disk disk;
    disk.name = name;
    disk.media = media;
    return disk;
}

class ImageTest : public ::testing::Test {
protected:
    void load(const Bytes& bytes) {
        path_ = dir_.file("image.d88");
        fixture::writeFile(path_, bytes);
        ASSERT_TRUE(image_.open(path_.c_str()));
    }
    // Opens a fresh image of the one disk `disk` in `image`, disk 0 selected.
    void openDisk(D88Image& image, const Disk& disk) {
        const std::string path = dir_.file("disk.d88");
        fixture::writeFile(path, fixture::buildDisk(disk));
        ASSERT_TRUE(image.open(path.c_str()));
        ASSERT_TRUE(image.selectDisk(0));
    }
    void loadAndSelect(const std::vector<Disk>& disks, std::int32_t index = 0) {
        load(fixture::buildImage(disks));
        ASSERT_TRUE(image_.selectDisk(index));
    }

    fixture::TempDir dir_;
    std::string path_;
    D88Image image_;
};

// ---------------------------------------------------------------- directory

TEST_F(ImageTest, NewInstanceIsClosedWithDefaults) {
    EXPECT_EQ(image_.diskCount(), 0);
    EXPECT_EQ(image_.currentDisk(), -1);
    EXPECT_EQ(image_.mediaType(), -1);
    EXPECT_STREQ(image_.diskName(), "");
    EXPECT_TRUE(image_.open(nullptr));
    EXPECT_EQ(image_.diskCount(), 0);
    EXPECT_FALSE(image_.selectDisk(0));
    std::uint8_t buffer[256];
    EXPECT_EQ(image_.readSector(0, 0, 0, 1, 1, buffer, 256), 0);
}

TEST_F(ImageTest, OpenFailsForMissingFile) {
    EXPECT_FALSE(image_.open(dir_.file("missing.d88").c_str()));
    EXPECT_EQ(image_.diskCount(), 0);
    EXPECT_FALSE(image_.selectDisk(0));
}

struct CountCase {
    const char* name;
    Bytes image;
    std::int32_t expected;
    bool more;  // the disks go on past the 64 visited
};

Bytes withTail(Bytes bytes, std::size_t extra) {
    bytes.resize(bytes.size() + extra, 0xE5);
    return bytes;
}

Disk sized(std::uint32_t sizeField) {
    Disk disk = namedDisk("SIZED");
    disk.sizeField = sizeField;
    return disk;
}

TEST_F(ImageTest, DiskCountFollowsTheSizeChain) {
    const std::vector<Disk> sixtyFour(64, namedDisk("D"));
    const std::vector<Disk> sixtyFive(65, namedDisk("D"));
    const CountCase cases[] = {
        {"empty file", {}, 0, false},
        {"shorter than a header", Bytes(687, 0), 0, false},
        {"one header, tail too short for another", withTail(fixture::buildDisk(namedDisk("A")), 687), 1, false},
        {"three disks", fixture::buildImage({namedDisk("A"), namedDisk("B"), namedDisk("C")}), 3, false},
        {"64 disks", fixture::buildImage(sixtyFour), 64, false},
        {"64 disks and part of a header", withTail(fixture::buildImage(sixtyFour), 687), 64, false},
        {"64 disks and a header", withTail(fixture::buildImage(sixtyFour), 688), 64, true},
        {"65 disks stop at 64", fixture::buildImage(sixtyFive), 64, true},
        {"size 0 repeats the disk for ever", fixture::buildDisk(sized(0)), 64, true},
        // The next disk would start past 2^31 - 1: the chain ends there.
        {"size 0xFFFFFFFF", withTail(fixture::buildDisk(sized(0xFFFFFFFFu)), 4096), 1, false},
        {"size 0x80000000", withTail(fixture::buildDisk(sized(0x80000000u)), 4096), 1, false},
    };
    // A stream that cannot tell where it ends holds the same disks: the
    // reader reads on until nothing arrives.
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        D88Image image;
        const std::string path = dir_.file("count.d88");
        fixture::writeFile(path, c.image);
        ASSERT_TRUE(image.open(path.c_str()));
        EXPECT_EQ(image.diskCount(), c.expected);
        EXPECT_EQ(image.hasMoreDisks(), c.more);
        EXPECT_EQ(image.diskOffset(c.expected), -1) << "no disk after the last";
        EXPECT_EQ(image.diskOffset(-1), -1);
        D88Image unsized;
        ASSERT_TRUE(unsized.openStream(fixture::unsizedStream(c.image)));
        EXPECT_EQ(unsized.fileSize(), -1);
        EXPECT_EQ(unsized.diskCount(), c.expected);
        EXPECT_EQ(unsized.hasMoreDisks(), c.more);
        EXPECT_EQ(unsized.readError(), 0);
    }
}

TEST_F(ImageTest, SelectDiskLoadsEachHeaderInTurn) {
    Disk a = namedDisk("FIRST", 0x00);
    a.tracks[0] = fixture::standardTrack(0, 1);
    Disk b = namedDisk("SECOND", 0x20);
    Disk c = namedDisk("THIRD", 0x30);
    c.tracks[5] = fixture::standardTrack(5, 3);
    load(fixture::buildImage({a, b, c}));
    ASSERT_EQ(image_.diskCount(), 3);
    const char* names[] = {"FIRST", "SECOND", "THIRD"};
    const std::int32_t media[] = {0x00, 0x20, 0x30};
    for (std::int32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(image_.selectDisk(i));
        EXPECT_EQ(image_.currentDisk(), i);
        EXPECT_STREQ(image_.diskName(), names[i]);
        EXPECT_EQ(image_.mediaType(), media[i]);
    }
    // The third disk's track 5 is found relative to its own header.
    std::uint8_t buffer[256];
    EXPECT_EQ(image_.readSector(5, 2, 1, 3, 1, buffer, 256), 256);
    EXPECT_EQ(Bytes(buffer, buffer + 256), fixture::sectorContents(5, 3, 256));
}

TEST_F(ImageTest, SizeZeroRepeatsTheFirstDiskInEverySlot) {
    Disk disk = sized(0);
    loadAndSelect({disk}, 63);
    EXPECT_STREQ(image_.diskName(), "SIZED");
}

TEST_F(ImageTest, NameIsCutAtNulOrSixteenBytes) {
    Bytes full = fixture::buildDisk(namedDisk("ABCDEFGHIJKLMNOP"));
    full[0x10] = 'Q';  // the byte after the name field never joins it
    Bytes empty = fixture::buildDisk(namedDisk(""));
    empty[1] = 'X';  // a name field that begins with NUL is empty
    full.insert(full.end(), empty.begin(), empty.end());
    load(full);
    ASSERT_TRUE(image_.selectDisk(0));
    EXPECT_STREQ(image_.diskName(), "ABCDEFGHIJKLMNOP");
    ASSERT_TRUE(image_.selectDisk(1));
    EXPECT_STREQ(image_.diskName(), "");
}

TEST_F(ImageTest, FailedSelectResetsTheSelection) {
    Disk disk = namedDisk("ONE", 0x20);
    disk.writeProtect = 0x10;
    loadAndSelect({disk});
    for (std::int32_t index : {1, -1, 64}) {
        EXPECT_FALSE(image_.selectDisk(index));
        EXPECT_EQ(image_.currentDisk(), -1);
        EXPECT_EQ(image_.mediaType(), -1);
        EXPECT_EQ(image_.writeProtect(), -1);
        EXPECT_EQ(image_.diskSize(), 0u);
        EXPECT_STREQ(image_.diskName(), "");
    }
}

// After a failed selection no track is read, neither the previous disk's
// nor one found from a half-reset selection: disk 1's track 0 stands one
// byte further into its disk than usual, so that a lookup that kept disk 1's
// table but lost its base would land on disk 0's track 0.
TEST_F(ImageTest, ReadsFailAfterAFailedSelect) {
    Disk first = namedDisk("ONE");
    first.tracks[0] = fixture::standardTrack(0, 4);
    Bytes second = fixture::buildDisk(first);
    second.insert(second.begin() + kFirstTrackOffset, 0);
    put32(second, 0x1C, static_cast<std::uint32_t>(second.size()));
    put32(second, 0x20, kFirstTrackOffset + 1);
    Bytes bytes = fixture::buildDisk(first);
    bytes.insert(bytes.end(), second.begin(), second.end());
    load(bytes);
    std::uint8_t buffer[256];
    for (std::int32_t failing : {2, -1}) {
        SCOPED_TRACE(failing);
        ASSERT_TRUE(image_.selectDisk(1));
        ASSERT_EQ(image_.readSector(0, 0, 0, 1, 1, buffer, 256), 256);
        EXPECT_FALSE(image_.selectDisk(failing));
        EXPECT_EQ(image_.readSector(0, 0, 0, 1, 1, buffer, 256), 0);
        EXPECT_EQ(image_.readSectorIds(0, buffer, 256), 0);
        std::int32_t arrived = -1;
        EXPECT_EQ(image_.readSectors(0, 0, 0, 1, 1, buffer, 256, &arrived), 0);
        EXPECT_EQ(arrived, 0);
    }
}

// An image of 65 disks, closed by close() or by open() without a path.
TEST_F(ImageTest, CloseKeepsTheLastDiskButNothingReadsWithoutAFile) {
    Disk disk = namedDisk("KEPT", 0x10);
    disk.tracks[0] = fixture::standardTrack(0, 1);
    disk.writeProtect = 0x10;
    for (bool byOpen : {false, true}) {
        SCOPED_TRACE(byOpen ? "open(nullptr)" : "close()");
        loadAndSelect(std::vector<Disk>(65, disk));
        ASSERT_TRUE(image_.hasMoreDisks());
        std::uint8_t buffer[256];
        ASSERT_EQ(image_.readSector(0, 0, 0, 1, 1, buffer, 256), 256);
        if (byOpen) {
            EXPECT_TRUE(image_.open(nullptr));
        } else {
            image_.close();
        }
        EXPECT_EQ(image_.diskCount(), 0);
        EXPECT_FALSE(image_.hasMoreDisks());
        EXPECT_EQ(image_.fileSize(), -1);
        EXPECT_EQ(image_.currentDisk(), -1);
        EXPECT_EQ(image_.mediaType(), -1);
        EXPECT_EQ(image_.writeProtect(), -1);
        EXPECT_STREQ(image_.diskName(), "KEPT");
        EXPECT_EQ(image_.readSector(0, 0, 0, 1, 1, buffer, 256), 0);
        EXPECT_FALSE(image_.selectDisk(0));
        EXPECT_STREQ(image_.diskName(), "KEPT");  // a select without a file changes nothing
        // Reopening finds the disks again; the old selection is not cleared by it.
        ASSERT_TRUE(image_.open(path_.c_str()));
        EXPECT_EQ(image_.diskCount(), 64);
        EXPECT_STREQ(image_.diskName(), "KEPT");
    }
}

// ------------------------------------------------------------ sector lookup

// One disk whose track 0 holds the given records. Its media byte is not 0,
// so that a lookup that strayed past the end of the track table would not
// find what looks like an absent track there.
Disk oneTrack(std::vector<Sector> records) {
    Disk disk = namedDisk("T", 0x20);
    disk.tracks[0].sectors = std::move(records);
    return disk;
}

struct LookupCase {
    const char* name;
    Disk disk;
    std::int32_t track, c, h, r, n, capacity;
    std::int32_t expected;
    std::uint8_t firstByte;  // of the delivered data, when any
};

TEST_F(ImageTest, ReadSectorFindsByWholeId) {
    auto counted = [](Sector s, std::uint16_t count) {
        s.count = count;
        return s;
    };
    const LookupCase cases[] = {
        {"match", oneTrack({sector(0, 0, 1, 1, 256, 0xA1)}), 0, 0, 0, 1, 1, 256, 256, 0xA1},
        {"third record", oneTrack({sector(0, 0, 1, 1, 256, 1), sector(0, 0, 2, 1, 256, 2),
                                   sector(0, 0, 3, 1, 256, 3)}),
         0, 0, 0, 3, 1, 256, 256, 3},
        {"first of two equal IDs wins", oneTrack({sector(0, 0, 1, 1, 256, 1), sector(0, 0, 1, 1, 256, 2)}),
         0, 0, 0, 1, 1, 256, 256, 1},
        {"data shorter than capacity", oneTrack({sector(0, 0, 1, 1, 128, 7)}), 0, 0, 0, 1, 1, 256, 128, 7},
        {"capacity shorter than data", oneTrack({sector(0, 0, 1, 1, 128, 7)}), 0, 0, 0, 1, 1, 100, 100, 7},
        {"capacity 0", oneTrack({sector(0, 0, 1, 1, 128, 7)}), 0, 0, 0, 1, 1, 0, 0, 0},
        {"negative capacity", oneTrack({sector(0, 0, 1, 1, 128, 7)}), 0, 0, 0, 1, 1, -1, 0, 0},
        {"N takes part", oneTrack({sector(0, 0, 1, 1, 256, 7)}), 0, 0, 0, 1, 2, 256, 0, 0},
        {"C takes part", oneTrack({sector(0, 0, 1, 1, 256, 7)}), 0, 1, 0, 1, 1, 256, 0, 0},
        {"H takes part", oneTrack({sector(0, 0, 1, 1, 256, 7)}), 0, 0, 1, 1, 1, 256, 0, 0},
        {"whole numbers: 256 is not 0", oneTrack({sector(0, 0, 1, 1, 256, 7)}), 0, 256, 0, 1, 1, 256, 0, 0},
        {"whole numbers: 257 is not 1", oneTrack({sector(0, 0, 1, 1, 256, 7)}), 0, 0, 0, 257, 1, 256, 0, 0},
        {"count 0 ends the walk at once", oneTrack({counted(sector(0, 0, 1, 1, 256, 7), 0)}),
         0, 0, 0, 1, 1, 256, 0, 0},
        {"the walk ends after the count",
         oneTrack({counted(sector(0, 0, 1, 1, 16, 1), 2), counted(sector(0, 0, 2, 1, 16, 2), 2),
                   counted(sector(0, 0, 3, 1, 16, 3), 2)}),
         0, 0, 0, 3, 1, 256, 0, 0},
        {"the latest record's count rules",
         oneTrack({counted(sector(0, 0, 1, 1, 16, 1), 16), counted(sector(0, 0, 2, 1, 16, 2), 2),
                   counted(sector(0, 0, 3, 1, 16, 3), 16)}),
         0, 0, 0, 3, 1, 256, 0, 0},
        {"missing ID", oneTrack({sector(0, 0, 1, 1, 256, 7)}), 0, 0, 0, 2, 1, 256, 0, 0},
        {"absent track", oneTrack({sector(0, 0, 1, 1, 256, 7)}), 1, 0, 0, 1, 1, 256, 0, 0},
        {"track 164", oneTrack({sector(0, 0, 1, 1, 256, 7)}), 164, 0, 0, 1, 1, 256, 0, 0},
        {"track -1", oneTrack({sector(0, 0, 1, 1, 256, 7)}), -1, 0, 0, 1, 1, 256, 0, 0},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        D88Image image;
        ASSERT_NO_FATAL_FAILURE(openDisk(image, c.disk));
        std::uint8_t buffer[300];
        std::memset(buffer, 0xEE, sizeof buffer);
        EXPECT_EQ(image.readSector(c.track, c.c, c.h, c.r, c.n, buffer, c.capacity), c.expected);
        if (c.expected > 0) {
            EXPECT_EQ(buffer[0], c.firstByte);
            EXPECT_EQ(buffer[c.expected - 1], c.firstByte);
        }
        EXPECT_EQ(buffer[c.expected > 0 ? c.expected : 0], 0xEE) << "wrote past what it delivered";
    }
}

TEST_F(ImageTest, TrackOffsetIsBoundedByTheDiskSize) {
    // The track's records lie beyond the disk's end when the size field is
    // small; an offset equal to the size is still followed.
    Disk disk = oneTrack({sector(0, 0, 1, 1, 256, 9)});
    std::uint8_t buffer[256];
    for (std::uint32_t size : {kFirstTrackOffset - 1, kFirstTrackOffset}) {
        SCOPED_TRACE(size);
        disk.sizeField = size;
        D88Image image;
        ASSERT_NO_FATAL_FAILURE(openDisk(image, disk));
        EXPECT_EQ(image.readSector(0, 0, 0, 1, 1, buffer, 256), size == kFirstTrackOffset ? 256 : 0);
    }
}

TEST_F(ImageTest, TrackOffsetsOfZeroOrWithTheTopBitSetAreRefused) {
    // Disk 1's track 0 entry, taken as a signed number, points back into
    // disk 0's records. It must not be followed there.
    Disk first = oneTrack({sector(0, 0, 1, 1, 256, 0x11)});
    const std::uint32_t firstSize = static_cast<std::uint32_t>(fixture::buildDisk(first).size());
    Disk second = namedDisk("SECOND");
    second.tracks[0].sectors = {sector(0, 0, 9, 1, 256, 0x22)};
    second.trackOffsetFields[0] = 0u - (firstSize - kFirstTrackOffset);
    Disk hugeSize = oneTrack({sector(0, 0, 1, 1, 256, 0x33)});
    hugeSize.sizeField = 0xFFFFFFF0u;
    loadAndSelect({first, second});
    std::uint8_t buffer[256];
    ASSERT_TRUE(image_.selectDisk(1));
    EXPECT_EQ(image_.readSector(0, 0, 0, 1, 1, buffer, 256), 0);
    EXPECT_EQ(image_.readSectorIds(0, buffer, 256), 0);

    // A size field of 2^31 or more is held as a negative size: no track
    // offset lies within it.
    D88Image image;
    ASSERT_NO_FATAL_FAILURE(openDisk(image, hugeSize));
    EXPECT_EQ(image.readSector(0, 0, 0, 1, 1, buffer, 256), 0);

    // 0xFFFFFFFF is -1, not 1: the header's bytes from offset 1 on, which
    // here form a record of sector C0 H0 R1 N1, are not a track; an entry
    // of 1 is followed there.
    Bytes wrapped = fixture::buildDisk(oneTrack({sector(0, 0, 1, 1, 256, 0x44)}));
    const std::uint8_t record[16] = {0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0};
    std::memcpy(wrapped.data() + 1, record, sizeof record);
    put32(wrapped, 0x20, 0xFFFFFFFFu);
    load(wrapped);
    ASSERT_TRUE(image_.selectDisk(0));
    EXPECT_EQ(image_.readSector(0, 0, 0, 1, 1, buffer, 256), 0);
    EXPECT_EQ(image_.readSectorIds(0, buffer, 256), 0);
    put32(wrapped, 0x20, 1);
    load(wrapped);
    ASSERT_TRUE(image_.selectDisk(0));
    EXPECT_EQ(image_.readSector(0, 0, 0, 1, 1, buffer, 256), 8);

    // 0 is an absent track, though here the disk's first bytes form a
    // record of sector C0 H0 R1 N1 that a walk from the disk's start would
    // find: track 1 is absent, track 0 holds another R1.
    Bytes atTheStart = fixture::buildDisk(oneTrack({sector(0, 0, 1, 1, 256, 0x55)}));
    std::memcpy(atTheStart.data(), record, sizeof record);
    load(atTheStart);
    ASSERT_TRUE(image_.selectDisk(0));
    EXPECT_EQ(image_.readSector(1, 0, 0, 1, 1, buffer, 256), 0);
    EXPECT_EQ(image_.readSectors(1, 0, 0, 1, 1, buffer, 256), 0);
    EXPECT_EQ(image_.readSectorIds(1, buffer, 256), 0);
    EXPECT_EQ(image_.readSector(0, 0, 0, 1, 1, buffer, 256), 256);
    EXPECT_EQ(buffer[0], 0x55);
}

TEST_F(ImageTest, TruncatedSectorDeliversOnlyTheBytesThatArrived) {
    Bytes bytes = fixture::buildDisk(oneTrack({sector(0, 0, 1, 1, 256, 0x5A)}));
    bytes.resize(kFirstTrackOffset + 16 + 100);
    load(bytes);
    ASSERT_TRUE(image_.selectDisk(0));
    std::uint8_t buffer[256];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(image_.readSector(0, 0, 0, 1, 1, buffer, 256), 100);
    EXPECT_EQ(buffer[99], 0x5A);
    EXPECT_EQ(buffer[100], 0xEE);
    std::int32_t arrived = 0;
    EXPECT_EQ(image_.readSectors(0, 0, 0, 1, 1, buffer, 256, &arrived), 0);
    EXPECT_EQ(arrived, 100);

    bytes.resize(kFirstTrackOffset + 15);  // not even a whole record header
    fixture::writeFile(path_, bytes);
    ASSERT_TRUE(image_.open(path_.c_str()));
    ASSERT_TRUE(image_.selectDisk(0));
    EXPECT_EQ(image_.readSector(0, 0, 0, 1, 1, buffer, 256), 0);
    EXPECT_EQ(image_.readSectorIds(0, buffer, 256), 0);
}

// ------------------------------------------------------- sector ID listings

TEST_F(ImageTest, ReadSectorIdsListsWholeEntriesInStoredOrder) {
    auto track = [](int records, std::vector<std::uint16_t> counts = {}) {
        std::vector<Sector> sectors;
        for (int i = 0; i < records; ++i) {
            Sector s = sector(static_cast<std::uint8_t>(i), 1, static_cast<std::uint8_t>(100 + i), 2, 8, 0);
            if (!counts.empty()) s.count = counts[static_cast<std::size_t>(i)];
            sectors.push_back(s);
        }
        return oneTrack(sectors);
    };
    struct Case {
        const char* name;
        Disk disk;
        std::int32_t track, length, expected;
    } const cases[] = {
        {"16 records, 64 bytes", track(16), 0, 64, 64},
        {"16 records, 16 bytes", track(16), 0, 16, 16},
        {"20 records, 66 bytes: whole entries", track(20), 0, 66, 64},
        {"counts 0, 0, 3, 0 stop at the third", track(4, {0, 0, 3, 0}), 0, 64, 12},
        {"all counts 0 run to the file's end", track(5, {0, 0, 0, 0, 0}), 0, 64, 20},
        {"length 3", track(16), 0, 3, 0},
        {"negative length", track(16), 0, -4, 0},
        {"track -1", track(16), -1, 64, 0},
        {"track 164", track(16), 164, 64, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D88Image image;
        ASSERT_NO_FATAL_FAILURE(openDisk(image, c.disk));
        std::uint8_t buffer[128];
        std::memset(buffer, 0xEE, sizeof buffer);
        ASSERT_EQ(image.readSectorIds(c.track, buffer, c.length), c.expected);
        for (std::int32_t i = 0; i < c.expected / 4; ++i) {
            const std::uint8_t expected[4] = {static_cast<std::uint8_t>(i), 1,
                                               static_cast<std::uint8_t>(100 + i), 2};
            EXPECT_EQ(0, std::memcmp(buffer + 4 * i, expected, 4)) << "entry " << i;
        }
        EXPECT_EQ(buffer[c.expected], 0xEE);
    }
}

// A track number outside the table names no track on a later disk either,
// where the numbers kept next to the table (the disk's own offset among
// them) would pass for a track's offset inside it.
TEST_F(ImageTest, NoTrackOutsideTheTableOnALaterDisk) {
    std::vector<Sector> records;
    for (int i = 0; i < 16; ++i) {
        records.push_back(sector(static_cast<std::uint8_t>(i), 1, static_cast<std::uint8_t>(100 + i), 2, 8, 0));
    }
    ASSERT_NO_FATAL_FAILURE(loadAndSelect({oneTrack({sector(0, 0, 1, 1, 8, 1)}), oneTrack(records)}, 1));
    std::uint8_t buffer[128];
    ASSERT_EQ(image_.readSectorIds(0, buffer, 64), 64);
    for (std::int32_t track : {-1, -2, kTrackSlots}) {
        SCOPED_TRACE(track);
        EXPECT_EQ(image_.readSectorIds(track, buffer, 64), 0);
        EXPECT_EQ(image_.readSector(track, 1, 1, 101, 2, buffer, 128), 0);
    }
}

}  // namespace

// ------------------------------------------------------------- sector runs

namespace {

// The expected bytes of a run: `bytes` of each listed (track, R) in turn.
struct Piece {
    int track, r;
    std::size_t bytes;
};

Bytes concat(const std::vector<Piece>& pieces) {
    Bytes out;
    for (const Piece& p : pieces) {
        const Bytes data = fixture::sectorContents(p.track, p.r, p.bytes);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

// Tracks 0 to 5 and 163 of 16 sectors of 256 bytes, R1 to R16.
Disk runDisk() {
    Disk disk = namedDisk("RUNS");
    for (int t : {0, 1, 2, 3, 4, 5, 163}) disk.tracks[t] = fixture::standardTrack(t);
    return disk;
}

}  // namespace

TEST_F(ImageTest, ReadSectorsFollowsSectorsAcrossTracks) {
    Disk missingThird = runDisk();
    missingThird.tracks[2].sectors.erase(missingThird.tracks[2].sectors.begin() + 2);
    Disk shortSecond = runDisk();
    shortSecond.tracks[2].sectors[1].data.resize(128);
    Disk shortThird = runDisk();
    shortThird.tracks[2].sectors[2].data.resize(100);
    Disk wide = runDisk();
    for (Sector& s : wide.tracks[2].sectors) s.data = fixture::sectorContents(2, s.r, 512);

    // `expected` counts whole sectors; `contents` is every byte that arrived.
    struct Case {
        const char* name;
        Disk disk;
        std::int32_t track, c, h, r, length;
        std::int32_t expected;
        Bytes contents;
    } const cases[] = {
        {"one whole track", runDisk(), 4, 2, 0, 1, 4096, 4096, fixture::sectorRun(4, 1, 16)},
        {"head 1 to the next cylinder", runDisk(), 1, 0, 1, 15, 1024, 1024,
         concat({{1, 15, 256}, {1, 16, 256}, {2, 1, 256}, {2, 2, 256}})},
        {"head 0 to head 1", runDisk(), 2, 1, 0, 16, 512, 512, concat({{2, 16, 256}, {3, 1, 256}})},
        {"part of a last sector", runDisk(), 2, 1, 0, 1, 600, 600,
         concat({{2, 1, 256}, {2, 2, 256}, {2, 3, 88}})},
        {"third sector missing", missingThird, 2, 1, 0, 1, 1024, 512, concat({{2, 1, 256}, {2, 2, 256}})},
        {"second sector short", shortSecond, 2, 1, 0, 1, 1024, 256, concat({{2, 1, 256}, {2, 2, 128}})},
        {"third sector short", shortThird, 2, 1, 0, 1, 4096, 512,
         concat({{2, 1, 256}, {2, 2, 256}, {2, 3, 100}})},
        {"short sector wide enough for the rest", shortSecond, 2, 1, 0, 1, 384, 384,
         concat({{2, 1, 256}, {2, 2, 128}})},
        {"sectors longer than nominal", wide, 2, 1, 0, 1, 1024, 1024,
         concat({{2, 1, 256}, {2, 2, 256}, {2, 3, 256}, {2, 4, 256}})},
        {"above the last sector number", runDisk(), 2, 1, 0, 17, 256, 0, {}},
        {"the last track ends the run", runDisk(), 163, 81, 1, 16, 1024, 256, concat({{163, 16, 256}})},
        {"length 0", runDisk(), 2, 1, 0, 1, 0, 0, {}},
        {"negative length", runDisk(), 2, 1, 0, 1, -256, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D88Image image;
        ASSERT_NO_FATAL_FAILURE(openDisk(image, c.disk));
        Bytes buffer(8192, 0xEE);
        std::int32_t arrived = -1;
        EXPECT_EQ(image.readSectors(c.track, c.c, c.h, c.r, 1, buffer.data(), c.length, &arrived), c.expected);
        EXPECT_EQ(arrived, static_cast<std::int32_t>(c.contents.size()));
        const Bytes head(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.contents.size()));
        EXPECT_EQ(head, c.contents);
        EXPECT_EQ(buffer[c.contents.size()], 0xEE);
        // Without the count the run is the same.
        EXPECT_EQ(image.readSectors(c.track, c.c, c.h, c.r, 1, buffer.data(), c.length), c.expected);
    }
}

TEST_F(ImageTest, SectorRangeSetsWhereARunWrapsAndSurvivesReopening) {
    Disk disk = runDisk();
    disk.tracks[3].sectors.erase(disk.tracks[3].sectors.begin());  // no R1 on track 3
    loadAndSelect({disk});
    image_.setSectorRange(2, 8);
    image_.close();
    ASSERT_TRUE(image_.open(path_.c_str()));
    ASSERT_TRUE(image_.selectDisk(0));
    Bytes buffer(1024, 0);
    // R7, R8, then track 3 from R2.
    EXPECT_EQ(image_.readSectors(2, 1, 0, 7, 1, buffer.data(), 1024), 1024);
    EXPECT_EQ(buffer, concat({{2, 7, 256}, {2, 8, 256}, {3, 2, 256}, {3, 3, 256}}));
    // Back to 1..16: the run moves on after R16 and finds no R1 on track 3.
    image_.setSectorRange(1, 16);
    EXPECT_EQ(image_.readSectors(2, 1, 0, 16, 1, buffer.data(), 512), 256);  // track 3 lacks R1
    // A range that ends above 255 moves no run on: the run climbs until a
    // sector number is missing.
    image_.setSectorRange(1, 256);
    EXPECT_EQ(image_.readSectors(2, 1, 0, 15, 1, buffer.data(), 1024), 512);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 512), concat({{2, 15, 256}, {2, 16, 256}}));
}

TEST_F(ImageTest, SizeCodeSetsTheUnitOfARun) {
    // N = 0: 128-byte sectors, two of them for 256 bytes. N = 24: a unit
    // longer than any request, so the whole request is one sector's share.
    Disk disk = namedDisk("UNITS");
    disk.tracks[0].sectors = {sector(0, 0, 1, 0, 128, 1), sector(0, 0, 2, 0, 128, 2),
                              sector(0, 0, 1, 24, 300, 3)};
    D88Image image;
    ASSERT_NO_FATAL_FAILURE(openDisk(image, disk));
    Bytes buffer(512, 0xEE);
    EXPECT_EQ(image.readSectors(0, 0, 0, 1, 0, buffer.data(), 256), 256);
    EXPECT_EQ(buffer[127], 1);
    EXPECT_EQ(buffer[128], 2);
    EXPECT_EQ(image.readSectors(0, 0, 0, 1, 24, buffer.data(), 300), 300);
    EXPECT_EQ(buffer[299], 3);
    EXPECT_EQ(image.readSectors(0, 0, 0, 1, 24, buffer.data(), 301), 0);  // the sector is short
    // No stored size code is negative.
    std::int32_t arrived = -1;
    EXPECT_EQ(image.readSectors(0, 0, 0, 1, -1, buffer.data(), 256, &arrived), 0);
    EXPECT_EQ(arrived, 0);
}

// A chain whose count fields never end the walk: the first record names a
// track of two records, every later one a track of one.
TEST_F(ImageTest, AWalkEndsAfter65535Records) {
    constexpr std::int32_t kLimit = 65535;  // the most records a count field names
    std::vector<Sector> chain(kLimit + 1, sector(0, 0, 0, 1, 0, 0));
    for (Sector& s : chain) s.count = 1;
    chain[0].count = 2;
    chain[kLimit - 1].r = 1;  // the last record a walk reaches
    chain[kLimit].r = 2;      // one record beyond
    chain[kLimit].data.assign(16, 0x78);
    D88Image image;
    ASSERT_NO_FATAL_FAILURE(openDisk(image, oneTrack(chain)));
    std::uint8_t buffer[256];
    EXPECT_EQ(image.readSector(0, 0, 0, 2, 1, buffer, 256), 0);
    chain[kLimit - 1].data.assign(16, 0x77);
    D88Image found;
    ASSERT_NO_FATAL_FAILURE(openDisk(found, oneTrack(chain)));
    EXPECT_EQ(found.readSector(0, 0, 0, 1, 1, buffer, 256), 16);
    EXPECT_EQ(buffer[15], 0x77);
    Bytes ids(4 * (kLimit + 2));
    EXPECT_EQ(found.readSectorIds(0, ids.data(), static_cast<std::int32_t>(ids.size())),
              4 * kLimit);
}

// Real disks are 350 KB to 1.2 MB: every byte of a 32-bit field counts. A
// sparse file puts disk 1 at 0x01020304 and disk 0's track 0 at 0x01010000.
TEST_F(ImageTest, FieldsUseAllFourBytes) {
    Disk first = oneTrack({sector(0, 0, 1, 1, 256, 0x44)});
    const Bytes built = fixture::buildDisk(first);
    const Bytes track(built.begin() + kFirstTrackOffset, built.end());
    first.sizeField = 0x01020304u;
    first.trackOffsetFields[0] = 0x01010000u;
    Bytes header = fixture::buildDisk(first);
    header.resize(kFirstTrackOffset);
    Disk second = namedDisk("SECOND");
    second.sizeField = 0x10000000u;
    const std::string path = dir_.file("large.d88");
    fixture::writeSparseFile(path, 0x01020304 + kFirstTrackOffset,
                             {{0, header}, {0x01010000, track}, {0x01020304, fixture::buildDisk(second)}});
    ASSERT_TRUE(image_.open(path.c_str()));
    ASSERT_EQ(image_.diskCount(), 2);
    ASSERT_TRUE(image_.selectDisk(1));
    EXPECT_STREQ(image_.diskName(), "SECOND");
    ASSERT_TRUE(image_.selectDisk(0));
    std::uint8_t buffer[256];
    EXPECT_EQ(image_.readSector(0, 0, 0, 1, 1, buffer, 256), 256);
    EXPECT_EQ(buffer[255], 0x44);
}

// Positions are held as signed 32-bit numbers: nothing at 2^31 or beyond is
// read, though a sparse file has bytes there.
TEST_F(ImageTest, NothingPastTheTwoGibibyteLimitIsRead) {
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    const std::string path = dir_.file("huge.d88");
    auto header = [](std::uint32_t size, std::map<int, std::uint32_t> tracks) {
        Disk disk = namedDisk("HUGE");
        disk.sizeField = size;
        disk.trackOffsetFields = std::move(tracks);
        return fixture::buildDisk(disk);
    };
    // A second header that ends at 2^31 - 1 is found; one a byte later is not.
    for (std::uint32_t size : {0x7FFFFD50u, 0x7FFFFD51u}) {
        SCOPED_TRACE(size);
        fixture::writeSparseFile(path, kLimit + 4096,
                                 {{0, header(size, {})}, {size, header(0x1000, {})}});
        D88Image image;
        ASSERT_TRUE(image.open(path.c_str()));
        EXPECT_EQ(image.diskCount(), size == 0x7FFFFD50u ? 2 : 1);
    }
    // Track 0's sector ends at 2^31 - 1; track 1's data starts at 2^31.
    Bytes record = fixture::buildDisk(oneTrack({sector(0, 0, 1, 1, 16, 0x66)}));
    record.erase(record.begin(), record.begin() + kFirstTrackOffset);
    fixture::writeSparseFile(path, kLimit + 4096,
                             {{0, header(0x7FFFFFFFu, {{0, 0x7FFFFFE0u}, {1, 0x7FFFFFF0u}})},
                              {0x7FFFFFE0, record},
                              {0x7FFFFFF0, record},
                              {kLimit, Bytes(16, 0x66)}});
    D88Image image;
    ASSERT_TRUE(image.open(path.c_str()));
    ASSERT_TRUE(image.selectDisk(0));
    std::uint8_t buffer[16];
    EXPECT_EQ(image.readSector(0, 0, 0, 1, 1, buffer, 16), 16);
    EXPECT_EQ(image.readSector(1, 0, 0, 1, 1, buffer, 16), 0);
}

// The reader says when something of a file that goes on past 2 GiB was not
// read because it lies there: a disk header at or across the limit, or a
// track (above). Nothing is missed in a file that ends at the limit, nor
// where the chain of disks ends before it.
TEST_F(ImageTest, AHeaderPastTheLimitIsNoted) {
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    auto header = [](std::uint32_t size) {
        Disk disk = namedDisk("HUGE");
        disk.sizeField = size;
        return fixture::buildDisk(disk);
    };
    const struct {
        const char* name;
        std::int64_t fileSize;
        std::uint32_t firstSize;  // where the second header starts
        bool stopped;
    } cases[] = {
        {"a header across the limit", kLimit + 4096, 0x7FFFFD51u, true},
        {"a header at the limit", kLimit + 4096, 0x80000000u, true},
        {"a header at the limit, in a file that ends a byte later", kLimit + 1, 0x80000000u, true},
        {"a header past the file's end", kLimit + 4096, 0x80001000u, false},
        {"a file that ends at the limit", kLimit, 0x7FFFFD51u, false},
        {"zeros after the first disk, to the limit's 64 disks", kLimit + 4096, 0x1000u, false},
    };
    const std::string path = dir_.file("huge.d88");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::writeSparseFile(path, c.fileSize, {{0, header(c.firstSize)}});
        D88Image image;
        ASSERT_TRUE(image.open(path.c_str()));
        EXPECT_EQ(image.stoppedAtLimit(), c.stopped);
    }

    // A second disk at 1 GiB, whose track 1 crosses the limit and whose
    // successor would start past the file's end: only the read of track 1
    // is cut off.
    constexpr std::uint32_t kBase = 0x40000000u;
    Disk second = namedDisk("SECOND");
    second.sizeField = 0x7FFFFFFFu;
    second.trackOffsetFields = {{0, kBase - 0x20u}, {1, kBase - 0x10u}};
    Bytes record = fixture::buildDisk(oneTrack({sector(0, 0, 1, 1, 16, 0x66)}));
    record.erase(record.begin(), record.begin() + kFirstTrackOffset);
    fixture::writeSparseFile(path, kLimit + 4096,
                             {{0, header(kBase)},
                              {kBase, fixture::buildDisk(second)},
                              {kLimit - 0x20, record},
                              {kLimit - 0x10, record}});
    D88Image image;
    ASSERT_TRUE(image.open(path.c_str()));
    ASSERT_EQ(image.diskCount(), 2);
    ASSERT_TRUE(image.selectDisk(1));
    std::uint8_t buffer[16];
    EXPECT_EQ(image.readSector(0, 0, 0, 1, 1, buffer, 16), 16);
    EXPECT_FALSE(image.stoppedAtLimit());
    EXPECT_EQ(image.readSector(1, 0, 0, 1, 1, buffer, 16), 0);
    EXPECT_TRUE(image.stoppedAtLimit());
}

// A header's fields tell whether it is a disk's: the media and
// write-protect bytes the format names, a size field that holds a header,
// and a track table that fits one of the two layouts, 164 entries (688
// bytes) or the older tools' 160 (672 bytes). A size field of 0 is judged
// apart, the file's end bounding the tracks; so is a file that ends inside
// the header.
TEST_F(ImageTest, AHeaderIsJudgedByWhatTheFormatFixes) {
    using V = HeaderVerdict;
    // A disk of no track: size 688, the table all zeros; `fields` put over it.
    auto header = [](std::map<std::size_t, std::uint32_t> fields, std::size_t bytes = 688) {
        Bytes built = fixture::buildDisk(namedDisk("D"));
        built.resize(bytes < 688 ? 688 : bytes, 0);
        for (const auto& [at, value] : fields) {
            if (at == 0x1A || at == 0x1B) {
                built[at] = static_cast<std::uint8_t>(value);
            } else {
                put32(built, at, value);
            }
        }
        return built;
    };
    auto slot = [](int track) { return 0x20 + 4 * static_cast<std::size_t>(track); };
    const std::string text = fixture::kReadmeLikeText;
    const struct {
        const char* name;
        Bytes header;
        std::int64_t held;  // the bytes the file holds from the header's start
        V verdict;
    } cases[] = {
        {"a disk of no track", header({}), 688, V::kPlausible},
        {"an unformatted disk: its first entry at the header's end", header({{slot(0), 688}}), 688, V::kPlausible},
        {"media 2DD", header({{0x1B, 0x10}}), 688, V::kPlausible},
        {"media 2HD", header({{0x1B, 0x20}}), 688, V::kPlausible},
        {"media 1D", header({{0x1B, 0x30}}), 688, V::kPlausible},
        {"media 1DD", header({{0x1B, 0x40}}), 688, V::kPlausible},
        {"media 0x50", header({{0x1B, 0x50}}), 688, V::kImplausible},
        {"media 0x01", header({{0x1B, 0x01}}), 688, V::kImplausible},
        {"write-protected", header({{0x1A, 0x10}}), 688, V::kPlausible},
        {"write-protect byte 0x01", header({{0x1A, 0x01}}), 688, V::kImplausible},
        {"write-protect byte 0x11", header({{0x1A, 0x11}}), 688, V::kImplausible},
        {"a size field smaller than either header", header({{0x1C, 671}}), 688, V::kImplausible},
        {"a size field that holds only the older header", header({{0x1C, 680}}), 688, V::kPlausible},
        {"a size field of 2^31", header({{0x1C, 0x80000000u}, {slot(0), 0x7FFFFFFF}}), 688, V::kPlausible},
        {"a size field of 2^32 - 1", header({{0x1C, 0xFFFFFFFFu}, {slot(159), 0xFFFFFFFFu}}), 688, V::kPlausible},
        {"a track inside the header", header({{0x1C, 5000}, {slot(0), 671}}), 688, V::kImplausible},
        {"a track at the disk's end", header({{0x1C, 5000}, {slot(159), 5000}}), 688, V::kPlausible},
        {"a track past the size field", header({{0x1C, 5000}, {slot(159), 5001}}), 688, V::kImplausible},
        // The older layout: the first track right after 160 entries, where
        // the 164-entry table's last four hold its first sector record.
        {"the older layout", header({{0x1C, 5000}, {slot(0), 672}, {slot(1), 3000}, {slot(160), 0x01000000}}), 688,
         V::kPlausible},
        {"the older layout, a track at 680", header({{0x1C, 5000}, {slot(0), 680}}), 688, V::kPlausible},
        {"past the older layout's table, anything", header({{0x1C, 5000}, {slot(163), 5001}}), 688, V::kPlausible},
        {"the older layout with a track past the size field",
         header({{0x1C, 5000}, {slot(0), 672}, {slot(159), 5001}}), 688, V::kImplausible},
        {"the older layout's size field smaller than its header", header({{0x1C, 671}, {slot(0), 672}}), 688,
         V::kImplausible},
        {"the older layout's unformatted disk, alone in its file", header({{0x1C, 672}, {slot(0), 672}}, 672), 672,
         V::kPlausible},
        {"the same in a file of 687 bytes", header({{0x1C, 672}, {slot(0), 672}}, 687), 687, V::kPlausible},
        {"a file that ends inside its disk's header", header({{0x1C, 688}, {slot(0), 672}}), 687, V::kImplausible},
        {"the newer layout cut short", header({{0x1C, 5000}, {slot(0), 688}}), 687, V::kImplausible},
        {"fewer bytes than the older layout's header", header({{0x1C, 600}}), 671, V::kImplausible},
        {"no bytes", header({}), 0, V::kImplausible},
        // A size field of 0 bounds no track.
        {"zeros", Bytes(688, 0), 688, V::kSizeZero},
        {"a size field of 0 over tracks in the file", header({{0x1C, 0}, {slot(0), 688}, {slot(4), 90000}}), 90000,
         V::kSizeZero},
        {"a size field of 0 over a track past the file's end", header({{0x1C, 0}, {slot(0), 688}, {slot(4), 90000}}),
         89999, V::kImplausible},
        {"a size field of 0 and a track inside the header", header({{0x1C, 0}, {slot(9), 0x40}}), 688,
         V::kImplausible},
        {"a size field of 0 and media 0x02", header({{0x1C, 0}, {0x1B, 0x02}}), 688, V::kImplausible},
        {"687 zeros", Bytes(688, 0), 687, V::kImplausible},
        {"text", Bytes(text.begin(), text.end()), static_cast<std::int64_t>(text.size()), V::kImplausible},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(judgeDiskHeader(c.header.data(), c.held), c.verdict);
    }
    // The reader judges the first disk's header as the file holds it, and
    // each disk's as it is selected; the file's size is its whole size.
    load(Bytes(text.begin(), text.end()));
    EXPECT_EQ(image_.firstHeaderVerdict(), V::kImplausible);
    EXPECT_EQ(image_.fileSize(), static_cast<std::int64_t>(text.size()));
    const Bytes disk = fixture::buildDisk(fixture::programDisk());
    load(Bytes(disk.begin(), disk.begin() + 100));
    EXPECT_EQ(image_.firstHeaderVerdict(), V::kImplausible);
    load({});
    EXPECT_EQ(image_.firstHeaderVerdict(), V::kImplausible);
    EXPECT_EQ(image_.fileSize(), 0);
    Disk protectedDisk = namedDisk("B");
    protectedDisk.writeProtect = 0x01;
    load(fixture::buildImage({fixture::programDisk(), protectedDisk}));
    EXPECT_EQ(image_.firstHeaderVerdict(), V::kPlausible);
    EXPECT_EQ(image_.headerVerdict(), V::kImplausible) << "nothing selected";
    ASSERT_TRUE(image_.selectDisk(0));
    EXPECT_EQ(image_.headerVerdict(), V::kPlausible);
    ASSERT_TRUE(image_.selectDisk(1));
    EXPECT_EQ(image_.headerVerdict(), V::kImplausible);
    EXPECT_FALSE(image_.selectDisk(2));
    EXPECT_EQ(image_.headerVerdict(), V::kImplausible);
    // A later disk whose size field is 0 has the bytes from its own start
    // to bound its tracks: 688 here, where the file holds 1376.
    for (std::uint32_t track : {688u, 1000u}) {
        SCOPED_TRACE(track);
        Disk zero = namedDisk("Z");
        zero.sizeField = 0;
        zero.trackOffsetFields = {{0, 688}, {4, track}};
        load(fixture::buildImage({namedDisk("A"), zero}));
        ASSERT_EQ(image_.fileSize(), 1376);
        ASSERT_TRUE(image_.selectDisk(1));
        EXPECT_EQ(image_.headerVerdict(), track == 688 ? V::kSizeZero : V::kImplausible);
    }
    image_.close();
    EXPECT_EQ(image_.firstHeaderVerdict(), V::kImplausible);
    EXPECT_EQ(image_.fileSize(), -1);
}

// A read that fails is not the end of the file: the reader remembers it,
// delivers nothing more, and says why.
TEST_F(ImageTest, AFailedReadIsNotTheEndOfTheImage) {
    D88Image image;
    ASSERT_TRUE(image.openStream(fixture::failingStream(fixture::buildImage({runDisk()}), 0)));
    EXPECT_EQ(image.diskCount(), 0);
    EXPECT_EQ(image.readError(), EIO);

    // Disk 1 lies past the first window's reach; reading it fails.
    Disk padded = runDisk();
    padded.sizeField = 2 * d88::kWindowSize;
    Bytes bytes = fixture::buildDisk(padded);
    bytes.resize(2 * d88::kWindowSize, 0);
    const Bytes second = fixture::buildDisk(runDisk());
    bytes.insert(bytes.end(), second.begin(), second.end());
    ASSERT_TRUE(image.openStream(fixture::failingStream(bytes, d88::kWindowSize)));
    EXPECT_EQ(image.diskCount(), 1);
    EXPECT_EQ(image.readError(), EIO);
    EXPECT_FALSE(image.selectDisk(0));  // nothing is read once a read failed

    // The same bytes from a file that reads: two disks, no error.
    fixture::writeFile(dir_.file("good.d88"), bytes);
    ASSERT_TRUE(image.open(dir_.file("good.d88").c_str()));
    EXPECT_EQ(image.diskCount(), 2);
    EXPECT_EQ(image.readError(), 0);
}

// ------------------------------------------------- walks and their notes

namespace {

Sector counted(Sector s, std::uint16_t count) {
    s.count = count;
    return s;
}

// Records of IDs (0, 0, r, 1), `bytes` of data each, the data filled with
// `fill + the record's place`, so that which record answered shows.
std::vector<Sector> records(const std::vector<int>& rs, std::uint8_t fill = 0, std::size_t bytes = 16) {
    std::vector<Sector> out;
    for (std::size_t i = 0; i < rs.size(); ++i) {
        out.push_back(sector(0, 0, static_cast<std::uint8_t>(rs[i]), 1, bytes, static_cast<std::uint8_t>(fill + i)));
    }
    return out;
}

std::vector<Sector> withCounts(std::vector<Sector> sectors, const std::vector<std::uint16_t>& counts) {
    for (std::size_t i = 0; i < counts.size(); ++i) sectors[i].count = counts[i];
    return sectors;
}

// A lookup of one sector (readSector, `length` its capacity) or, with
// `run`, a run of `length` bytes from it (readSectors).
struct Lookup {
    std::int32_t track, c, h, r, n, length;
    bool run = false;
};

// Lookups of (0, 0, r, 1) on track 0 with room for 300 bytes.
std::vector<Lookup> sectorsOfTrackZero(const std::vector<int>& rs) {
    std::vector<Lookup> out;
    for (int r : rs) out.push_back({0, 0, 0, r, 1, 300});
    return out;
}

// Runs of `sectors` sectors of 256 bytes from (0, 0, r, 1) on track 0.
std::vector<Lookup> runsOfTrackZero(const std::vector<int>& rs, int sectors) {
    std::vector<Lookup> out;
    for (int r : rs) out.push_back({0, 0, 0, r, 1, 256 * sectors, true});
    return out;
}

std::vector<Lookup> operator+(std::vector<Lookup> a, const std::vector<Lookup>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes cutAt(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// A chain of more records than a walk passes: R1 is the last record a walk
// reaches, R2 the first it does not, R3 early on; every count is 0xFFFF.
Bytes beyondTheCap() {
    std::vector<Sector> chain(kMaxTrackRecords + 1, counted(sector(0, 0, 9, 1, 0, 0), 0xFFFF));
    chain[100].r = 3;
    chain[kMaxTrackRecords - 1].r = 1;
    chain[kMaxTrackRecords].r = 2;
    for (std::size_t i : {std::size_t{100}, std::size_t{kMaxTrackRecords - 1}, std::size_t{kMaxTrackRecords}}) {
        chain[i].data.assign(256, static_cast<std::uint8_t>(i));
    }
    return fixture::buildDisk(oneTrack(chain));
}

// Tracks 0 to 5 of 3,000 IDs each, every byte of them in use, then the
// first 1,000 again with other data.
Bytes manyIds() {
    Disk disk = namedDisk("MANY");
    for (int t = 0; t < 6; ++t) {
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < (pass == 0 ? 3000 : 1000); ++i) {
                disk.tracks[t].sectors.push_back(
                    counted(sector(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                                   static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i % 5), 4,
                                   static_cast<std::uint8_t>(t * 50 + pass * 100 + i)),
                            0xFFFF));
            }
        }
    }
    return fixture::buildDisk(disk);
}

std::vector<Lookup> lookupsOfManyIds() {
    std::vector<Lookup> out;
    for (int t : {0, 1, 2, 3, 4, 5, 0, 3, 0, 3}) {
        for (int i : {2999, 0, 1500, 999, 3000, 17, 2998, 4095}) {
            out.push_back({t, i & 0xFF, (i >> 8) & 0xFF, (i * 7) & 0xFF, i % 5, 4});
        }
    }
    return out;
}

// Tracks 0 to 5 of standard sectors; tracks 6 and 7 start where track 1 does.
Bytes sixTracks() {
    Disk disk = namedDisk("SIX");
    for (int t = 0; t < 6; ++t) disk.tracks[t] = fixture::standardTrack(t);
    const Bytes built = fixture::buildDisk(disk);
    disk.trackOffsetFields[6] = static_cast<std::uint32_t>(built[0x24]) | static_cast<std::uint32_t>(built[0x25]) << 8;
    disk.trackOffsetFields[7] = disk.trackOffsetFields[6];
    return fixture::buildDisk(disk);
}

std::vector<Lookup> aroundSixTracks() {
    std::vector<Lookup> out;
    for (int r : {16, 1, 9}) {
        for (int t : {0, 1, 2, 3, 4, 5, 6, 7, 1, 0}) out.push_back({t, t / 2, t % 2, r, 1, 256});
    }
    for (int r : {1, 9}) out.push_back({6, 0, 1, r, 1, 256});  // track 1's sectors, by track 6
    // Runs across tracks, and runs on tracks that share their start: track
    // 6 holds track 1's sectors, not its own.
    const Lookup runs[] = {{0, 0, 0, 9, 1, 4096, true},  {1, 0, 1, 1, 1, 8192, true}, {6, 3, 0, 1, 1, 1024, true},
                           {6, 0, 1, 5, 1, 1024, true},  {1, 0, 1, 9, 1, 1024, true}, {7, 0, 1, 13, 1, 1024, true},
                           {1, 0, 1, 3, 1, 512, true},   {5, 2, 1, 16, 1, 1024, true}};
    out.insert(out.end(), std::begin(runs), std::end(runs));
    return out;
}

struct WalkCase {
    const char* name;
    Bytes image;
    std::vector<Lookup> lookups;
};

}  // namespace

// A track is walked once for a run, and the walk's notes serve the next run
// on that track; every lookup and every run, in any order, must give
// exactly what a plain walk from the track's start for each sector gives:
// the first record of the ID, the end of the walk where its rules put it,
// the bytes the file holds. Both ways of reading the file take part.
TEST_F(ImageTest, LookupsFindWhatAPlainWalkFinds) {
    const Bytes standard = fixture::buildDisk(oneTrack(fixture::standardTrack(0).sectors));
    const Bytes twoOfR1 = fixture::buildDisk(oneTrack(records({1, 2, 1, 3, 2}, 0, 256)));
    const WalkCase cases[] = {
        {"any order", standard, sectorsOfTrackZero({16, 1, 8, 17, 8, 0, 16})},
        {"runs, and lookups the last run's walk covers or not", standard,
         runsOfTrackZero({1, 5, 9, 13, 15}, 4) + sectorsOfTrackZero({16, 14, 2}) + runsOfTrackZero({1, 3, 16}, 2)},
        {"first of equal IDs, asked before the walk reaches the second", twoOfR1,
         sectorsOfTrackZero({1, 3, 1, 2}) + runsOfTrackZero({1, 2}, 4)},
        {"first of equal IDs, asked after the walk passed both", twoOfR1,
         sectorsOfTrackZero({3, 1, 2, 1}) + runsOfTrackZero({2, 1}, 4)},
        {"count 0 ends the walk before its record",
         fixture::buildDisk(oneTrack(withCounts(records({1, 2, 3}, 0, 256), {16, 0, 16}))),
         sectorsOfTrackZero({3, 2, 1}) + runsOfTrackZero({1, 2}, 3)},
        {"the walk ends after the record at count - 1",
         fixture::buildDisk(oneTrack(withCounts(records({1, 2, 3}, 0, 256), {2, 2, 2}))),
         sectorsOfTrackZero({3, 2, 1, 3}) + runsOfTrackZero({1, 3}, 3)},
        {"the latest record's count rules",
         fixture::buildDisk(oneTrack(withCounts(records({1, 2, 3, 4}, 0, 256), {16, 2, 16, 16}))),
         sectorsOfTrackZero({4, 3, 2, 1}) + runsOfTrackZero({1}, 4)},
        {"the record at count - 1 still matches",
         fixture::buildDisk(oneTrack(withCounts(records({1, 2, 3, 4}, 0, 256), {3, 3, 3, 3}))),
         sectorsOfTrackZero({3, 4, 1}) + runsOfTrackZero({1, 2}, 4)},
        {"a run above the last sector number climbs to 255",
         fixture::buildDisk(oneTrack(records({255, 17, 18, 20, 19}, 0, 256))),
         runsOfTrackZero({17, 18, 255, 16}, 4) + sectorsOfTrackZero({19, 255})},
        {"IDs a byte apart",
         fixture::buildDisk(oneTrack({sector(1, 0, 0, 0, 8, 1), sector(0, 1, 0, 0, 8, 2), sector(0, 0, 1, 0, 8, 3),
                                      sector(0, 0, 0, 1, 8, 4), sector(0, 0, 1, 1, 8, 5)})),
         {{0, 0, 0, 1, 1, 8}, {0, 0, 0, 0, 1, 8}, {0, 0, 1, 0, 0, 8}, {0, 1, 0, 0, 0, 8}, {0, 0, 0, 1, 0, 8},
          {0, 0, 0, 1, 257, 8}, {0, 256, 0, 0, 0, 8}, {0, -1, 0, 1, 1, 8}, {0, 0, 0, 0, 0, 16, true},
          {0, 0, 0, 0, 1, 16, true}}},
        {"capacity", standard,
         {{0, 0, 0, 5, 1, 100}, {0, 0, 0, 5, 1, 0}, {0, 0, 0, 5, 1, -1}, {0, 0, 0, 6, 1, 0}, {0, 0, 0, 6, 1, 300},
          {0, 0, 0, 6, 1, 300, true}, {0, 0, 0, 6, 1, 0, true}, {0, 0, 0, 6, 1, -1, true}}},
        {"a header cut by the file's end", cutAt(standard, kFirstTrackOffset + 2 * 272 + 10),
         sectorsOfTrackZero({3, 1, 2, 3}) + runsOfTrackZero({1}, 3)},
        {"data cut by the file's end", cutAt(standard, kFirstTrackOffset + 272 + 16 + 100),
         sectorsOfTrackZero({2, 1, 3, 2}) + runsOfTrackZero({1, 2}, 3)},
        {"the most records a walk passes", beyondTheCap(), sectorsOfTrackZero({2, 1, 3, 4, 1}) + runsOfTrackZero({1, 3}, 2)},
        {"many IDs", manyIds(), lookupsOfManyIds()},
        {"several tracks, some sharing a start", sixTracks(), aroundSixTracks()},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fixture::ReferenceReader reference(c.image);
        const std::string path = dir_.file("walk.d88");
        fixture::writeFile(path, c.image);
        for (bool mapped : {true, false}) {
            SCOPED_TRACE(mapped ? "mapped" : "through the window");
            // Without a fault exit the file is read through the window, by
            // its descriptor: glibc reads a stream without one a byte per
            // call, which would make these walks take seconds.
            std::optional<fixture::MappingAllowed> mapping;
            if (mapped) mapping.emplace();
            D88Image image;
            ASSERT_TRUE(image.open(path.c_str()));
            ASSERT_TRUE(image.selectDisk(0));
            for (const Lookup& l : c.lookups) {
                SCOPED_TRACE(::testing::Message() << (l.run ? "run" : "sector") << " of track " << l.track << " ID "
                                                  << l.c << " " << l.h << " " << l.r << " " << l.n << ", "
                                                  << l.length);
                std::uint8_t want[8192] = {};
                std::uint8_t got[8192] = {};
                if (l.run) {
                    std::int32_t wantArrived = 0;
                    std::int32_t gotArrived = 0;
                    const std::int32_t expected = reference.readSectors(0, 1, 16, l.track, l.c, l.h, l.r, l.n, want,
                                                                        l.length, &wantArrived);
                    ASSERT_EQ(image.readSectors(l.track, l.c, l.h, l.r, l.n, got, l.length, &gotArrived), expected);
                    EXPECT_EQ(gotArrived, wantArrived);
                } else {
                    const std::int32_t expected = reference.readSector(0, l.track, l.c, l.h, l.r, l.n, want, l.length);
                    ASSERT_EQ(image.readSector(l.track, l.c, l.h, l.r, l.n, got, l.length), expected);
                }
                EXPECT_EQ(0, std::memcmp(want, got, sizeof want));
            }
            EXPECT_EQ(image.readError(), 0);
        }
    }
}

// A walk's notes are kept by the file position the walk starts at, and for
// one open image and one selected disk: another image, the same one
// reopened on another file, and another disk have tracks at the same place
// in their table, or at the same position, with other sectors.
TEST_F(ImageTest, NotesServeOnlyTheirOwnImageAndDisk) {
    std::vector<Sector> a = records({1, 2, 3}, 0x10);
    std::vector<Sector> b = records({3, 2, 1}, 0x20);
    const std::string pathA = dir_.file("a.d88");
    const std::string pathB = dir_.file("b.d88");
    fixture::writeFile(pathA, fixture::buildDisk(oneTrack(a)));
    fixture::writeFile(pathB, fixture::buildDisk(oneTrack(b)));
    D88Image first;
    D88Image second;
    ASSERT_TRUE(first.open(pathA.c_str()) && first.selectDisk(0));
    ASSERT_TRUE(second.open(pathB.c_str()) && second.selectDisk(0));
    std::uint8_t buffer[16];
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(first.readSector(0, 0, 0, 3, 1, buffer, 16), 16);
        EXPECT_EQ(buffer[0], 0x12);
        ASSERT_EQ(second.readSector(0, 0, 0, 3, 1, buffer, 16), 16);
        EXPECT_EQ(buffer[0], 0x20);
    }
    ASSERT_TRUE(first.open(pathB.c_str()) && first.selectDisk(0));
    ASSERT_EQ(first.readSector(0, 0, 0, 3, 1, buffer, 16), 16);
    EXPECT_EQ(buffer[0], 0x20);

    // Two disks, each with its track 0 first in its table.
    load(fixture::buildImage({oneTrack(records({1, 2, 3}, 0x30, 256)), oneTrack(records({1, 2, 3}, 0x40, 256))}));
    std::uint8_t run[768];
    for (std::int32_t disk : {0, 1, 0}) {
        ASSERT_TRUE(image_.selectDisk(disk));
        ASSERT_EQ(image_.readSectors(0, 0, 0, 1, 1, run, 768), 768);
        EXPECT_EQ(run[0], disk == 0 ? 0x30 : 0x40);
        EXPECT_EQ(run[767], disk == 0 ? 0x32 : 0x42);
    }
}

// Another program cuts the image short while the tool reads it: every
// lookup that meets the cut by a short read delivers nothing and the image
// reports kFileShrank, a mapped page that is gone ends the process through
// the fault exit, and the zeros a mapping shows for the rest of a page the
// file still covers are caught by asking.
TEST_F(ImageTest, AnImageCutShortUnderTheReaderIsAFailedRead) {
    // Track 0 in the first page; track 1's sectors from 128 KiB on, behind
    // two records of padding, far from any window the scan or track 0 left.
    Disk disk = namedDisk("CUT");
    disk.tracks[0] = fixture::standardTrack(0);
    disk.tracks[1].sectors = {sector(0, 1, 98, 1, 65520, 0), sector(0, 1, 99, 1, 65520, 0)};
    for (const Sector& s : fixture::standardTrack(1).sectors) disk.tracks[1].sectors.push_back(s);
    const Bytes bytes = fixture::buildDisk(disk);
    constexpr std::int64_t kCut = 64 * 1024;

    std::uint8_t buffer[256];
    const std::string path = dir_.file("cut.d88");
    fixture::writeFile(path, bytes);
    D88Image whole;
    ASSERT_TRUE(whole.open(path.c_str()) && whole.selectDisk(0));
    ASSERT_EQ(whole.readSector(1, 0, 1, 1, 1, buffer, 256), 256) << "track 1 as built";
    D88Image image;
    ASSERT_TRUE(image.openStream(fixture::unmappableStream(path)));
    ASSERT_TRUE(image.selectDisk(0));
    ASSERT_TRUE(image.checkUnchanged());
    ASSERT_EQ(truncate(path.c_str(), kCut), 0);
    EXPECT_EQ(image.readSector(0, 0, 0, 1, 1, buffer, 256), 256) << "track 0 is still there";
    // A lookup walks no further than to the sector it wants, nor does a run
    // from the last sector number of its range: R99's record lies past the
    // cut.
    EXPECT_EQ(image.readSector(1, 0, 1, 98, 1, buffer, 16), 16) << "so is track 1's first record";
    image.setSectorRange(1, 98);
    EXPECT_EQ(image.readSectors(1, 0, 1, 98, 1, buffer, 16), 16);
    image.setSectorRange(1, 16);
    EXPECT_EQ(image.readError(), 0);
    EXPECT_EQ(image.readSector(1, 0, 1, 1, 1, buffer, 256), 0);
    EXPECT_EQ(image.readError(), d88::kFileShrank);
    EXPECT_EQ(image.readSector(0, 0, 0, 1, 1, buffer, 256), 0);
    EXPECT_FALSE(image.selectDisk(0));
    // The listing walks too: it lists the records before the cut.
    fixture::writeFile(path, bytes);
    D88Image listed;
    ASSERT_TRUE(listed.openStream(fixture::unmappableStream(path)) && listed.selectDisk(0));
    ASSERT_EQ(truncate(path.c_str(), kCut), 0);
    EXPECT_EQ(listed.readSectorIds(1, buffer, 256), 4);
    EXPECT_EQ(listed.readError(), d88::kFileShrank);

    const fixture::MappingAllowed mapping;
    fixture::writeFile(path, bytes);
    D88Image mapped;
    ASSERT_TRUE(mapped.open(path.c_str()) && mapped.selectDisk(0));
    ASSERT_EQ(truncate(path.c_str(), kCut), 0);
    EXPECT_EQ(mapped.readSector(0, 0, 0, 1, 1, buffer, 256), 256) << "track 0 is still there";
    EXPECT_EXIT(mapped.readSector(1, 0, 1, 1, 1, buffer, 256), ::testing::ExitedWithCode(fixture::kShrankStatus), "");
    EXPECT_EXIT(mapped.readSectorIds(1, buffer, 256), ::testing::ExitedWithCode(fixture::kShrankStatus), "");
    mapped.close();

    // Cut inside track 0's page: the mapping shows zeros there, which end
    // the walk as a record of count 0 would.
    fixture::writeFile(path, bytes);
    D88Image zeroed;
    ASSERT_TRUE(zeroed.open(path.c_str()) && zeroed.selectDisk(0));
    ASSERT_EQ(truncate(path.c_str(), kFirstTrackOffset + 16), 0);
    EXPECT_EQ(zeroed.readSector(0, 0, 0, 2, 1, buffer, 256), 0);
    EXPECT_EQ(zeroed.readError(), 0);
    EXPECT_FALSE(zeroed.checkUnchanged());
    EXPECT_EQ(zeroed.readError(), d88::kFileShrank);
}
