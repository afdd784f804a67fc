#include "cutter/console.h"

#include <cstdarg>
#include <cstdio>

#include "cutter/messages.h"

namespace cutter {

namespace {

// Why standard output failed, kept from the moment it did; empty while it
// has not. Once it has, nothing more is written to it: its reader is gone
// or its device is full.
char outputFailure[256];
// The line that says so, with room for the reason.
char outputFailureLine[sizeof outputFailure + 64];

char line[kLineSize];

bool outputFailed() { return outputFailure[0] != '\0'; }

// Copies `text` into `out` as far as it fits, NUL-terminated; where `out`
// ends. A plain loop, which a signal handler may run.
char* copyText(char* out, const char* end, const char* text) {
    while (*text != '\0' && out + 1 < end) {
        *out++ = *text++;
    }
    *out = '\0';
    return out;
}

void noteOutputResult(const char* reason) {
    if (reason != nullptr && !outputFailed()) {
        copyText(outputFailure, outputFailure + sizeof outputFailure, reason[0] != '\0' ? reason : "?");
    }
}

// `format` with its %s, in turn, replaced by `first` and `second`: the C
// library's formatting may not run in a signal handler.
void fillFormat(char* out, const char* end, const char* format, const char* first, const char* second) {
    const char* arguments[] = {first, second};
    int used = 0;
    for (const char* p = format; *p != '\0' && out + 1 < end; ++p) {
        if (p[0] == '%' && p[1] == 's' && used < 2) {
            out = copyText(out, end, arguments[used++]);
            ++p;
        } else {
            *out++ = *p;
        }
    }
    *out = '\0';
}

// The line a printLine(format, ...) makes, in `out`.
void formatLine(char (&out)[kLineSize], const char* format, std::va_list args) {
    const int length = std::vsnprintf(out, sizeof out, format, args);
    if (length >= static_cast<int>(sizeof out)) {
        out[sizeof out - 2] = '\n';  // still a whole line
    }
}

void write(Stream stream, const host::ConsoleText& text) {
    if (stream == Stream::kOut) {
        if (!outputFailed()) {
            noteOutputResult(host::writeText(Stream::kOut, text));
        }
        return;
    }
    if (!outputFailed()) {
        noteOutputResult(host::flush(Stream::kOut));
    }
    // A failure of standard error itself has nowhere to be told.
    host::writeText(Stream::kErr, text);
}

}  // namespace

void beginConsole() { outputFailure[0] = '\0'; }

void print(Stream stream, const host::ConsoleText& text) { write(stream, text); }

void printLine(Stream stream, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    formatLine(line, format, args);
    va_end(args);
    write(stream, host::ConsoleText{line, nullptr});
}

void prepareLine(PreparedLine& prepared, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    formatLine(prepared.text, format, args);
    va_end(args);
}

bool finishConsole() {
    if (!outputFailed()) {
        noteOutputResult(host::flush(Stream::kOut));
    }
    if (!outputFailed()) {
        return true;
    }
    fillFormat(outputFailureLine, outputFailureLine + sizeof outputFailureLine, kWriteFailedFormat,
               kStandardOutputName, outputFailure);
    write(Stream::kErr, host::ConsoleText{outputFailureLine, nullptr});
    return false;
}

void endConsoleAtFault(const PreparedLine& prepared) {
    write(Stream::kErr, host::ConsoleText{prepared.text, nullptr});
    finishConsole();
}

}  // namespace cutter
