// The host layer on Windows. Paths arrive as UTF-8 and reach the system as
// UTF-16 through its wide-character functions, so that any name opens, and
// text for a console goes to it as UTF-16, so that it reads right on any
// code page and font.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "d88/image_file.h"
#include "platform/host.h"
#include "platform/temporary.h"

namespace host {

namespace {

// Longest path handled, in UTF-16 units, with room for the terminating NUL.
constexpr int kMaxWidePath = 32768;

// Paths at least this long (in UTF-16 units) are past what the system takes
// without the long-path prefix: MAX_PATH, less room for the temporary
// file's longer name beside an output file.
constexpr int kLongPath = MAX_PATH - 20;

wchar_t fullPath[kMaxWidePath];

// A long path made absolute and given the prefix \\?\ (\\?\UNC\ for a share),
// which lifts the MAX_PATH limit on every Windows. The prefix also turns off
// the system's own clean-up of the path, which GetFullPathNameW has done.
bool toLongPath(wchar_t* wide, int capacity) {
    if (std::wcsncmp(wide, L"\\\\?\\", 4) == 0 || std::wcsncmp(wide, L"\\\\.\\", 4) == 0) {
        return true;  // already in the system's own namespace
    }
    const DWORD length = GetFullPathNameW(wide, kMaxWidePath, fullPath, nullptr);
    if (length == 0 || length >= static_cast<DWORD>(kMaxWidePath)) {
        return false;
    }
    const bool share = std::wcsncmp(fullPath, L"\\\\", 2) == 0;
    const int written = share ? _snwprintf(wide, static_cast<std::size_t>(capacity), L"\\\\?\\UNC\\%ls", fullPath + 2)
                              : _snwprintf(wide, static_cast<std::size_t>(capacity), L"\\\\?\\%ls", fullPath);
    return written > 0 && written < capacity;
}

// `utf8` as a NUL-terminated UTF-16 path in `wide`, in the long form when it
// needs it; false when it is not valid UTF-8 or does not fit.
bool toWide(const char* utf8, wchar_t* wide, int capacity) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide, capacity);
    if (length <= 0) {
        return false;
    }
    return length - 1 < kLongPath || toLongPath(wide, capacity);
}

// Whether `path` names something in the system's device namespace (\\.\ or
// \\?\) other than a path on a drive or a share: a raw volume (\\.\A:), a
// disk (\\.\PhysicalDrive1), a pipe. Such a thing is never an image.
bool isDevicePath(const wchar_t* path) {
    const bool deviceNamespace = (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/') &&
                                 (path[2] == L'.' || path[2] == L'?') && (path[3] == L'\\' || path[3] == L'/');
    if (!deviceNamespace) {
        return false;
    }
    const wchar_t* rest = path + 4;
    const bool drivePath = ((rest[0] >= L'A' && rest[0] <= L'Z') || (rest[0] >= L'a' && rest[0] <= L'z')) &&
                           rest[1] == L':' && (rest[2] == L'\\' || rest[2] == L'/');
    const bool sharePath = _wcsnicmp(rest, L"UNC\\", 4) == 0;
    return !drivePath && !sharePath;
}

// Whether the system takes `path` for a device: a path in its device
// namespace, or a name it keeps for one (NUL, CON, COM1, and on older
// systems the same with any extension, as AUX.d88), which it makes a path in
// that namespace when it makes the path absolute.
bool namesDevice(const wchar_t* path) {
    if (isDevicePath(path)) {
        return true;
    }
    const DWORD length = GetFullPathNameW(path, kMaxWidePath, fullPath, nullptr);
    return length > 0 && length < static_cast<DWORD>(kMaxWidePath) && isDevicePath(fullPath);
}

FileIdentity identityOf(HANDLE handle) {
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info)) {
        identity.known = true;
        identity.volume = info.dwVolumeSerialNumber;
        identity.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    return identity;
}

OpenedImage openFailure(const char* reason) {
    OpenedImage refused;
    refused.failure = reason;
    return refused;
}

