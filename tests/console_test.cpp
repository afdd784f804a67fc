// The command's lines as their reader gets them: the Japanese in UTF-8 on a
// UTF-8 terminal or a Windows console and as Shift_JIS bytes on a pipe;
// the controls in paths and options escaped; a long line cut short but
// ended; both streams in order on one pipe; and a standard output that
// fails told at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/cutter_test.h"

namespace e2e {
namespace {

// --------------------------------------------------------------- encodings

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

// ----------------------------------------------------------------- escapes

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

// ------------------------------------------------------------- the streams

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
    // run: DisksPastTheSixtyFourthAreNamedInAWarning (damaged_image_test.cpp).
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

}  // namespace
}  // namespace e2e
