#include "tests/support/run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fixture {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "d88cut-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string findProgram(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

namespace {

// In the child, after fork: everything set up, then the program.
[[noreturn]] void startChild(std::vector<char*>& argv, const std::string& cwd, const RunOptions& options,
                             int outWrite, int errWrite, int terminal) {
    setpgid(0, 0);
    // The child starts as a shell would start it, whatever this process
    // inherited (nohup, a background job): every signal a case sends or
    // meets at its default action and unblocked, but those it asks to be
    // ignored.
    for (const int signo : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(signo, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int ignored : options.ignoredSignals) signal(ignored, SIG_IGN);
    const rlimit noCore = {0, 0};  // a signal that dumps core leaves nothing here
    setrlimit(RLIMIT_CORE, &noCore);
    for (const std::string& change : options.environment) {
        const std::size_t equals = change.find('=');
        if (equals == std::string::npos) {
            unsetenv(change.c_str());
        } else {
            setenv(change.substr(0, equals).c_str(), change.c_str() + equals + 1, 1);
        }
    }
    if (options.in == Input::kTerminal) {
        dup2(terminal, 0);
    } else {
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
    }
    if (options.out == Output::kDevFull) {
        const int full = open("/dev/full", O_WRONLY);
        dup2(full, 1);
    } else {
        dup2(options.out == Output::kTerminal ? terminal : outWrite, 1);
    }
    dup2(options.err == Output::kTerminal ? terminal : options.err == Output::kOutPipe ? 1 : errWrite, 2);
    if (terminal >= 0) close(terminal);
    if (options.fileSizeLimit >= 0) {
        const rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                              static_cast<rlim_t>(options.fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (options.addressSpaceLimit >= 0) {
        const rlimit limit = {static_cast<rlim_t>(options.addressSpaceLimit),
                              static_cast<rlim_t>(options.addressSpaceLimit)};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    if (chdir(cwd.c_str()) != 0) _exit(127);
    if (options.removeWorkingDirectory && rmdir(cwd.c_str()) != 0) _exit(127);
    char* const program = argv[0];
    if (!options.argv0.empty()) argv[0] = const_cast<char*>(options.argv0.c_str());
    execv(program, argv.data());
    _exit(127);
}

// Fills the pipe whose writing end is `fd` to the brim, so that even a
// one-byte write waits; how many bytes it took. Each write is at most
// PIPE_BUF bytes, so it goes in whole or not at all.
std::size_t fillPipe(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string chunk(PIPE_BUF, '.');
    std::size_t filled = 0;
    for (std::size_t size = chunk.size(); size > 0; size /= 2) {
        while (write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) filled += size;
    }
    fcntl(fd, F_SETFL, flags);  // the child's writes wait for room
    return filled;
}

}  // namespace

RunResult run(const std::vector<std::string>& command, const std::vector<std::string>& args,
              const std::string& cwd, const RunOptions& options) {
    std::vector<std::string> words = command;
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (options.out == Output::kClosedPipe) {
        close(outPipe[0]);  // the reader is gone before the child starts
        outPipe[0] = -1;
    }
    int master = -1, terminal = -1;
    if (options.in == Input::kTerminal || options.out == Output::kTerminal || options.err == Output::kTerminal) {
        // Wide enough that no line of a test wraps, as a console would wrap
        // it at its width.
        winsize size{};
        size.ws_row = 50;
        size.ws_col = 250;
        if (openpty(&master, &terminal, nullptr, nullptr, &size) != 0) {
            throw std::runtime_error("openpty failed");
        }
        fcntl(master, F_SETFD, FD_CLOEXEC);
    }
    // The held pipe, if any, and the bytes of it that are its filler, not
    // the child's.
    if (options.out == Output::kHeldPipe && options.err == Output::kHeldPipe) {
        throw std::runtime_error("only one stream can be held");
    }
    const int held = options.out == Output::kHeldPipe ? 0 : options.err == Output::kHeldPipe ? 1 : -1;
    std::size_t filler = held == 0 ? fillPipe(outPipe[1]) : held == 1 ? fillPipe(errPipe[1]) : 0;
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) startChild(argv, cwd, options, outPipe[1], errPipe[1], terminal);
    setpgid(pid, pid);
    close(outPipe[1]);
    close(errPipe[1]);
    if (terminal >= 0) close(terminal);

    // The run ends when the child exits, not when its pipes close: a child
    // such as Wine may leave helper processes behind that hold them open.
    RunResult result;
    pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {master, POLLIN, 0}};
    std::string* sinks[3] = {&result.out, &result.err, &result.terminal};
    auto readAvailable = [&](int timeoutMs) {
        if (poll(fds, 3, timeoutMs) <= 0) return false;
        bool any = false;
        for (int i = 0; i < 3; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                std::size_t skip = 0;
                if (i == held) {
                    skip = std::min(filler, static_cast<std::size_t>(got));
                    filler -= skip;
                }
                sinks[i]->append(chunk + skip, static_cast<std::size_t>(got) - skip);
                any = true;
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        return any;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    // When the prompt to type at was first seen.
    std::chrono::steady_clock::time_point prompted{};
    const bool typing = options.in == Input::kTerminal && !options.prompt.empty();
    int status = 0;
    bool acted = !options.whileRunning;
    // A held pipe is read once the test has acted (or the child is gone).
    bool waiting = !acted && held >= 0;
    if (waiting) fds[held].fd = -1;
    for (;;) {
        readAvailable(acted ? 5 : 1);
        if (!acted) acted = options.whileRunning(pid, result.out);
        if (acted && waiting) {
            fds[held].fd = held == 0 ? outPipe[0] : errPipe[0];
            waiting = false;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (typing && !result.typed) {
            const auto now = std::chrono::steady_clock::now();
            if (prompted == std::chrono::steady_clock::time_point{}) {
                if (terminalText(result.terminal).find(options.prompt) != std::string::npos) prompted = now;
            } else if (now - prompted >= std::chrono::milliseconds(500)) {
                result.typed = write(master, options.typed.data(), options.typed.size()) ==
                               static_cast<ssize_t>(options.typed.size());
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
    }
    if (waiting) fds[held].fd = held == 0 ? outPipe[0] : errPipe[0];
    // What the child wrote before it exited is all in the pipes now.
    while (readAvailable(0)) {
    }
    for (pollfd& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

std::string terminalText(const std::string& shown) {
    std::string text;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const char ch = shown[i];
        if (ch == '\x1B' && i + 1 < shown.size() && shown[i + 1] == '[') {
            // CSI: parameters and intermediates, then one final byte.
            i += 2;
            while (i < shown.size() && (shown[i] < 0x40 || shown[i] > 0x7E)) ++i;
        } else if (ch == '\x1B' && i + 1 < shown.size() && shown[i + 1] == ']') {
            // OSC (a window title): up to BEL or ST.
            i += 2;
            while (i < shown.size() && shown[i] != '\a' && !(shown[i] == '\x1B' && i + 1 < shown.size())) ++i;
            if (i < shown.size() && shown[i] == '\x1B') ++i;
        } else if (ch == '\x1B') {
            ++i;  // a two-byte escape
        } else if (ch != '\r') {
            text += ch;
        }
    }
    return text;
}

}  // namespace fixture
