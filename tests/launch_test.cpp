// Whether a run was started from Explorer, from the facts the host gathers.
#include <gtest/gtest.h>

#include "platform/launch.h"

namespace {

// Each row changes some facts of the double-click row and shows that any such change makes the
// answer false. The exception is an empty D88CUT_NO_WAIT, which counts as unset.
TEST(Launch, OnlyARunExplorerStartedAloneOnItsConsoleWithNoStreamRedirectedIsFromExplorer) {
    // Named values let each row read as facts: a stream on the console is true, a redirected one
    // false.
    constexpr bool console = true;
    constexpr bool redirected = false;
    constexpr bool explorer = true;
    constexpr bool terminal = false;  // any other parent: a shell, Wine's loader, ssh
    const struct {
        const char* name;
        // The facts, in order, are a count (0 with no console, 1 when alone), the input, output
        // and error streams, the D88CUT_NO_WAIT text or nullptr if unset, and whether the parent
        // is Explorer.
        host::LaunchFacts facts;
        bool fromExplorer;
    } cases[] = {
        {"double-click or drop", {1, console, console, console, nullptr, explorer}, true},
        {"from cmd or PowerShell", {2, console, console, console, nullptr, terminal}, false},
        {"from a script in cmd", {3, console, console, console, nullptr, terminal}, false},
        {"no console at all", {0, redirected, redirected, redirected, nullptr, explorer}, false},
        {"alone, input redirected", {1, redirected, console, console, nullptr, explorer}, false},
        {"alone, output redirected", {1, console, redirected, console, nullptr, explorer}, false},
        {"alone, errors redirected", {1, console, console, redirected, nullptr, explorer}, false},
        {"alone, D88CUT_NO_WAIT=1", {1, console, console, console, "1", explorer}, false},
        {"alone, D88CUT_NO_WAIT=0 (any value)", {1, console, console, console, "0", explorer}, false},
        {"alone, D88CUT_NO_WAIT empty", {1, console, console, console, "", explorer}, true},
        {"alone in a terminal (Wine, ssh -t, script)", {1, console, console, console, nullptr, terminal}, false},
        {"Explorer's, but in cmd", {2, console, console, console, nullptr, explorer}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The check takes only these facts, so it needs no real console or parent process.
        EXPECT_EQ(host::startedFromExplorer(c.facts), c.fromExplorer);
    }
}

}  // namespace
