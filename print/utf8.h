// UTF-8 (RFC 3629): one character as its bytes, and the character that
// bytes given as UTF-8 start with.
//
//   U+0000   - U+007F     0xxxxxxx
//   U+0080   - U+07FF     110xxxxx 10xxxxxx
//   U+0800   - U+FFFF     1110xxxx 10xxxxxx 10xxxxxx
//   U+10000  - U+10FFFF   11110xxx 10xxxxxx 10xxxxxx 10xxxxxx
#ifndef PRINT_UTF8_H
#define PRINT_UTF8_H

#include <cstddef>
#include <cstdint>

namespace cutter {

// What stands for a byte that is not part of a valid character.
constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// Writes `character` (at most U+10FFFF) at `out` as UTF-8; returns how many
// bytes it took, 1 to 4.
inline std::int32_t encodeUtf8(std::uint32_t character, char* out) {
    if (character < 0x80) {
        out[0] = static_cast<char>(character);
        return 1;
    }
    if (character < 0x800) {
        out[0] = static_cast<char>(0xC0 | (character >> 6));
        out[1] = static_cast<char>(0x80 | (character & 0x3F));
        return 2;
    }
    if (character < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (character >> 12));
        out[1] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (character & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (character >> 18));
    out[1] = static_cast<char>(0x80 | ((character >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (character & 0x3F));
    return 4;
}

struct Utf8Character {
    std::uint32_t character;
    std::size_t length;  // its bytes
};

// The character at `text`, of which `left` bytes (at least 1) remain:
// U+FFFD and one byte where no valid one starts (no overlong form, no
// surrogate, nothing past U+10FFFF).
inline Utf8Character decodeUtf8(const std::uint8_t* text, std::size_t left) {
    const std::uint8_t lead = text[0];
    if (lead < 0x80) {
        return {lead, 1};
    }
    // The sequence's length, the lead's bits of the character, and the least
    // character that needs that length.
    const std::size_t length = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    constexpr std::uint32_t kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (length == 0 || left < length) {
        return {kReplacementCharacter, 1};
    }
    std::uint32_t c = lead & kLeadBits[length];
    for (std::size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) {
            return {kReplacementCharacter, 1};
        }
        c = c << 6 | (text[i] & 0x3Fu);
    }
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return {kReplacementCharacter, 1};
    }
    return {c, length};
}

}  // namespace cutter

#endif
