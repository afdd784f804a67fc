// The text listing (-l): every disk, the files each would give and how much
// of each is there, each disk on one line whatever its name holds; it
// writes no file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cutter_test.h"

namespace e2e {
namespace {

// The sample image's listing, byte for byte. A listing writes no file and
// leaves those already there as they were.
TEST_F(CutterTest, ListsTheSampleImage) {
    const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    Outcome want;
    want.out =
        "disk  kind          media  protect        size  name\n"
        "   1  Program Disk  2D     no            22448  SAMPLE PROGRAM\n"
        "        DRIVER    4096  complete\n"
        "        VOICE     1024  complete\n"
        "        MUS100    2048  complete\n"
        "        MUS101    1024  complete\n"
        "        MUS102    1024  complete\n"
        "        MUS103     256  complete\n"
        "        MUS104    1792  complete\n"
        "   2  unknown       2D     no             9392  SAMPLE OTHER\n"
        "   3  Data Disk     2D     no             9392  SAMPLE DATA\n"
        "        VOICE2    1024  complete\n"
        "        MUS200    1024  complete\n";
    want.files = {{"DRIVER", earlier}};
    for (const char* option : {"-l", "--list"}) {
        SCOPED_TRACE(option);
        freshDir();
        fixture::writeFile(dir->file("image.d88"), fixture::sampleImage());
        fixture::writeFile(dir->file("DRIVER"), earlier);
        expect(runWith({option, "image.d88"}), want);
    }
    // An image too short to hold a disk lists none.
    freshDir();
    const Bytes sample = fixture::sampleImage();
    fixture::writeFile(dir->file("image.d88"), Bytes(sample.begin(), sample.begin() + 687));
    want.out = kListingHeader;
    want.err = "d88cut: warning: image.d88 does not look like a D88 image\n";
    want.files = {};
    expect(runWith({"-l", "image.d88"}), want);
}

// A damaged disk's listing says what the cut of it says in its warnings,
// without a warning, and the status stays 0.
TEST_F(CutterTest, ListsWhatADamagedDiskHolds) {
    Disk disk = programDiskOfSize100000();
    disk.tracks.erase(1);                        // VOICE, MUS101 to MUS103
    disk.tracks[4].sectors.resize(8);            // DRIVER: R1 to R8 only
    disk.tracks[3].sectors[2].data.resize(128);  // MUS104: its third sector short
    fixture::writeFile(dir->file("image.d88"), fixture::buildImage({disk}));
    Outcome want;
    want.out = kListingHeader +
               "   1  Program Disk  2D     no           100000  PROGRAM\n"
               "        DRIVER    4096  incomplete 2048\n"
               "        VOICE     1024  missing\n"
               "        MUS100    2048  complete\n"
               "        MUS101    1024  missing\n"
               "        MUS102    1024  missing\n"
               "        MUS103     256  missing\n"
               "        MUS104    1792  incomplete 640\n";
    expect(runWith({"--list", "image.d88"}), want);

    want.out = kProgramLine + cutting({"DRIVER", "MUS100", "MUS104"});
    want.err = "d88cut: warning: DRIVER is incomplete: only the first 2048 of its 4096 bytes could be read\n"
               "d88cut: warning: VOICE not written: its first sector cannot be read\n"
               "d88cut: warning: MUS101 not written: its first sector cannot be read\n"
               "d88cut: warning: MUS102 not written: its first sector cannot be read\n"
               "d88cut: warning: MUS103 not written: its first sector cannot be read\n"
               "d88cut: warning: MUS104 is incomplete: only the first 640 of its 1792 bytes could be read\n";
    want.files = {
        {"DRIVER", padded(fixture::sectorRun(4, 1, 8), 4096)},
        {"MUS100", fixture::sectorRun(2, 1, 8)},
        {"MUS104", padded(joined(fixture::sectorRun(3, 1, 2), fixture::sectorContents(3, 3, 128)), 1792)},
    };
    expect(runWith({"image.d88"}), want);
}

// A disk's name is Shift_JIS on real disks. A terminal that reads UTF-8 (a
// POSIX one in a UTF-8 locale, a Windows console) gets it as UTF-8; a pipe,
// and a terminal in a Shift_JIS locale, gets its bytes as stored; a
// terminal in any other locale gets what is not ASCII as \xNN. In every
// form a control byte and the backslash show as \xNN, so one disk stays
// one line. Bytes the format does not name show as 0xNN, in lower case; a
// disk without a name ends its line after the size.
TEST_F(CutterTest, DiskNamesReadRightAndStayOneLine) {
    Disk named;
    named.name = "\x83\x66\x83\x42\x83\x58\x83\x4E \xB6\xAF\xC4\x1B\\";  // ディスク ｶｯﾄ ESC backslash
    named.media = 0x20;
    named.writeProtect = 0x10;
    Disk hexLetters;
    hexLetters.media = 0xAB;
    hexLetters.writeProtect = 0xFF;
    Disk odd;
    odd.media = 0x30;
    odd.writeProtect = 0x01;
    odd.sizeField = 0xFFFFFFF0u;
    fixture::writeFile(dir->file("image.d88"), fixture::buildImage({named, hexLetters, odd}));
    const std::string oddLines = "   2  unknown       0xab   0xff            688\n"
                                "   3  unknown       1D     0x01     4294967280\n";
    // Bytes the format does not name make a header no disk's.
    const std::string notADisk = "d88cut: warning: disk 2 of image.d88 is not a disk: its header does not look like one\n";
    const std::string utf8 = kListingHeader + "   1  unknown       2HD    yes             688  " +
                             "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF \xEF\xBD\xB6\xEF\xBD\xAF\xEF\xBE\x84"
                             "\\x1b\\x5c\n" + oddLines;
    const std::string stored = kListingHeader + "   1  unknown       2HD    yes             688  " +
                               "\x83\x66\x83\x42\x83\x58\x83\x4E \xB6\xAF\xC4\\x1b\\x5c\n" + oddLines;

    fixture::RunOptions options;
    options.environment = locale({"LANG=C.UTF-8"});
    Outcome want;
    want.out = stored;
    want.err = notADisk;
    expect(runWith({"-l", "image.d88"}, options), want);

    options.out = fixture::Output::kTerminal;
    options.err = fixture::Output::kTerminal;
    fixture::RunResult got = runWith({"-l", "image.d88"}, options);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(fixture::terminalText(got.terminal), utf8 + notADisk);
    if (!config.windows) {
        options.environment = locale({"LANG=ja_JP.SJIS"});
        got = runWith({"-l", "image.d88"}, options);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(fixture::terminalText(got.terminal), stored + notADisk);

        // A terminal that reads neither would take the lead bytes 0x80-0x9F
        // for controls (0x9B is CSI): it gets ASCII alone.
        options.environment = locale({"LANG=C"});
        got = runWith({"-l", "image.d88"}, options);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(fixture::terminalText(got.terminal),
                  kListingHeader + "   1  unknown       2HD    yes             688  " +
                      "\\x83\\x66\\x83\\x42\\x83\\x58\\x83\\x4e \\xb6\\xaf\\xc4\\x1b\\x5c\n" + oddLines + notADisk);
    }
}

// A failed read of the image ends the listing with the read-error line
// and status 1; what was listed before stays.
TEST_F(CutterTest, AFailedReadEndsTheListing) {
    if (config.windows) GTEST_SKIP() << "strace";
    if (underStrace({}).empty()) GTEST_SKIP() << "strace is not installed";
    fixture::writeFile(dir->file("image.d88"), fixture::buildImage({readInSeveralGoes(programDiskOfSize100000())}));
    fixture::TempDir traces;
    fixture::RunResult got = runWith({"-l", "image.d88"}, {}, underStrace(readingTheImage(), traces.file("reads")));
    ASSERT_EQ(got.status, 0);
    ASSERT_EQ(got.out, withEol(kProgramDiskListing));
    const int reads = countReads(traces.file("reads"));
    ASSERT_GE(reads, 2);

    const std::string readFailed = "d88cut: error: cannot read image.d88: Input/output error\n";
    got = runWith({"-l", "image.d88"}, {}, underStrace(readingTheImage(1)));
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, withEol(kListingHeader));
    EXPECT_EQ(got.err, withEol(readFailed));