// The system's reasons, in the words the C runtime uses for them, so that a
// message reads the same whichever layer failed.
const char* reasonFor(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return std::strerror(ENOENT);
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return std::strerror(EACCES);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::strerror(ENOSPC);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::strerror(EEXIST);
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_PARAMETER:
            return std::strerror(EINVAL);
        case ERROR_FILENAME_EXCED_RANGE:
            return std::strerror(ENAMETOOLONG);
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return std::strerror(ENOMEM);
        case ERROR_FILE_TOO_LARGE:
            return std::strerror(EFBIG);
        // A pipe whose reader has gone.
        case ERROR_NO_DATA:
        case ERROR_BROKEN_PIPE:
        case ERROR_PIPE_NOT_CONNECTED:
            return std::strerror(EPIPE);
        // A medium or a share that fails under a read or a write.
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_GEN_FAILURE:
        case ERROR_SECTOR_NOT_FOUND:
        case ERROR_IO_DEVICE:
        case ERROR_NOT_READY:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_NETNAME_DELETED:
        case ERROR_UNEXP_NET_ERR:
        case ERROR_BAD_NETPATH:
            return std::strerror(EIO);
        default:
            break;
    }
    static char text[32];
    std::snprintf(text, sizeof text, "system error %lu", static_cast<unsigned long>(error));
    return text;
}

wchar_t widePath[kMaxWidePath];
wchar_t wideTemp[kMaxWidePath];

// The output directory as given to -C, in UTF-16 and ending in a separator
// (or a drive's colon), so that an output name is joined to it; empty for
// the directory the command started in.
wchar_t outputDirectory[kMaxWidePath];
int outputDirectoryLength = 0;

// The output name `name` as a path in `wide`, in the long form when the
// whole needs it; false when it does not fit.
bool outputPath(const char* name, wchar_t* wide, int capacity) {
    if (outputDirectoryLength == 0) {
        return toWide(name, wide, capacity);
    }
    std::wmemcpy(wide, outputDirectory, static_cast<std::size_t>(outputDirectoryLength));
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide + outputDirectoryLength,
                                           capacity - outputDirectoryLength);
    if (length <= 0) {
        return false;
    }
    return outputDirectoryLength + length - 1 < kLongPath || toLongPath(wide, capacity);
}

// Held while a temporary file exists, from its creation until it has taken
// its name or is removed. Ctrl-C, Ctrl-Break or closing the console end
// the run from a thread of the console's own: its handler takes the lock
// and keeps it, so the run ends only once the file being written is in
// place, and leaves no temporary file; no other file can be begun
// meanwhile. This is what blocking the signals is on POSIX.
CRITICAL_SECTION tempLock;

BOOL WINAPI endOnceNoTemporaryExists(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        EnterCriticalSection(&tempLock);
    }
    return FALSE;  // the system's own handling ends the process
}

// Creates a new file beside `name` under a temporary name (temporary.h)
// that no file has yet, which it puts in `temp`.
HANDLE createTemporary(const wchar_t* name, wchar_t* temp, int capacity) {
    const wchar_t* base = name;
    for (const wchar_t* p = name; *p != L'\0'; ++p) {
        if (*p == L'\\' || *p == L'/' || *p == L':') base = p + 1;
    }
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        const unsigned long suffix = nextTemporarySuffix(GetCurrentProcessId(), GetTickCount());
        const int length = _snwprintf(temp, static_cast<std::size_t>(capacity), L"%.*ls.%ls.%06lx",
                                      static_cast<int>(base - name), name, base, suffix);
        if (length < 0 || length >= capacity) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return INVALID_HANDLE_VALUE;
        }
        const HANDLE handle = CreateFileW(temp, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return handle;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

// Writes all of `bytes`; 0, or the error that stopped it.
DWORD writeAll(HANDLE handle, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = size < 0x40000000u ? static_cast<DWORD>(size) : 0x40000000u;
        DWORD wrote = 0;
        if (!WriteFile(handle, bytes, chunk, &wrote, nullptr)) {
            return GetLastError();
        }
        if (wrote == 0) {
            return ERROR_WRITE_FAULT;  // no progress: trying again would loop for ever
        }
        bytes += wrote;
        size -= wrote;
    }
    return 0;
}

HANDLE handleOf(Stream stream) { return GetStdHandle(stream == Stream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE); }

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// Per stream: whether it is a console, which is written in UTF-16 through
// the console's own output. Anything else (a file, a pipe) gets bytes, each
// line feed as CR LF.
bool console[2] = {false, false};

