// A line that repeats a path or an option, as each reader of a stream gets
// it: the controls that reader would act on shown as \xNN, every other byte
// as it is, and a line too long for the console's room cut short before a
// whole byte or \xNN, its line feed kept.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/host.h"
#include "print/console.h"

namespace {

using host::Reader;

std::string escaped(const std::string& text, Reader reader) {
    char out[cutter::kLineSize];
    std::memset(out, 'Z', sizeof out);
    cutter::escapeLine(text.data(), text.size(), reader, out);
    return std::string(out, strnlen(out, sizeof out));
}

TEST(EscapeLine, EachReaderGetsTheControlsItWouldActOnEscaped) {
    const struct {
        const char* name;
        std::string text;
        // The line without its line feed; empty: the text as it is.
        std::string bytes;  // a pipe, a file, a Shift_JIS terminal
        std::string utf8;   // a UTF-8 terminal, a Windows console
        std::string other;  // a terminal of any other locale
    } cases[] = {
        {"0x1F is a control, 0x20 is not", "a\x1F b", "a\\x1f b", "a\\x1f b", "a\\x1f b"},
        {"NUL, tab and line feed", std::string("\0\t\n", 3), "\\x00\\x09\\x0a", "\\x00\\x09\\x0a",
         "\\x00\\x09\\x0a"},
        {"DEL, and the tilde before it", "~\x7F", "~\\x7f", "~\\x7f", "~\\x7f"},
        {"a backslash stays: it separates a Windows path", "C:\\d88\\a.d88", "", "", ""},
        {"U+0080, the first C1 control as UTF-8", "\xC2\x80", "", "\\xc2\\x80", "\xC2\\x80"},
        {"U+009F, the last", "\xC2\x9F", "", "\\xc2\\x9f", "\xC2\\x9f"},
        {"U+00A0, past them", "\xC2\xA0", "", "", ""},
        {"a C1 control among characters", "\xE3\x83\x87\xC2\x9B" "2J", "", "\xE3\x83\x87\\xc2\\x9b" "2J",
         "\xE3\\x83\\x87\xC2\\x9b" "2J"},
        {"the bytes 0x80 and 0x9F alone, and 0xA0", "\x80\x9F\xA0", "", "", "\\x80\\x9f\xA0"},
        // A terminal of UTF-8 shows a byte that is no UTF-8 as U+FFFD, never
        // as a control.
        {"an overlong C1 control, a lead byte at the end", "\xC1\x9B" "A\xC2", "", "", "\xC1\\x9b" "A\xC2"},
        {"a character of four bytes, three of them 0x80-0x9F", "\xF0\x9F\x98\x80", "", "",
         "\xF0\\x9f\\x98\\x80"},
        {"an empty line", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escaped(c.text, Reader::kBytes), (c.bytes.empty() ? c.text : c.bytes) + "\n");
        EXPECT_EQ(escaped(c.text, Reader::kUtf8), (c.utf8.empty() ? c.text : c.utf8) + "\n");
        EXPECT_EQ(escaped(c.text, Reader::kOtherTerminal), (c.other.empty() ? c.text : c.other) + "\n");
    }
}

// The room holds a line of kLineSize - 2 bytes, its line feed and the NUL.
// A longer line ends at the last byte or \xNN that fits, and a control of
// two bytes (a C1 control as UTF-8) is shown whole or not at all.
TEST(EscapeLine, ALineLongerThanTheRoomIsCutBeforeAnEscapeAndStillEnds) {
    const std::size_t room = cutter::kLineSize - 2;
    auto x = [](std::size_t count) { return std::string(count, 'x'); };
    const struct {
        const char* name;
        Reader reader;
        std::string text;
        std::string line;  // without its line feed
    } cases[] = {
        {"a line that fills the room", Reader::kBytes, x(room), x(room)},
        {"one byte more", Reader::kBytes, x(room + 1), x(room)},
        {"far more", Reader::kBytes, x(3 * room), x(room)},
        {"a \\xNN that just fits", Reader::kBytes, x(room - 4) + "\x1B", x(room - 4) + "\\x1b"},
        {"a \\xNN that would not fit, and bytes that would", Reader::kBytes, x(room - 3) + "\x1B" "yy",
         x(room - 3)},
        {"a C1 control that just fits", Reader::kUtf8, x(room - 8) + "\xC2\x9B", x(room - 8) + "\\xc2\\x9b"},
        {"a C1 control of which half would fit", Reader::kUtf8, x(room - 7) + "\xC2\x9B", x(room - 7)},
        {"the same bytes for a pipe", Reader::kBytes, x(room - 7) + "\xC2\x9B", x(room - 7) + "\xC2\x9B"},
        {"a byte 0x9B that would not fit", Reader::kOtherTerminal, x(room - 3) + "\x9B", x(room - 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escaped(c.text, c.reader), c.line + "\n");
    }
}

}  // namespace
