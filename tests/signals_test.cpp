// Signals that end a run (Ctrl-C, kill, a closed terminal): the file being
// written is finished first and no temporary file is left; a signal the
// run was started with ignored stays ignored.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cutter_test.h"

namespace e2e {
namespace {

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

}  // namespace
}  // namespace e2e