// A line of text in UTF-16, and the same for the console with each line
// feed as CR LF. A line holds at most the console module's 8 KiB of UTF-8.
constexpr int kMaxLineUnits = 8192;
wchar_t wideLine[kMaxLineUnits + 1];
wchar_t consoleLine[2 * kMaxLineUnits + 1];

// `utf8` in consoleLine, with each line feed as CR LF; its length in
// units, or -1.
int toConsoleLine(const char* utf8) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wideLine, kMaxLineUnits + 1);
    if (units <= 0) {
        return -1;
    }
    int length = 0;
    for (int i = 0; i + 1 < units; ++i) {
        if (wideLine[i] == L'\n') {
            consoleLine[length++] = L'\r';
        }
        consoleLine[length++] = wideLine[i];
    }
    return length;
}

// Writes all `length` units; 0, or the error that stopped it.
DWORD writeConsoleUnits(HANDLE handle, const wchar_t* units, int length) {
    for (int done = 0; done < length;) {
        DWORD wrote = 0;
        if (!WriteConsoleW(handle, units + done, static_cast<DWORD>(length - done), &wrote, nullptr)) {
            return GetLastError();
        }
        if (wrote == 0) {
            return ERROR_WRITE_FAULT;
        }
        done += static_cast<int>(wrote);
    }
    return 0;
}

// `bytes` with each line feed as CR LF, in `out` of `room` bytes, which
// holds twice as many as `bytes` has; its length.
std::size_t withCrLf(const char* bytes, char* out) {
    std::size_t length = 0;
    for (; *bytes != '\0'; ++bytes) {
        if (*bytes == '\n') {
            out[length++] = '\r';
        }
        out[length++] = *bytes;
    }
    return length;
}

// Standard output's bytes not yet handed to the system, when it is a file
// or a pipe (a console is written at once). The end of a run at a fault of
// the image's mapping hands them on from the fault's handler, which may
// read nothing but lock-free atomics and text prepared before: so they are
// atomics, as on POSIX.
constexpr std::size_t kOutputRoom = 4096;
std::atomic<char> outputBuffer[kOutputRoom];
std::atomic<std::size_t> outputPending{0};
// Set once a write of standard output failed: nothing more goes there.
std::atomic<bool> outputBroken{false};

// Writes the pending bytes of standard output, from a copy; 0 or the error.
DWORD writePendingOutput() {
    char bytes[kOutputRoom];
    const std::size_t pending = outputPending.load();
    for (std::size_t i = 0; i < pending; ++i) {
        bytes[i] = outputBuffer[i].load(std::memory_order_relaxed);
    }
    outputPending.store(0);
    return writeAll(handleOf(Stream::kOut), reinterpret_cast<const std::uint8_t*>(bytes), pending);
}

const char* outputFailure(DWORD error) {
    outputBroken.store(true);
    return reasonFor(error);
}

// Text that is not ASCII and has no Shift_JIS form (a path given to the
// command) goes to a file or pipe in the ANSI code page, as the command line
// once arrived in it.
char ansiLine[3 * kMaxLineUnits + 1];

const char* inAnsiCodePage(const char* utf8) {
    bool ascii = true;
    for (const char* p = utf8; *p != '\0'; ++p) {
        ascii = ascii && static_cast<unsigned char>(*p) < 0x80;
    }
    if (ascii || MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wideLine, kMaxLineUnits + 1) <= 0 ||
        WideCharToMultiByte(CP_ACP, 0, wideLine, -1, ansiLine, sizeof ansiLine, nullptr, nullptr) <= 0) {
        return utf8;
    }
    return ansiLine;
}

}  // namespace

const char* const kHelpSwitch = "/?";

void beginRun() {
    console[0] = isConsole(handleOf(Stream::kOut));
    console[1] = isConsole(handleOf(Stream::kErr));
    outputBroken.store(false);
    static bool lockReady = false;
    if (!lockReady) {
        InitializeCriticalSection(&tempLock);
        lockReady = true;
    }
    SetConsoleCtrlHandler(endOnceNoTemporaryExists, TRUE);
}

Reader readerOf(Stream stream) { return console[stream == Stream::kOut ? 0 : 1] ? Reader::kUtf8 : Reader::kBytes; }

