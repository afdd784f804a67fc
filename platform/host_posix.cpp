// The host layer on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "d88/image_file.h"
#include "platform/host.h"
#include "platform/temporary.h"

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

// The signals that end a run on a user's or the system's request: Ctrl-C,
// kill, a closed terminal, Ctrl-\. While a temporary file exists they wait
// (replaceFile blocks them), so that one that ends the run never leaves a
// temporary behind, and their actions stay whatever the run was started
// with: a run under nohup still outlives its terminal.
sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (const int signo : kSignals) {
        sigaddset(&set, signo);
    }
    return set;
}

// Creates a new file for writing beside `name` in the output directory,
// under a temporary name (temporary.h) that no file has yet, which it puts
// in `temp`. Returns the descriptor, or -1 with errno set.
int createTemporary(const char* name, char (&temp)[kMaxTempName]) {
    const char* slash = std::strrchr(name, '/');
    const std::size_t dirLength = slash != nullptr ? static_cast<std::size_t>(slash - name) + 1 : 0;
    // Asked once: each getpid() is a system call. (A plain static, set on
    // first use, needs no guard of the C++ runtime.)
    static unsigned long process = 0;
    if (process == 0) {
        process = static_cast<unsigned long>(getpid());
    }
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const unsigned long suffix = nextTemporarySuffix(process, static_cast<unsigned long>(now.tv_nsec));
        const int length = std::snprintf(temp, sizeof temp, "%.*s.%s.%06lx", static_cast<int>(dirLength), name,
                                         name + dirLength, suffix);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof temp) {
            errno = ENAMETOOLONG;
            return -1;
        }
        // O_EXCL: never an existing name, and never through a link. The mode
        // is that of any new file, less the umask.
        const int fd = openat(outputDirectory, temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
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

// Standard output's bytes not yet handed to the system, written with
// write() rather than through stdio: line by line to a terminal, as stdio
// does, so that a person sees each file as it is cut, and otherwise once
// the buffer is full. The end of a run at a fault of the image's mapping
// hands them on from the fault's handler, which may read nothing but
// lock-free atomics and text prepared before: so they are atomics.
constexpr std::size_t kOutputRoom = 4096;
std::atomic<char> outputBuffer[kOutputRoom];
std::atomic<std::size_t> outputPending{0};
bool outputByLine = false;
// Set once a write of standard output failed: nothing more goes there.
std::atomic<bool> outputBroken{false};

// The words the end of a run at a fault writes, with their lengths, by the
// fault's error (kFileShrank, then kMappingFault), standard output's first.
struct PreparedWords {
    std::atomic<const char*> text{nullptr};
    std::atomic<std::size_t> size{0};
};
PreparedWords faultWords[2][2];
static_assert(std::atomic<char>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free && std::atomic<const char*>::is_always_lock_free,
              "the end of a run at a fault may only read lock-free atomics");

// Moves the pending bytes of standard output into `bytes`; how many.
std::size_t takePendingOutput(char (&bytes)[kOutputRoom]) {
    const std::size_t pending = outputPending.load();
    for (std::size_t i = 0; i < pending; ++i) {
        bytes[i] = outputBuffer[i].load(std::memory_order_relaxed);
    }
    outputPending.store(0);
    return pending;
}

// Writes the pending bytes of standard output; 0 or the error.
int writePendingOutput() {
    char bytes[kOutputRoom];
    const std::size_t pending = takePendingOutput(bytes);
    return writeAll(STDOUT_FILENO, reinterpret_cast<const std::uint8_t*>(bytes), pending);
}

// Writes `size` bytes from the fault's handler, as far as the stream takes
// them. Unlike writeAll it never reads errno, which is the thread's own
// and so out of a signal handler's reach in C++: a write that delivers
// nothing is tried at most twice more. False when not all were written.
bool writeAtFault(int fd, const char* bytes, std::size_t size) {
    for (int failures = 0; size > 0 && failures < 3;) {
        const ssize_t wrote = write(fd, bytes, size);
        if (wrote <= 0) {
            ++failures;
            continue;
        }
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return size == 0;
}

const char* outputFailure(int error) {
    outputBroken.store(true);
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
    const Codeset codeset = localeCodeset();
    outputByLine = isatty(STDOUT_FILENO) == 1;
    outputBroken.store(false);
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
    const sigset_t ending = endingSignals();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    char temp[kMaxTempName];
    const int fd = createTemporary(name, temp);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        error = writeAll(fd, bytes, size);
        if (close(fd) != 0 && error == 0) {
            error = errno;
        }
        if (error == 0 && renameat(outputDirectory, temp, outputDirectory, name) != 0) {
            error = errno;
        }
        if (error != 0) {
            unlinkat(outputDirectory, temp, 0);
        }
    }
    // A signal that came meanwhile ends the run here, with no temporary left.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return error != 0 ? std::strerror(error) : nullptr;
}

const char* systemReason(int code) { return std::strerror(code); }

const char* writeText(Stream stream, const ConsoleText& text) {
    const bool utf8 = readerOf(stream) == Reader::kUtf8 || text.shiftJis == nullptr;
    const char* bytes = utf8 ? text.utf8 : text.shiftJis;
    const std::size_t size = std::strlen(bytes);
    if (stream == Stream::kErr) {
        const int error = writeAll(STDERR_FILENO, reinterpret_cast<const std::uint8_t*>(bytes), size);
        return error != 0 ? std::strerror(error) : nullptr;
    }
    if (size > kOutputRoom - outputPending.load()) {
        if (const char* reason = flush(Stream::kOut)) {
            return reason;
        }
        if (size > kOutputRoom) {
            const int error = writeAll(STDOUT_FILENO, reinterpret_cast<const std::uint8_t*>(bytes), size);
            return error != 0 ? outputFailure(error) : nullptr;
        }
    }
    const std::size_t pending = outputPending.load();
    for (std::size_t i = 0; i < size; ++i) {
        outputBuffer[pending + i].store(bytes[i], std::memory_order_relaxed);
    }
    outputPending.store(pending + size);
    return outputByLine ? flush(Stream::kOut) : nullptr;
}

const char* flush(Stream stream) {
    if (stream != Stream::kOut || outputPending.load() == 0) {
        return nullptr;  // standard error is never buffered
    }
    const int error = writePendingOutput();
    return error != 0 ? outputFailure(error) : nullptr;
}

void prepareFaultEnd(const FaultWords& shrank, const FaultWords& fault) {
    // On POSIX each stream takes the words' bytes as they are.
    const FaultWords* words[2] = {&shrank, &fault};
    for (int which = 0; which < 2; ++which) {
        const char* texts[2] = {words[which]->outputTail, words[which]->errorLine};
        for (int stream = 0; stream < 2; ++stream) {
            faultWords[which][stream].size.store(texts[stream] != nullptr ? std::strlen(texts[stream]) : 0);
            faultWords[which][stream].text.store(texts[stream]);
        }
    }
    d88::setFaultExit(endRunAtFault);
}

// In a signal handler (SIGBUS): it reads only lock-free atomics and the words
// prepared before the walk, and calls only write() and _exit(), which POSIX
// lets a signal handler call. No temporary file is ever pending at a fault:
// a file's bytes are out of the image before its temporary file exists.
void endRunAtFault(int error) {
    const int which = error == d88::kFileShrank ? 0 : 1;
    if (!outputBroken.load()) {
        char bytes[kOutputRoom];
        const std::size_t pending = takePendingOutput(bytes);
        if (writeAtFault(STDOUT_FILENO, bytes, pending)) {
            writeAtFault(STDOUT_FILENO, faultWords[which][0].text.load(), faultWords[which][0].size.load());
        }
    }
    writeAtFault(STDERR_FILENO, faultWords[which][1].text.load(), faultWords[which][1].size.load());
    _exit(1);
}

// No POSIX start leaves the command alone with a window of its own, so no
// run here is one from Explorer, and nothing asks where its files went.
LaunchFacts launchFacts() { return LaunchFacts{}; }

const char* absolutePath(const char*) { return nullptr; }

const char* folderOf(const char*) { return nullptr; }

void waitForEnter() {}

}  // namespace host
