// Whether a run was started from Explorer, from the facts the host gathers.
#include <gtest/gtest.h>

#include "platform/launch.h"

namespace {

TEST(Launch, OnlyARunAloneOnItsConsoleWithNoStreamRedirectedIsFromExplorer) {
    constexpr bool console = true;
    constexpr bool redirected = false;
    const struct {
        const char* name;
        host::LaunchFacts facts;
        bool fromExplorer;
    } cases[] = {
        {"double-click or drop", {1, console, console, console, nullptr}, true},
        {"from cmd or PowerShell", {2, console, console, console, nullptr}, false},
        {"from a script in cmd", {3, console, console, console, nullptr}, false},
        {"no console at all", {0, redirected, redirected, redirected, nullptr}, false},
        {"alone, input redirected", {1, redirected, console, console, nullptr}, false},
        {"alone, output redirected", {1, console, redirected, console, nullptr}, false},
        {"alone, errors redirected", {1, console, console, redirected, nullptr}, false},
        {"alone, D88CUT_NO_WAIT=1", {1, console, console, console, "1"}, false},
        {"alone, D88CUT_NO_WAIT=0 (any value)", {1, console, console, console, "0"}, false},
        {"alone, D88CUT_NO_WAIT empty", {1, console, console, console, ""}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host::startedFromExplorer(c.facts), c.fromExplorer);
    }
}

}  // namespace