char** utf8Arguments(int argc, wchar_t* argv[]) {
    // The command line holds at most 32,767 UTF-16 units; each takes at most
    // three bytes of UTF-8.
    static char bytes[3 * 32768 + 1];
    static char* words[16384 + 1];
    int used = 0;
    int count = 0;
    for (; count < argc && count < 16384; ++count) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, argv[count], -1, bytes + used,
                                               static_cast<int>(sizeof bytes) - used, nullptr, nullptr);
        if (length <= 0) {
            break;
        }
        words[count] = bytes + used;
        used += length;
    }
    words[count] = nullptr;
    return words;
}

OpenedImage openImage(const char* path) {
    if (!toWide(path, widePath, kMaxWidePath)) {
        return openFailure(std::strerror(ENAMETOOLONG));  // the command line's words are valid UTF-8
    }
    if (namesDevice(widePath)) {
        return openFailure(kNotRegularFile);
    }
    // What is not a file is refused unopened: opening a device may act on it.
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExW(widePath, GetFileExInfoStandard, &attributes)) {
        return openFailure(reasonFor(GetLastError()));
    }
    if ((attributes.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return openFailure(kNotRegularFile);
    }
    // The path may name something else by the time it is opened: the open
    // file is asked again. A directory does not open without backup
    // semantics, and only a file on a disk is kept.
    const HANDLE handle = CreateFileW(widePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return openFailure(reasonFor(GetLastError()));
    }
    BY_HANDLE_FILE_INFORMATION info;
    const char* failure = nullptr;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        failure = kNotRegularFile;
    } else if (!GetFileInformationByHandle(handle, &info)) {
        failure = reasonFor(GetLastError());
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        failure = kNotRegularFile;
    }
    if (failure != nullptr) {
        CloseHandle(handle);
        return openFailure(failure);
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd == -1) {
        const char* reason = std::strerror(errno);
        CloseHandle(handle);
        return openFailure(reason);
    }
    OpenedImage opened;
    opened.file = _fdopen(fd, "rb");
    if (opened.file == nullptr) {
        const char* reason = std::strerror(errno);
        _close(fd);  // closes the handle too
        return openFailure(reason);
    }
    opened.identity = identityOf(handle);
    return opened;
}

const char* useOutputDirectory(const char* path) {
    outputDirectoryLength = 0;
    if (path == nullptr) {
        return nullptr;
    }
    // Room is left for the separator.
    if (!toWide(path, outputDirectory, kMaxWidePath - 1)) {
        return std::strerror(ENAMETOOLONG);  // the command line's words are valid UTF-8
    }
    if (outputDirectory[0] == L'\0') {
        return std::strerror(ENOENT);  // as on POSIX: no directory has no name
    }
    const DWORD attributes = GetFileAttributesW(outputDirectory);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return reasonFor(GetLastError());
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return std::strerror(ENOTDIR);
    }
    int length = static_cast<int>(std::wcslen(outputDirectory));
    const wchar_t last = outputDirectory[length - 1];
    if (last != L'\\' && last != L'/' && last != L':') {
        outputDirectory[length++] = L'\\';
    }
    outputDirectoryLength = length;
    return nullptr;
}

FileIdentity identifyEntry(const char* name) {
    if (!outputPath(name, widePath, kMaxWidePath)) {
        return FileIdentity{};
    }
    // No access rights are asked for: the handle only serves to ask which
    // file it is, whoever else has it open. A link is opened as itself.
    const HANDLE handle =
        CreateFileW(widePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return FileIdentity{};
    }
    const FileIdentity identity = identityOf(handle);
    CloseHandle(handle);
    return identity;
}

const char* replaceFile(const char* name, const std::uint8_t* bytes, std::size_t size) {
    if (!outputPath(name, widePath, kMaxWidePath)) {
        return std::strerror(EINVAL);
    }
    EnterCriticalSection(&tempLock);
    const HANDLE handle = createTemporary(widePath, wideTemp, kMaxWidePath);
    DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (handle != INVALID_HANDLE_VALUE) {
        error = writeAll(handle, bytes, size);
        if (!CloseHandle(handle) && error == 0) {
            error = GetLastError();
        }
        if (error == 0 && !MoveFileExW(wideTemp, widePath, MOVEFILE_REPLACE_EXISTING)) {
            error = GetLastError();
        }
        if (error != 0) {
            DeleteFileW(wideTemp);
        }
    }
    LeaveCriticalSection(&tempLock);
    return error != 0 ? reasonFor(error) : nullptr;
}

