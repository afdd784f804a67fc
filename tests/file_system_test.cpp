// The files around a run. Only a regular file is opened as the image, by
// a name in any script and at any length of path. The image is never
// replaced; whatever stands at an output name is replaced, never followed;
// a file that cannot be written is reported and the others are still cut.
// -C DIR keeps every rule in another directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/cutter_test.h"

namespace e2e {
namespace {

// --------------------------------------------------------------- the image

TEST_F(CutterTest, ImageThatCannotBeOpened) {
    Outcome want;
    want.status = 1;
    want.err = openFailed("missing.d88", kNoSuchFile);
    expect(runWith({"missing.d88"}), want);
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

// -------------------------------------------------------- the output files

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

// ---------------------------------------------------- the output directory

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

}  // namespace
}  // namespace e2e
