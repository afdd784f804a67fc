// The cut itself: each disk the tool knows gives its files, in the order
// of the image, and every other disk passes in silence.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/cutter_test.h"

namespace e2e {
namespace {

TEST_F(CutterTest, UnrecognisedDisksPassInSilence) {
    Disk sevenBytes = fixture::programDisk();
    sevenBytes.tracks[0].sectors[0].data[7] ^= 1;  // seven bytes of the signature only
    Disk wrongSize = fixture::programDisk();
    wrongSize.tracks[0].sectors[0].n = 2;  // the boot sector is looked up with N = 1
    Disk shortBoot = fixture::programDisk();
    shortBoot.tracks[0].sectors[0].data.resize(7);
    Disk noTrackZero = fixture::programDisk();
    noTrackZero.tracks.erase(0);

    struct Case {
        const char* name;
        std::vector<Disk> disks;
    } const cases[] = {
        {"seven bytes of a signature", {sevenBytes}},
        {"boot sector stored with N = 2", {wrongSize}},
        {"boot sector of 7 bytes", {shortBoot}},
        {"no track 0", {noTrackZero}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect(runOn(fixture::buildImage(c.disks)), Outcome{});
    }
}

TEST_F(CutterTest, CutsEveryRecognisedDiskInFileOrder) {
    Disk unknown = fixture::standardDisk(fixture::kProgramSignature, {1, 2, 3, 4});
    unknown.tracks[0].sectors[0].data[0] = 0;
    Outcome want;
    want.out = kDataOut + kProgramOut;
    want.files = merged(dataFiles(), programFiles());
    expect(runOn(fixture::buildImage({fixture::dataDisk(), unknown, fixture::programDisk()})), want);

    // A boot sector of eight bytes, the signature's whole, is enough.
    freshDir();
    Disk eightBytes = fixture::programDisk();
    eightBytes.tracks[0].sectors[0].data.resize(8);
    want.out = kProgramOut;
    want.files = programFiles();
    expect(runOn(fixture::buildImage({eightBytes})), want);
}

TEST_F(CutterTest, SecondDiskOfAKindReplacesTheFirstOnesFiles) {
    Disk second = fixture::programDisk();
    for (auto& [index, track] : second.tracks) {
        for (fixture::Sector& sector : track.sectors) {
            if (index > 0) sector.data.assign(sector.data.size(), static_cast<std::uint8_t>(index));
        }
    }
    Outcome want;
    want.out = kProgramOut + kProgramOut;
    want.files = {
        {"DRIVER", Bytes(4096, 4)}, {"VOICE", Bytes(1024, 1)},  {"MUS100", Bytes(2048, 2)},
        {"MUS101", Bytes(1024, 1)}, {"MUS102", Bytes(1024, 1)}, {"MUS103", Bytes(256, 1)},
        {"MUS104", Bytes(1792, 3)},
    };
    expect(runOn(fixture::buildImage({fixture::programDisk(), second})), want);
}

}  // namespace
}  // namespace e2e
