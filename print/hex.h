// A byte as two lower-case hex digits, as every \xNN and the JSON
// listing's name_bytes show it.
#ifndef PRINT_HEX_H
#define PRINT_HEX_H

#include <cstdint>

namespace cutter {

// Writes the two digits of `byte` at `out`; returns where they end.
inline char* putHexDigits(char* out, std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    *out++ = kDigits[byte >> 4];
    *out++ = kDigits[byte & 0x0F];
    return out;
}

// Writes `byte` as \xNN at `out`; returns where it ends.
inline char* putEscapedByte(char* out, std::uint8_t byte) {
    *out++ = '\\';
    *out++ = 'x';
    return putHexDigits(out, byte);
}

}  // namespace cutter

#endif
