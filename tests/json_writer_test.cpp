// The JSON listing's writer: strings that are valid UTF-8 with no raw
// control character whatever bytes they are given, ASCII alone when asked,
// and a room that is handed on only between two characters.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "print/json_writer.h"

namespace {

const std::string kReplaced = "\xEF\xBF\xBD";  // U+FFFD

std::string times(int count, const std::string& text) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

std::string fromUtf8(const std::string& text, bool asciiOnly) {
    char room[512];
    cutter::JsonWriter writer(room, sizeof room, nullptr);
    writer.setAsciiOnly(asciiOnly);
    writer.string(text.c_str());
    return writer.text();
}

std::string fromShiftJis(const std::string& bytes, bool asciiOnly) {
    char room[512];
    cutter::JsonWriter writer(room, sizeof room, nullptr);
    writer.setAsciiOnly(asciiOnly);
    writer.shiftJisString(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                          static_cast<std::int32_t>(bytes.size()));
    return writer.text();
}

struct Case {
    const char* name;
    std::string text;
    std::string utf8;   // the string's characters, unquoted; empty: the text as it is
    std::string ascii;  // the same in ASCII mode; empty: as in UTF-8
};

void expectStrings(const Case& c, std::string (*write)(const std::string&, bool)) {
    SCOPED_TRACE(c.name);
    const std::string utf8 = c.utf8.empty() ? c.text : c.utf8;
    EXPECT_EQ(write(c.text, false), "\"" + utf8 + "\"");
    EXPECT_EQ(write(c.text, true), "\"" + (c.ascii.empty() ? utf8 : c.ascii) + "\"");
}

TEST(JsonWriter, StringsAreEscapedAndMadeValidUtf8) {
    const Case cases[] = {
        {"a quote and a backslash", "\"\\", "\\\"\\\\", ""},
        {"line feed, tab and carriage return", "\n\t\r", "\\n\\t\\r", ""},
        {"the other C0 controls, first to last", "\x01\x08\x0C\x1F", "\\u0001\\u0008\\u000c\\u001f", ""},
        {"space and tilde", " ~", "", ""},
        {"DEL", "\x7F", "\\u007f", ""},
        {"U+0080 and U+009F", "\xC2\x80\xC2\x9F", "\\u0080\\u009f", ""},
        {"U+00A0", "\xC2\xA0", "", "\\u00a0"},
        {"U+2028 and U+2029, between U+2027 and U+202A", "\xE2\x80\xA7\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAA",
         "\xE2\x80\xA7\\u2028\\u2029\xE2\x80\xAA", "\\u2027\\u2028\\u2029\\u202a"},
        {"U+07FF and U+0800", "\xDF\xBF\xE0\xA0\x80", "", "\\u07ff\\u0800"},
        {"U+D7FF, before the surrogates", "\xED\x9F\xBF", "", "\\ud7ff"},
        {"U+FFFF and U+10000", "\xEF\xBF\xBF\xF0\x90\x80\x80", "", "\\uffff\\ud800\\udc00"},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", "", "\\udbff\\udfff"},
        // Each byte that is not part of a valid character is one U+FFFD.
        {"a surrogate written as UTF-8", "\xED\xA0\x80", times(3, kReplaced), times(3, "\\ufffd")},
        {"overlong forms of / and U+FFFF", "\xC0\xAF\xE0\x80\xAF\xF0\x8F\xBF\xBF", times(9, kReplaced),
         times(9, "\\ufffd")},
        {"past U+10FFFF", "\xF4\x90\x80\x80\xF5", times(5, kReplaced), times(5, "\\ufffd")},
        {"a lead byte before one that continues nothing", "\xE3" "A", kReplaced + "A", "\\ufffdA"},
        {"a string that ends inside a character", "A\xE3\x83", "A" + times(2, kReplaced), "A\\ufffd\\ufffd"},
        {"bytes that are never UTF-8", "\x80\xFE\xFF", times(3, kReplaced), times(3, "\\ufffd")},
    };
    for (const Case& c : cases) expectStrings(c, fromUtf8);
}

// A disk's name is decoded as the text listing reads it (shift_jis.h).
TEST(JsonWriter, ShiftJisIsDecoded) {
    const Case cases[] = {
        {"a character of two bytes", "\x83\x66", "\xE3\x83\x87", "\\u30c7"},  // デ
        {"half-width katakana, first and last", "\xA1\xDF", "\xEF\xBD\xA1\xEF\xBE\x9F", "\\uff61\\uff9f"},
        {"a trail byte 0x5C is no backslash", "\x83\x5C", "\xE3\x82\xBD", "\\u30bd"},  // ソ
        {"a backslash and a control", "\\\x1B", "\\\\\\u001b", ""},
        {"a lead byte whose trail does not fit", "\x81\x20", kReplaced + " ", "\\ufffd "},
        {"a lead byte at the end", "A\x88", "A" + kReplaced, "A\\ufffd"},
    };
    for (const Case& c : cases) expectStrings(c, fromShiftJis);
}

TEST(JsonWriter, HexStringsAndNumbers) {
    char room[128];
    cutter::JsonWriter writer(room, sizeof room, nullptr);
    const std::uint8_t bytes[] = {0x00, 0x0F, 0xA0, 0xFF};
    writer.hexString(bytes, 4);
    writer.hexString(bytes, 0);
    for (const long long value : {0LL, -1LL, LLONG_MAX, LLONG_MIN}) {
        writer.raw(" ");
        writer.number(value);
    }
    EXPECT_EQ(std::string(writer.text()), "\"000fa0ff\"\"\" 0 -1 9223372036854775807 -9223372036854775808");
}

// ------------------------------------------------------------------ the room

std::vector<std::string> emitted;
void collect(const char* text) { emitted.push_back(text); }

// A document of every kind of piece, with no digit outside its number.
void writeDocument(cutter::JsonWriter& writer) {
    writer.raw("{\"name\": ");
    writer.string("a\"\x01\xE3\x83\x87\xF0\x9F\x98\x80\xFF" "b\\c\xC2\x9B");
    writer.raw(", \"n\": ");
    writer.number(-123456);
    writer.raw(", \"sjis\": ");
    writer.shiftJisString(reinterpret_cast<const std::uint8_t*>("\x83\x66\xB1\x81\x20\x1B"), 6);
    writer.raw("}");
}

// The pieces of `text` that the writer puts whole: an escape, a UTF-8
// character, a number, any other byte.
std::vector<std::string> piecesOf(const std::string& text) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        std::size_t length = 1;
        if (byte == '\\') {
            length = at + 1 < text.size() && text[at + 1] == 'u' ? 6 : 2;
        } else if (byte >= 0xC0) {
            length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        } else if (byte == '-' || (byte >= '0' && byte <= '9')) {
            while (at + length < text.size() && text[at + length] >= '0' && text[at + length] <= '9') ++length;
        }
        pieces.push_back(text.substr(at, length));
        at += length;
    }
    return pieces;
}

