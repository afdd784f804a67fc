/*
 * Reads Shift_JIS text unit by unit and writes it in one of three forms. shiftJisUnitAt looks each
 * unit up in the included tables: two bytes where a lead byte has a mapped trail, one byte
 * otherwise. showShiftJis then escapes each byte of the unit, encodes its character as UTF-8, or
 * copies its bytes.
 */
#include "print/shift_jis.h"

#include "print/hex.h"
#include "print/utf8.h"

namespace cutter {

namespace {

#include "print/shift_jis_table.inc"

constexpr std::uint32_t kBackslash = 0x5C;
constexpr std::uint8_t kFirstLowLead = 0x81, kLastLowLead = 0x9F;
constexpr std::uint8_t kFirstHighLead = 0xE0, kLastHighLead = 0xFC;
// Rows of kDoubleByte run over the low leads first, then the high leads: 0x9F is row 30 and 0xE0
// row 31.
constexpr std::int32_t kLowLeadRows = kLastLowLead - kFirstLowLead + 1;

// The row of kDoubleByte for a lead byte; -1 for any other byte.
std::int32_t leadRow(std::uint8_t byte) {
    if (byte >= kFirstLowLead && byte <= kLastLowLead) {
        return byte - kFirstLowLead;
    }
    if (byte >= kFirstHighLead && byte <= kLastHighLead) {
        return kLowLeadRows + (byte - kFirstHighLead);
    }
    return -1;
}

bool isShown(std::uint32_t character) {
    const bool control = character < 0x20 || (character >= 0x7F && character <= 0x9F);
    const bool privateUse = character >= 0xE000 && character <= 0xF8FF;
    return !control && !privateUse && character != kBackslash;
}

}  // namespace

ShiftJisUnit shiftJisUnitAt(const std::uint8_t* text, std::int32_t left) {
    const std::int32_t row = leadRow(text[0]);
    // A lead with no byte after it, or whose pair the table maps to 0, falls back to a single-byte
    // unit, so its next byte is read anew.
    if (row >= 0 && left >= 2) {
        const std::int32_t column = text[1] - kFirstTrail;
        if (column >= 0 && column < kTrailCount && kDoubleByte[row][column] != 0) {
            return {kDoubleByte[row][column], 2};
        }
    }
    return {kSingleByte[text[0]], 1};
}

void showShiftJis(const std::uint8_t* text, std::int32_t length, NameForm form, char* out) {
    for (std::int32_t at = 0; at < length;) {
        const ShiftJisUnit unit = shiftJisUnitAt(text + at, length - at);
        // The ASCII form also escapes any character at or above U+0080.
        const bool shown = isShown(unit.character) && (form != NameForm::kAscii || unit.character < 0x80);
        if (!shown) {
            for (std::int32_t i = 0; i < unit.length; ++i) {
                out = putEscapedByte(out, text[at + i]);
            }
        } else if (form == NameForm::kUtf8) {
            out += encodeUtf8(unit.character, out);
        } else {
            for (std::int32_t i = 0; i < unit.length; ++i) {
                *out++ = static_cast<char>(text[at + i]);
            }
        }
        at += unit.length;
    }
    *out = '\0';
}

}  // namespace cutter
