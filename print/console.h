// Everything the command prints goes through here. Lines keep their order
// on a console that shows both streams (standard output is handed to the
// system before each line on standard error), and a standard output that
// fails is remembered, so the run can end with status 1 and say why.
#ifndef PRINT_CONSOLE_H
#define PRINT_CONSOLE_H

#include <cstddef>

#include "platform/host.h"

namespace cutter {

using host::Stream;

// Forgets the failure of an earlier run (the command may run more than
// once in one process, as under the fuzzer).
void beginConsole();

// A fixed text.
void print(Stream stream, const host::ConsoleText& text);

// Text that is UTF-8 for every reader: a terminal in any locale, a
// console, a pipe or a file, on every host (the JSON listing). It may stop
// anywhere between two characters; a line feed is the host's line ending.
void printUtf8(Stream stream, const char* text);

// A line made from `format`, whose arguments are names, paths, options and
// numbers. The format holds no control but its final line feed; any other
// control byte of the line that the stream's reader would act on (see
// host::Reader) is shown as \xNN, so that a path or an option given to the
// command can neither act on a terminal nor break the line.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void printLine(Stream stream, const char* format, ...);

// Hands standard output to the system. When it failed, now or earlier,
// says so on standard error and returns false.
bool finishConsole();

// Room for a line with a path in it; a longer path is cut short.
constexpr std::size_t kLineSize = 8192;

// `length` bytes of `text` as one line for `reader`, with its line feed, in
// `out`: each byte of a control that the reader would act on (see
// host::Reader) shown as \xNN, as a disk's name shows it, so that a path or
// an option given to the command can neither act on a terminal nor break
// the line. (The backslash stays itself: it separates a Windows path.) What
// does not fit is cut off before a whole byte or \xNN; the line feed ends
// the line all the same.
void escapeLine(const char* text, std::size_t length, host::Reader reader, char (&out)[kLineSize]);

// A line made now, as printLine would make it for standard error, for a
// moment that may not make it (see host::prepareFaultWords).
struct PreparedLine {
    char text[kLineSize];
};
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void prepareLine(PreparedLine& line, const char* format, ...);

}  // namespace cutter

#endif
