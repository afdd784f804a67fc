// The host layer on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"

namespace host {

namespace {

FileIdentity identityOf(const struct stat& info) {
    FileIdentity identity;
    identity.known = true;
    identity.volume = static_cast<std::uint64_t>(info.st_dev);
    identity.file = static_cast<std::uint64_t>(info.st_ino);
    return identity;
}

OpenedImage openFailure(const char* reason) {
    OpenedImage refused;
    refused.failure = reason;
    return refused;
}

// The output directory: every output name is looked up, created and
// removed relative to it, never by changing the process's directory.
// AT_FDCWD until -C names one; it changes only while no temporary file is
// pending.
int outputDirectory = AT_FDCWD;

// A directory opened only to work in it needs no right to read it.
#if defined(O_SEARCH)
constexpr int kSearchOnly = O_SEARCH;
#elif defined(O_PATH)
constexpr int kSearchOnly = O_PATH;
#else
constexpr int kSearchOnly = O_RDONLY;
#endif

// Room for the longest temporary name: a directory part, a dot, the name,
// a dot and the suffix.
constexpr std::size_t kMaxTempName = 4096;
constexpr int kTempAttempts = 100;

// The temporary file being written, if any, in static storage so that the
// handler of a signal that ends the run can remove it: a run stopped by
// Ctrl-C, kill or a closed terminal leaves no temporary behind. The handler
// removes pendingTemp only while `tempState` says the name is ours. Whether
// it is, is known only once the call that creates, renames or removes the
// file has returned (a create fails when another program has the name), so
// during that call a signal only waits: the handler notes it, and the main
// path acts on it as soon as it knows. This costs no system call, where
// blocking the signals around each call would cost two per file.
enum TempState : int {
    kNoTemporary,  // nothing to remove
    kOurs,         // pendingTemp names the run's own file
    kInCall,       // a call on pendingTemp is under way: a signal waits
};
char pendingTemp[kMaxTempName];
volatile sig_atomic_t tempState = kNoTemporary;
volatile sig_atomic_t waitingSignal = 0;

// The signals that end a run on a user's or the system's request.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Removes the run's own temporary file, if there is one. Async-signal-safe;
// a signal that comes meanwhile waits, so the file is removed once.
void removeOwnTemporary() {
    if (tempState == kOurs) {
        tempState = kInCall;
        unlinkat(outputDirectory, pendingTemp, 0);
    }
}

// Only async-signal-safe calls: the run ends by the signal, with its default
// action, so the shell sees 130, 143, ... as usual. The signal is delivered
// at once on the main path, and as the handler returns in a handler.
void endBySignal(int signo) {
    removeOwnTemporary();
    signal(signo, SIG_DFL);
    raise(signo);
}

extern "C" void removeTemporaryAndEnd(int signo) {
    if (tempState == kInCall) {
        if (waitingSignal == 0) {
            waitingSignal = signo;
        }
        return;
    }
    endBySignal(signo);
}

// Before a call that creates, renames or removes pendingTemp.
void beginTempCall() { tempState = kInCall; }

// After it: whether pendingTemp now names the run's own file. A signal that
// came during the call ends the run now.
void endTempCall(bool ours) {
    tempState = ours ? kOurs : kNoTemporary;
    if (waitingSignal != 0) {
        endBySignal(waitingSignal);
    }
}

// Names pendingTemp beside `name` in the output directory, with a name that
// no file has yet, and creates that file for writing. The name starts with
// a dot and the output's name, so that the rare one left behind (a run
// killed by SIGKILL or a power cut) is hidden and recognisable. Returns the
// descriptor, with the file pending removal, or -1 with errno set and
// nothing pending.
int createTemporary(const char* name) {
    const char* slash = std::strrchr(name, '/');
    const std::size_t dirLength = slash != nullptr ? static_cast<std::size_t>(slash - name) + 1 : 0;
    static unsigned long process = 0;
    static unsigned long counter = 0;
    if (process == 0) {
        process = static_cast<unsigned long>(getpid()) << 20;
    }
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const unsigned long suffix = (static_cast<unsigned long>(now.tv_nsec) ^ process) + ++counter * 7919;
        const int length = std::snprintf(pendingTemp, sizeof pendingTemp, "%.*s.%s.%06lx",
                                          static_cast<int>(dirLength), name, name + dirLength,
                                          suffix & 0xFFFFFFul);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof pendingTemp) {
            errno = ENAMETOOLONG;
            return -1;
        }
        // O_EXCL: never an existing name, and never through a link. The mode
        // is that of any new file, less the umask.
        beginTempCall();
        const int fd = openat(outputDirectory, pendingTemp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int error = errno;
        endTempCall(fd >= 0);
        if (fd >= 0) {
            return fd;
        }
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// Writes all of `bytes`; 0, or the error that stopped it.
int writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = write(fd, bytes, size);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (wrote == 0) {
            return EIO;  // no progress: trying again would loop for ever
        }
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return 0;
}

// Standard output's bytes not yet handed to the system. They are written
// with write() rather than through stdio, so that the end of a run from a
// fault's handler (a signal handler) can hand them over. Line by line to a
// terminal, as stdio does, so that a person sees each file as it is cut.
char outputBuffer[4096];
std::size_t outputPending = 0;
bool outputByLine = false;

// The system's reason for a failed write of the console, untranslated as
// the tool never sets a locale: glibc's table, which a signal handler may
// read (strerror may not be called there); strerror elsewhere.
const char* writeFailure(int error) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    if (const char* reason = strerrordesc_np(error)) {
        return reason;
    }
#endif
    return std::strerror(error);
}

enum class Codeset { kUtf8, kShiftJis, kOther };

// The codeset a locale name names: its part after the dot, before any
// modifier (the whole name when it has no dot, as "UTF-8" alone is used),
// in any spelling (UTF-8, utf8, Utf_8; SJIS, Shift_JIS, CP932, PCK ...).
Codeset codesetOf(const char* locale) {
    const char* dot = std::strchr(locale, '.');
    const char* codeset = dot != nullptr ? dot + 1 : locale;
    char normal[16];
    std::size_t length = 0;
    for (const char* p = codeset; *p != '\0' && *p != '@'; ++p) {
        if (*p == '-' || *p == '_') {
            continue;
        }
        if (length + 1 >= sizeof normal) {
            return Codeset::kOther;
        }
        normal[length++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
    normal[length] = '\0';
    if (std::strcmp(normal, "utf8") == 0) {
        return Codeset::kUtf8;
    }
    static const char* const kShiftJisNames[] = {"sjis", "shiftjis", "cp932", "ms932", "windows31j", "pck"};
    for (const char* name : kShiftJisNames) {
        if (std::strcmp(normal, name) == 0) {
            return Codeset::kShiftJis;
        }
    }
    return Codeset::kOther;
}

// The codeset of the locale the environment names: the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty decides, as POSIX orders them.
// It is asked of the environment, not of setlocale, so that a locale that
// is not installed on the machine still counts: the terminal shows its
// codeset all the same.
Codeset localeCodeset() {
    static const char* const kVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* variable : kVariables) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            return codesetOf(value);
        }
    }
    return Codeset::kOther;
}

