// The command line's reading, word by word, without running the command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cutter/options.h"

namespace {

using cutter::OptionProblem;
using cutter::Request;

// One expected reading of a command line; the fields left out default to no image, no directory,
// no problem and no JSON, so a case's braces can stop after its request.
struct Case {
    std::vector<std::string> words;  // after the program's name
    Request request;
    std::string image = "";      // for kCut and kList
    // nullptr expects no directory at all, which differs from "": "--directory=" must give an
    // empty directory, not none.
    const char* directory = nullptr;
    // Checked for every request, so a help, usage or successful case must leave kNone.
    OptionProblem problem = OptionProblem::kNone;
    std::string shown = "";      // the option a problem names
    bool json = false;           // for kList
};

// Runs parseOptions on `c.words` as a program would get them and compares the parts the request
// makes meaningful; `helpSwitch` is passed through as the host's extra help word, or nullptr when
// there is none.
void check(const Case& c, const char* helpSwitch) {
    std::string trace;
    // Each word is bracketed so that an empty word shows as [] in a failure's trace.
    for (const std::string& word : c.words) trace += "[" + word + "] ";
    SCOPED_TRACE(trace);
    // A copy that can be changed, since argv needs char* pointers, and these must stay valid
    // through the parse.
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "d88cut");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    // argv ends in a null pointer as main's does, while the count passed excludes it: {"d88cut",
    // "img"} gives 2.
    argv.push_back(nullptr);
    const cutter::Options got = cutter::parseOptions(static_cast<int>(words.size()), argv.data(), helpSwitch);
    EXPECT_EQ(got.request, c.request);
    // Image, JSON and directory are only set for a cut or a listing; for other requests they are
    // not looked at.
    if (c.request == Request::kCut || c.request == Request::kList) {
        ASSERT_NE(got.image, nullptr);
        EXPECT_EQ(std::string(got.image), c.image);
        EXPECT_EQ(got.json, c.json);
        if (c.directory == nullptr) {
            EXPECT_EQ(got.directory, nullptr);
        } else {
            ASSERT_NE(got.directory, nullptr);
            EXPECT_EQ(std::string(got.directory), c.directory);
        }
    }
    EXPECT_EQ(got.problem, c.problem);
    // The problem's text is the prefix joined to the first optionLength bytes of option, so "-lx"
    // must show "-x" alone and an abbreviation such as "--dir" the full "--directory".
    if (c.request == Request::kBadOption) {
        EXPECT_EQ(got.optionPrefix + std::string(got.option, static_cast<std::size_t>(got.optionLength)),
                  c.shown);
    }
}

TEST(Options, ImagesAndOptionsInEveryForm) {
    // Each case's words are read in order; an image ends the options, so a later word is a second
    // image and gives kUsage.
    const Case cases[] = {
        {{"img"}, Request::kCut, "img"},
        {{}, Request::kUsage},
        {{"a", "b"}, Request::kUsage},
        {{"-l"}, Request::kUsage},
        {{"img", "-l"}, Request::kUsage},  // options end at the image
        {{"-l", "img"}, Request::kList, "img"},
        {{"--list", "img"}, Request::kList, "img"},
        {{"--li", "img"}, Request::kList, "img"},
        {{"--json", "img"}, Request::kList, "img", nullptr, OptionProblem::kNone, "", true},
        {{"-l", "--json", "img"}, Request::kList, "img", nullptr, OptionProblem::kNone, "", true},
        {{"--json", "-lCout", "img"}, Request::kList, "img", "out", OptionProblem::kNone, "", true},
        {{"--j", "img"}, Request::kList, "img", nullptr, OptionProblem::kNone, "", true},
        {{"img", "--json"}, Request::kUsage},
        {{"-C", "out", "img"}, Request::kCut, "img", "out"},
        {{"-Cout", "img"}, Request::kCut, "img", "out"},
        {{"-lC", "out", "img"}, Request::kList, "img", "out"},
        {{"-lCout", "img"}, Request::kList, "img", "out"},
        {{"-Cl", "img"}, Request::kCut, "img", "l"},
        {{"-C", "-l", "img"}, Request::kCut, "img", "-l"},
        {{"-C", "a", "-C", "b", "img"}, Request::kCut, "img", "b"},
        {{"--directory=out", "img"}, Request::kCut, "img", "out"},
        {{"--directory", "out", "img"}, Request::kCut, "img", "out"},
        {{"--dir=out", "-l", "img"}, Request::kList, "img", "out"},
        {{"--directory=", "img"}, Request::kCut, "img", ""},
        {{"-C", "out"}, Request::kUsage},  // a directory, but no image
        {{"--directory", "out"}, Request::kUsage},
        {{"--", "-x.d88"}, Request::kCut, "-x.d88"},
        {{"-l", "--", "--help"}, Request::kList, "--help"},
        {{"--", "--", "img"}, Request::kUsage},
        {{"-"}, Request::kCut, "-"},
        {{"-l", "-"}, Request::kList, "-"},
        {{""}, Request::kCut, ""},
    };
    // With no help switch, "/?" is just an image path.
    for (const Case& c : cases) check(c, nullptr);
}

