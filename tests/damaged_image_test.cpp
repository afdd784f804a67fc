// Images that are not what they should be. A damaged disk is cut and listed
// as far as it can be read; a read that fails, or an image that changes or
// shrinks while it is read, ends the run with status 1; the reader's limits
// (64 disks, 2 GiB, its fixed memory) and images that are no D88 image are
// met with a warning, never with a wrong file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/cutter_test.h"

// A sanitizer build of the suite tests a sanitizer build of the command.
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_A_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define UNDER_A_SANITIZER 1
#endif
#endif

namespace e2e {
namespace {

// Damage costs the files it touches, with a warning for each, and nothing
// else: the other files are whole, bytes that could not be read are zeros
// (never another file's data), and the exit status stays 0.
TEST_F(CutterTest, DamagedDisksAreCutAsFarAsTheyCanBeRead) {
    Disk halfDriver = fixture::programDisk();
    halfDriver.tracks[4].sectors.resize(8);

    Disk shortVoice = fixture::programDisk();
    shortVoice.tracks[1].sectors[0].data.resize(128);
    Files shortVoiceFiles = programFiles();
    shortVoiceFiles.erase("VOICE");

    Disk shortInMus104 = fixture::programDisk();
    shortInMus104.tracks[3].sectors[2].data.resize(128);
    Disk shortInDriver = fixture::programDisk();
    shortInDriver.tracks[4].sectors[2].data.resize(100);

    // Track 4 is the last in the file: cut it 100 bytes into R10's data.
    Bytes truncated = fixture::buildImage({fixture::programDisk()});
    truncated.resize(truncated.size() - 7 * (16 + 256) + 16 + 100);

    struct Case {
        const char* name;
        Bytes image;
        std::string out, err;
        Files files;
    } const cases[] = {
        {"track 1 absent", fixture::buildImage({programDiskWithoutTrackOne()}), kWithoutTrackOneOut,
         kWithoutTrackOneWarnings, programFilesWithoutTrackOne()},
        // The full disk before leaves its data in the buffer; none of it may
        // reach the second DRIVER.
        {"track 4 holds R1 to R8 only", fixture::buildImage({fixture::programDisk(), halfDriver}),
         kProgramOut + kProgramOut,
         "d88cut: warning: DRIVER is incomplete: only the first 2048 of its 4096 bytes could be read\n",
         merged(programFiles(), {{"DRIVER", padded(fixture::sectorRun(4, 1, 8), 4096)}})},
        {"first sector of VOICE short", fixture::buildImage({shortVoice}),
         kProgramLine + cutting({"DRIVER", "MUS100", "MUS101", "MUS102", "MUS103", "MUS104"}),
         "d88cut: warning: VOICE not written: its first sector cannot be read\n", shortVoiceFiles},
        // The count takes in the bytes of the short sector that ended the run.
        {"third sector of MUS104 short", fixture::buildImage({shortInMus104}), kProgramOut,
         "d88cut: warning: MUS104 is incomplete: only the first 640 of its 1792 bytes could be read\n",
         merged(programFiles(),
                {{"MUS104", padded(joined(fixture::sectorRun(3, 1, 2), fixture::sectorContents(3, 3, 128)),
                                   1792)}})},
        {"third sector of DRIVER short", fixture::buildImage({shortInDriver}), kProgramOut,
         "d88cut: warning: DRIVER is incomplete: only the first 612 of its 4096 bytes could be read\n",
         merged(programFiles(),
                {{"DRIVER", padded(joined(fixture::sectorRun(4, 1, 2), fixture::sectorContents(4, 3, 100)),
                                   4096)}})},
        {"image ends inside a sector of DRIVER", truncated, kProgramOut,
         "d88cut: warning: DRIVER is incomplete: only the first 2404 of its 4096 bytes could be read\n"
         "d88cut: warning: image.d88 ends inside disk 1: its size field says 22448 bytes, the file holds 20660\n",
         merged(programFiles(),
                {{"DRIVER", padded(joined(fixture::sectorRun(4, 1, 9), fixture::sectorContents(4, 10, 100)),
                                   4096)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshDir();
        expect(runOn(c.image), Outcome{0, c.out, c.err, c.files, {}});
    }
}

// ------------------------------------------------------------- read errors

// A read of the image that fails (injected with strace) is not the end of
// the image: the run says so, naming the image and the reason, stops there
// and ends with status 1. Files cut before the failure stay; the file whose
// read failed is not written, so its earlier copy stays too. A read that
// delivers nothing before the file's end met a file that shrank; one that a
// signal interrupted before it delivered anything (EINTR) is made again.
TEST_F(CutterTest, AFailedReadOfTheImageIsReported) {
    if (config.windows) GTEST_SKIP() << "strace";
    if (underStrace({}).empty()) GTEST_SKIP() << "strace is not installed";
    const Bytes image = fixture::buildImage({readInSeveralGoes(fixture::programDisk())});
    fixture::writeFile(dir->file("image.d88"), image);
    fixture::TempDir traces;
    ASSERT_EQ(fixture::run(underStrace(readingTheImage(), traces.file("reads")), {"image.d88"}, dir->path())
                  .status,
              0);
    const int reads = countReads(traces.file("reads"));
    ASSERT_GE(reads, 2);

    const Bytes earlier(100, 0x5A);
    const std::string allButMus104 =
        kProgramLine + cutting({"DRIVER", "VOICE", "MUS100", "MUS101", "MUS102", "MUS103"});
    const struct {
        const char* name;
        int failingRead;
        const char* fault;
        Outcome want;
    } cases[] = {
        {"the first read", 1, "error=EIO",
         {1, "", "d88cut: error: cannot read image.d88: Input/output error\n", {{"MUS104", earlier}}, {}}},
        {"the last read", reads, "error=EIO",
         {1, allButMus104, "d88cut: error: cannot read image.d88: Input/output error\n",
          merged(programFiles(), {{"MUS104", earlier}}), {}}},
        {"the last read delivers nothing", reads, "retval=0",
         {1, allButMus104, "d88cut: error: cannot read image.d88: the file shrank while it was read\n",
          merged(programFiles(), {{"MUS104", earlier}}), {}}},
        {"the first read is interrupted", 1, "error=EINTR", {0, kProgramOut, "", programFiles(), {}}},
        {"the last read is interrupted", reads, "error=EINTR", {0, kProgramOut, "", programFiles(), {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDir();
        fixture::writeFile(dir->file("MUS104"), earlier);
        expect(runOn(image, {}, underStrace(readingTheImage(c.failingRead, "image.d88", c.fault))), c.want);
    }
}

// An image that another program cuts short or rewrites while it is read is
// not a damaged disk: the run says so and stops, with status 1. DRIVER's
// write is held up (strace delays it) while the image changes; the plan
// then reads VOICE from track 1. Cut inside track 1's page, the rest of the
// page reads as zeros; cut before it, the page is gone; rewritten in place,
// its size stays and only its time of last change tells, also when that
// stays within the same second.
TEST_F(CutterTest, AnImageThatChangesWhileItIsReadIsAReadError) {
    if (config.windows) GTEST_SKIP() << "strace";
    const std::vector<std::string> command =
        underStrace({"-e", "trace=write", "-e", "inject=write:delay_enter=300000:when=1"});
    if (command.empty()) GTEST_SKIP() << "strace is not installed";
    const Bytes image = fixture::buildImage({fixture::programDisk()});
    const Bytes earlier(100, 0x5A);
    const std::string shrank = "the file shrank while it was read";
    const std::string changed = "the file changed while it was read";
    // Track 1 starts at 5040; its R4 ends at 6128.
    const struct {
        long cutTo;       // or -1: a byte of track 1 rewritten in place
        bool sameSecond;  // the time of last change stays within its second
        std::string reason;
    } cases[] = {{6000, false, shrank}, {4096, false, shrank}, {0, false, shrank},
                 {-1, false, changed}, {-1, true, changed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cutTo) + (c.sameSecond ? " within the second" : ""));
        freshDir();
        fixture::writeFile(dir->file("VOICE"), earlier);
        fixture::writeFile(dir->file("image.d88"), image);
        const std::string path = dir->file("image.d88");
        // The time of last change set back, so that a rewrite changes it
        // whatever the clock's grain; or set to a tenth into a second, and
        // after the rewrite to six tenths into the same second.
        const std::time_t second = std::time(nullptr) - 3600;
        auto setTime = [&](long nanoseconds) {
            const timespec times[2] = {{0, UTIME_OMIT}, {second, nanoseconds}};
            return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
        };
        ASSERT_TRUE(setTime(100000000));
        auto change = [&] {
            if (c.cutTo >= 0) return truncate(path.c_str(), c.cutTo) == 0;
            const int fd = open(path.c_str(), O_WRONLY);
            const bool written = fd >= 0 && pwrite(fd, "X", 1, 5100) == 1;
            return close(fd) == 0 && written && (!c.sameSecond || setTime(600000000));
        };
        fixture::RunOptions options;
        options.whileRunning = [&](int, const std::string&) {
            for (const std::string& name : dir->entries()) {
                if (name.compare(0, 8, ".DRIVER.") == 0) return change();
            }
            return false;
        };
        const fixture::RunResult got = runWith({"image.d88"}, options, command);
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.out, kProgramLine + cutting({"DRIVER"}));
        EXPECT_EQ(got.err, "d88cut: error: cannot read image.d88: " + c.reason + "\n");
        EXPECT_EQ(dir->entries(), (std::vector<std::string>{"DRIVER", "VOICE", "image.d88"}));
        EXPECT_EQ(fixture::readFile(dir->file("DRIVER")), programFiles()["DRIVER"]);
        EXPECT_EQ(fixture::readFile(dir->file("VOICE")), earlier);
    }
}

// The same on every host, without strace: an image cut to nothing in the
// middle of a run, while it is mapped, so that the next read touches a page
// that is gone (a fault, which must end the read and not the run). DRIVER
// is missing, and its warning is held up (standard error is a full pipe);
// standard output shows the Program Disk line just before, when nothing is
// left to read until VOICE.
TEST_F(CutterTest, AnImageCutShortInTheMiddleOfARunIsAReadError) {
    Disk noDriver = fixture::programDisk();
    noDriver.tracks.erase(4);
    const Bytes earlier(100, 0x5A);
    fixture::writeFile(dir->file("VOICE"), earlier);
    const std::string path = dir->file("image.d88");
    fixture::RunOptions options;
    options.err = fixture::Output::kHeldPipe;
    options.whileRunning = [&](int, const std::string& out) {
        return out.find("Program Disk") != std::string::npos && truncate(path.c_str(), 0) == 0;
    };
    Outcome want;
    want.status = 1;
    want.out = kProgramLine;
    want.err =
        "d88cut: warning: DRIVER not written: its first sector cannot be read\n"
        "d88cut: error: cannot read image.d88: the file shrank while it was read\n";
    want.files = {{"VOICE", earlier}};
    expect(runOn(fixture::buildImage({noDriver}), options), want);
    EXPECT_EQ(fixture::readFile(path).size(), 0u);
}

// Whether process `pid` waits in a write (/proc says which system call), as a
// child whose standard output is a held pipe does once it has filled it.
bool waitsInWrite(int pid) {
    const Bytes call = fixture::readFile("/proc/" + std::to_string(pid) + "/syscall");
    const std::string write = std::to_string(SYS_write) + " ";
    return std::string(call.begin(), call.end()).compare(0, write.size(), write) == 0;
}

// An image cut short while a listing is under way, past the part of it the
// listing has shown, ends the run as a failed read does: the mapped image's
// next page faults, and the fault's handler ends the run. What was shown
// stays, the read-error line follows, the status is 1, and a JSON document
// still closes, its read_error saying why.
TEST_F(CutterTest, AnImageCutShortInTheMiddleOfAListingIsAReadError) {
    if (config.windows) GTEST_SKIP() << "/proc";
    const std::vector<Disk> disks(40, fixture::programDisk());
    const std::string path = dir->file("image.d88");
    for (const char* option : {"-l", "--json"}) {
        SCOPED_TRACE(option);
        fixture::writeFile(path, fixture::buildImage(disks));
        const fixture::RunResult whole = runWith({option, "image.d88"});
        ASSERT_EQ(whole.status, 0);
        // Standard output is held at its first write, after a few KiB of
        // the listing: the image goes then.
        fixture::RunOptions options;
        options.out = fixture::Output::kHeldPipe;
        options.whileRunning = [&](int pid, const std::string&) {
            return waitsInWrite(pid) && truncate(path.c_str(), 0) == 0;
        };
        const fixture::RunResult got = runWith({option, "image.d88"}, options);
        EXPECT_FALSE(got.timedOut);
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.err, withEol("d88cut: error: cannot read image.d88: the file shrank while it was read\n"));
        if (std::string(option) == "-l") {
            EXPECT_LT(got.out.size(), whole.out.size());
            EXPECT_EQ(whole.out.substr(0, got.out.size()), got.out);
            EXPECT_EQ(got.out.substr(0, 4096), whole.out.substr(0, 4096));
            continue;
        }
        const std::optional<fixture::Json> document = jsonDocument(got.out);
        const std::optional<fixture::Json> complete = jsonDocument(whole.out);
        ASSERT_TRUE(document && complete);
        EXPECT_EQ((*document)["read_error"].text, "the file shrank while it was read");
        EXPECT_TRUE((*document)["warnings"].items.empty());
        const std::vector<fixture::Json>& listed = (*document)["disks"].items;
        EXPECT_GE(listed.size(), 1u);
        EXPECT_LT(listed.size(), disks.size());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i]["files"].items.size(), 7u) << "disk " << i + 1 << " is shown whole";
        }
    }
    EXPECT_EQ(dir->entries(), std::vector<std::string>{"image.d88"});
}

// A fault of the mapping ends the run whenever it comes, and what standard
// output then holds is never half a document: a fault while the image is
// opened (its mapping made, its disks not yet found) leaves nothing there;
// one after the JSON document has begun but before any disk was shown
// closes it with no disk listed. The image goes while strace holds up the
// mapping's creation, or while standard output is held at its first write,
// which an image path of 4 KiB makes come before the first disk.
TEST_F(CutterTest, AFaultBeforeAnyDiskIsShownLeavesNoHalfDocument) {
    if (config.windows) GTEST_SKIP() << "strace and /proc";
    const std::string path = dir->file("image.d88");
    fixture::TempDir traces;
    const std::string trace = traces.file("trace");
    const std::vector<std::string> command = underStrace(
        {"-P", path, "-e", "trace=mmap", "-e", "inject=mmap:delay_exit=500000:when=1"}, trace);
    if (command.empty()) GTEST_SKIP() << "strace is not installed";
    for (const char* option : {"-l", "--json"}) {
        SCOPED_TRACE(option);
        fixture::writeFile(path, fixture::buildImage({fixture::programDisk()}));
        fixture::RunOptions options;
        options.whileRunning = [&](int, const std::string&) {
            return std::filesystem::exists(trace) && textOf(trace).find("(DELAYED)") != std::string::npos &&
                   truncate(path.c_str(), 0) == 0;
        };
        const fixture::RunResult opening = runWith({option, "image.d88"}, options, command);
        EXPECT_FALSE(opening.timedOut);
        EXPECT_EQ(opening.status, 1);
        EXPECT_EQ(opening.out, "");
        EXPECT_EQ(opening.err, withEol("d88cut: error: cannot read image.d88: the file shrank while it was read\n"));
        std::remove(trace.c_str());
    }

    std::string longPath = "image.d88";
    while (longPath.size() < 4080) longPath = "./" + longPath;
    fixture::writeFile(path, fixture::buildImage({fixture::programDisk()}));
    fixture::RunOptions options;
    options.out = fixture::Output::kHeldPipe;
    options.whileRunning = [&](int pid, const std::string&) {
        return waitsInWrite(pid) && truncate(path.c_str(), 0) == 0;
    };
    const fixture::RunResult begun = runWith({"--json", longPath}, options);
    EXPECT_FALSE(begun.timedOut);
    EXPECT_EQ(begun.status, 1);
    const std::optional<fixture::Json> document = jsonDocument(begun.out);
    ASSERT_TRUE(document) << begun.out.substr(begun.out.size() > 200 ? begun.out.size() - 200 : 0);
    EXPECT_EQ((*document)["image"].text, longPath);
    EXPECT_TRUE((*document)["disks"].items.empty());
    EXPECT_EQ((*document)["read_error"].text, "the file shrank while it was read");
    EXPECT_EQ(dir->entries(), std::vector<std::string>{"image.d88"});
}

// ------------------------------------------------------------------ limits

// Under an address-space limit of 4 MiB (`ulimit -v 4096`) a run cuts as it
// does without one: the tool's memory is a fixed few hundred KiB. An image
// too large to map within the limit (a sparse 16 MiB file here) is read
// through the window instead, with the same results.
TEST_F(CutterTest, FourMebibytesOfAddressSpaceAreEnough) {
    if (config.windows) GTEST_SKIP() << "POSIX resource limits";
#if defined(UNDER_A_SANITIZER)
    GTEST_SKIP() << "a sanitizer reserves far more address space";
#endif
    Disk large = fixture::programDisk();
    large.sizeField = 16 << 20;
    const Bytes sample = fixture::sampleImage();
    const struct {
        const char* name;
        Bytes image;
        std::int64_t size;  // the file's: the image, then zeros
    } cases[] = {
        {"the sample image", sample, static_cast<std::int64_t>(sample.size())},
        {"an image too large to map", fixture::buildImage({large}), std::int64_t{16} << 20},
    };
    fixture::RunOptions limited;
    limited.addressSpaceLimit = 4096L * 1024;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDir();
        fixture::writeSparseFile(dir->file("image.d88"), c.size, {{0, c.image}});
        const fixture::RunResult unlimited = runWith({"image.d88"});
        ASSERT_EQ(unlimited.status, 0);
        std::map<std::string, Bytes> files;
        for (const std::string& name : dir->entries()) files[name] = fixture::readFile(dir->file(name));
        freshDir();
        fixture::writeSparseFile(dir->file("image.d88"), c.size, {{0, c.image}});
        files.erase("image.d88");
        expect(runWith({"image.d88"}, limited), Outcome{0, unlimited.out, unlimited.err, files, {}});
    }
}

// An image of more than 64 disks is cut up to the 64th, and a warning after
// the walk says the rest was not read; the status stays 0. A listing says
// it too.
TEST_F(CutterTest, DisksPastTheSixtyFourthAreNamedInAWarning) {
    Disk unknown;
    unknown.name = "OTHER";
    std::vector<Disk> sixtyFive(64, unknown);
    sixtyFive.push_back(fixture::dataDisk());
    std::string repeated;
    for (int i = 0; i < 64; ++i) repeated += kDataOut;
    const std::string warning =
        "d88cut: warning: image.d88 holds more than 64 disks; only the first 64 were read\n";
    const struct {
        const char* name;
        std::vector<Disk> disks;
        std::string out;
        Files files;
        std::string err;
    } cases[] = {
        {"64 disks", std::vector<Disk>(64, fixture::dataDisk()), repeated, dataFiles(), ""},
        {"65 disks, the last a Data Disk", sixtyFive, "", {}, warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDir();
        expect(runOn(fixture::buildImage(c.disks)), Outcome{0, c.out, c.err, c.files, {}});
    }
    const fixture::RunResult got = runWith({"-l", "image.d88"});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, withEol(warning));

    // The warning is the walk's: it comes before the failure of standard
    // output, which is told at the very end.
    freshDir();
    std::vector<Disk> dataFirst = sixtyFive;
    dataFirst.front() = fixture::dataDisk();
    fixture::RunOptions full;
    full.out = fixture::Output::kDevFull;
    expect(runOn(fixture::buildImage(dataFirst), full),
           Outcome{1, "", warning + "d88cut: error: cannot write standard output: No space left on device\n",
                   dataFiles(), {}});
}

// The reader addresses the first 2 GiB of a file. An image larger than that
// (a sparse file here) is read like any other as far as its disks lie
// there, and no size or position is cut to 32 bits on any host. Where a
// disk header or a track lies at or past the limit in a file that goes on,
// a warning says so, for a cut and a listing; a file that ends at the
// limit, or whose disks end before it, is missing nothing.
TEST_F(CutterTest, AnImageOverTwoGibibytesIsReadAsFarAsItsFirstTwo) {
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    Disk large = fixture::programDisk();
    large.sizeField = 0x7FFFFFFF;  // the next disk would start a byte before the limit
    const Bytes disk = fixture::buildImage({large});
    const std::string warning = "d88cut: warning: image.d88 is larger than 2 GiB; only its first 2 GiB were read\n";
    const struct {
        const char* name;
        std::int64_t size;
        Bytes image;
        std::string err;
    } cases[] = {
        {"4 GiB, the second header across the limit", (std::int64_t{1} << 32) + 1000, disk, warning},
        {"a byte past the limit", kLimit + 1, disk, warning},
        {"a file that ends at the limit", kLimit, disk, ""},
        {"zeros after the disk, to 3 GiB", 3 * (kLimit / 2), fixture::buildImage({fixture::programDisk()}),
         "d88cut: warning: disk 2 of image.d88 has a size field of 0; it repeats up to the limit of 64 disks\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDir();
        fixture::writeSparseFile(dir->file("image.d88"), c.size, {{0, c.image}});
        expect(runWith({"image.d88"}), Outcome{0, kProgramOut, c.err, programFiles(), {}});
        const fixture::RunResult got = runWith({"-l", "image.d88"});
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.err, withEol(c.err));
    }
}

// The listing's lines for a disk whose size field is 0 at disk `number`, and
// for its repeats up to the 64th.
std::string zeroSizeLines(int number, const std::string& name) {
    const std::string fields = "2D     no                0" + (name.empty() ? "" : "  " + name) + "\n";
    char first[64];
    char repeats[64];
    std::snprintf(first, sizeof first, "%4d  unknown       ", number);
    std::snprintf(repeats, sizeof repeats, "%4d  to 64         ", number + 1);
    return first + fields + (number < 64 ? repeats + fields : "");
}

std::string zeroSizeWarning(int number) {
    return "d88cut: warning: disk " + std::to_string(number) +
           " of image.d88 has a size field of 0; it repeats up to the limit of 64 disks\n";
}

// A size field of 0 makes the next disk start where the disk does: the
// reader meets the same header again up to its limit of 64 disks. One
// warning names the disk, in place of the one about more than 64 disks;
// the listing shows the repeats as one line. Zeros after an image (688 or
// more) are such a disk. A Program Disk of size 0 has no track within it,
// and passes unrecognised, as ever.
TEST_F(CutterTest, ASizeFieldOfZeroIsNamedInOneWarning) {
    Disk zeroProgram = fixture::programDisk();
    zeroProgram.sizeField = 0;
    Disk zeroData = fixture::dataDisk();
    zeroData.sizeField = 0;
    std::string programListing = kProgramDiskListing;
    programListing.replace(programListing.find("    100000"), 10, "     22448");
    std::vector<Disk> sixtyThree(62, Disk{});
    sixtyThree.front().name = "FIRST";
    sixtyThree.push_back(zeroData);
    std::string sixtyThreeListing = kListingHeader + "   1  unknown       2D     no              688  FIRST\n";
    for (int i = 2; i < 63; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "%4d  unknown       2D     no              688\n", i);
        sixtyThreeListing += line;
    }
    const struct {
        const char* name;
        Bytes image;
        std::string out, listing, err;
        Files files;
    } cases[] = {
        {"a Program Disk of size 0", fixture::buildImage({zeroProgram}), "",
         kListingHeader + zeroSizeLines(1, "PROGRAM"), zeroSizeWarning(1), {}},
        {"a Data Disk of size 0 after a Program Disk", fixture::buildImage({fixture::programDisk(), zeroData}),
         kProgramOut, programListing + zeroSizeLines(2, "DATA"), zeroSizeWarning(2), programFiles()},
        {"688 zeros after the image", padded(fixture::buildImage({fixture::dataDisk()}), 9392 + 688), kDataOut,
         kListingHeader + "   1  Data Disk     2D     no             9392  DATA\n"
                          "        VOICE2    1024  complete\n"
                          "        MUS200    1024  complete\n" + zeroSizeLines(2, ""),
         zeroSizeWarning(2), dataFiles()},
        {"the 63rd disk of size 0", fixture::buildImage(sixtyThree), "", sixtyThreeListing + zeroSizeLines(63, "DATA"),
         zeroSizeWarning(63), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDir();
        expect(runOn(c.image), Outcome{0, c.out, c.err, c.files, {}});
        freshDir();
        fixture::writeFile(dir->file("image.d88"), c.image);
        expect(runWith({"-l", "image.d88"}), Outcome{0, c.listing, c.err, {}, {}});
    }
}

// -------------------------------- not a D88 image, and the warnings' order

// A file that is not a D88 image is said to be none, by a cut and a
// listing, with the status unchanged: when no disk is recognised and the
// first disk's header cannot be a disk's (its size field smaller than a
// header, a track inside the header or past the size); its listing shows no
// disk. A file shorter than a header is none either, an empty one too. A
// well-formed image cut short after its first header is never taken for
// one, nor is one whose first disk is merely unknown.
TEST_F(CutterTest, AFileThatIsNotAD88ImageIsSaidSo) {
    const std::string text = fixture::kReadmeLikeText;
    const Bytes readme(text.begin(), text.end());
    Disk trackInHeader;
    trackInHeader.trackOffsetFields = {{0, 100}};
    const std::string warning = "d88cut: warning: image.d88 does not look like a D88 image\n";
    const struct {
        const char* name;
        Bytes image;
        std::string listing;
        std::string err;
    } cases[] = {
        {"text", readme, kListingHeader, warning},
        {"an empty file", {}, kListingHeader, warning},
        {"687 zero bytes", Bytes(687, 0), kListingHeader, warning},
        {"a track inside the header", fixture::buildImage({trackInHeader}), kListingHeader, warning},
        {"an unknown disk", fixture::buildImage({Disk{}}), kListingHeader + "   1  unknown       2D     no              688\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDir();
        expect(runOn(c.image), Outcome{0, "", c.err, {}, {}});
        expect(runWith({"-l", "image.d88"}), Outcome{0, c.listing, c.err, {}, {}});
    }

    // A sample image cut short, at every length up to its first disk's
    // header and beyond, and in the middle of each disk.
    const Bytes sample = fixture::sampleImage();
    std::vector<std::size_t> lengths = {1, 27, 28, 31, 32, 33, 100, 687, 688, 689, 5000, 22448, 22448 + 687, 30000};
    for (std::size_t length : lengths) {
        SCOPED_TRACE(length);
        freshDir();
        fixture::writeFile(dir->file("image.d88"), Bytes(sample.begin(), sample.begin() + static_cast<long>(length)));
        const fixture::RunResult got = runWith({"-l", "image.d88"});
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.err.find("does not look like a D88 image") != std::string::npos, length < 688) << got.err;
    }
}

// The warnings about the image as a whole come after the walk, in one
// order: not a D88 image (which is said alone, here in place of more than
// 64 disks), a size field of 0 or more than 64 disks, past 2 GiB. A run
// whose read of the image fails reports the read error alone:
// what an image that could not be read says of itself is not trusted.
TEST_F(CutterTest, ImageWarningsComeInOneOrderAndNotAfterAFailedRead) {
    // 65 disks of 64 KiB, so that a run that reads the image (rather than
    // map it) reads it in several goes.
    Disk trackInHeader;
    trackInHeader.trackOffsetFields = {{0, 100}};
    trackInHeader.sizeField = 0x10000;
    Bytes image;
    for (int i = 0; i < 65; ++i) image = joined(image, padded(fixture::buildDisk(trackInHeader), 0x10000));
    const std::string warnings = "d88cut: warning: image.d88 does not look like a D88 image\n";
    expect(runOn(image), Outcome{0, "", warnings, {}, {}});

    if (config.windows) return;  // strace
    if (underStrace({}).empty()) GTEST_SKIP() << "strace is not installed";
    fixture::TempDir traces;
    ASSERT_EQ(fixture::run(underStrace(readingTheImage(), traces.file("reads")), {"image.d88"}, dir->path()).status,
              0);
    const int reads = countReads(traces.file("reads"));
    ASSERT_GT(reads, 65) << "the last read comes after the disks were found";
    const fixture::RunResult got = runWith({"-l", "image.d88"}, {}, underStrace(readingTheImage(reads)));
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "d88cut: error: cannot read image.d88: Input/output error\n");
    expect(runOn(image, {}, underStrace(readingTheImage(reads))),
           Outcome{1, "", "d88cut: error: cannot read image.d88: Input/output error\n", {}, {}});
}

}  // namespace
}  // namespace e2e