const char* systemReason(int code) { return reasonFor(static_cast<DWORD>(code)); }

const char* writeText(Stream stream, const ConsoleText& text) {
    const HANDLE handle = handleOf(stream);
    if (console[stream == Stream::kOut ? 0 : 1]) {
        const int length = toConsoleLine(text.utf8);
        const DWORD error = length < 0 ? GetLastError() : writeConsoleUnits(handle, consoleLine, length);
        if (error == 0) {
            return nullptr;
        }
        return stream == Stream::kOut ? outputFailure(error) : reasonFor(error);
    }
    static char line[2 * sizeof ansiLine];
    const std::size_t size = withCrLf(text.shiftJis != nullptr ? text.shiftJis : inAnsiCodePage(text.utf8), line);
    if (stream == Stream::kErr) {
        const DWORD error = writeAll(handle, reinterpret_cast<const std::uint8_t*>(line), size);
        return error != 0 ? reasonFor(error) : nullptr;
    }
    if (size > kOutputRoom - outputPending.load()) {
        if (const char* reason = flush(Stream::kOut)) {
            return reason;
        }
        if (size > kOutputRoom) {
            const DWORD error = writeAll(handle, reinterpret_cast<const std::uint8_t*>(line), size);
            return error != 0 ? outputFailure(error) : nullptr;
        }
    }
    const std::size_t pending = outputPending.load();
    for (std::size_t i = 0; i < size; ++i) {
        outputBuffer[pending + i].store(line[i], std::memory_order_relaxed);
    }
    outputPending.store(pending + size);
    return nullptr;
}

const char* flush(Stream stream) {
    if (stream != Stream::kOut || outputPending.load() == 0) {
        return nullptr;  // nothing else is buffered
    }
    const DWORD error = writePendingOutput();
    return error != 0 ? outputFailure(error) : nullptr;
}

namespace {

// The words the end of a run at a fault writes, by the fault's error
// (kFileShrank, then kMappingFault) and stream, in the stream's own form:
// UTF-16 for a console, bytes for anything else, with CR LF line ends.
struct PreparedWords {
    char bytes[2 * sizeof ansiLine];
    std::atomic<std::size_t> size{0};
};
PreparedWords faultWords[2][2];
static_assert(std::atomic<char>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "the end of a run at a fault may only read lock-free atomics");

void prepare(PreparedWords& words, Stream stream, const char* utf8) {
    std::size_t size = 0;
    if (utf8 != nullptr && console[stream == Stream::kOut ? 0 : 1]) {
        const int units = toConsoleLine(utf8);
        size = units > 0 ? static_cast<std::size_t>(units) * sizeof(wchar_t) : 0;
        std::memcpy(words.bytes, consoleLine, size);
    } else if (utf8 != nullptr) {
        size = withCrLf(stream == Stream::kOut ? utf8 : inAnsiCodePage(utf8), words.bytes);
    }
    words.size.store(size);
}

// Writes prepared words to `stream`.
void writeWords(Stream stream, const PreparedWords& words) {
    const std::size_t size = words.size.load();
    if (console[stream == Stream::kOut ? 0 : 1]) {
        writeConsoleUnits(handleOf(stream), reinterpret_cast<const wchar_t*>(words.bytes),
                          static_cast<int>(size / sizeof(wchar_t)));
    } else {
        writeAll(handleOf(stream), reinterpret_cast<const std::uint8_t*>(words.bytes), size);
    }
}

}  // namespace

void prepareFaultEnd(const FaultWords& shrank, const FaultWords& fault) {
    const FaultWords* words[2] = {&shrank, &fault};
    for (int which = 0; which < 2; ++which) {
        prepare(faultWords[which][0], Stream::kOut, words[which]->outputTail);
        prepare(faultWords[which][1], Stream::kErr, words[which]->errorLine);
    }
    d88::setFaultExit(endRunAtFault);
}

