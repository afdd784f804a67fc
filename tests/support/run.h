// Running the built command end to end: a scratch directory per case, and a
// child process whose exit status, standard output and standard error are
// captured whole.
#ifndef TESTS_SUPPORT_RUN_H
#define TESTS_SUPPORT_RUN_H

#include <functional>
#include <string>
#include <vector>

namespace fixture {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Names of everything in it, sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

// Where the child's standard output or standard error goes.
enum class Output {
    kPipe,        // captured
    kTerminal,    // a pseudo-terminal, captured; both streams share one
    kDevFull,     // /dev/full: every write fails with ENOSPC
    kClosedPipe,  // a pipe whose reader has gone: every write fails with EPIPE
    kOutPipe,     // for standard error: the same pipe as standard output (2>&1)
    kHeldPipe,    // a pipe that is full when the child starts, so that its
                  // first write waits until whileRunning has returned true;
                  // captured from then on
};

// Where the child's standard input comes from.
enum class Input {
    kNull,      // /dev/null
    kTerminal,  // the pseudo-terminal, shared with the streams on kTerminal
};

struct RunOptions {
    Input in = Input::kNull;
    Output out = Output::kPipe;
    Output err = Output::kPipe;  // kPipe, kTerminal, kOutPipe or kHeldPipe
    // (standard output and standard error are not both held)
    // With standard input on the terminal: `typed` is typed at it once the
    // terminal has shown `prompt` (as terminalText gives it) and the child
    // is still running half a second later.
    std::string prompt;
    std::string typed;
    // Changes to the child's environment: "NAME=VALUE" sets, "NAME" unsets.
    std::vector<std::string> environment;
    // A file-size limit (RLIMIT_FSIZE) in bytes for the child, with SIGXFSZ
    // at its default action, as a shell's `ulimit -f` leaves it; negative
    // for none.
    long fileSizeLimit = -1;
    // An address-space limit (RLIMIT_AS) in bytes for the child, as a
    // shell's `ulimit -v` sets it; negative for none.
    long addressSpaceLimit = -1;
    // The child is killed after this long.
    int timeoutSeconds = 30;
    // The program's name as the child sees it (argv[0]); empty for its path.
    std::string argv0;
    // The child's working directory is removed once the child is in it.
    bool removeWorkingDirectory = false;
    // Signals the child starts with ignored, as under nohup.
    std::vector<int> ignoredSignals;
    // Called again and again while the child runs, with its process group
    // and what it has written to standard output so far, until it returns
    // true: a test's way to act in the middle of a run.
    std::function<bool(int processGroup, const std::string& out)> whileRunning;
};

struct RunResult {
    int status = -1;  // exit status, or -1 when the child did not exit normally
    int signal = 0;   // the signal that ended the child, if one did
    bool timedOut = false;
    std::string out;
    std::string err;
    std::string terminal;  // what the streams on the pseudo-terminal showed
    bool typed = false;    // RunOptions::typed was typed
};

// Terminal output as text: escape sequences (a console may move the cursor
// between characters) and carriage returns removed.
std::string terminalText(const std::string& shown);

// Runs `command` (its words: the program, then any words the program needs
// before its own arguments) followed by `args`, in directory `cwd`, in a
// process group of its own.
RunResult run(const std::vector<std::string>& command, const std::vector<std::string>& args,
              const std::string& cwd, const RunOptions& options = {});

// The full path of `program` found on PATH, or empty.
std::string findProgram(const std::string& program);

}  // namespace fixture

#endif
