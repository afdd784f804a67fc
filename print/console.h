// Everything the command prints goes through here. Lines keep their order
// on a console that shows both streams (standard output is handed to the
// system before each line on standard error), and a standard output that
// fails is remembered, so the run can end with status 1 and say why. A run
// may also end from the handler of a fault of the image's mapping, which on
// POSIX is a signal handler: the line it ends with is made beforehand, and
// what it does then formats nothing.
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
// says so on standard error and returns false. Formats nothing, and calls
// only what the host's writing calls.
bool finishConsole();

// Room for a line with a path in it; a longer path is cut short.
constexpr std::size_t kLineSize = 8192;

// A line made now for a moment that may not make it, as printLine would.
struct PreparedLine {
    char text[kLineSize];
};
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void prepareLine(PreparedLine& line, const char* format, ...);

// The console's end of a run that a fault of the image's mapping ends, from
// the fault's handler: `line` on standard error (standard output handed to
// the system before it), then as finishConsole.
void endConsoleAtFault(const PreparedLine& line);

}  // namespace cutter

#endif
