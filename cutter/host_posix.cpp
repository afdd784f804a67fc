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

#include "cutter/host.h"

namespace cutter {
namespace host {

namespace {

FileIdentity identityOf(const struct stat& info) {
    FileIdentity identity;
    identity.known = true;
    identity.volume = static_cast<std::uint64_t>(info.st_dev);
    identity.file = static_cast<std::uint64_t>(info.st_ino);
    return identity;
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
// Ctrl-C, kill or a closed terminal leaves no temporary behind. The name is
// complete before `tempPending` is set, and `tempPending` is cleared before
// the name changes again.
char pendingTemp[kMaxTempName];
volatile sig_atomic_t tempPending = 0;

// The signals that end a run on a user's or the system's request.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void removeTemporaryAndEnd(int signo) {
    // Only async-signal-safe calls: the run ends by the same signal, with
    // its default action, so the shell sees 130, 143, ... as usual.
    if (tempPending != 0) {
        unlinkat(outputDirectory, pendingTemp, 0);
    }
    signal(signo, SIG_DFL);
    raise(signo);
}

// Names pendingTemp beside `name` in the output directory, with a name that
// no file has yet, and creates that file for writing. The name starts with
// a dot and the output's name, so that the rare one left behind (a run
// killed by SIGKILL or a power cut) is hidden and recognisable. Returns the
// descriptor, or -1 with errno set and nothing pending.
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
        // Pending before the file exists: a signal that comes while the
        // system creates it is taken when the call returns, before any
        // instruction after it. (Only a name that another file already has
        // fails the call with EEXIST, and such a name, of this pattern, is
        // at worst the debris of an earlier run.)
        tempPending = 1;
        // O_EXCL: never an existing name, and never through a link. The mode
        // is that of any new file, less the umask.
        const int fd = openat(outputDirectory, pendingTemp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return fd;
        }
        tempPending = 0;
        if (errno != EEXIST) {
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

// Whether a locale name's codeset part (after the dot, before any
// modifier; the whole name when it has no dot, as "UTF-8" alone is used)
// names UTF-8, in any of its spellings: UTF-8, utf8, Utf-8 ...
bool namesUtf8(const char* locale) {
    const char* dot = std::strchr(locale, '.');
    const char* codeset = dot != nullptr ? dot + 1 : locale;
    char normal[8];
    std::size_t length = 0;
    for (const char* p = codeset; *p != '\0' && *p != '@'; ++p) {
        if (*p == '-' || *p == '_') {
            continue;
        }
        if (length + 1 >= sizeof normal) {
            return false;
        }
        normal[length++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
    normal[length] = '\0';
    return std::strcmp(normal, "utf8") == 0;
}

// Whether the locale the environment names uses UTF-8: the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty decides, as POSIX orders them.
// It is asked of the environment, not of setlocale, so that a UTF-8 locale
// that is not installed on the machine still counts: the terminal shows
// UTF-8 all the same.
bool localeIsUtf8() {
    static const char* const kVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* variable : kVariables) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            return namesUtf8(value);
        }
    }
    return false;
}

// Per stream: whether its reader is a person at a UTF-8 terminal. Everything
// else (a pipe, a file, a terminal in any other locale) gets the Shift_JIS
// bytes, which scripts and Japanese terminals expect.
bool utf8Terminal[2] = {false, false};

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
    const bool utf8 = localeIsUtf8();
    outputByLine = isatty(STDOUT_FILENO) == 1;
    utf8Terminal[0] = utf8 && outputByLine;
    utf8Terminal[1] = utf8 && isatty(STDERR_FILENO) == 1;
}

std::FILE* openImage(const char* path, FileIdentity* identity) {
    // What is not a regular file is refused unopened: opening a FIFO, even
    // without blocking, would release a writer waiting on it, and opening a
    // device may act on it.
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        return nullptr;
    }
    // The path may name something else by the time it is opened: the open
    // does not block and the open file is asked again.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    // O_NONBLOCK stays: a regular file ignores it.
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
        return nullptr;
    }
    *identity = identityOf(info);
    return file;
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
    if (error == 0 && renameat(outputDirectory, pendingTemp, outputDirectory, name) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlinkat(outputDirectory, pendingTemp, 0);
    }
    tempPending = 0;
    return error != 0 ? std::strerror(error) : nullptr;
}

void removePendingTemporary() {
    if (tempPending != 0) {
        unlinkat(outputDirectory, pendingTemp, 0);
        tempPending = 0;
    }
}

const char* systemReason(int code) { return std::strerror(code); }

const char* writeText(Stream stream, const ConsoleText& text) {
    const bool utf8 = utf8Terminal[stream == Stream::kOut ? 0 : 1] || text.shiftJis == nullptr;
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

}  // namespace host
}  // namespace cutter