    got = runWith({"-l", "image.d88"}, {}, underStrace(readingTheImage(reads)));
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, withEol(readFailed));
    const std::string firstLines = kListingHeader + "   1  Program Disk";
    EXPECT_EQ(got.out.substr(0, firstLines.size()), firstLines);
    EXPECT_LT(got.out.size(), kProgramDiskListing.size());
    EXPECT_EQ(kProgramDiskListing.substr(0, got.out.size()), got.out);
    EXPECT_EQ(dir->entries(), std::vector<std::string>{"image.d88"});

    // A later disk whose header cannot be read has no line. Its header lies
    // far from the first disk's tracks, and it has no track of its own, so
    // that the read of its header is the run's last.
    Disk first = fixture::programDisk();
    first.sizeField = 200000;
    Bytes image = fixture::buildImage({first});
    image.resize(200000);
    Disk later;
    later.name = "LATER";
    image = joined(image, fixture::buildImage({later}));
    fixture::writeFile(dir->file("image.d88"), image);
    const std::string firstDisk = kListingHeader + "   1  Program Disk  2D     no           200000  PROGRAM\n" +
                                  kProgramDiskListing.substr(kProgramDiskListing.find("        DRIVER"));
    got = runWith({"-l", "image.d88"}, {}, underStrace(readingTheImage(), traces.file("later")));
    ASSERT_EQ(got.status, 0);
    ASSERT_EQ(got.out, withEol(firstDisk + "   2  unknown       2D     no              688  LATER\n"));
    got = runWith({"-l", "image.d88"}, {}, underStrace(readingTheImage(countReads(traces.file("later")))));
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, withEol(firstDisk));
    EXPECT_EQ(got.err, withEol(readFailed));
}

}  // namespace
}  // namespace e2e
