// How the command was started: from a command prompt, a script or another
// program, or on its own from Explorer, by a double-click on d88cut.exe or
// an image dropped on it. Explorer gives a console program a console window
// of its own, which closes the moment the program ends: so that its user
// can read what happened, the command then says where the files went and
// waits for Enter (see main/command.h).
//
// The host gathers the facts (on Windows; no other host starts the command
// so) and the decision is made here, from them alone.
#ifndef PLATFORM_LAUNCH_H
#define PLATFORM_LAUNCH_H

namespace host {

// The environment variable that, set to anything but the empty string,
// makes a run that looks started from Explorer run as from a command
// prompt, for a program that starts the command in a console of its own.
constexpr char kNoWaitVariable[] = "D88CUT_NO_WAIT";

struct LaunchFacts {
    // The processes attached to the process's console, itself included; 0
    // when it has none.
    unsigned long consoleProcesses = 0;
    // Whether each standard stream is that console, rather than redirected
    // to a file, a pipe or the null device.
    bool inputIsConsole = false;
    bool outputIsConsole = false;
    bool errorIsConsole = false;
    // The value of kNoWaitVariable; null when it is not set.
    const char* noWait = nullptr;
    // Whether the process that started the command is Explorer (its
    // executable is explorer.exe). A terminal can leave a program alone on
    // a console of its own too: Wine does so for any program run from a
    // Unix terminal, ssh -t, script or expect.
    bool parentIsExplorer = false;
};

// Whether the command was started on its own from Explorer: Explorer
// started it, it is the only process on its console (a command prompt,
// PowerShell or a script would be there too), every standard stream is
// that console, and kNoWaitVariable is not set to anything.
bool startedFromExplorer(const LaunchFacts& facts);

}  // namespace host

#endif
