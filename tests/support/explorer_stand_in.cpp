// Stands in for Explorer in the Windows tests, under the name explorer.exe:
// it starts the command line that follows its own name as Explorer starts
// a program that an image was dropped on, as that program's parent and
// with the program alone on a console (the one the stand-in was started
// with, which it leaves before the program runs), waits for it, and ends
// with its exit status. Under Wine the console is then the test's terminal,
// where what the program shows can be read and Enter typed.
#include <windows.h>

namespace {

// The command line after the program's own name.
wchar_t* afterOwnName(wchar_t* line) {
    bool quoted = false;
    for (; *line != L'\0' && (quoted || *line != L' '); ++line) {
        if (*line == L'"') quoted = !quoted;
    }
    while (*line == L' ') ++line;
    return line;
}

}  // namespace

int wmain() {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(nullptr, afterOwnName(GetCommandLineW()), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &started)) {
        return 127;
    }
    FreeConsole();
    ResumeThread(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(started.hProcess, &status);
    return static_cast<int>(status);
}
