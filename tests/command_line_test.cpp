// The command line: options and their errors, the usage line, help and the
// version; and a run started from a script, or from Explorer on Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/cutter_test.h"

namespace e2e {
namespace {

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

// ---------------------------------- started from a script or from Explorer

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

// A run from a terminal, a script or another program never waits, on any
// host, and prints what it always has: one whose standard input or output
// is redirected, one with D88CUT_NO_WAIT set, and one with every stream on
// a terminal, which under Wine leaves the executable alone on its console
// as Explorer does, but was not started by Explorer. Standard input is a
// terminal here, so that a run that did wait would wait for ever.
TEST_F(CutterTest, ARunFromAScriptNeverWaits) {
    using fixture::Input;
    using fixture::Output;
    const std::string usage = "Usage: " + config.usageName + " [d88file]\n";
    const struct {
        const char* name;
        Output out, err;
        const char* noWait;
    } cases[] = {
        {"standard output redirected", Output::kPipe, Output::kTerminal, nullptr},
        {"standard error redirected", Output::kTerminal, Output::kPipe, nullptr},
        {"both redirected", Output::kPipe, Output::kPipe, nullptr},
        {"D88CUT_NO_WAIT=1", Output::kTerminal, Output::kTerminal, "D88CUT_NO_WAIT=1"},
        {"nothing redirected", Output::kTerminal, Output::kTerminal, nullptr},
    };
    for (const auto& c : cases) {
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

    // A cut from a terminal writes into the current directory and says no
    // more than it always has.
    fixture::RunOptions options;
    options.environment = locale({"LANG=C.UTF-8"});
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

// Started from Explorer (here: under Wine, by the tests' stand-in for
// Explorer, which leaves it alone on the console of a terminal), a run
// without an image says what to do instead of the usage line, and a cut goes beside
// the image, or into the directory of -C, whichever folder Explorer started
// it in, and names that folder. Either way the run then waits for Enter
// and ends with its own status.
TEST_F(CutterTest, StartedFromExplorerItSaysWhereTheFilesWentAndWaits) {
    if (!config.windows) GTEST_SKIP() << "only Windows starts a program alone on a console of its own";
    ASSERT_FALSE(config.explorer.empty()) << "the Windows tests need --explorer";
    // Wine's loader, the stand-in, and the executable as Windows names it.
    const std::vector<std::string> fromExplorer = {config.command.front(), config.explorer, config.usageName};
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
        const fixture::RunResult got = runWith(args, options, fromExplorer);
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
}  // namespace e2e
