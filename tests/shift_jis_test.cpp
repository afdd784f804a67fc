// Disk names as the listing shows them: Shift_JIS made UTF-8 for a terminal
// of UTF-8, kept as stored for a pipe, and ASCII alone for a terminal that
// reads neither, with the same bytes shown as \xNN in each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print/shift_jis.h"

namespace {

struct Shown {
    std::string utf8;
    std::string stored;
    std::string ascii;
};

std::string form(const std::string& text, cutter::NameForm nameForm) {
    const auto length = static_cast<std::int32_t>(text.size());
    // Exactly the room the header promises, so that a sanitizer build sees
    // any write past it.
    std::vector<char> out(static_cast<std::size_t>(cutter::shiftJisFormSize(length)));
    cutter::showShiftJis(reinterpret_cast<const std::uint8_t*>(text.data()), length, nameForm, out.data());
    return out.data();
}

Shown show(const std::string& text) {
    return {form(text, cutter::NameForm::kUtf8), form(text, cutter::NameForm::kStored),
            form(text, cutter::NameForm::kAscii)};
}

// The ASCII form differs from the stored one only where a character is
// not ASCII: it shows each of its bytes as \xNN.
TEST(ShiftJis, CharactersAreShownAndTheRestEscaped) {
    const struct {
        const char* name;
        std::string text;
        std::string utf8;
        std::string stored;  // empty: the same as the text
        std::string ascii;   // empty: the same as the stored form
    } cases[] = {
        {"ASCII", "SAMPLE 1~", "SAMPLE 1~", "", ""},
        {"kanji", "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC", "", "\\x93\\xfa\\x96\\x7b"},  // 日本
        {"a lead byte that is a C1 control", "A\x9B\x4A", "A\xE5\xA6\x8D", "", "A\\x9b\\x4a"},  // 妍
        {"half-width katakana, first to last", "\xA1\xB1\xDF", "\xEF\xBD\xA1\xEF\xBD\xB1\xEF\xBE\x9F", "",
         "\\xa1\\xb1\\xdf"},
        {"a trail byte 0x5C is no backslash", "\x83\x5C", "\xE3\x82\xBD", "", "\\x83\\x5c"},  // ソ
        {"a character of two UTF-8 bytes", "\x81\x80", "\xC3\xB7", "", "\\x81\\x80"},          // ÷
        {"first and last lead of each range", "\x81\x40\x9F\xFC\xE0\x40\xFC\x4B",
         "\xE3\x80\x80\xE6\xBB\x8C\xE6\xBC\xBE\xE9\xBB\x91", "",
         "\\x81\\x40\\x9f\\xfc\\xe0\\x40\\xfc\\x4b"},                              // 　滌漾黑
        {"first and last trail", "\x9F\x40\xE0\xFC", "\xE6\xAA\x97\xE7\x8F\xB1", "",
         "\\x9f\\x40\\xe0\\xfc"},                                                  // 檗珱
        {"NEC and IBM extensions", "\x87\x40\xFA\x40", "\xE2\x91\xA0\xE2\x85\xB0", "",
         "\\x87\\x40\\xfa\\x40"},                                                  // ①ⅰ
        {"control bytes", "A\x01\x1B\x7F" "B", "A\\x01\\x1b\\x7fB", "A\\x01\\x1b\\x7fB", ""},
        {"a backslash", "C:\\D", "C:\\x5cD", "C:\\x5cD", ""},
        {"C1 and bytes that are no character", "\x80\xA0\xFD\xFE\xFF", "\\x80\\xa0\\xfd\\xfe\\xff",
         "\\x80\\xa0\\xfd\\xfe\\xff", ""},
        {"the user-defined area", "\xF0\x40", "\\xf0\\x40", "\\xf0\\x40", ""},
        {"a lead at the end", "A\x88", "A\\x88", "A\\x88", ""},
        {"a lead before a byte that is no trail", "\x81\x20\x81\x7F", "\\x81 \\x81\\x7f", "\\x81 \\x81\\x7f", ""},
        {"a lead before 0xFD, one past the last trail", "\x88\xFD", "\\x88\\xfd", "\\x88\\xfd", ""},
        {"a pair the code page leaves empty: its trail is read anew", "\x85\x40", "\\x85@", "\\x85@", ""},
        {"an empty pair whose trail leads the next", "\x88\x88\x9F", "\\x88\xE4\xBA\x9C",
         "\\x88\x88\x9F", "\\x88\\x88\\x9f"},  // 亜
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown got = show(c.text);
        const std::string stored = c.stored.empty() ? c.text : c.stored;
        EXPECT_EQ(got.utf8, c.utf8);
        EXPECT_EQ(got.stored, stored);
        EXPECT_EQ(got.ascii, c.ascii.empty() ? stored : c.ascii);
    }
}

// Sixteen bytes that each take the most room still fit.
TEST(ShiftJis, TheWorstNameFitsItsRoom) {
    const Shown got = show(std::string(16, '\x1F'));
    std::string want;
    for (int i = 0; i < 16; ++i) want += "\\x1f";
    EXPECT_EQ(got.utf8, want);
    EXPECT_EQ(got.stored, want);
    EXPECT_EQ(got.ascii, want);
}

}  // namespace
