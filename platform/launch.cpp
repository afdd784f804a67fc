/*
 * Decides from the host's launch facts alone whether the run counts as started on its own from
 * Explorer; all four tests must hold.
 */
#include "platform/launch.h"

namespace host {

bool startedFromExplorer(const LaunchFacts& facts) {
    const bool alone = facts.consoleProcesses == 1;
    const bool noStreamRedirected = facts.inputIsConsole && facts.outputIsConsole && facts.errorIsConsole;
    // A set but empty variable counts as unset.
    const bool waitWanted = facts.noWait == nullptr || facts.noWait[0] == '\0';
    return facts.parentIsExplorer && alone && noStreamRedirected && waitWanted;
}

}  // namespace host
