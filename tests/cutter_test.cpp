// The built command end to end: each case runs it in a fresh directory and
// compares its exit status, standard output, standard error and the files it
// leaves there, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/d88_builder.h"
#include "tests/support/e2e.h"
#include "tests/support/run.h"
#include "tests/support/streams.h"
#include "tests/support/sample_image.h"

using fixture::Bytes;
using fixture::Disk;

// A sanitizer build of the suite tests a sanitizer build of the command.
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_A_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define UNDER_A_SANITIZER 1
#endif
#endif

namespace {

// Bytes written as hex pairs, the way the tool's messages are listed.
std::string hex(const char* pairs) {
    std::string out;
    for (const char* p = pairs; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
        p += 2;
    }
    return out;
}

const std::string kOpenFailed =
    hex("83 74 83 40 83 43 83 8B 82 F0 83 49 81 5B 83 76 83 93 82 C5 82 AB 82 DC 82 B9 82 F1 2E 0A");
const std::string kRecognised = hex("82 F0 94 46 8E AF 82 B5 82 DC 82 B5 82 BD 2E 0A");
const std::string kProgramLine = "Program Disk" + kRecognised;
const std::string kDataLine = "Data Disk" + kRecognised;

struct Outcome {
    int status = 0;
    std::string out;  // line feeds stand for the platform's line ending
    std::string err;
    std::map<std::string, Bytes> files;  // all files the run leaves beside the image...
    std::vector<std::string> others;     // ...and the other entries there, not compared
};

// `disk` with 72 KB of extra sectors on track 1, more than the reader holds
// in memory at once when it reads rather than maps the image: a run reads
// the image several times over as the plan moves between tracks, and its
// last read is for MUS104.
Disk readInSeveralGoes(Disk disk) {
    for (int r = 101; r <= 109; ++r) {
        fixture::Sector extra;
        extra.c = 0;
        extra.h = 1;
        extra.r = static_cast<std::uint8_t>(r);
        extra.data.assign(8192, 0);
        disk.tracks[1].sectors.push_back(extra);
    }
    return disk;
}

class CutterTest : public ::testing::Test {
protected:
    const fixture::E2eConfig& config = fixture::e2eConfig();

    static std::string withEol(const std::string& text) {
        std::string out;
        for (char ch : text) {
            if (ch == '\n') {
                out += fixture::e2eConfig().eol;
            } else {
                out += ch;
            }
        }
        return out;
    }

    fixture::RunResult runWith(const std::vector<std::string>& args,
                               const fixture::RunOptions& options = {},
                               const std::vector<std::string>& command = {}) {
        return fixture::run(command.empty() ? config.command : command, args, dir->path(), options);
    }

    // Runs on `image`, written as image.d88; with `command` given, that
    // starts the command under test instead of the suite's own words.
    fixture::RunResult runOn(const Bytes& image, const fixture::RunOptions& options = {},
                             const std::vector<std::string>& command = {}) {
        fixture::writeFile(dir->file("image.d88"), image);
        return runWith({"image.d88"}, options, command);
    }

    void expect(const fixture::RunResult& got, const Outcome& want) {
        EXPECT_FALSE(got.timedOut);
        EXPECT_EQ(got.status, want.status);
        EXPECT_EQ(got.out, withEol(want.out));
        EXPECT_EQ(got.err, withEol(want.err));
        std::vector<std::string> names;
        for (const std::string& name : dir->entries()) {
            if (name != "image.d88") names.push_back(name);
        }
        std::vector<std::string> wantNames = want.others;
        for (const auto& file : want.files) wantNames.push_back(file.first);
        std::sort(wantNames.begin(), wantNames.end());
        EXPECT_EQ(names, wantNames);
        for (const auto& [name, bytes] : want.files) {
            if (std::find(names.begin(), names.end(), name) == names.end()) continue;
            EXPECT_EQ(fixture::readFile(dir->file(name)), bytes) << "contents of " << name;
        }
    }

    // Each case of a table that leaves files starts in a directory of its own.
    void freshDir() { dir = std::make_unique<fixture::TempDir>(); }

    // The words that start the command under strace with `options`, quiet,
    // writing its trace to `trace`; a sanitizer build runs without its leak
    // check, which cannot work under strace. Empty where strace is missing.
    std::vector<std::string> underStrace(const std::vector<std::string>& options,
                                         const std::string& trace = "/dev/null") const {
        const std::string strace = fixture::findProgram("strace");
        if (strace.empty()) return {};
        const char* asanOptions = std::getenv("ASAN_OPTIONS");
        std::vector<std::string> words = {strace, "-qq", "-o", trace, "-E",
                                          std::string("ASAN_OPTIONS=") + (asanOptions ? asanOptions : "") +
                                              ":detect_leaks=0"};
        words.insert(words.end(), options.begin(), options.end());
        words.push_back("--");
        words.insert(words.end(), config.command.begin(), config.command.end());
        return words;
    }

    // strace's options that make the command read image.d88 rather than
    // map it (its mmap fails), trace only the image's successful reads (each
    // a pread), and, when `failingRead` is not 0, fail that read with EIO.
    std::vector<std::string> readingTheImage(int failingRead = 0) const {
        std::vector<std::string> options = {"-P", dir->file("image.d88"), "-e", "trace=pread64,mmap",
                                            "-e", "status=successful", "-e", "inject=mmap:error=ENODEV"};
        if (failingRead > 0) {
            options.insert(options.end(), {"-e", "inject=pread64:error=EIO:when=" + std::to_string(failingRead)});
        }
        return options;
    }

    // The reads in a trace written with readingTheImage().
    static int countReads(const std::string& trace) {
        const Bytes bytes = fixture::readFile(trace);
        const std::string calls(bytes.begin(), bytes.end());
        int reads = 0;
        for (std::size_t at = calls.find("pread64("); at != std::string::npos; at = calls.find("pread64(", at + 1)) {
            ++reads;
        }
        return reads;
    }

