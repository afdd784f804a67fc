// The built command end to end: each case runs it in a fresh directory and
// compares its exit status, standard output, standard error and the files it
// leaves there, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/d88_builder.h"
#include "tests/support/e2e.h"
#include "tests/support/json.h"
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

// Bytes written as hex pairs, spaced the way the tool's messages are listed
// here or unspaced as the JSON listing's name_bytes; a lone digit at the
// end is left out.
std::string hex(const std::string& pairs) {
    std::string out;
    for (std::size_t i = 0; i + 1 < pairs.size();) {
        if (pairs[i] == ' ') {
            ++i;
            continue;
        }
        out += static_cast<char>(std::stoi(pairs.substr(i, 2), nullptr, 16));
        i += 2;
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

    // strace's options that make the command read `image` rather than map
    // it (its mmap fails), trace only the image's successful reads (each a
    // pread), and, when `failingRead` is not 0, fail that read with EIO.
    std::vector<std::string> readingTheImage(int failingRead = 0, const std::string& image = "image.d88") const {
        std::vector<std::string> options = {"-P", dir->file(image), "-e", "trace=pread64,mmap",
                                            "-e", "status=successful", "-e", "inject=mmap:error=ENODEV"};
        if (failingRead > 0) {
            options.insert(options.end(), {"-e", "inject=pread64:error=EIO:when=" + std::to_string(failingRead)});
        }
        return options;
    }

    static std::string textOf(const std::string& path) {
        const Bytes bytes = fixture::readFile(path);
        return std::string(bytes.begin(), bytes.end());
    }

    // Which call of a trace, counted from 1, is the first to show `text`;
    // 0 when none does.
    static long firstCallShowing(const std::string& trace, const std::string& text) {
        const std::string calls = textOf(trace);
        const std::size_t at = calls.find(text);
        if (at == std::string::npos) return 0;
        return std::count(calls.begin(), calls.begin() + static_cast<long>(at), '\n') + 1;
    }

    // The reads in a trace written with readingTheImage().
    static int countReads(const std::string& trace) {
        const std::string calls = textOf(trace);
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

// The line that names an image that cannot be opened and the system's
// reason.
std::string cannotOpen(const std::string& image, const std::string& reason) {
    return "d88cut: error: cannot open " + image + ": " + reason + "\n";
}

// The Japanese line that was once the only one comes first, as scripts
// expect it; the next line names the image and the system's reason.
std::string openFailed(const std::string& image, const std::string& reason) {
    return kOpenFailed + cannotOpen(image, reason);
}

const std::string kNoSuchFile = "No such file or directory";

TEST_F(CutterTest, ImageThatCannotBeOpened) {
    Outcome want;
    want.status = 1;
    want.err = openFailed("missing.d88", kNoSuchFile);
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

// `bytes` padded with zeros to `size`.
Bytes padded(Bytes bytes, std::size_t size) {
    bytes.resize(size, 0);
    return bytes;
}

Bytes joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A Program Disk without track 1, where VOICE and MUS101 to MUS103 begin: a
// cut writes the other files and warns of those four.
Disk programDiskWithoutTrackOne() {
    Disk disk = fixture::programDisk();
    disk.tracks.erase(1);
    return disk;
}

Files programFilesWithoutTrackOne() {
    Files files = programFiles();
    for (const char* gone : {"VOICE", "MUS101", "MUS102", "MUS103"}) files.erase(gone);
    return files;
}

const std::string kWithoutTrackOneOut = kProgramLine + cutting({"DRIVER", "MUS100", "MUS104"});
const std::string kWithoutTrackOneWarnings =
    "d88cut: warning: VOICE not written: its first sector cannot be read\n"
    "d88cut: warning: MUS101 not written: its first sector cannot be read\n"
    "d88cut: warning: MUS102 not written: its first sector cannot be read\n"
    "d88cut: warning: MUS103 not written: its first sector cannot be read\n";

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

// A file that cannot be written is reported with the system's reason and
// ends the run with status 1, whichever file of whichever disk it is, also
// when later disks are cut without error; its "cutting" line stays, every
// other file is still cut in full, whatever stood at its name is left as
// it was, and no temporary file remains.
TEST_F(CutterTest, OutputThatCannotBeWrittenIsReported) {
    const std::string inTheWay = config.windows ? "Permission denied" : "Is a directory";
    const struct {
        const char* name;
        const char* blocked;
        std::vector<Disk> disks;
        std::string out;
        Files files;
    } cases[] = {
        {"DRIVER", "DRIVER", {fixture::programDisk()}, kProgramOut, programFiles()},
        {"MUS103", "MUS103", {fixture::programDisk()}, kProgramOut, programFiles()},
        {"VOICE2", "VOICE2", {fixture::dataDisk()}, kDataOut, dataFiles()},
        {"DRIVER, then a Data Disk", "DRIVER", {fixture::programDisk(), fixture::dataDisk()},
         kProgramOut + kDataOut, merged(programFiles(), dataFiles())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDir();
        std::filesystem::create_directory(dir->file(c.blocked));
        Outcome want;
        want.status = 1;
        want.out = c.out;
        want.err = std::string("d88cut: error: cannot write ") + c.blocked + ": " + inTheWay + "\n";
        want.files = c.files;
        want.files.erase(c.blocked);
        want.others = {c.blocked};
        expect(runOn(fixture::buildImage(c.disks)), want);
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

// A write that makes no progress is an error, never a loop; one that a
// signal interrupts before it writes anything (EINTR) is made again. The
// first write of the run (DRIVER's) is made to report 0 bytes written, or
// to fail with EINTR.
TEST_F(CutterTest, AWriteThatMakesNoProgressFailsAndAnInterruptedOneIsMadeAgain) {
    if (config.windows) GTEST_SKIP() << "strace";
    if (underStrace({}).empty()) GTEST_SKIP() << "strace is not installed";
    Files withoutDriver = programFiles();
    withoutDriver.erase("DRIVER");
    const struct {
        const char* injected;
        Outcome want;
    } cases[] = {
        {"retval=0", {1, kProgramOut, "d88cut: error: cannot write DRIVER: Input/output error\n", withoutDriver, {}}},
        {"error=EINTR", {0, kProgramOut, "", programFiles(), {}}},
    };
    fixture::RunOptions prompt;
    prompt.timeoutSeconds = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.injected);
        freshDir();
        const std::vector<std::string> command =
            underStrace({"-e", "trace=write", "-e", std::string("inject=write:") + c.injected + ":when=1"});
        expect(runOn(fixture::buildImage({fixture::programDisk()}), prompt, command), c.want);
    }
}

// Ctrl-C, kill or a closed terminal in the middle of writing a file: the
// file is finished, then the run ends by that signal, as a shell expects,
// and leaves no temporary file; files already cut stay. A write is held up
// (strace delays it) while its temporary file exists, and the signal comes
// then.
TEST_F(CutterTest, ASignalLeavesNoTemporaryBehind) {
    if (config.windows) GTEST_SKIP() << "strace and POSIX signals";
    const Bytes image = fixture::buildImage({fixture::programDisk()});
    const struct {
        int signal;
        int write;  // which write of the run is held up: DRIVER's is the first
        const char* file;
        std::vector<const char*> cut;  // the files in place once the run has ended:
                                       // the one held up is finished first
    } cases[] = {
        {SIGINT, 1, "DRIVER", {"DRIVER"}},
        {SIGTERM, 2, "VOICE", {"DRIVER", "VOICE"}},
        {SIGHUP, 3, "MUS100", {"DRIVER", "MUS100", "VOICE"}},
        {SIGQUIT, 1, "DRIVER", {"DRIVER"}},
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

// A run started with SIGHUP ignored (nohup) keeps it ignored: a SIGHUP in
// the middle of the run, while it waits to write its first warning
// (standard error is a full pipe), does not end it.
TEST_F(CutterTest, ARunUnderNohupOutlivesSIGHUP) {
    if (config.windows) GTEST_SKIP() << "POSIX signals";
    fixture::RunOptions options;
    options.ignoredSignals = {SIGHUP};
    options.err = fixture::Output::kHeldPipe;
    // Standard output is handed to the system before each warning.
    options.whileRunning = [&](int processGroup, const std::string& out) {
        if (out.find("cutting ... DRIVER") == std::string::npos) return false;
        kill(-processGroup, SIGHUP);
        return true;
    };
    expect(runOn(fixture::buildImage({programDiskWithoutTrackOne()}), options),
           Outcome{0, kWithoutTrackOneOut, kWithoutTrackOneWarnings, programFilesWithoutTrackOne(), {}});
}

// A signal while the system creates a temporary file waits for the file to
// be in place, and never removes another program's file. The creation of
// DRIVER's is held up (strace) and SIGTERM comes meanwhile: held before
// the call, while another program takes that very name, so that the call
// fails and the next name is tried; held after it, once the file is made.
TEST_F(CutterTest, ASignalDuringACreationWaitsForTheFileAndLeavesOthersAlone) {
    if (config.windows) GTEST_SKIP() << "strace and POSIX signals";
    if (underStrace({}).empty()) GTEST_SKIP() << "strace is not installed";
    const Bytes image = fixture::buildImage({fixture::programDisk()});
    fixture::writeFile(dir->file("image.d88"), image);
    fixture::TempDir traces;
    // Which openat of the run creates DRIVER's temporary file.
    ASSERT_EQ(fixture::run(underStrace({"-e", "trace=openat"}, traces.file("opens")), {"image.d88"}, dir->path())
                  .status,
              0);
    const long creation = firstCallShowing(traces.file("opens"), "\".DRIVER.");
    ASSERT_GT(creation, 0);

    const Bytes theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    for (const bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "the name taken meanwhile" : "the file made");
        freshDir();
        fixture::writeFile(dir->file("image.d88"), image);
        const std::string trace = traces.file(taken ? "taken" : "made");
        const std::vector<std::string> command =
            underStrace({"-e", "trace=openat", "-e",
                         std::string("inject=openat:") + (taken ? "delay_enter" : "delay_exit") +
                             "=500000:when=" + std::to_string(creation)},
                        trace);
        std::string other;
        fixture::RunOptions options;
        options.whileRunning = [&](int processGroup, const std::string&) {
            if (taken) {
                // The trace shows the held call's name before the call is made.
                if (!std::filesystem::exists(trace)) return false;
                const std::string calls = textOf(trace);
                const std::size_t start = calls.find("\".DRIVER.");
                const std::size_t end = start == std::string::npos ? start : calls.find('"', start + 1);
                if (end == std::string::npos) return false;
                other = calls.substr(start + 1, end - start - 1);
                fixture::writeFile(dir->file(other), theirs);
            } else {
                const std::vector<std::string> names = dir->entries();
                if (std::none_of(names.begin(), names.end(),
                                 [](const std::string& name) { return name.compare(0, 8, ".DRIVER.") == 0; })) {
                    return false;
                }
            }
            kill(-processGroup, SIGTERM);
            return true;
        };
        const fixture::RunResult got = runWith({"image.d88"}, options, command);
        EXPECT_EQ(got.signal, SIGTERM);
        if (taken) {
            EXPECT_EQ(dir->entries(), (std::vector<std::string>{other, "DRIVER", "image.d88"}));
            EXPECT_EQ(fixture::readFile(dir->file(other)), theirs);
        } else {
            EXPECT_EQ(dir->entries(), (std::vector<std::string>{"DRIVER", "image.d88"}));
        }
        EXPECT_EQ(fixture::readFile(dir->file("DRIVER")), programFiles()["DRIVER"]);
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
// refused like a file that cannot be opened, with the reason that it is not
// a regular file, at once, and without being opened: a writer waiting on the
// FIFO goes on waiting.
TEST_F(CutterTest, OnlyARegularFileIsAnImage) {
    std::filesystem::create_directory(dir->file("folder"));
    ASSERT_EQ(mkfifo(dir->file("fifo").c_str(), 0644), 0);
    std::atomic<bool> writerReleased{false};
    std::thread writer([&] {
        const int fd = open(dir->file("fifo").c_str(), O_WRONLY);  // waits for a reader
        writerReleased = true;
        if (fd >= 0) close(fd);
    });
    const std::string notRegular = "not a regular file";
    // Wine shows a Windows program no FIFO: asking for its attributes fails.
    std::vector<std::pair<std::string, std::string>> names = {
        {"missing.d88", kNoSuchFile}, {"folder", notRegular}, {"fifo", config.windows ? "Invalid argument" : notRegular}};
    if (config.windows) {
        // Devices, raw volumes and disks by the system's own names, and the
        // names it keeps for devices.
        for (const char* device : {"NUL", "CON", "COM1", "aux.d88", "\\\\.\\C:", "\\\\.\\Z:",
                                   "\\\\.\\PhysicalDrive0", "\\\\?\\GLOBALROOT\\Device\\Null"}) {
            names.emplace_back(device, notRegular);
        }
    } else {
        names.emplace_back("/dev/null", notRegular);
    }
    fixture::RunOptions prompt;
    prompt.timeoutSeconds = 10;
    for (const auto& [name, reason] : names) {
        SCOPED_TRACE(name);
        Outcome want;
        want.status = 1;
        want.err = openFailed(name, reason);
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

// A standard output that fails, on a full device or with its reader gone,
// does not stop the cut: every file is written, warnings still reach
// standard error, and the run ends by saying why, with status 1.
TEST_F(CutterTest, FailedStandardOutputEndsWithStatusOne) {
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
        want.err = kWithoutTrackOneWarnings + "d88cut: error: cannot write standard output: " + c.reason + "\n";
        want.files = merged(programFilesWithoutTrackOne(), dataFiles());
        expect(runOn(fixture::buildImage({programDiskWithoutTrackOne(), fixture::dataDisk()}), options), want);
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
    // That the warning after the walk comes before the line that ends the
    // run: DisksPastTheSixtyFourthAreNamedInAWarning.
}

// After a write to standard output fails, nothing more is written to it,
// though a later write might go through: here only the first fails
// (strace), and the lines after it never reach the pipe. Standard output
// is handed to the system before each warning, so it is written again and
// again.
TEST_F(CutterTest, AfterAFailedWriteStandardOutputIsLeftAlone) {
    if (config.windows) GTEST_SKIP() << "strace";
    if (underStrace({}).empty()) GTEST_SKIP() << "strace is not installed";
    const Bytes image = fixture::buildImage({programDiskWithoutTrackOne(), fixture::dataDisk()});
    // Which write of the run is the first to standard output.
    fixture::TempDir traces;
    fixture::writeFile(dir->file("image.d88"), image);
    ASSERT_EQ(
        fixture::run(underStrace({"-e", "trace=write"}, traces.file("writes")), {"image.d88"}, dir->path()).status,
        0);
    const long which = firstCallShowing(traces.file("writes"), "write(1,");
    ASSERT_GT(which, 0);

    freshDir();
    Outcome want;
    want.status = 1;
    want.err = kWithoutTrackOneWarnings + "d88cut: error: cannot write standard output: Input/output error\n";
    want.files = merged(programFilesWithoutTrackOne(), dataFiles());
    expect(runOn(image, {},
                 underStrace({"-e", "trace=write", "-e", "inject=write:error=EIO:when=" + std::to_string(which)})),
           want);
}

// Where standard output and standard error share one pipe (2>&1 | tee log)
// each warning stands right after the line of the file it is about.
TEST_F(CutterTest, BothStreamsOnOnePipeKeepTheirOrder) {
    fixture::RunOptions options;
    options.err = fixture::Output::kOutPipe;
    const fixture::RunResult got =
        runOn(fixture::buildImage({programDiskWithoutTrackOne(), fixture::dataDisk()}), options);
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

// The console's line buffer holds 8,192 bytes: a line of 8,191 and its NUL.
// A longer line (here a usage line with a long program name) is cut short
// before a byte or a \xNN that does not fit, and still ends the line.
TEST_F(CutterTest, ALineLongerThanTheBufferStillEndsTheLine) {
    if (config.windows) GTEST_SKIP() << "Windows shows the program's path, whatever it was started as";
    const std::string usage = "Usage: ";  // then the name and " [d88file]\n"
    const struct {
        const char* name;
        std::string argv0;
        std::string err;
    } cases[] = {
        {"a line that fills the buffer", std::string(8173, 'x'), usage + std::string(8173, 'x') + " [d88file]\n"},
        {"one byte longer", std::string(8174, 'x'), usage + std::string(8174, 'x') + " [d88file\n"},
        {"far longer", std::string(10000, 'x'), usage + std::string(8183, 'x') + "\n"},
        {"a control byte whose \\xNN would not fit", std::string(8181, 'x') + "\x1B" + "yy",
         usage + std::string(8181, 'x') + "\n"},
        {"a control byte whose \\xNN just fits", std::string(8179, 'x') + "\x1B" + "yy",
         usage + std::string(8179, 'x') + "\\x1b\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::RunOptions options;
        options.argv0 = c.argv0;
        const fixture::RunResult got = runWith({}, options);
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.err, c.err);
    }
}

// Help and the version are asked for by an option before the image, and
// answer on standard output with status 0. The help begins with a synopsis
// that names the options, and ends with where to report problems. Any other
// single argument is the image, also one named like an option when given as
// ./NAME.
TEST_F(CutterTest, HelpAndVersion) {
    std::vector<std::string> helpOptions = {"--help", "-h"};
    if (config.windows) helpOptions.push_back("/?");
    for (const std::string& option : helpOptions) {
        SCOPED_TRACE(option);
        const fixture::RunResult got = runWith({option});
        EXPECT_EQ(got.status, 0);
        const std::string synopsis = withEol("Usage: " + config.usageName + " [OPTION]... IMAGE\n");
        EXPECT_EQ(got.out.substr(0, synopsis.size()), synopsis);
        EXPECT_NE(got.out.find("MUS200"), std::string::npos) << "the help names the files";
        const std::string report = withEol("\nReport bugs to: " D88CUT_BUG_ADDRESS "\n");
        ASSERT_GT(got.out.size(), report.size());
        EXPECT_EQ(got.out.substr(got.out.size() - report.size()), report);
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
        want.err = openFailed("/?", kNoSuchFile);
        expect(runWith({"/?"}), want);  // a path like any other on POSIX
    }
}

// ------------------------------------------------ consoles and file names

// The Japanese lines as UTF-8: を認識しました. and ファイルをオープンできません.
const std::string kRecognisedUtf8 = hex("E3 82 92 E8 AA 8D E8 AD 98 E3 81 97 E3 81 BE E3 81 97 E3 81 9F 2E 0A");
const std::string kOpenFailedUtf8 = hex(
    "E3 83 95 E3 82 A1 E3 82 A4 E3 83 AB E3 82 92 E3 82 AA E3 83 BC E3 83 97 E3 83 B3 E3 81 A7 E3 81 8D "
    "E3 81 BE E3 81 9B E3 82 93 2E 0A");
// The line after it, for missing.d88.
const std::string kMissingLine = cannotOpen("missing.d88", kNoSuchFile);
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
        {"C.UTF_8", locale({"LANG=C.UTF_8"}), true},
        {"LC_ALL outranks LANG", locale({"LC_ALL=C", "LANG=C.UTF-8"}), false},
        {"LC_ALL outranks LC_CTYPE", locale({"LC_ALL=C", "LC_CTYPE=C.UTF-8"}), false},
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
        EXPECT_EQ(fixture::terminalText(got.terminal),
                  (c.utf8 ? kOpenFailedUtf8 : kOpenFailed) + kMissingLine);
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
    want.err = openFailed("missing.d88", kNoSuchFile);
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
    EXPECT_EQ(fixture::terminalText(got.terminal), kOpenFailedUtf8 + kMissingLine);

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

// Every message that repeats a path or an option shows its control bytes
// (C0 and DEL) as \xNN, as a disk's name does, so that a name given to the
// command can neither act on a terminal nor break the line. A pipe gets
// every other byte as it is, the backslash too (it separates a Windows
// path).
TEST_F(CutterTest, PathsAndOptionsShowTheirControlBytesEscaped) {
    const std::string usage = "Usage: " + config.usageName + " [d88file]\n";
    // A window title, then a cleared screen, and DEL.
    const std::string word = "\x1B]0;x\x07\x1B[2J\x7F";
    const std::string shown = "\\x1b]0;x\\x07\\x1b[2J\\x7f";
    // An image in a directory below; among those controls, a name on Windows
    // may hold DEL alone.
    std::filesystem::create_directory(dir->file("sub"));
    const std::string name = config.windows ? "a\x7F.d88" : "a\\" + word + ".d88";
    const std::string path = config.windows ? "sub\\" + name : "sub/" + name;
    const std::string shownPath = config.windows ? "sub\\a\\x7f.d88" : "sub/a\\" + shown + ".d88";
    Disk unknown;
    unknown.name = "OTHER";
    fixture::writeFile(dir->file("sub/" + name), fixture::buildImage(std::vector<Disk>(65, unknown)));

    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {"a short option", {"-\x1B", path}, 1, "d88cut: unknown option '-\\x1b'\n" + usage},
        {"a long option", {"--" + word, path}, 1, "d88cut: unknown option '--" + shown + "'\n" + usage},
        {"the directory of -C",
         {"-C", word, path},
         1,
         "d88cut: error: cannot use directory " + shown + ": " +
             (config.windows ? "Invalid argument" : "No such file or directory") + "\n"},
        {"the image", {path}, 0,
         "d88cut: warning: " + shownPath + " holds more than 64 disks; only the first 64 were read\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fixture::RunResult got = runWith(c.args);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, withEol(c.err));
    }
    if (config.windows) return;  // the invocation name is the program's path; strace

    fixture::RunOptions named;
    named.argv0 = "d88" + word;
    fixture::RunResult got = runWith({}, named);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "Usage: d88" + shown + " [d88file]\n");

    if (underStrace({}).empty()) GTEST_SKIP() << "strace is not installed";
    got = runWith({path}, {}, underStrace(readingTheImage(1, "sub/" + name)));
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "d88cut: error: cannot read " + shownPath + ": Input/output error\n");
}

// A terminal acts on C1 controls too: in its locale's codeset, U+0080 to
// U+009F for a UTF-8 one (as a Windows console does), the bytes 0x80 to 0x9F
// for one that is neither UTF-8 nor Shift_JIS. Those are shown as \xNN there,
// and only there: a pipe, and a terminal in a Shift_JIS locale (where such
// bytes lead characters), get them as they are. An unknown option is named
// whole, a character of four bytes (some of them 0x80 to 0x9F) too.
TEST_F(CutterTest, TerminalsGetNoC1Controls) {
    const std::string usage = "Usage: " + config.usageName + " [d88file]\n";
    // U+009B (CSI as UTF-8), then the byte 0x9B (CSI in an 8-bit codeset),
    // which a Windows command line cannot hold.
    const std::string option = config.windows ? "--x\xC2\x9B" "1J" : "--x\xC2\x9B" "1J\x9B" "2J";
    const std::string emoji = "-\xF0\x9F\x98\x80";
    // On Windows a console reads UTF-16 whatever the locale, and a pipe gets
    // the ANSI code page, which may not hold U+009B.
    const struct {
        const char* name;
        bool onWindows;
        std::vector<std::string> environment;
        fixture::Output err;
        std::string option;  // as shown
        std::string emoji;
    } cases[] = {
        {"a pipe", false, locale({"LANG=C.UTF-8"}), fixture::Output::kPipe, option, emoji},
        {"a UTF-8 terminal", true, locale({"LANG=C.UTF-8"}), fixture::Output::kTerminal,
         config.windows ? "--x\\xc2\\x9b1J" : "--x\\xc2\\x9b1J\x9B" "2J", emoji},
        {"a terminal in C", false, locale({"LANG=C"}), fixture::Output::kTerminal, "--x\xC2\\x9b1J\\x9b2J",
         "-\xF0\\x9f\\x98\\x80"},
        {"a Shift_JIS terminal", false, locale({"LANG=ja_JP.SJIS"}), fixture::Output::kTerminal, option, emoji},
    };
    for (const auto& c : cases) {
        if (config.windows && !c.onWindows) continue;
        SCOPED_TRACE(c.name);
        fixture::RunOptions options;
        options.environment = c.environment;
        options.err = c.err;
        for (const auto& [word, shown] : {std::pair{option, c.option}, std::pair{emoji, c.emoji}}) {
            // Wine's console shows a character past U+FFFF as two U+FFFD.
            if (config.windows && word == emoji) continue;
            const fixture::RunResult got = runWith({word, "image.d88"}, options);
            EXPECT_EQ(got.status, 1);
            const std::string want = "d88cut: unknown option '" + shown + "'\n" + usage;
            if (c.err == fixture::Output::kPipe) {
                EXPECT_EQ(got.err, withEol(want));
            } else {
                EXPECT_EQ(fixture::terminalText(got.terminal), want);
            }
        }
    }
    if (!config.windows) return;

    // A Windows console shows the program's path: it is escaped the same way.
    fixture::RunOptions options;
    options.environment = locale({"LANG=C.UTF-8"});
    options.err = fixture::Output::kTerminal;
    std::vector<std::string> command = config.command;
    const std::string renamed = dir->file("d88cut\x7F\xC2\x9B.exe");
    std::filesystem::copy_file(command.back(), renamed);
    command.back() = renamed;
    std::string shownName = "Z:" + dir->file("d88cut\\x7f\\xc2\\x9b.exe");
    std::replace(shownName.begin(), shownName.end(), '/', '\\');
    const fixture::RunResult got = runWith({}, options, command);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(fixture::terminalText(got.terminal), "Usage: " + shownName + " [d88file]\n");
}

// ------------------------------------------------------------ the listing

const std::string kListingHeader = "disk  kind          media  protect        size  name\n";

// A complete Program Disk whose size field says 100000, so that its
// listing does not hang on the builder's layout, padded with zeros to that
// size; it is the image's last.
Disk programDiskOfSize100000() {
    Disk disk = fixture::programDisk();
    disk.sizeField = 100000;
    disk.padToSize = true;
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

// ------------------------------------------------------- the JSON listing

// The JSON listing of a complete Program Disk of size 100000 in image.d88.
const std::string kProgramDiskJson = R"({
  "image": "image.d88",
  "disks": [
    {"number": 1, "offset": 0, "kind": "program", "media": 0, "media_name": "2D", "write_protect": 0, "size": 100000, "name": "PROGRAM", "name_bytes": "50524f4752414d", "plausible": true, "files": [
      {"name": "DRIVER", "size": 4096, "state": "complete", "readable": 4096},
      {"name": "VOICE", "size": 1024, "state": "complete", "readable": 1024},
      {"name": "MUS100", "size": 2048, "state": "complete", "readable": 2048},
      {"name": "MUS101", "size": 1024, "state": "complete", "readable": 1024},
      {"name": "MUS102", "size": 1024, "state": "complete", "readable": 1024},
      {"name": "MUS103", "size": 256, "state": "complete", "readable": 256},
      {"name": "MUS104", "size": 1792, "state": "complete", "readable": 1792}
    ]}
  ],
  "warnings": [],
  "warning_details": [],
  "read_error": null
}
)";

// The document on standard output, read strictly (tests/support/json.h); a
// document that fails says why.
std::optional<fixture::Json> jsonDocument(const std::string& out) {
    std::string why;
    std::optional<fixture::Json> document = fixture::parseJson(out, &why);
    EXPECT_TRUE(document.has_value()) << why << " in\n" << out;
    return document;
}

// `text` with every \xNN made the byte it stands for: in the text listing
// only a name holds one, and every backslash of a name is one.
std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\\x") == 0 && i + 4 <= text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string kindName(const std::string& key) {
    return key == "program" ? "Program Disk" : key == "data" ? "Data Disk" : "unknown";
}

// What the text listing says of the same walk, by its rules (README): the
// disk lines with their names as stored, and the repeats of a size field of
// 0 as one line, or no disk line for a file that is no D88 image; each line
// ends with `eol`.
std::string textListingOf(const fixture::Json& document, const std::string& eol = "\n") {
    auto byteText = [](const fixture::Json& value, std::map<long long, std::string> names) {
        if (value.isNull()) return std::string("-");
        if (names.count(value.integer()) != 0) return names[value.integer()];
        char text[8];
        std::snprintf(text, sizeof text, "0x%02llx", value.integer());
        return std::string(text);
    };
    auto diskLine = [&](const fixture::Json& disk, const std::string& kind) {
        char line[128];
        std::snprintf(line, sizeof line, "%4lld  %-12s  %-5s  %-7s  %10lld", disk["number"].integer(), kind.c_str(),
                      byteText(disk["media"], {{0x00, "2D"}, {0x10, "2DD"}, {0x20, "2HD"}, {0x30, "1D"}, {0x40, "1DD"}})
                          .c_str(),
                      byteText(disk["write_protect"], {{0x00, "no"}, {0x10, "yes"}}).c_str(), disk["size"].integer());
        const std::string name = hex(disk["name_bytes"].text);
        return line + (name.empty() ? "" : "  " + name) + eol;
    };
    std::string text = "disk  kind          media  protect        size  name" + eol;
    // A file that is no D88 image lists none of what the reader found.
    for (const fixture::Json& warning : document["warning_details"].items) {
        if (warning["code"].text == "not_d88") return text;
    }
    const std::vector<fixture::Json>& disks = document["disks"].items;
    for (std::size_t i = 0; i < disks.size();) {
        text += diskLine(disks[i], kindName(disks[i]["kind"].text));
        for (const fixture::Json& file : disks[i]["files"].items) {
            char line[128];
            const std::string state = file["state"].text;
            std::snprintf(line, sizeof line, "        %-8s%6lld  %s", file["name"].text.c_str(), file["size"].integer(),
                          state == "incomplete" ? ("incomplete " + std::to_string(file["readable"].integer())).c_str()
                                                : state.c_str());
            text += line + eol;
        }
        std::size_t last = i;
        while (last + 1 < disks.size() && disks[last + 1]["offset"].integer() == disks[i]["offset"].integer()) ++last;
        if (last > i) text += diskLine(disks[i + 1], "to " + std::to_string(disks[last]["number"].integer()));
        i = last + 1;
    }
    return text;
}

// Standard error of a listing of the same walk: the warnings, or the read
// error alone.
std::string listingErrorsOf(const fixture::Json& document) {
    if (!document["read_error"].isNull()) {
        return "d88cut: error: cannot read image.d88: " + document["read_error"].text + "\n";
    }
    std::string err;
    for (const fixture::Json& warning : document["warnings"].items) err += "d88cut: warning: " + warning.text + "\n";
    return err;
}

// Every key of the document and of each disk and file, in order: the
// contract README states.
void expectTheKeys(const fixture::Json& document) {
    using Keys = std::vector<std::string>;
    EXPECT_EQ(document.keys(), (Keys{"image", "disks", "warnings", "warning_details", "read_error"}));
    for (const fixture::Json& disk : document["disks"].items) {
        EXPECT_EQ(disk.keys(), (Keys{"number", "offset", "kind", "media", "media_name", "write_protect", "size", "name",
                                     "name_bytes", "plausible", "files"}));
        for (const fixture::Json& file : disk["files"].items) {
            EXPECT_EQ(file.keys(), (Keys{"name", "size", "state", "readable"}));
        }
    }
}

// --json (or -l --json) lists the image as one JSON document on standard
// output and writes no file: the sample image byte for byte. Standard error
// and the status are as for --list, a failing standard output included.
TEST_F(CutterTest, TheJsonListingOfTheSampleImage) {
    const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    Outcome want;
    want.out = R"({
  "image": "image.d88",
  "disks": [
    {"number": 1, "offset": 0, "kind": "program", "media": 0, "media_name": "2D", "write_protect": 0, "size": 22448, "name": "SAMPLE PROGRAM", "name_bytes": "53414d504c452050524f4752414d", "plausible": true, "files": [
      {"name": "DRIVER", "size": 4096, "state": "complete", "readable": 4096},
      {"name": "VOICE", "size": 1024, "state": "complete", "readable": 1024},
      {"name": "MUS100", "size": 2048, "state": "complete", "readable": 2048},
      {"name": "MUS101", "size": 1024, "state": "complete", "readable": 1024},
      {"name": "MUS102", "size": 1024, "state": "complete", "readable": 1024},
      {"name": "MUS103", "size": 256, "state": "complete", "readable": 256},
      {"name": "MUS104", "size": 1792, "state": "complete", "readable": 1792}
    ]},
    {"number": 2, "offset": 22448, "kind": "unknown", "media": 0, "media_name": "2D", "write_protect": 0, "size": 9392, "name": "SAMPLE OTHER", "name_bytes": "53414d504c45204f54484552", "plausible": true, "files": []},
    {"number": 3, "offset": 31840, "kind": "data", "media": 0, "media_name": "2D", "write_protect": 0, "size": 9392, "name": "SAMPLE DATA", "name_bytes": "53414d504c452044415441", "plausible": true, "files": [
      {"name": "VOICE2", "size": 1024, "state": "complete", "readable": 1024},
      {"name": "MUS200", "size": 1024, "state": "complete", "readable": 1024}
    ]}
  ],
  "warnings": [],
  "warning_details": [],
  "read_error": null
}
)";
    want.files = {{"DRIVER", earlier}};
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--json"}, {"-l", "--json"}}) {
        SCOPED_TRACE(options.size());
        freshDir();
        fixture::writeFile(dir->file("image.d88"), fixture::sampleImage());
        fixture::writeFile(dir->file("DRIVER"), earlier);
        std::vector<std::string> args = options;
        args.push_back("image.d88");
        expect(runWith(args), want);
    }

    fixture::RunOptions full;
    full.out = fixture::Output::kDevFull;
    want = Outcome{};
    want.status = 1;
    want.err = "d88cut: error: cannot write standard output: No space left on device\n";
    want.files = {{"DRIVER", earlier}};
    expect(runWith({"--json", "image.d88"}, full), want);
    want.err = openFailed("missing.d88", kNoSuchFile);
    expect(runWith({"--json", "missing.d88"}), want);
}

// The JSON listing says what the text listing says and what a cut does, on
// every kind of image: the same disks and files, the same warnings (and
// the same standard error and status), the files a cut writes with their
// sizes, the cut's warnings about each of them, and zeros where a file
// could not be read. Names full of control bytes and bytes that are no
// Shift_JIS stay valid JSON, as do the repeats of a size field of 0.
TEST_F(CutterTest, TheJsonListingAgreesWithTheTextListingAndTheCut) {
    Disk damaged = programDiskOfSize100000();
    damaged.tracks.erase(1);
    damaged.tracks[4].sectors.resize(8);
    damaged.tracks[3].sectors[2].data.resize(128);
    Disk hostileProgram = fixture::programDisk();
    hostileProgram.name = "\x1b]0;x\x07\"\\\x01\x1f";
    Disk hostileUnknown;
    hostileUnknown.name = "\x83\x66\x83\x42\x7f\x80\xa0\xfd\xf0\x40\x85\x40\x88";
    hostileUnknown.media = 0x30;
    hostileUnknown.writeProtect = 0x01;
    Disk hostileData = fixture::dataDisk();
    hostileData.name = "ABCDEFGHIJKLMNO\x9b";  // 16 bytes, no NUL
    hostileData.media = 0x20;
    hostileData.writeProtect = 0x10;
    Disk noDriver = fixture::programDisk();
    noDriver.tracks.erase(4);
    Disk other;
    other.name = "OTHER";
    std::vector<Disk> sixtyFive(64, other);
    sixtyFive.push_back(fixture::dataDisk());
    const std::string text = fixture::kReadmeLikeText;

    const struct {
        const char* name;
        Bytes image;
    } cases[] = {
        {"the sample", fixture::sampleImage()},
        {"a damaged disk", fixture::buildImage({damaged})},
        {"hostile names", fixture::buildImage({hostileProgram, hostileUnknown, hostileData})},
        {"a second Program Disk without DRIVER", fixture::buildImage({fixture::programDisk(), noDriver})},
        {"65 disks", fixture::buildImage(sixtyFive)},
        {"zeros after the sample", padded(fixture::sampleImage(), fixture::sampleImage().size() + 1000)},
        {"text", Bytes(text.begin(), text.end())},
        {"an empty file", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDir();
        fixture::writeFile(dir->file("image.d88"), c.image);
        const fixture::RunResult json = runWith({"--json", "image.d88"});
        const fixture::RunResult list = runWith({"-l", "image.d88"});
        EXPECT_EQ(json.status, 0);
        EXPECT_EQ(json.status, list.status);
        EXPECT_EQ(json.err, list.err);
        const std::optional<fixture::Json> document = jsonDocument(json.out);
        if (!document) continue;
        expectTheKeys(*document);
        EXPECT_EQ((*document)["image"].text, "image.d88");
        EXPECT_EQ(textListingOf(*document, config.eol), unescaped(list.out));
        EXPECT_EQ(withEol(listingErrorsOf(*document)), list.err);
        // No control character, raw or as UTF-8, reaches the document.
        for (char byte : json.out) {
            EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 || byte == '\n' || byte == '\r') << int(byte);
        }
        for (unsigned char c1 = 0x80; c1 < 0xA0; ++c1) {
            EXPECT_EQ(json.out.find(std::string("\xC2") + static_cast<char>(c1)), std::string::npos);
        }
        EXPECT_EQ(json.out.find('\x7f'), std::string::npos);

        // What a cut of the same image prints and writes.
        Outcome cut;
        Files lastState;  // each name's file as the last disk that gives it leaves it
        std::map<std::string, std::pair<long long, long long>> sizes;  // size, readable
        for (const fixture::Json& disk : (*document)["disks"].items) {
            const std::string kind = disk["kind"].text;
            if (kind == "unknown") continue;
            cut.out += kind == "program" ? kProgramLine : kDataLine;
            for (const fixture::Json& file : disk["files"].items) {
                const std::string name = file["name"].text;
                const std::string state = file["state"].text;
                const long long size = file["size"].integer();
                const long long readable = file["readable"].integer();
                if (state == "missing") {
                    EXPECT_EQ(readable, 0);
                    cut.err += "d88cut: warning: " + name + " not written: its first sector cannot be read\n";
                    continue;
                }
                cut.out += "cutting ... " + name + "\n";
                if (state == "incomplete") {
                    cut.err += "d88cut: warning: " + name + " is incomplete: only the first " +
                               std::to_string(readable) + " of its " + std::to_string(size) + " bytes could be read\n";
                } else {
                    EXPECT_EQ(state, "complete");
                    EXPECT_EQ(readable, size);
                }
                sizes[name] = {size, readable};
            }
        }
        cut.err += listingErrorsOf(*document);
        const fixture::RunResult got = runWith({"image.d88"});
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.out, withEol(cut.out));
        EXPECT_EQ(got.err, withEol(cut.err));
        std::vector<std::string> written;
        for (const std::string& name : dir->entries()) {
            if (name != "image.d88") written.push_back(name);
        }
        std::vector<std::string> listed;
        for (const auto& entry : sizes) listed.push_back(entry.first);
        EXPECT_EQ(written, listed);
        for (const auto& [name, size] : sizes) {
            const Bytes bytes = fixture::readFile(dir->file(name));
            EXPECT_EQ(static_cast<long long>(bytes.size()), size.first) << name;
            const auto firstUnread = bytes.begin() + std::min<long long>(size.second, static_cast<long long>(bytes.size()));
            EXPECT_TRUE(std::all_of(firstUnread, bytes.end(), [](std::uint8_t b) { return b == 0; })) << name;
        }
    }
}

// A name's JSON form is its characters, decoded with the text listing's
// table: a byte that begins no character is U+FFFD, a control character
// is escaped, and name_bytes keeps the exact bytes.
TEST_F(CutterTest, TheJsonListingDecodesNamesFromShiftJis) {
    Disk named;
    named.name = "\x83\x66\x83\x42\x7f\x80\xa0\xfd\xf0\x40\x85\x40\x88";
    Disk escaped;
    escaped.name = "\x1b[2J\"\\\t\x83\x5c";
    fixture::writeFile(dir->file("image.d88"), fixture::buildImage({named, escaped}));
    const fixture::RunResult got = runWith({"--json", "image.d88"});
    EXPECT_EQ(got.status, 0);
    const std::optional<fixture::Json> document = jsonDocument(got.out);
    ASSERT_TRUE(document);
    const fixture::Json& first = (*document)["disks"].items.at(0);
    // デ ィ DEL U+0080 U+F8F0 U+F8F1 U+E000 U+FFFD @ U+FFFD
    EXPECT_EQ(first["name"].text,
              "\xE3\x83\x87\xE3\x82\xA3\x7F\xC2\x80\xEF\xA3\xB0\xEF\xA3\xB1\xEE\x80\x80\xEF\xBF\xBD@\xEF\xBF\xBD");
    EXPECT_EQ(first["name_bytes"].text, "836683427f80a0fdf040854088");
    const fixture::Json& second = (*document)["disks"].items.at(1);
    EXPECT_EQ(second["name"].text, "\x1b[2J\"\\\t\xE3\x82\xBD");  // the trail 0x5C of ソ is no backslash
    EXPECT_NE(got.out.find(R"("name": "\u001b[2J\"\\\t)" "\xE3\x82\xBD\""), std::string::npos) << got.out;
}

// The JSON listing is UTF-8 on every stream: a pipe, and a terminal in a
// Shift_JIS locale, get the names and the path in UTF-8, never in
// Shift_JIS or a code page; a Windows console shows them right.
TEST_F(CutterTest, TheJsonListingIsUtf8OnEveryStream) {
    Disk named;
    named.name = "\x83\x66\x83\x42\x83\x58\x83\x4E";  // ディスク
    const std::string disk = "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF";
    const std::string path = disk + ".d88";
    fixture::writeFile(dir->file(path), fixture::buildImage({named}));
    fixture::RunOptions options;
    options.environment = locale({"LANG=C.UTF-8"});  // Wine reads the command line in it
    fixture::RunResult got = runWith({"--json", path}, options);
    EXPECT_EQ(got.status, 0);
    const std::optional<fixture::Json> document = jsonDocument(got.out);
    ASSERT_TRUE(document);
    EXPECT_EQ((*document)["image"].text, path);
    EXPECT_EQ((*document)["disks"].items.at(0)["name"].text, disk);
    EXPECT_NE(got.out.find("\"image\": \"" + path + "\""), std::string::npos);

    options.out = fixture::Output::kTerminal;
    options.err = fixture::Output::kTerminal;
    if (!config.windows) options.environment = locale({"LANG=ja_JP.SJIS"});
    got = runWith({"--json", path}, options);
    EXPECT_EQ(got.status, 0);
    EXPECT_NE(fixture::terminalText(got.terminal).find("\"name\": \"" + disk + "\""), std::string::npos)
        << fixture::terminalText(got.terminal);

    // A terminal in a locale that reads neither UTF-8 nor Shift_JIS would
    // act on the bytes 0x80-0x9F that UTF-8 holds: it gets the same
    // document in ASCII, every other character as its \u escape.
    if (config.windows) return;  // a Windows console reads every character
    options.environment = locale({"LANG=C"});
    got = runWith({"--json", path}, options);
    EXPECT_EQ(got.status, 0);
    const std::string shown = fixture::terminalText(got.terminal);
    EXPECT_NE(shown.find(R"("name": "\u30c7\u30a3\u30b9\u30af")"), std::string::npos) << shown;
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << shown;
}

// A path is shown as given, made valid JSON: its control characters (C1
// included) escaped, and each byte that is not UTF-8 as U+FFFD; the
// warnings that repeat it the same.
TEST_F(CutterTest, TheJsonListingTakesAnyPath) {
    if (config.windows) GTEST_SKIP() << "Windows names hold neither control characters nor bytes that are not UTF-8";
    const std::string path = "a\x01\"\\\xff\xc2\x9b\xe3\x83.d88";
    fixture::writeFile(dir->file(path), {});
    const fixture::RunResult got = runWith({"--json", path});
    EXPECT_EQ(got.status, 0);
    const std::optional<fixture::Json> document = jsonDocument(got.out);
    ASSERT_TRUE(document);
    const std::string shown = "a\x01\"\\\xEF\xBF\xBD\xC2\x9B\xEF\xBF\xBD\xEF\xBF\xBD.d88";
    EXPECT_EQ((*document)["image"].text, shown);
    ASSERT_EQ((*document)["warnings"].items.size(), 1u);
    EXPECT_EQ((*document)["warnings"].items[0].text, shown + " does not look like a D88 image");
    EXPECT_NE(got.out.find(R"("image": "a\u0001\"\\)"), std::string::npos) << got.out;
    EXPECT_NE(got.out.find("\\u009b"), std::string::npos);
}

// A failed read of the image ends the JSON listing as it ends the text
// one: the document holds what was read before, says why in read_error,
// and still closes; the status is 1 and standard error holds the
// read-error line alone.
TEST_F(CutterTest, AFailedReadEndsTheJsonListing) {
    if (config.windows) GTEST_SKIP() << "strace";
    if (underStrace({}).empty()) GTEST_SKIP() << "strace is not installed";
    Disk other;
    other.name = "OTHER";
    std::vector<Disk> disks = {readInSeveralGoes(fixture::programDisk()), fixture::dataDisk()};
    disks.insert(disks.end(), 64, other);
    fixture::writeFile(dir->file("image.d88"), fixture::buildImage(disks));
    fixture::TempDir traces;
    fixture::RunResult got =
        runWith({"--json", "image.d88"}, {}, underStrace(readingTheImage(), traces.file("reads")));
    ASSERT_EQ(got.status, 0);
    const std::optional<fixture::Json> whole = jsonDocument(got.out);
    ASSERT_TRUE(whole);
    ASSERT_EQ((*whole)["warnings"].items.size(), 1u);
    const int reads = countReads(traces.file("reads"));
    ASSERT_GE(reads, 3);

    for (int failing : {1, reads / 2, reads}) {
        SCOPED_TRACE(failing);
        got = runWith({"--json", "image.d88"}, {}, underStrace(readingTheImage(failing)));
        const fixture::RunResult list = runWith({"-l", "image.d88"}, {}, underStrace(readingTheImage(failing)));
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(list.status, 1);
        EXPECT_EQ(got.err, "d88cut: error: cannot read image.d88: Input/output error\n");
        EXPECT_EQ(got.err, list.err);
        const std::optional<fixture::Json> document = jsonDocument(got.out);
        if (!document) continue;
        EXPECT_EQ((*document)["read_error"].text, "Input/output error");
        EXPECT_TRUE((*document)["warnings"].items.empty());
        EXPECT_EQ(textListingOf(*document), list.out);
        // What was listed is what the whole listing holds, up to the failure.
        const std::vector<fixture::Json>& listed = (*document)["disks"].items;
        const std::vector<fixture::Json>& wholeDisks = (*whole)["disks"].items;
        ASSERT_LE(listed.size(), wholeDisks.size());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i]["name_bytes"].text, wholeDisks[i]["name_bytes"].text);
            const auto& files = listed[i]["files"].items;
            ASSERT_LE(files.size(), wholeDisks[i]["files"].items.size());
            for (std::size_t f = 0; f < files.size(); ++f) {
                EXPECT_EQ(files[f]["state"].text, wholeDisks[i]["files"].items[f]["state"].text);
            }
        }
    }
    EXPECT_EQ(dir->entries(), std::vector<std::string>{"image.d88"});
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

// A signal that ends a cut into DIR leaves no temporary file there: the
// file being written is finished first.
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
    expectDirectory(dir->file("out"), {{"DRIVER", programFiles()["DRIVER"]}});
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
        {{"--json", "image.d88"}, 0, kProgramDiskJson, "", false},
        {{"-l", "--json", "image.d88"}, 0, kProgramDiskJson, "", false},
        {{"--js", "-C", ".", "--", "image.d88"}, 0, kProgramDiskJson, "", false},
        {{"--json=yes", "image.d88"}, 1, "", "d88cut: option '--json' takes no argument\n" + usage, false},
        {{"--json"}, 1, "", usage, false},
        {{"--", "-x.d88"}, 0, kProgramOut, "", true},
        {{"-C", ".", "--", "-x.d88"}, 0, kProgramOut, "", true},
        {{"./-x.d88"}, 0, kProgramOut, "", true},
        {{"-"}, 1, "", openFailed("-", kNoSuchFile), false},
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

// ------------------------------------------------- started from Explorer

// The lines a run started from Explorer adds, as a terminal shows them.
const std::string kHintUtf8 =
    "d88cut.exe \xE3\x81\xAB D88 \xE3\x82\xA4\xE3\x83\xA1\xE3\x83\xBC\xE3\x82\xB8 (.d88) "
    "\xE3\x82\x92\xE3\x81\xB2\xE3\x81\xA8\xE3\x81\xA4\xE3\x83\x89\xE3\x83\xAD\xE3\x83\x83\xE3\x83\x97"
    "\xE3\x81\x99\xE3\x82\x8B\xE3\x81\x8B\xE3\x80\x81\xE3\x82\xB3\xE3\x83\x9E\xE3\x83\xB3\xE3\x83\x89 "
    "\xE3\x83\x97\xE3\x83\xAD\xE3\x83\xB3\xE3\x83\x97\xE3\x83\x88\xE3\x81\x8B\xE3\x82\x89\xE5\xAE\x9F"
    "\xE8\xA1\x8C\xE3\x81\x97\xE3\x81\xA6\xE3\x81\x8F\xE3\x81\xA0\xE3\x81\x95\xE3\x81\x84\xE3\x80\x82\n"
    "Drop one D88 image (.d88) on d88cut.exe, or run it from a command prompt.\n";
const std::string kOutputFolderUtf8 =
    "\xE5\x87\xBA\xE5\x8A\x9B\xE5\x85\x88\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80\xE3\x83\xBC"
    " / Output folder: ";
const std::string kPressEnter = "Press Enter to close";
const std::string kPressEnterUtf8 =
    "\xE9\x96\x89\xE3\x81\x98\xE3\x82\x8B\xE3\x81\xAB\xE3\x81\xAF Enter "
    "\xE3\x82\xAD\xE3\x83\xBC\xE3\x82\x92\xE6\x8A\xBC\xE3\x81\x97\xE3\x81\xA6\xE3\x81\x8F\xE3\x81\xA0"
    "\xE3\x81\x95\xE3\x81\x84 / " + kPressEnter + "\n";

// A path under the test's directory as Wine shows it to the executable.
std::string windowsPath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
}

// A run whose standard input or output is redirected, from a script or
// another program, never waits, on any host, and prints what it always
// has; so does one with D88CUT_NO_WAIT set. Standard input is a terminal
// here, so that a run that did wait would wait for ever. The executable
// under Wine, with every stream on a terminal, is alone on its console:
// only the variable tells it not to wait (see the next test).
TEST_F(CutterTest, ARunFromAScriptNeverWaits) {
    using fixture::Input;
    using fixture::Output;
    const std::string usage = "Usage: " + config.usageName + " [d88file]\n";
    const struct {
        const char* name;
        Output out, err;
        const char* noWait;
        bool posixOnly;
    } cases[] = {
        {"standard output redirected", Output::kPipe, Output::kTerminal, nullptr, false},
        {"standard error redirected", Output::kTerminal, Output::kPipe, nullptr, false},
        {"both redirected", Output::kPipe, Output::kPipe, nullptr, false},
        {"D88CUT_NO_WAIT=1", Output::kTerminal, Output::kTerminal, "D88CUT_NO_WAIT=1", false},
        {"POSIX, nothing redirected", Output::kTerminal, Output::kTerminal, nullptr, true},
    };
    for (const auto& c : cases) {
        if (c.posixOnly && config.windows) continue;
        SCOPED_TRACE(c.name);
        fixture::RunOptions options;
        options.environment = locale({"LANG=C.UTF-8"});
        if (c.noWait != nullptr) options.environment.push_back(c.noWait);
        options.in = Input::kTerminal;
        options.out = c.out;
        options.err = c.err;
        options.timeoutSeconds = 10;
        const fixture::RunResult got = runWith({}, options);
        EXPECT_FALSE(got.timedOut) << "it waited";
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(c.err == Output::kPipe ? got.err : fixture::terminalText(got.terminal),
                  c.err == Output::kPipe ? withEol(usage) : usage);
    }

    // A cut with the variable set writes into the current directory and
    // says no more than it always has.
    fixture::RunOptions options;
    options.environment = locale({"LANG=C.UTF-8", "D88CUT_NO_WAIT=yes"});
    options.in = Input::kTerminal;
    options.out = Output::kTerminal;
    options.err = Output::kTerminal;
    options.timeoutSeconds = 10;
    std::filesystem::create_directory(dir->file("images"));
    fixture::writeFile(dir->file("images/disks.d88"), fixture::buildImage({fixture::programDisk()}));
    const fixture::RunResult got = runWith({"images/disks.d88"}, options);
    EXPECT_FALSE(got.timedOut) << "it waited";
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(fixture::terminalText(got.terminal), kProgramOutUtf8);
    expectDirectory(dir->path(), programFiles(), {"images"});
}

// Started from Explorer (here: the executable under Wine with every stream
// on a terminal, which leaves it alone on its console), a run without an
// image says what to do instead of the usage line, and a cut goes beside
// the image, or into the directory of -C, whichever folder Explorer started
// it in, and names that folder. Either way the run then waits for Enter
// and ends with its own status.
TEST_F(CutterTest, StartedFromExplorerItSaysWhereTheFilesWentAndWaits) {
    if (!config.windows) GTEST_SKIP() << "only Windows starts a program alone on a console of its own";
    const Bytes image = fixture::buildImage({fixture::programDisk(), fixture::dataDisk()});
    const Bytes listed = fixture::buildImage({programDiskOfSize100000()});
    const Files files = merged(programFiles(), dataFiles());
    const Files images = {{"disks.d88", image}, {"listed.d88", listed}};
    const struct {
        const char* name;
        std::vector<std::string> args;  // %IMAGES% stands for the absolute folder of the image
        int status;
        std::string shown;  // %IMAGES% and %OUT% stand for the folders' absolute paths
        const char* filesIn;  // the directory the files go to; null for none
    } cases[] = {
        {"no image: a double-click", {}, 1, kHintUtf8, nullptr},
        {"two images dropped", {"%IMAGES%\\a.d88", "%IMAGES%\\b.d88"}, 1, kHintUtf8, nullptr},
        {"an image dropped", {"%IMAGES%\\disks.d88"}, 0,
         kProgramOutUtf8 + "Data Disk" + kRecognisedUtf8 + cutting({"VOICE2", "MUS200"}) + kOutputFolderUtf8 +
             "%IMAGES%\n",
         "images"},
        {"an image given by a relative path", {"images/disks.d88"}, 0,
         kProgramOutUtf8 + "Data Disk" + kRecognisedUtf8 + cutting({"VOICE2", "MUS200"}) + kOutputFolderUtf8 +
             "%IMAGES%\n",
         "images"},
        {"-C DIR on a shortcut", {"-C", "out", "%IMAGES%\\disks.d88"}, 0,
         kProgramOutUtf8 + "Data Disk" + kRecognisedUtf8 + cutting({"VOICE2", "MUS200"}) + kOutputFolderUtf8 +
             "%OUT%\n",
         "out"},
        {"an image that cannot be opened", {"%IMAGES%\\missing.d88"}, 1,
         kOpenFailedUtf8 + cannotOpen("%IMAGES%\\missing.d88", kNoSuchFile), nullptr},
        {"a listing writes no file and names no folder", {"-l", "%IMAGES%\\listed.d88"}, 0, kProgramDiskListing,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDir();
        std::filesystem::create_directories(dir->file("images"));
        std::filesystem::create_directories(dir->file("out"));
        fixture::writeFile(dir->file("images/disks.d88"), image);
        fixture::writeFile(dir->file("images/listed.d88"), listed);
        auto filled = [&](std::string text) {
            for (const auto& [name, folder] : {std::pair<std::string, std::string>{"%IMAGES%", "images"},
                                               {"%OUT%", "out"}}) {
                for (std::size_t at; (at = text.find(name)) != std::string::npos;) {
                    text.replace(at, name.size(), windowsPath(dir->file(folder)));
                }
            }
            return text;
        };
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(filled(arg));
        fixture::RunOptions options;
        options.environment = locale({"LANG=C.UTF-8"});
        options.in = fixture::Input::kTerminal;
        options.out = fixture::Output::kTerminal;
        options.err = fixture::Output::kTerminal;
        options.prompt = kPressEnter;
        options.typed = "\r";
        options.timeoutSeconds = 20;
        const fixture::RunResult got = runWith(args, options);
        EXPECT_TRUE(got.typed) << "it did not wait";
        EXPECT_FALSE(got.timedOut) << "Enter did not end it";
        EXPECT_EQ(got.status, c.status);
        const std::string want = filled(c.shown) + kPressEnterUtf8;
        const std::string shown = fixture::terminalText(got.terminal);
        EXPECT_EQ(shown.substr(0, want.size()), want);
        const std::string filesIn = c.filesIn != nullptr ? c.filesIn : "";
        expectDirectory(dir->file("images"), filesIn == "images" ? merged(files, images) : images);
        expectDirectory(dir->file("out"), filesIn == "out" ? files : Files{});
        EXPECT_EQ(dir->entries(), (std::vector<std::string>{"images", "out"}));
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
