// UTF-8 (RFC 3629): one character as its bytes.
//
//   U+0000   - U+007F     0xxxxxxx
//   U+0080   - U+07FF     110xxxxx 10xxxxxx
//   U+0800   - U+FFFF     1110xxxx 10xxxxxx 10xxxxxx
//   U+10000  - U+10FFFF   11110xxx 10xxxxxx 10xxxxxx 10xxxxxx
#ifndef PRINT_UTF8_H
#define PRINT_UTF8_H

#include <cstdint>

namespace cutter {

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

}  // namespace cutter

#endif