    std::unique_ptr<fixture::TempDir> dir = std::make_unique<fixture::TempDir>();
};

TEST_F(CutterTest, WrongCommandLinePrintsUsage) {
    const std::vector<std::vector<std::string>> commandLines = {{}, {"a.d88", "b.d88"}};
    for (const auto& args : commandLines) {
        SCOPED_TRACE(args.size());
        Outcome want;
        want.status = 1;
        want.err = "Usage: " + config.usageName + " [d88file]\n";
        expect(runWith(args), want);
    }
}

TEST_F(CutterTest, ImageThatCannotBeOpened) {
    Outcome want;
    want.status = 1;
    want.err = kOpenFailed;
    expect(runWith({"missing.d88"}), want);
}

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
        {"empty file", {}},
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

// ------------------------------------------------------------- the cutting

using Files = std::map<std::string, Bytes>;

Files programFiles() {
    return {
        {"DRIVER", fixture::sectorRun(4, 1, 16)}, {"VOICE", fixture::sectorRun(1, 1, 4)},
        {"MUS100", fixture::sectorRun(2, 1, 8)},  {"MUS101", fixture::sectorRun(1, 5, 4)},
        {"MUS102", fixture::sectorRun(1, 9, 4)},  {"MUS103", fixture::sectorRun(1, 13, 1)},
        {"MUS104", fixture::sectorRun(3, 1, 7)},
    };
}

Files dataFiles() {
    return {{"VOICE2", fixture::sectorRun(29, 5, 4)}, {"MUS200", fixture::sectorRun(29, 9, 4)}};
}

std::string cutting(std::initializer_list<const char*> names) {
    std::string out;
    for (const char* name : names) out += std::string("cutting ... ") + name + "\n";
    return out;
}

const std::string kProgramOut =
    kProgramLine + cutting({"DRIVER", "VOICE", "MUS100", "MUS101", "MUS102", "MUS103", "MUS104"});
const std::string kDataOut = kDataLine + cutting({"VOICE2", "MUS200"});

Files merged(Files a, const Files& b) {
    for (const auto& [name, bytes] : b) a[name] = bytes;
    return a;
}

TEST_F(CutterTest, CutsEveryRecognisedDiskInFileOrder) {
    Disk unknown = fixture::standardDisk(fixture::kProgramSignature, {1, 2, 3, 4});
    unknown.tracks[0].sectors[0].data[0] = 0;
    Outcome want;
    want.out = kDataOut + kProgramOut;
    want.files = merged(dataFiles(), programFiles());
    expect(runOn(fixture::buildImage({fixture::dataDisk(), unknown, fixture::programDisk()})), want);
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

// `bytes` padded with zeros to `size`.
Bytes padded(Bytes bytes, std::size_t size) {
    bytes.resize(size, 0);
    return bytes;
}

Bytes joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Damage costs the files it touches, with a warning for each, and nothing
// else: the other files are whole, bytes that could not be read are zeros
// (never another file's data), and the exit status stays 0.
TEST_F(CutterTest, DamagedDisksAreCutAsFarAsTheyCanBeRead) {
    Disk noTrackOne = fixture::programDisk();
    noTrackOne.tracks.erase(1);
    Files noTrackOneFiles = programFiles();
    for (const char* gone : {"VOICE", "MUS101", "MUS102", "MUS103"}) noTrackOneFiles.erase(gone);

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
        {"track 1 absent", fixture::buildImage({noTrackOne}),
         kProgramLine + cutting({"DRIVER", "MUS100", "MUS104"}),
         "d88cut: warning: VOICE not written: its first sector cannot be read\n"
         "d88cut: warning: MUS101 not written: its first sector cannot be read\n"
         "d88cut: warning: MUS102 not written: its first sector cannot be read\n"
         "d88cut: warning: MUS103 not written: its first sector cannot be read\n",
         noTrackOneFiles},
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
         "d88cut: warning: DRIVER is incomplete: only the first 2404 of its 4096 bytes could be read\n",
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

// A file that cannot be written is reported with the system's reason and
// ends the run with status 1, whichever file of whichever disk it is; its
// "cutting" line stays, every other file is still cut in full, whatever
// stood at its name is left as it was, and no temporary file remains.
TEST_F(CutterTest, OutputThatCannotBeWrittenIsReported) {
    const std::string inTheWay = config.windows ? "Permission denied" : "Is a directory";
    const struct {
        const char* blocked;
        Disk disk;
        std::string out;
        Files files;
    } cases[] = {
        {"DRIVER", fixture::programDisk(), kProgramOut, programFiles()},
        {"MUS103", fixture::programDisk(), kProgramOut, programFiles()},
        {"VOICE2", fixture::dataDisk(), kDataOut, dataFiles()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocked);
        freshDir();
        std::filesystem::create_directory(dir->file(c.blocked));
        Outcome want;
        want.status = 1;
        want.out = c.out;
        want.err = std::string("d88cut: error: cannot write ") + c.blocked + ": " + inTheWay + "\n";
        want.files = c.files;
        want.files.erase(c.blocked);
        want.others = {c.blocked};
        expect(runOn(fixture::buildImage({c.disk})), want);
    }
}

// Under a file-size limit (`ulimit -f`, which leaves SIGXFSZ at its default
// action) a write past it is a write error like any other: a limit of 2000
// bytes per file stops DRIVER (4096 bytes) and MUS100 (2048), the DRIVER of
// an earlier run stays, and every other file is cut.
TEST_F(CutterTest, AFileSizeLimitIsAWriteError) {
    if (config.windows) GTEST_SKIP() << "POSIX resource limits";
    const Bytes earlier(300, 0x5A);
    fixture::writeFile(dir->file("DRIVER"), earlier);
    fixture::RunOptions limited;
    limited.fileSizeLimit = 2000;
    Outcome want;
    want.status = 1;
    want.out = kProgramOut;
    want.err = "d88cut: error: cannot write DRIVER: File too large\n"
               "d88cut: error: cannot write MUS100: File too large\n";
    want.files = merged(programFiles(), {{"DRIVER", earlier}});
    want.files.erase("MUS100");
    expect(runOn(fixture::buildImage({fixture::programDisk()}), limited), want);
}

// No temporary file can be made where the working directory was removed:
// each file is reported, and the run still visits every disk.
TEST_F(CutterTest, ATemporaryThatCannotBeCreatedIsAWriteError) {
    if (config.windows) GTEST_SKIP() << "a working directory removed under a running process";
    fixture::TempDir images;
    fixture::writeFile(images.file("image.d88"), fixture::buildImage({fixture::dataDisk()}));
    const std::string gone = dir->file("gone");
    std::filesystem::create_directory(gone);
    fixture::RunOptions options;
    options.removeWorkingDirectory = true;
    const fixture::RunResult got = fixture::run(config.command, {images.file("image.d88")}, gone, options);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, kDataOut);
    EXPECT_EQ(got.err, "d88cut: error: cannot write VOICE2: No such file or directory\n"
                       "d88cut: error: cannot write MUS200: No such file or directory\n");
}

// A write that makes no progress is an error, never a loop: the first write
// of the run (DRIVER's) is made to report 0 bytes written.
TEST_F(CutterTest, AWriteThatMakesNoProgressFails) {
    if (config.windows) GTEST_SKIP() << "strace";
    const std::vector<std::string> command = underStrace({"-e", "trace=write", "-e", "inject=write:retval=0:when=1"});
    if (command.empty()) GTEST_SKIP() << "strace is not installed";
    fixture::RunOptions prompt;
    prompt.timeoutSeconds = 10;
    Outcome want;
    want.status = 1;
    want.out = kProgramOut;
    want.err = "d88cut: error: cannot write DRIVER: Input/output error\n";
    want.files = programFiles();
    want.files.erase("DRIVER");
    expect(runOn(fixture::buildImage({fixture::programDisk()}), prompt, command), want);
}

// Ctrl-C, kill or a closed terminal in the middle of writing a file: the
// run ends by that signal, as a shell expects, and leaves no temporary
// file; files already cut stay. A write is held up (strace delays it) while
// its temporary file exists, and the signal comes then.
TEST_F(CutterTest, ASignalLeavesNoTemporaryBehind) {
    if (config.windows) GTEST_SKIP() << "strace and POSIX signals";
    const Bytes image = fixture::buildImage({fixture::programDisk()});
    const struct {
        int signal;
        int write;  // which write of the run is held up: DRIVER's is the first
        const char* file;
        std::vector<const char*> cut;  // the files renamed into place before it
    } cases[] = {
        {SIGINT, 1, "DRIVER", {}},
        {SIGTERM, 2, "VOICE", {"DRIVER"}},
        {SIGHUP, 3, "MUS100", {"DRIVER", "VOICE"}},
        {SIGQUIT, 1, "DRIVER", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        freshDir();
        const std::vector<std::string> command = underStrace(
            {"-e", "trace=write", "-e", "inject=write:delay_enter=500000:when=" + std::to_string(c.write)});
        if (command.empty()) GTEST_SKIP() << "strace is not installed";
        const std::string temporary = std::string(".") + c.file + ".";
        fixture::RunOptions options;
        options.whileRunning = [&](int processGroup, const std::string&) {
            for (const std::string& name : dir->entries()) {
                if (name.compare(0, temporary.size(), temporary) == 0) {
                    kill(-processGroup, c.signal);
                    return true;
                }
            }
            return false;
        };
        const fixture::RunResult got = runOn(image, options, command);
        EXPECT_EQ(got.signal, c.signal);
        std::vector<std::string> left;
        for (const std::string& name : dir->entries()) {
            if (name != "image.d88") left.push_back(name);
        }
        EXPECT_EQ(left, std::vector<std::string>(c.cut.begin(), c.cut.end()));
        for (const char* name : c.cut) {
            EXPECT_EQ(fixture::readFile(dir->file(name)), programFiles()[name]) << name;
        }
    }
}

// Whatever stands at an output name is replaced by the cut file, never
// opened or followed: a link to a file elsewhere, to the image or to a
// device, a link that leads nowhere, a FIFO. The new file has the
// permissions of any new file.
TEST_F(CutterTest, OutputNamesAreReplacedNeverFollowed) {
    if (config.windows) GTEST_SKIP() << "POSIX links and FIFOs";
    fixture::TempDir elsewhere;
    const Bytes notes = {'n', 'o', 't', 'e', 's'};
    fixture::writeFile(elsewhere.file("notes.txt"), notes);
    std::filesystem::create_symlink(elsewhere.file("notes.txt"), dir->file("DRIVER"));
    std::filesystem::create_symlink("image.d88", dir->file("VOICE"));
    std::filesystem::create_symlink("/dev/null", dir->file("MUS100"));
    std::filesystem::create_symlink("nowhere/at/all", dir->file("MUS101"));
    ASSERT_EQ(mkfifo(dir->file("MUS102").c_str(), 0644), 0);

    const Bytes image = fixture::buildImage({fixture::programDisk()});
    Outcome want;
    want.out = kProgramOut;
    want.files = programFiles();
    expect(runOn(image), want);

    EXPECT_EQ(fixture::readFile(elsewhere.file("notes.txt")), notes);
    EXPECT_EQ(fixture::readFile(dir->file("image.d88")), image);
    const mode_t mask = umask(0);
    umask(mask);
    for (const auto& file : want.files) {
        struct stat info;
        ASSERT_EQ(lstat(dir->file(file.first).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << file.first;
        EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask) << file.first;
    }
}

// The image is never replaced by an output file: not when it is named like
// one, nor when an output name is another hard link to it.
TEST_F(CutterTest, TheImageIsNeverReplaced) {
    const Bytes image = fixture::buildImage({fixture::programDisk()});
    const std::string refused = "d88cut: error: cannot write %: it is the image being read\n";
    auto refusal = [&](const std::string& name) {
        std::string err = refused;
        return err.replace(err.find('%'), 1, name);
    };

    fixture::writeFile(dir->file("VOICE"), image);
    Outcome want;
    want.status = 1;
    want.out = kProgramOut;
    want.err = refusal("VOICE");
    want.files = merged(programFiles(), {{"VOICE", image}});
    expect(runWith({"VOICE"}), want);

    freshDir();
    fixture::writeFile(dir->file("image.d88"), image);
    std::filesystem::create_hard_link(dir->file("image.d88"), dir->file("DRIVER"));
    want.err = refusal("DRIVER");
    want.files = merged(programFiles(), {{"DRIVER", image}});
    expect(runWith({"image.d88"}), want);
    EXPECT_EQ(fixture::readFile(dir->file("image.d88")), image);
}

// Only a regular file is an image: a directory, a device or a FIFO is
// refused like a file that cannot be opened, at once, and without being
// opened: a writer waiting on the FIFO goes on waiting.
TEST_F(CutterTest, OnlyARegularFileIsAnImage) {
    std::filesystem::create_directory(dir->file("folder"));
    ASSERT_EQ(mkfifo(dir->file("fifo").c_str(), 0644), 0);
    std::atomic<bool> writerReleased{false};
    std::thread writer([&] {
        const int fd = open(dir->file("fifo").c_str(), O_WRONLY);  // waits for a reader
        writerReleased = true;
        if (fd >= 0) close(fd);
    });
    std::vector<std::string> names = {"missing.d88", "folder", "fifo"};
    if (config.windows) {
        // Devices, raw volumes and disks by the system's own names.
        names.insert(names.end(), {"NUL", "CON", "\\\\.\\C:", "\\\\.\\Z:", "\\\\.\\PhysicalDrive0",
                                   "\\\\?\\GLOBALROOT\\Device\\Null"});
    } else {
        names.push_back("/dev/null");
    }
    fixture::RunOptions prompt;
    prompt.timeoutSeconds = 10;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Outcome want;
        want.status = 1;
        want.err = kOpenFailed;
        want.others = {"fifo", "folder"};
        expect(runWith({name}, prompt), want);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(writerReleased) << "the FIFO was opened";
    // Let the writer go: a reader comes and goes.
    const int reader = open(dir->file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (reader >= 0) close(reader);
}

// A read of the image that fails (injected with strace) is not the end of
// the image: the run says so, naming the image and the reason, stops there
// and ends with status 1. Files cut before the failure stay; the file whose
// read failed is not written, so its earlier copy stays too.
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
    const struct {
        const char* name;
        int failingRead;
        std::string out;
        Files files;
    } cases[] = {
        {"the first read", 1, "", {{"MUS104", earlier}}},
        {"the last read", reads,
         kProgramLine + cutting({"DRIVER", "VOICE", "MUS100", "MUS101", "MUS102", "MUS103"}),
         merged(programFiles(), {{"MUS104", earlier}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDir();
        fixture::writeFile(dir->file("MUS104"), earlier);
        Outcome want;
        want.status = 1;
        want.out = c.out;
        want.err = "d88cut: error: cannot read image.d88: Input/output error\n";
        want.files = c.files;
        expect(runOn(image, {}, underStrace(readingTheImage(c.failingRead))), want);
    }
}

// An image that another program cuts short or rewrites while it is read is
// not a damaged disk: the run says so and stops, with status 1. DRIVER's
// write is held up (strace delays it) while the image changes; the plan
// then reads VOICE from track 1. Cut inside track 1's page, the rest of the
// page reads as zeros; cut before it, the page is gone; rewritten in place,
// its size stays and only its time of last change tells.
TEST_F(CutterTest, AnImageThatChangesWhileItIsReadIsAReadError) {
    if (config.windows) GTEST_SKIP() << "strace";
    const std::vector<std::string> command =
        underStrace({"-e", "trace=write", "-e", "inject=write:delay_enter=300000:when=1"});
    if (command.empty()) GTEST_SKIP() << "strace is not installed";
    const Bytes image = fixture::buildImage({fixture::programDisk()});
    const Bytes earlier(100, 0x5A);
    const std::string shrank = "the file shrank while it was read";
    // Track 1 starts at 5040; its R4 ends at 6128.
    const struct {
        long cutTo;  // or -1: a byte of track 1 rewritten in place
        std::string reason;
    } cases[] = {{6000, shrank}, {4096, shrank}, {0, shrank}, {-1, "the file changed while it was read"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cutTo);
        freshDir();
        fixture::writeFile(dir->file("VOICE"), earlier);
        fixture::writeFile(dir->file("image.d88"), image);
        const std::string path = dir->file("image.d88");
        // Set back, so that a rewrite changes the time whatever the clock's grain.
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
        auto change = [&] {
            if (c.cutTo >= 0) return truncate(path.c_str(), c.cutTo) == 0;
            const int fd = open(path.c_str(), O_WRONLY);
            const bool written = fd >= 0 && pwrite(fd, "X", 1, 5100) == 1;
            return close(fd) == 0 && written;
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
    const Bytes disk = fixture::buildImage({large});
    const struct {
        const char* name;
        std::function<void(const std::string&)> write;
    } cases[] = {
        {"the sample image", [](const std::string& path) { fixture::writeFile(path, fixture::sampleImage()); }},
        {"an image too large to map",
         [&](const std::string& path) { fixture::writeSparseFile(path, std::int64_t{16} << 20, {{0, disk}}); }},
    };
    fixture::RunOptions limited;
    limited.addressSpaceLimit = 4096L * 1024;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDir();
        c.write(dir->file("image.d88"));
        const fixture::RunResult unlimited = runWith({"image.d88"});
        ASSERT_EQ(unlimited.status, 0);
        std::map<std::string, Bytes> files;
        for (const std::string& name : dir->entries()) files[name] = fixture::readFile(dir->file(name));
        freshDir();
        c.write(dir->file("image.d88"));
        files.erase("image.d88");
        expect(runWith({"image.d88"}, limited), Outcome{0, unlimited.out, unlimited.err, files, {}});
    }
}

// An image of more than 64 disks is cut up to the 64th, and a warning after
// the walk says the rest was not read; the status stays 0. A disk whose size
// field is 0 repeats itself for ever, which is such an image too (and no
// track lies within a disk of size 0).
TEST_F(CutterTest, DisksPastTheSixtyFourthAreNamedInAWarning) {
    Disk unknown;
    unknown.name = "OTHER";
    std::vector<Disk> sixtyFive(64, unknown);
    sixtyFive.push_back(fixture::dataDisk());
    Disk repeating = fixture::dataDisk();
    repeating.sizeField = 0;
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
        {"a size field of 0", {repeating}, "", {}, warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDir();
        expect(runOn(fixture::buildImage(c.disks)), Outcome{0, c.out, c.err, c.files, {}});
    }
    // A listing says it too.
    const fixture::RunResult got = runWith({"-l", "image.d88"});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, withEol(warning));
}

// An image larger than 4 GiB (a sparse file here) is read like any other:
// its disk lies in its first 2 GiB, and no size or position is cut to 32
// bits on any host.
TEST_F(CutterTest, AnImageOverFourGibibytesIsCut) {
    Disk large = fixture::programDisk();
    large.sizeField = 0x7FFFFFFF;  // the next disk would lie past what is read
    const Bytes disk = fixture::buildImage({large});
    fixture::writeSparseFile(dir->file("image.d88"), (std::int64_t{1} << 32) + 1000, {{0, disk}});
    Outcome want;
    want.out = kProgramOut;
    want.files = programFiles();
    expect(runWith({"image.d88"}), want);
}

// A standard output that fails, on a full device or with its reader gone,
// does not stop the cut: every file is written, warnings still reach
// standard error, and the run ends by saying why, with status 1.
TEST_F(CutterTest, FailedStandardOutputEndsWithStatusOne) {
    Disk noTrackOne = fixture::programDisk();
    noTrackOne.tracks.erase(1);
    Files files = merged(programFiles(), dataFiles());
    for (const char* gone : {"VOICE", "MUS101", "MUS102", "MUS103"}) files.erase(gone);
    const std::string warnings =
        "d88cut: warning: VOICE not written: its first sector cannot be read\n"
        "d88cut: warning: MUS101 not written: its first sector cannot be read\n"
        "d88cut: warning: MUS102 not written: its first sector cannot be read\n"
        "d88cut: warning: MUS103 not written: its first sector cannot be read\n";
    const struct {
        fixture::Output output;
        const char* reason;
    } cases[] = {
        {fixture::Output::kDevFull, "No space left on device"},
        {fixture::Output::kClosedPipe, "Broken pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        freshDir();
        fixture::RunOptions options;
        options.out = c.output;
        Outcome want;
        want.status = 1;
        want.err = warnings + "d88cut: error: cannot write standard output: " + c.reason + "\n";
        want.files = files;
        expect(runOn(fixture::buildImage({noTrackOne, fixture::dataDisk()}), options), want);
    }

    // Help and the version say nothing else, and fail the same way.
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        freshDir();
        fixture::RunOptions options;
        options.out = fixture::Output::kDevFull;
        Outcome want;
        want.status = 1;
        want.err = "d88cut: error: cannot write standard output: No space left on device\n";
        expect(runWith({option}, options), want);
    }
}

// Where standard output and standard error share one pipe (2>&1 | tee log)
// each warning stands right after the line of the file it is about.
TEST_F(CutterTest, BothStreamsOnOnePipeKeepTheirOrder) {
    Disk noTrackOne = fixture::programDisk();
    noTrackOne.tracks.erase(1);
    fixture::RunOptions options;
    options.err = fixture::Output::kOutPipe;
    const fixture::RunResult got = runOn(fixture::buildImage({noTrackOne, fixture::dataDisk()}), options);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, withEol(kProgramLine + cutting({"DRIVER"}) +
                               "d88cut: warning: VOICE not written: its first sector cannot be read\n"
                               "cutting ... MUS100\n"
                               "d88cut: warning: MUS101 not written: its first sector cannot be read\n"
                               "d88cut: warning: MUS102 not written: its first sector cannot be read\n"
                               "d88cut: warning: MUS103 not written: its first sector cannot be read\n"
                               "cutting ... MUS104\n" +
                               kDataOut));
}

// A line longer than the console's line buffer (here a usage line with a
// program name of 10,000 bytes) is cut short, and still ends the line.
TEST_F(CutterTest, ALineLongerThanTheBufferStillEndsTheLine) {
    if (config.windows) GTEST_SKIP() << "Windows shows the program's path, whatever it was started as";
    fixture::RunOptions options;
    options.argv0 = std::string(10000, 'x');
    const fixture::RunResult got = runWith({}, options);
    EXPECT_EQ(got.status, 1);
    const std::string usage = "Usage: " + options.argv0 + " [d88file]\n";
    ASSERT_GT(got.err.size(), 1000u);
    EXPECT_EQ(got.err, usage.substr(0, got.err.size() - 1) + "\n");
    EXPECT_LT(got.err.size(), usage.size());
}

// Help and the version are asked for by an option before the image, and
// answer on standard output with status 0. Any other single argument is the
// image, also one named like an option when given as ./NAME.
TEST_F(CutterTest, HelpAndVersion) {
    std::vector<std::string> helpOptions = {"--help", "-h"};
    if (config.windows) helpOptions.push_back("/?");
    for (const std::string& option : helpOptions) {
        SCOPED_TRACE(option);
        const fixture::RunResult got = runWith({option});
        EXPECT_EQ(got.status, 0);
        const std::string usage = withEol("Usage: " + config.usageName + " [d88file]\n");
        EXPECT_EQ(got.out.substr(0, usage.size()), usage);
        EXPECT_NE(got.out.find("MUS200"), std::string::npos) << "the help names the files";
        EXPECT_EQ(got.err, "");
        EXPECT_TRUE(dir->entries().empty());
    }

    // The version's first line is what scripts read; the notice follows.
    Outcome want;
    want.out = "d88cut " + config.version + "\n" +
               "Copyright (C) 2026 the d88cut authors\n"
               "License MIT: <https://opensource.org/licenses/MIT>.\n"
               "This is free software: you are free to change and redistribute it.\n"
               "There is NO WARRANTY, to the extent permitted by law.\n";
    expect(runWith({"--version"}), want);

    const Bytes image = fixture::buildImage({fixture::programDisk()});
    fixture::writeFile(dir->file("--help"), image);
    want.out = kProgramOut;
    want.files = merged(programFiles(), {{"--help", image}});
    expect(runWith({"./--help"}), want);

    freshDir();
    want = Outcome{};
    want.status = 1;
    want.err = "Usage: " + config.usageName + " [d88file]\n";
    expect(runWith({"image.d88", "--help"}), want);  // options end at the image
    if (!config.windows) {
        want.err = kOpenFailed;
        expect(runWith({"/?"}), want);  // a path like any other on POSIX
    }
}

// ------------------------------------------------ consoles and file names

// The Japanese lines as UTF-8: を認識しました. and ファイルをオープンできません.
const std::string kRecognisedUtf8 = hex("E3 82 92 E8 AA 8D E8 AD 98 E3 81 97 E3 81 BE E3 81 97 E3 81 9F 2E 0A");
const std::string kOpenFailedUtf8 = hex(
    "E3 83 95 E3 82 A1 E3 82 A4 E3 83 AB E3 82 92 E3 82 AA E3 83 BC E3 83 97 E3 83 B3 E3 81 A7 E3 81 8D "
    "E3 81 BE E3 81 9B E3 82 93 2E 0A");
const std::string kProgramOutUtf8 =
    "Program Disk" + kRecognisedUtf8 +
    cutting({"DRIVER", "VOICE", "MUS100", "MUS101", "MUS102", "MUS103", "MUS104"});

// A run's locale is only what `assignments` say.
std::vector<std::string> locale(std::initializer_list<const char*> assignments) {
    std::vector<std::string> environment = {"LC_ALL", "LC_CTYPE", "LANG"};
    environment.insert(environment.end(), assignments.begin(), assignments.end());
    return environment;
}

// Each stream on a terminal whose locale names UTF-8 shows the Japanese in
// UTF-8; a terminal in any other locale, and every pipe, gets the Shift_JIS
// bytes. The locale is the first of LC_ALL, LC_CTYPE and LANG that is set
// and not empty.
TEST_F(CutterTest, AUtf8TerminalShowsUtf8) {
    if (config.windows) GTEST_SKIP() << "a Windows console: AWindowsConsoleShowsTheTextOnAnyCodePage";
    const Bytes image = fixture::buildImage({fixture::programDisk()});
    const struct {
        const char* name;
        std::vector<std::string> environment;
        bool utf8;
    } cases[] = {
        {"C.UTF-8", locale({"LANG=C.UTF-8"}), true},
        {"en_US.utf8", locale({"LANG=en_US.utf8"}), true},
        {"a modifier", locale({"LANG=ja_JP.UTF-8@cjknarrow"}), true},
        {"UTF-8 alone", locale({"LC_CTYPE=UTF-8"}), true},
        {"LC_ALL outranks LANG", locale({"LC_ALL=C", "LANG=C.UTF-8"}), false},
        {"LC_CTYPE outranks LANG", locale({"LC_CTYPE=ja_JP.SJIS", "LANG=ja_JP.UTF-8"}), false},
        {"an empty LC_ALL does not count", locale({"LC_ALL=", "LC_CTYPE=C.UTF-8", "LANG=C"}), true},
        {"Shift_JIS", locale({"LANG=ja_JP.SJIS"}), false},
        {"EUC-JP", locale({"LANG=ja_JP.eucJP"}), false},
        {"POSIX", locale({"LANG=POSIX"}), false},
        {"none", locale({}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDir();
        fixture::RunOptions options;
        options.environment = c.environment;
        options.out = fixture::Output::kTerminal;
        fixture::RunResult got = runOn(image, options);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(fixture::terminalText(got.terminal), c.utf8 ? kProgramOutUtf8 : kProgramOut);
        EXPECT_EQ(got.err, "");

        options.out = fixture::Output::kPipe;
        options.err = fixture::Output::kTerminal;
        got = runWith({"missing.d88"}, options);
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(fixture::terminalText(got.terminal), c.utf8 ? kOpenFailedUtf8 : kOpenFailed);
    }
}

// Pipes get the exact Shift_JIS bytes whatever the locale: what scripts read
// does not change with the terminal.
TEST_F(CutterTest, PipesGetShiftJisInAnyLocale) {
    fixture::RunOptions options;
    options.environment = locale({"LANG=C.UTF-8"});
    Outcome want;
    want.out = kProgramOut;
    want.files = programFiles();
    expect(runOn(fixture::buildImage({fixture::programDisk()}), options), want);
    freshDir();
    want = Outcome{};
    want.status = 1;
    want.err = kOpenFailed;
    expect(runWith({"missing.d88"}, options), want);
}

// A Windows console is written in UTF-16, so it shows the Japanese right on
// any code page. Wine gives a program whose streams are a terminal a console
// and shows its text in the terminal's UTF-8.
TEST_F(CutterTest, AWindowsConsoleShowsTheTextOnAnyCodePage) {
    if (!config.windows) GTEST_SKIP() << "POSIX terminals: AUtf8TerminalShowsUtf8";
    fixture::RunOptions options;
    options.environment = locale({"LANG=C.UTF-8"});
    options.out = fixture::Output::kTerminal;
    options.err = fixture::Output::kTerminal;
    fixture::RunResult got = runOn(fixture::buildImage({fixture::programDisk()}), options);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(fixture::terminalText(got.terminal), kProgramOutUtf8);
    got = runWith({"missing.d88"}, options);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(fixture::terminalText(got.terminal), kOpenFailedUtf8);

    // The usage line names the program right, whatever its name's script.
    std::vector<std::string> command = config.command;
    const std::string renamed = dir->file("\xE3\x82\xAB\xE3\x83\x83\xE3\x83\x88.exe");  // カット.exe
    std::filesystem::copy_file(command.back(), renamed);
    command.back() = renamed;
    std::string shownName = "Z:" + renamed;
    std::replace(shownName.begin(), shownName.end(), '/', '\\');
    got = runWith({}, options, command);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(fixture::terminalText(got.terminal), "Usage: " + shownName + " [d88file]\n");
}

// Images named in any script open and are cut, on every host.
TEST_F(CutterTest, ImagesNamedInAnyScriptOpen) {
    const Bytes image = fixture::buildImage({fixture::programDisk()});
    fixture::RunOptions options;
    options.environment = locale({"LANG=C.UTF-8"});  // Wine reads the command line in it
    const char* const names[] = {
        "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF.d88",  // ディスク.d88
        "\xEB\x94\x94\xEC\x8A\xA4\xED\x81\xAC.d88",              // 디스크.d88
        "disk-\xF0\x9F\x98\x80.d88",                                  // disk-😀.d88
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        freshDir();
        fixture::writeFile(dir->file(name), image);
        Outcome want;
        want.out = kProgramOut;
        want.files = merged(programFiles(), {{name, image}});
        expect(runWith({name}, options), want);
    }
}

// An image whose path is longer than Windows' old limit of 260 characters
// opens, given as an absolute path.
TEST_F(CutterTest, AnImageAtALongPathOpens) {
    std::string deep = dir->path();
    for (int i = 0; deep.size() < 300; ++i) deep += "/a-directory-with-a-long-name-" + std::to_string(i);
    std::filesystem::create_directories(deep);
    const Bytes image = fixture::buildImage({fixture::dataDisk()});
    fixture::writeFile(deep + "/image.d88", image);
    std::string path = deep + "/image.d88";
    if (config.windows) {
        path = "Z:" + path;
        std::replace(path.begin(), path.end(), '/', '\\');
    }
    Outcome want;
    want.out = kDataOut;
    want.files = dataFiles();
    want.others = {"a-directory-with-a-long-name-0"};
    expect(runWith({path}), want);
}

// ------------------------------------------------------------ the listing

const std::string kListingHeader = "disk  kind          media  protect        size  name\n";

// A complete Program Disk whose size field says 100000, so that its
// listing does not hang on the builder's layout; it is the image's last.
Disk programDiskOfSize100000() {
    Disk disk = fixture::programDisk();
    disk.sizeField = 100000;
    return disk;
}

const std::string kProgramDiskListing = kListingHeader +
    "   1  Program Disk  2D     no           100000  PROGRAM\n"
    "        DRIVER    4096  complete\n"
    "        VOICE     1024  complete\n"
    "        MUS100    2048  complete\n"
    "        MUS101    1024  complete\n"
    "        MUS102    1024  complete\n"
    "        MUS103     256  complete\n"
    "        MUS104    1792  complete\n";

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
    fixture::writeFile(dir->file("image.d88"), Bytes(687, 0));
    want.out = kListingHeader;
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
// and a terminal in any other locale, gets its bytes as stored. In every
// form a control byte and the backslash show as \xNN, so one disk stays
// one line. Bytes the format does not name show as 0xNN; a disk without a
// name ends its line after the size.
TEST_F(CutterTest, DiskNamesReadRightAndStayOneLine) {
    Disk named;
    named.name = "\x83\x66\x83\x42\x83\x58\x83\x4E \xB6\xAF\xC4\x1B\\";  // ディスク ｶｯﾄ ESC backslash
    named.media = 0x20;
    named.writeProtect = 0x10;
    Disk odd;
    odd.media = 0x30;
    odd.writeProtect = 0x01;
    odd.sizeField = 0xFFFFFFF0u;
    fixture::writeFile(dir->file("image.d88"), fixture::buildImage({named, odd}));
    const std::string oddLine = "   2  unknown       0x30   0x01     4294967280\n";
    const std::string utf8 = kListingHeader + "   1  unknown       2HD    yes             688  " +
                             "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF \xEF\xBD\xB6\xEF\xBD\xAF\xEF\xBE\x84"
                             "\\x1b\\x5c\n" + oddLine;
    const std::string stored = kListingHeader + "   1  unknown       2HD    yes             688  " +
                               "\x83\x66\x83\x42\x83\x58\x83\x4E \xB6\xAF\xC4\\x1b\\x5c\n" + oddLine;

    fixture::RunOptions options;
    options.environment = locale({"LANG=C.UTF-8"});
    Outcome want;
    want.out = stored;
    expect(runWith({"-l", "image.d88"}, options), want);

    options.out = fixture::Output::kTerminal;
    options.err = fixture::Output::kTerminal;
    fixture::RunResult got = runWith({"-l", "image.d88"}, options);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(fixture::terminalText(got.terminal), utf8);
    if (!config.windows) {
        options.environment = locale({"LANG=ja_JP.SJIS"});
        got = runWith({"-l", "image.d88"}, options);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(fixture::terminalText(got.terminal), stored);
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
}

// ------------------------------------------------- the output directory

// The directory `path` holds `files` and, besides them, only `others`.
void expectDirectory(const std::string& path, const Files& files, std::vector<std::string> others = {}) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    for (const auto& file : files) others.push_back(file.first);
    std::sort(others.begin(), others.end());
    EXPECT_EQ(names, others) << "in " << path;
    for (const auto& [name, bytes] : files) {
        if (std::find(names.begin(), names.end(), name) == names.end()) continue;
        EXPECT_EQ(fixture::readFile(path + "/" + name), bytes) << "contents of " << name;
    }
}

// -C DIR cuts into DIR, in each of its spellings. The image's path is taken
// from where the command started, as with tar -C, and nothing is written
// there.
TEST_F(CutterTest, CutsIntoTheDirectoryOfC) {
    const Bytes image = fixture::buildImage({fixture::programDisk(), fixture::dataDisk()});
    const std::string script = "\xE5\x87\xBA\xE5\x8A\x9B";  // 出力
    // Past Windows' old limit of 260 characters, even relative.
    std::string deep = "deep";
    for (int i = 0; deep.size() < 300; ++i) deep += "/a-directory-with-a-long-name-" + std::to_string(i);
    const struct {
        const char* name;
        std::string directory;
        std::vector<std::string> args;
    } cases[] = {
        {"-C DIR", "out", {"-C", "out", "images/disks.d88"}},
        {"-CDIR", "out", {"-Cout", "images/disks.d88"}},
        {"--directory=DIR/", "out", {"--directory=out/", "images/disks.d88"}},
        {"--directory DIR", "out", {"--directory", "out", "images/disks.d88"}},
        {"a directory named in any script", script, {"-C", script, "images/disks.d88"}},
        {"a directory below", "out/a/b", {"-C", "out/a/b", "images/disks.d88"}},
        {"a directory at a long path", deep, {"-C", deep, "images/disks.d88"}},
        {"the image's own directory", "images", {"-C", "images", "images/disks.d88"}},
    };
    fixture::RunOptions options;
    options.environment = locale({"LANG=C.UTF-8"});  // Wine reads the command line in it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDir();
        std::filesystem::create_directories(dir->file("images"));
        std::filesystem::create_directories(dir->file(c.directory));
        fixture::writeFile(dir->file("images/disks.d88"), image);
        Outcome want;
        want.out = kProgramOut + kDataOut;
        want.others = {"images"};
        const std::string top = c.directory.substr(0, c.directory.find('/'));
        if (top != "images") want.others.push_back(top);
        expect(runWith(c.args, options), want);
        Files files = merged(programFiles(), dataFiles());
        if (c.directory == "images") files["disks.d88"] = image;
        expectDirectory(dir->file(c.directory), files);
    }
}

// In DIR as in the current directory: the image is never replaced (here it
// lies in DIR under an output's name), a file that cannot be written is
// reported in the same words, no temporary file stays, and whatever stands
// at an output name is replaced, never followed.
TEST_F(CutterTest, TheOutputDirectoryKeepsEveryRule) {
    const Bytes image = fixture::buildImage({fixture::programDisk()});
    std::filesystem::create_directories(dir->file("out/DRIVER"));
    fixture::writeFile(dir->file("out/VOICE"), image);
    Outcome want;
    want.status = 1;
    want.out = kProgramOut;
    want.err = std::string("d88cut: error: cannot write DRIVER: ") +
               (config.windows ? "Permission denied" : "Is a directory") +
               "\n"
               "d88cut: error: cannot write VOICE: it is the image being read\n";
    want.others = {"out"};
    expect(runWith({"-C", "out", "out/VOICE"}), want);
    Files files = merged(programFiles(), {{"VOICE", image}});
    files.erase("DRIVER");
    expectDirectory(dir->file("out"), files, {"DRIVER"});

    if (config.windows) return;  // POSIX links and FIFOs
    freshDir();
    fixture::TempDir elsewhere;
    const Bytes notes = {'n', 'o', 't', 'e', 's'};
    fixture::writeFile(elsewhere.file("notes.txt"), notes);
    fixture::writeFile(dir->file("image.d88"), image);
    std::filesystem::create_directories(dir->file("out"));
    std::filesystem::create_symlink(elsewhere.file("notes.txt"), dir->file("out/DRIVER"));
    std::filesystem::create_symlink("../image.d88", dir->file("out/VOICE"));
    std::filesystem::create_symlink("nowhere/at/all", dir->file("out/MUS100"));
    ASSERT_EQ(mkfifo(dir->file("out/MUS101").c_str(), 0644), 0);
    want = Outcome{};
    want.out = kProgramOut;
    want.others = {"out"};
    expect(runWith({"-C", "out", "image.d88"}), want);
    expectDirectory(dir->file("out"), programFiles());
    EXPECT_EQ(fixture::readFile(elsewhere.file("notes.txt")), notes);
    EXPECT_EQ(fixture::readFile(dir->file("image.d88")), image);
    for (const auto& file : programFiles()) {
        struct stat info;
        ASSERT_EQ(lstat(dir->file("out/" + file.first).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << file.first;
    }
}

// A signal that ends a cut into DIR removes the temporary file being
// written there.
TEST_F(CutterTest, ASignalLeavesNoTemporaryInTheOutputDirectory) {
    if (config.windows) GTEST_SKIP() << "strace and POSIX signals";
    const std::vector<std::string> command =
        underStrace({"-e", "trace=write", "-e", "inject=write:delay_enter=500000:when=1"});
    if (command.empty()) GTEST_SKIP() << "strace is not installed";
    fixture::writeFile(dir->file("image.d88"), fixture::buildImage({fixture::programDisk()}));
    std::filesystem::create_directory(dir->file("out"));
    fixture::RunOptions options;
    bool seen = false;
    options.whileRunning = [&](int processGroup, const std::string&) {
        for (const auto& entry : std::filesystem::directory_iterator(dir->file("out"))) {
            if (entry.path().filename().string().compare(0, 8, ".DRIVER.") == 0) {
                seen = true;
                kill(-processGroup, SIGINT);
                return true;
            }
        }
        return false;
    };
    const fixture::RunResult got = runWith({"-C", "out", "image.d88"}, options, command);
    EXPECT_TRUE(seen);
    EXPECT_EQ(got.signal, SIGINT);
    expectDirectory(dir->file("out"), {});
    EXPECT_EQ(dir->entries(), (std::vector<std::string>{"image.d88", "out"}));
}

// A directory that is missing or is not one stops the run before the image
// is opened, a listing's too: one line with the system's reason, status 1,
// nothing written.
TEST_F(CutterTest, ADirectoryThatCannotBeUsedStopsTheRun) {
    fixture::writeFile(dir->file("image.d88"), fixture::buildImage({fixture::programDisk()}));
    const Bytes file = {'x'};
    fixture::writeFile(dir->file("file"), file);
    const std::string cannotUse = "d88cut: error: cannot use directory ";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-C", "missing", "image.d88"}, cannotUse + "missing: No such file or directory\n"},
        {{"-C", "file", "image.d88"}, cannotUse + "file: Not a directory\n"},
        {{"-l", "-C", "missing", "image.d88"}, cannotUse + "missing: No such file or directory\n"},
        {{"-C", "file", "missing.d88"}, cannotUse + "file: Not a directory\n"},
        {{"--directory=", "image.d88"}, cannotUse + ": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 2]);
        Outcome want;
        want.status = 1;
        want.err = c.err;
        want.files = {{"file", file}};
        expect(runWith(c.args), want);
    }
}

// ------------------------------------------------------- the command line

// Options before the image, combined short options, -- and the errors, each
// with its status and both streams. A wrong option is named, the usage
// follows, and nothing is opened or written.
TEST_F(CutterTest, TheCommandLineFollowsTheUsualConventions) {
    const Bytes image = fixture::buildImage({programDiskOfSize100000()});
    const std::string usage = "Usage: " + config.usageName + " [d88file]\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
        bool cuts;
    } cases[] = {
        {{"-x", "image.d88"}, 1, "", "d88cut: unknown option '-x'\n" + usage, false},
        {{"-lz", "image.d88"}, 1, "", "d88cut: unknown option '-z'\n" + usage, false},
        {{"--bogus", "image.d88"}, 1, "", "d88cut: unknown option '--bogus'\n" + usage, false},
        {{"-x", "--help"}, 1, "", "d88cut: unknown option '-x'\n" + usage, false},
        {{"-C"}, 1, "", "d88cut: option '-C' needs a directory\n" + usage, false},
        {{"-l", "--directory"}, 1, "", "d88cut: option '--directory' needs a directory\n" + usage, false},
        {{"--list=yes", "image.d88"}, 1, "", "d88cut: option '--list' takes no argument\n" + usage, false},
        {{"--"}, 1, "", usage, false},
        {{"-l"}, 1, "", usage, false},
        {{"image.d88", "-l"}, 1, "", usage, false},
        {{"-l", "image.d88"}, 0, kProgramDiskListing, "", false},
        {{"--li", "--", "image.d88"}, 0, kProgramDiskListing, "", false},
        {{"-lC", ".", "image.d88"}, 0, kProgramDiskListing, "", false},
        {{"-lC.", "image.d88"}, 0, kProgramDiskListing, "", false},
        {{"--", "-x.d88"}, 0, kProgramOut, "", true},
        {{"-C", ".", "--", "-x.d88"}, 0, kProgramOut, "", true},
        {{"./-x.d88"}, 0, kProgramOut, "", true},
        {{"-"}, 1, "", kOpenFailed, false},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const std::string& arg : c.args) trace += "[" + arg + "] ";
        SCOPED_TRACE(trace);
        freshDir();
        fixture::writeFile(dir->file("image.d88"), image);
        fixture::writeFile(dir->file("-x.d88"), image);
        Outcome want;
        want.status = c.status;
        want.out = c.out;
        want.err = c.err;
        if (c.cuts) want.files = programFiles();
        want.others = {"-x.d88"};
        expect(runWith(c.args), want);
    }

    // The first of --help and --version answers; the rest is not read.
    const struct {
        std::vector<std::string> args;
        std::string start;
    } first[] = {
        {{"--help", "--version"}, "Usage: "},
        {{"-lh", "image.d88"}, "Usage: "},
        {{"--help", "-x", "a", "b"}, "Usage: "},
        {{"--version", "--help"}, "d88cut " + config.version + "\n"},
    };
    for (const auto& c : first) {
        SCOPED_TRACE(c.args.front());
        freshDir();
        const fixture::RunResult got = runWith(c.args);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.out.substr(0, withEol(c.start).size()), withEol(c.start));
        EXPECT_EQ(got.err, "");
        EXPECT_TRUE(dir->entries().empty());
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!fixture::parseE2eArgs(argc, argv)) {
        return 2;
    }
    return RUN_ALL_TESTS();
}