// The first of help, version and a wrong option decides; nothing after it
// is looked at.
TEST(Options, HelpVersionAndWrongOptions) {
    // The first of help, version or a bad option fixes the request, even when the words after it
    // would be wrong.
    const Case cases[] = {
        {{"-h"}, Request::kHelp},
        {{"--help", "--version"}, Request::kHelp},
        {{"--version", "--help"}, Request::kVersion},
        {{"--help", "a", "b"}, Request::kHelp},
        {{"--help", "-x"}, Request::kHelp},
        {{"-lh", "img"}, Request::kHelp},
        {{"--h"}, Request::kHelp},
        {{"--v"}, Request::kVersion},
        {{"/?"}, Request::kCut, "/?"},  // a path where the host has no such switch
        {{"-x", "--help"}, Request::kBadOption, "", nullptr, OptionProblem::kUnknown, "-x"},
        {{"-lx", "img"}, Request::kBadOption, "", nullptr, OptionProblem::kUnknown, "-x"},
        {{"-l\xC3\xA9", "img"}, Request::kBadOption, "", nullptr, OptionProblem::kUnknown, "-\xC3\xA9"},
        // A lead byte takes its continuation bytes, four bytes at most.
        {{"-l\xC0\x80", "img"}, Request::kBadOption, "", nullptr, OptionProblem::kUnknown, "-\xC0\x80"},
        {{"-l\xF0\x9F\x98\x80\x80", "img"}, Request::kBadOption, "", nullptr, OptionProblem::kUnknown,
         "-\xF0\x9F\x98\x80"},
        {{"-l\x80\x80", "img"}, Request::kBadOption, "", nullptr, OptionProblem::kUnknown, "-\x80"},
        {{"--bogus", "img"}, Request::kBadOption, "", nullptr, OptionProblem::kUnknown, "--bogus"},
        {{"--bogus=1", "img"}, Request::kBadOption, "", nullptr, OptionProblem::kUnknown, "--bogus=1"},
        {{"--=x", "img"}, Request::kBadOption, "", nullptr, OptionProblem::kUnknown, "--=x"},
        {{"---l", "img"}, Request::kBadOption, "", nullptr, OptionProblem::kUnknown, "---l"},
        {{"--listing", "img"}, Request::kBadOption, "", nullptr, OptionProblem::kUnknown, "--listing"},
        {{"-C"}, Request::kBadOption, "", nullptr, OptionProblem::kNeedsDirectory, "-C"},
        {{"-lC"}, Request::kBadOption, "", nullptr, OptionProblem::kNeedsDirectory, "-C"},
        {{"--directory"}, Request::kBadOption, "", nullptr, OptionProblem::kNeedsDirectory, "--directory"},
        {{"--dir"}, Request::kBadOption, "", nullptr, OptionProblem::kNeedsDirectory, "--directory"},
        {{"--list=x", "img"}, Request::kBadOption, "", nullptr, OptionProblem::kTakesNoArgument, "--list"},
        {{"--li=", "img"}, Request::kBadOption, "", nullptr, OptionProblem::kTakesNoArgument, "--list"},
        {{"--json=yes", "img"}, Request::kBadOption, "", nullptr, OptionProblem::kTakesNoArgument, "--json"},
        {{"--help=x"}, Request::kBadOption, "", nullptr, OptionProblem::kTakesNoArgument, "--help"},
        {{"--ver=1"}, Request::kBadOption, "", nullptr, OptionProblem::kTakesNoArgument, "--version"},
    };
    for (const Case& c : cases) check(c, nullptr);
}

// Given "/?" as the help switch, it counts as an option only when the whole word is "/?" and it
// comes before the image and before "--".
TEST(Options, TheHostsHelpSwitchIsAnOption) {
    const Case cases[] = {
        {{"/?"}, Request::kHelp},
        {{"-l", "/?"}, Request::kHelp},
        {{"--", "/?"}, Request::kCut, "/?"},
        {{"img", "/?"}, Request::kUsage},
        {{"/?x"}, Request::kCut, "/?x"},
    };
    // The same check as the other tests, with "/?" as the host's help switch, so "/?x" and a "/?"
    // after "--" stay image paths.
    for (const Case& c : cases) check(c, "/?");
}

}  // namespace
