#include "print/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "print/hex.h"
#include "print/messages.h"
#include "print/utf8.h"

namespace cutter {

namespace {

// Why standard output failed, kept from the moment it did; empty while it
// has not. Once it has, nothing more is written to it: its reader is gone
// or its device is full.
char outputFailure[256];

// A line is formatted into `formatted`, then shown in `line` (or a
// prepared line).
char formatted[kLineSize];
char line[kLineSize];

bool outputFailed() { return outputFailure[0] != '\0'; }

void noteOutputResult(const char* reason) {
    if (reason != nullptr && !outputFailed()) {
        std::snprintf(outputFailure, sizeof outputFailure, "%s", reason[0] != '\0' ? reason : "?");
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

// How many bytes at `text` (`left` of them) form a control that `reader`
// would act on: a C0 control or DEL for any reader; a C1 control too for one
// of UTF-8, as U+0080-U+009F (two bytes), and for a terminal of another
// locale, as the bytes 0x80-0x9F. 0 for a byte shown as itself.
std::size_t controlLength(const unsigned char* text, std::size_t left, host::Reader reader) {
    const unsigned char byte = text[0];
    if (byte < 0x20 || byte == 0x7F) {
        return 1;
    }
    if (reader == host::Reader::kUtf8 && byte >= 0x80) {
        const Utf8Character c = decodeUtf8(text, left);
        return c.character >= 0x80 && c.character <= 0x9F ? c.length : 0;
    }
    if (reader == host::Reader::kOtherTerminal && byte >= 0x80 && byte <= 0x9F) {
        return 1;
    }
    return 0;
}

}  // namespace

void escapeLine(const char* text, std::size_t length, host::Reader reader, char (&out)[kLineSize]) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const std::size_t room = sizeof out - 2;  // the line feed and the NUL
    std::size_t used = 0;
    for (std::size_t at = 0; at < length;) {
        const std::size_t control = controlLength(bytes + at, length - at, reader);
        if (used + (control == 0 ? 1 : 4 * control) > room) {
            break;
        }
        if (control == 0) {
            out[used++] = text[at++];
            continue;
        }
        for (const std::size_t end = at + control; at < end; ++at) {
            putEscapedByte(out + used, bytes[at]);
            used += 4;
        }
    }
    out[used++] = '\n';
    out[used] = '\0';
}

namespace {

// The line printLine(stream, format, ...) writes, in `out`; false when the
// C library could not format it.
bool formatLine(char (&out)[kLineSize], Stream stream, const char* format, std::va_list args) {
    const int length = std::vsnprintf(formatted, sizeof formatted, format, args);
    if (length < 0) {
        return false;
    }
    // The format's own text holds no control but its final line feed: the
    // rest of the line, the names and paths in it, is shown without one.
    std::size_t body = std::strlen(formatted);
    if (static_cast<std::size_t>(length) < sizeof formatted && body > 0 && formatted[body - 1] == '\n') {
        --body;
    }
    escapeLine(formatted, body, host::readerOf(stream), out);
    return true;
}

}  // namespace

void beginConsole() { outputFailure[0] = '\0'; }

void print(Stream stream, const host::ConsoleText& text) { write(stream, text); }

// The same bytes in both forms: a reader that would get the Shift_JIS form
// (a pipe, a file, a terminal in another locale) gets the UTF-8 as well,
// and no code page is applied to it.
void printUtf8(Stream stream, const char* text) { write(stream, host::ConsoleText{text, text}); }

void printLine(Stream stream, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const bool made = formatLine(line, stream, format, args);
    va_end(args);
    if (!made) {
        return;
    }
    write(stream, host::ConsoleText{line, nullptr});
}

void prepareLine(PreparedLine& prepared, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    if (!formatLine(prepared.text, Stream::kErr, format, args)) {
        prepared.text[0] = '\0';
    }
    va_end(args);
}

bool finishConsole() {
    if (!outputFailed()) {
        noteOutputResult(host::flush(Stream::kOut));
    }
    if (!outputFailed()) {
        return true;
    }
    printLine(Stream::kErr, kWriteFailedFormat, kStandardOutputName, outputFailure);
    return false;
}

}  // namespace cutter
