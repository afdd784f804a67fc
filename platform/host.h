// Everything the command does that differs between POSIX, Windows and the
// browser, behind one narrow interface: opening the image, telling files
// apart, replacing an output file, writing text to the console streams, and
// telling how the command was started. host_posix.cpp, host_windows.cpp and
// host_web.cpp implement it; the build picks one. Paths and texts cross this
// interface as UTF-8; only the implementations convert.
#ifndef PLATFORM_HOST_H
#define PLATFORM_HOST_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/launch.h"

namespace host {

// Readies the process for a run: a reader of standard output that goes away
// must not end it before every file is written, and each console stream
// learns what its reader needs.
void beginRun();

// The host's own way of asking a command for help, besides -h and --help:
// "/?" on Windows; null where there is none.
extern const char* const kHelpSwitch;

// Windows only: the command line's words, which arrive in UTF-16 (whatever
// the ANSI code page could hold), as UTF-8.
char** utf8Arguments(int argc, wchar_t* argv[]);

// The browser only: the page keeps the image's bytes (the first
// d88::kMaxFilePosition + 1 of them, at most) of a file of `size` bytes,
// and openImage opens those, whatever the path.
void useImage(std::int64_t size);

// ------------------------------------------------------------------ files

// Which file something is, told apart by the file system rather than by a
// path's spelling.
struct FileIdentity {
    bool known = false;  // false when there is no such file or it cannot be asked
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
};

inline bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.volume == b.volume && a.file == b.file;
}

// The image, opened for binary reading, and which file it is; or why it
// could not be opened.
struct OpenedImage {
    std::FILE* file = nullptr;
    FileIdentity identity;
    const char* failure = nullptr;  // when `file` is null: the system's reason, or kNotRegularFile
};

// The reason for what openImage refuses without opening it.
constexpr char kNotRegularFile[] = "not a regular file";

// Opens the file at `path` if it is a regular file. Anything else (a
// directory, a FIFO, a socket, a device) is refused unopened; a FIFO is
// never waited on.
OpenedImage openImage(const char* path);

// Makes the directory at `path` (relative to where the command started) the
// output directory, in which identifyEntry and replaceFile find their
// names; null makes it the directory the command started in. Returns null,
// or the system's reason when `path` is not a directory that can be used;
// the output directory is then the one the command started in.
const char* useOutputDirectory(const char* path);

// Which file the entry `name` of the output directory is. A link is not
// followed: the answer is the link itself.
FileIdentity identifyEntry(const char* name);

// Replaces the entry `name` of the output directory with a new regular file
// that holds `size` bytes: the bytes go to a new temporary file beside it,
// which then takes the name in one step. Whatever stood at the name before
// (a file, a link, a FIFO) is replaced, never opened or followed; on any
// failure it is left as it was and the temporary file is gone. Returns null
// on success, else the system's reason.
const char* replaceFile(const char* name, const std::uint8_t* bytes, std::size_t size);

// The system's reason for the error `code`, as the host's reading of the
// image reports it: an errno value on POSIX, the system's own error code on
// Windows.
const char* systemReason(int code);

// ---------------------------------------------------------------- console

enum class Stream { kOut, kErr };

// A text for the console, in the forms its readers need.
struct ConsoleText {
    const char* utf8;       // the text as UTF-8
    const char* shiftJis;   // its Shift_JIS bytes; null when it is ASCII
                            // around names and paths given to the command,
                            // or only ever goes to a Windows console
};

// Who reads a console stream, as far as what is safe to show it goes.
enum class Reader {
    kBytes,          // a pipe or a file, or a terminal in a Shift_JIS locale:
                     // it gets the exact bytes, controls aside
    kUtf8,           // a terminal in a UTF-8 locale, a Windows console: it
                     // acts on C1 controls (U+0080-U+009F) too
    kOtherTerminal,  // a terminal in any other locale: it acts on the bytes
                     // 0x80-0x9F as C1 controls
};

// Known from beginRun on.
Reader readerOf(Stream stream);

// Writes `text` (whole lines) to the stream in the form the stream's reader
// needs. Returns null, or the system's reason when the write failed; a
// stream that failed is not written again. Standard output may be
// buffered; standard error never is.
const char* writeText(Stream stream, const ConsoleText& text);
// Hands what the stream buffers to the system; null or the reason it failed.
const char* flush(Stream stream);

// ------------------------------------------------------ a fault's end

// What a run says when a fault of the image's mapping cuts it short: the
// text standard output ends with (the rest of a JSON document, or empty)
// and standard error's last line. UTF-8, as for writeText.
struct FaultWords {
    const char* outputTail;
    const char* errorLine;
};

// Readies the end of a run at a fault of the image's mapping, with the words
// for each error the reader's fault exit gives (d88::kFileShrank and
// d88::kMappingFault), and makes endRunAtFault the reader's fault exit
// (d88::setFaultExit), so that an image opened from now on may be mapped.
// The words are turned into each stream's own form now: the end at a fault
// only writes them.
void prepareFaultEnd(const FaultWords& shrank, const FaultWords& fault);

// The reader's fault exit (see d88/image_file.h): hands standard output's
// pending bytes to the system, writes the words prepared for `error`, and
// ends the process with status 1. Called from the fault's handler, so it
// reads nothing but lock-free atomics and the words prepared before.
[[noreturn]] void endRunAtFault(int error);

// ------------------------------------------------------------- starting

// The facts that tell how the command was started (launch.h). Only Windows
// starts a console program in a window of its own; elsewhere the process
// counts as having no console.
LaunchFacts launchFacts();

// The absolute path, as UTF-8, of the directory at `path` (absolutePath) or
// of the directory that holds the file at `path` (folderOf); null when it
// cannot be told. Each keeps its answer until its next call.
const char* absolutePath(const char* path);
const char* folderOf(const char* path);

// Waits until Enter is pressed at the console of standard input; keys
// pressed before the call do not count. Returns at once when there is no
// such console.
void waitForEnter();

// The browser only: the stream's text written since the last call of
// forgetWritten(), as UTF-8, for the page to read.
struct Written {
    const char* text;
    std::size_t length;
};
Written written(Stream stream);
void forgetWritten();

}  // namespace host

#endif