// The writer fills its room as far as the next piece fits, then hands the
// text on: never in the middle of a piece, so that a console that converts
// what it is handed never sees half a character.
TEST(JsonWriter, AFullRoomIsHandedOnBetweenTwoPieces) {
    char small[8];
    emitted.clear();
    cutter::JsonWriter few(small, sizeof small, collect);
    few.string("a\x01\xE3\x83\x87" "b");
    EXPECT_EQ(emitted, (std::vector<std::string>{"\"a", "\\u0001"}));
    EXPECT_EQ(std::string(few.text()), "\xE3\x83\x87" "b\"");

    for (const bool asciiOnly : {false, true}) {
        char large[512];
        cutter::JsonWriter whole(large, sizeof large, nullptr);
        whole.setAsciiOnly(asciiOnly);
        writeDocument(whole);
        const std::vector<std::string> pieces = piecesOf(whole.text());
        for (std::int32_t size = 8; size <= 40; ++size) {
            SCOPED_TRACE(std::to_string(size) + (asciiOnly ? " ASCII" : " UTF-8"));
            std::vector<char> room(static_cast<std::size_t>(size));  // exactly, for a sanitizer to see
            emitted.clear();
            cutter::JsonWriter writer(room.data(), size, collect);
            writer.setAsciiOnly(asciiOnly);
            writeDocument(writer);
            writer.flush();
            EXPECT_STREQ(writer.text(), "");
            std::string all;
            for (const std::string& text : emitted) all += text;
            ASSERT_EQ(all, whole.text());
            // Each text handed on ends where a piece ends, and the next
            // piece would not have fitted.
            std::size_t piece = 0;
            for (std::size_t i = 0; i < emitted.size(); ++i) {
                std::string filled;
                while (filled.size() < emitted[i].size() && piece < pieces.size()) filled += pieces[piece++];
                EXPECT_EQ(filled, emitted[i]) << "text " << i << " ends inside a piece";
                if (i + 1 < emitted.size() && piece < pieces.size()) {
                    EXPECT_GE(emitted[i].size() + pieces[piece].size(), room.size()) << "text " << i;
                }
            }
        }
    }
}

// Without `emit`, the room keeps what fits and nothing past its end, in
// whole pieces: every piece up to the first that does not fit, then at most
// further whole pieces of the document, in its order.
TEST(JsonWriter, WithoutEmitWhatDoesNotFitIsLeftOut) {
    char exact[6];
    cutter::JsonWriter fits(exact, sizeof exact, nullptr);
    fits.string("abc");
    EXPECT_STREQ(fits.text(), "\"abc\"");
    char tooSmall[5];
    cutter::JsonWriter cut(tooSmall, sizeof tooSmall, nullptr);
    cut.string("abc");
    EXPECT_STREQ(cut.text(), "\"abc");

    for (const bool asciiOnly : {false, true}) {
        char large[512];
        cutter::JsonWriter whole(large, sizeof large, nullptr);
        whole.setAsciiOnly(asciiOnly);
        writeDocument(whole);
        const std::vector<std::string> pieces = piecesOf(whole.text());
        for (std::int32_t size = 1; size <= 40; ++size) {
            SCOPED_TRACE(std::to_string(size) + (asciiOnly ? " ASCII" : " UTF-8"));
            std::vector<char> room(static_cast<std::size_t>(size));
            cutter::JsonWriter writer(room.data(), size, nullptr);
            writer.setAsciiOnly(asciiOnly);
            writeDocument(writer);
            const std::string kept = writer.text();
            EXPECT_LT(kept.size(), room.size());
            std::string fitting;
            for (std::size_t i = 0; i < pieces.size() && fitting.size() + pieces[i].size() < room.size(); ++i) {
                fitting += pieces[i];
            }
            EXPECT_EQ(kept.substr(0, fitting.size()), fitting);
            // What follows is whole pieces of the document, in its order.
            std::size_t piece = 0;
            for (std::size_t at = 0; at < kept.size();) {
                while (piece < pieces.size() && kept.compare(at, pieces[piece].size(), pieces[piece]) != 0) ++piece;
                ASSERT_LT(piece, pieces.size()) << "not a piece of the document at " << at << ": " << kept;
                at += pieces[piece++].size();
            }
        }
    }
}

}  // namespace