// In the reader's vectored exception handler: it reads only lock-free
// atomics and the words prepared before the walk, and calls only the
// system's writing functions and TerminateProcess, none of which takes a
// lock of the process or allocates, as such a handler must not. No
// temporary file is ever pending at a fault: a file's bytes are out of the
// image before its temporary exists.
void endRunAtFault(int error) {
    const int which = error == d88::kFileShrank ? 0 : 1;
    if (!outputBroken.load() && writePendingOutput() == 0) {
        writeWords(Stream::kOut, faultWords[which][0]);
    }
    writeWords(Stream::kErr, faultWords[which][1]);
    TerminateProcess(GetCurrentProcess(), 1);
    ExitProcess(1);  // not reached: the process ends in TerminateProcess
}

namespace {

// Process `id`'s entry in `snapshot`, the system's list of processes;
// false when it is not there.
bool findProcess(HANDLE snapshot, DWORD id, PROCESSENTRY32W* entry) {
    entry->dwSize = sizeof *entry;
    for (BOOL more = Process32FirstW(snapshot, entry); more; more = Process32NextW(snapshot, entry)) {
        if (entry->th32ProcessID == id) {
            return true;
        }
    }
    return false;
}

// Whether the process that started this one runs explorer.exe.
bool startedByExplorer() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return false;
    }
    PROCESSENTRY32W self;
    PROCESSENTRY32W parent;
    const bool explorer = findProcess(snapshot, GetCurrentProcessId(), &self) &&
                          findProcess(snapshot, self.th32ParentProcessID, &parent) &&
                          _wcsicmp(parent.szExeFile, L"explorer.exe") == 0;
    CloseHandle(snapshot);
    return explorer;
}

}  // namespace

LaunchFacts launchFacts() {
    LaunchFacts facts;
    // With room for one process, the count comes back all the same when
    // there are more.
    DWORD process = 0;
    facts.consoleProcesses = GetConsoleProcessList(&process, 1);
    facts.inputIsConsole = isConsole(GetStdHandle(STD_INPUT_HANDLE));
    facts.outputIsConsole = isConsole(handleOf(Stream::kOut));
    facts.errorIsConsole = isConsole(handleOf(Stream::kErr));
    facts.noWait = std::getenv(kNoWaitVariable);
    // Asked only where it decides: the system's list of processes takes a
    // while to make.
    facts.parentIsExplorer = facts.consoleProcesses == 1 && startedByExplorer();
    return facts;
}

namespace {

wchar_t wideFolder[kMaxWidePath];
char utf8Folder[3 * kMaxWidePath];

// `path` made absolute in wideFolder, up to its last part when `parent`,
// and as UTF-8 in utf8Folder; null when it cannot be. The path is shown to
// the user, so it is never given the long-path prefix here (the system
// makes a path absolute whatever its length).
const char* absoluteFolder(const char* path, bool parent) {
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, widePath, kMaxWidePath) <= 0) {
        return nullptr;
    }
    wchar_t* filePart = nullptr;
    const DWORD length = GetFullPathNameW(widePath, kMaxWidePath, wideFolder, &filePart);
    if (length == 0 || length >= static_cast<DWORD>(kMaxWidePath)) {
        return nullptr;
    }
    if (parent) {
        if (filePart == nullptr) {
            return nullptr;  // no file named, or a device
        }
        // C:\disk.d88 is in C:\, C:\images\disk.d88 in C:\images.
        wchar_t* end = filePart;
        if (end - wideFolder >= 2 && end[-2] != L':') {
            --end;
        }
        *end = L'\0';
    }
    return WideCharToMultiByte(CP_UTF8, 0, wideFolder, -1, utf8Folder, sizeof utf8Folder, nullptr, nullptr) > 0
               ? utf8Folder
               : nullptr;
}

}  // namespace

const char* absolutePath(const char* path) { return absoluteFolder(path, false); }

const char* folderOf(const char* path) { return absoluteFolder(path, true); }

void waitForEnter() {
    const HANDLE input = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdin)));
    DWORD mode = 0;
    if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
        return;
    }
    FlushConsoleInputBuffer(input);
    // A console reads whole lines unless its mode says otherwise; either way
    // Enter arrives as a carriage return.
    wchar_t keys[64];
    for (;;) {
        DWORD got = 0;
        if (!ReadConsoleW(input, keys, 64, &got, nullptr) || got == 0) {
            return;
        }
        for (DWORD i = 0; i < got; ++i) {
            if (keys[i] == L'\r' || keys[i] == L'\n') {
                return;
            }
        }
    }
}

}  // namespace host