// A person at a terminal reads what its locale's codeset shows; everything
// else (a pipe, a file) gets the exact bytes, which scripts and Japanese
// terminals expect, and so does a terminal in a Shift_JIS locale.
Reader readerOf(bool terminal, Codeset codeset) {
    if (codeset == Codeset::kShiftJis || !terminal) {
        return Reader::kBytes;
    }
    return codeset == Codeset::kUtf8 ? Reader::kUtf8 : Reader::kOtherTerminal;
}

Reader readers[2] = {Reader::kBytes, Reader::kBytes};

}  // namespace

const char* const kHelpSwitch = nullptr;

void beginRun() {
    // A closed pipe then fails the write with EPIPE, and a file-size limit
    // (ulimit -f) a file's write with EFBIG, which the command reports,
    // instead of killing the process halfway through the cut.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    // A signal that ends the run first removes the temporary file being
    // written. One that the run was started with ignored (nohup, a
    // background job) stays ignored.
    for (const int signo : kEndingSignals) {
        struct sigaction action {};
        action.sa_handler = removeTemporaryAndEnd;
        sigemptyset(&action.sa_mask);
        struct sigaction previous {};
        if (sigaction(signo, &action, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            sigaction(signo, &previous, nullptr);
        }
    }
    const Codeset codeset = localeCodeset();
    outputByLine = isatty(STDOUT_FILENO) == 1;
    readers[0] = readerOf(outputByLine, codeset);
    readers[1] = readerOf(isatty(STDERR_FILENO) == 1, codeset);
}

Reader readerOf(Stream stream) { return readers[stream == Stream::kOut ? 0 : 1]; }

OpenedImage openImage(const char* path) {
    // What is not a regular file is refused unopened: opening a FIFO, even
    // without blocking, would release a writer waiting on it, and opening a
    // device may act on it.
    struct stat info;
    if (stat(path, &info) != 0) {
        return openFailure(std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return openFailure(kNotRegularFile);
    }
    // The path may name something else by the time it is opened: the open
    // does not block and the open file is asked again.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return openFailure(std::strerror(errno));
    }
    const char* failure = nullptr;
    if (fstat(fd, &info) != 0) {
        failure = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        failure = kNotRegularFile;
    }
    OpenedImage opened;
    if (failure == nullptr) {
        // O_NONBLOCK stays: a regular file ignores it.
        opened.file = fdopen(fd, "rb");
        if (opened.file == nullptr) {
            failure = std::strerror(errno);
        }
    }
    if (failure != nullptr) {
        close(fd);
        return openFailure(failure);
    }
    opened.identity = identityOf(info);
    return opened;
}

const char* useOutputDirectory(const char* path) {
    if (outputDirectory != AT_FDCWD) {
        close(outputDirectory);
        outputDirectory = AT_FDCWD;
    }
    if (path == nullptr) {
        return nullptr;
    }
    const int fd = open(path, kSearchOnly | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return std::strerror(errno);
    }
    outputDirectory = fd;
    return nullptr;
}

FileIdentity identifyEntry(const char* name) {
    struct stat info;
    return fstatat(outputDirectory, name, &info, AT_SYMLINK_NOFOLLOW) == 0 ? identityOf(info) : FileIdentity{};
}

const char* replaceFile(const char* name, const std::uint8_t* bytes, std::size_t size) {
    const int fd = createTemporary(name);
    if (fd < 0) {
        return std::strerror(errno);
    }
    int error = writeAll(fd, bytes, size);
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    beginTempCall();
    if (error == 0 && renameat(outputDirectory, pendingTemp, outputDirectory, name) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlinkat(outputDirectory, pendingTemp, 0);
    }
    endTempCall(false);
    return error != 0 ? std::strerror(error) : nullptr;
}

void removePendingTemporary() { removeOwnTemporary(); }

const char* systemReason(int code) { return std::strerror(code); }

const char* writeText(Stream stream, const ConsoleText& text) {
    const bool utf8 = readerOf(stream) == Reader::kUtf8 || text.shiftJis == nullptr;
    const char* bytes = utf8 ? text.utf8 : text.shiftJis;
    const std::size_t size = std::strlen(bytes);
    if (stream == Stream::kErr) {
        const int error = writeAll(STDERR_FILENO, reinterpret_cast<const std::uint8_t*>(bytes), size);
        return error != 0 ? writeFailure(error) : nullptr;
    }
    if (size > sizeof outputBuffer - outputPending) {
        if (const char* reason = flush(Stream::kOut)) {
            return reason;
        }
        if (size > sizeof outputBuffer) {
            const int error = writeAll(STDOUT_FILENO, reinterpret_cast<const std::uint8_t*>(bytes), size);
            return error != 0 ? writeFailure(error) : nullptr;
        }
    }
    std::memcpy(outputBuffer + outputPending, bytes, size);
    outputPending += size;
    return outputByLine ? flush(Stream::kOut) : nullptr;
}

const char* flush(Stream stream) {
    if (stream != Stream::kOut || outputPending == 0) {
        return nullptr;  // standard error is never buffered
    }
    const int error = writeAll(STDOUT_FILENO, reinterpret_cast<const std::uint8_t*>(outputBuffer), outputPending);
    outputPending = 0;
    return error != 0 ? writeFailure(error) : nullptr;
}

// No POSIX start leaves the command alone with a window of its own, so no
// run here is one from Explorer, and nothing asks where its files went.
LaunchFacts launchFacts() { return LaunchFacts{}; }

const char* absolutePath(const char*) { return nullptr; }

const char* folderOf(const char*) { return nullptr; }

void waitForEnter() {}

}  // namespace host
