#include "print/json_writer.h"

#include <cstdio>
#include <cstring>

#include "print/hex.h"
#include "print/shift_jis.h"
#include "print/utf8.h"

namespace cutter {

JsonWriter::JsonWriter(char* room, std::int32_t size, void (*emit)(const char* text))
    : room_(room), size_(size), emit_(emit) {
    room_[0] = '\0';
}

void JsonWriter::put(const char* bytes, std::int32_t length) {
    // A piece as long as the room or longer could never fit beside its NUL, so it is dropped
    // whole.
    if (full_ || length >= size_) {
        return;
    }
    // The >= keeps one byte for the NUL: with size 4097 and 4090 used, a 6-byte escape fits (4096
    // < 4097), but a 7-byte piece flushes first.
    if (used_ + length >= size_) {
        if (emit_ == nullptr) {
            full_ = true;  // the text ends at the last piece that fitted
            return;
        }
        flush();
    }
    std::memcpy(room_ + used_, bytes, static_cast<std::size_t>(length));
    used_ += length;
    room_[used_] = '\0';
}

void JsonWriter::flush() {
    if (used_ > 0 && emit_ != nullptr) {
        emit_(room_);
    }
    used_ = 0;
    room_[0] = '\0';
}

void JsonWriter::raw(const char* ascii) {
    for (; *ascii != '\0'; ++ascii) {
        put(ascii, 1);
    }
}

void JsonWriter::escape(std::uint32_t unit) {
    char bytes[16];
    // Every caller passes a unit below 0x10000, so %04x gives exactly four digits and the escape
    // is six bytes.
    std::snprintf(bytes, sizeof bytes, "\\u%04x", static_cast<unsigned>(unit));
    put(bytes, 6);
}

void JsonWriter::character(std::uint32_t c) {
    switch (c) {
        case '"':
            put("\\\"", 2);
            return;
        case '\\':
            put("\\\\", 2);
            return;
        case '\n':
            put("\\n", 2);
            return;
        case '\t':
            put("\\t", 2);
            return;
        case '\r':
            put("\\r", 2);
            return;
        default:
            break;
    }
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    if (control || c == 0x2028 || c == 0x2029 || (asciiOnly_ && c >= 0x80 && c < 0x10000)) {
        escape(c);
        return;
    }
    if (asciiOnly_ && c >= 0x10000) {
        // For U+1F600, c - 0x10000 is 0xF600, giving 0xD83D from the high ten bits and 0xDE00 from
        // the low ten.
        escape(0xD800 + ((c - 0x10000) >> 10));  // a surrogate pair
        escape(0xDC00 + ((c - 0x10000) & 0x3FF));
        return;
    }
    char bytes[4];
    put(bytes, encodeUtf8(c, bytes));
}

void JsonWriter::string(const char* utf8) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8);
    const std::size_t length = std::strlen(utf8);
    put("\"", 1);
    for (std::size_t at = 0; at < length;) {
        const Utf8Character decoded = decodeUtf8(bytes + at, length - at);
        character(decoded.character);
        at += decoded.length;
    }
    put("\"", 1);
}

void JsonWriter::shiftJisString(const std::uint8_t* bytes, std::int32_t length) {
    put("\"", 1);
    for (std::int32_t at = 0; at < length;) {
        const ShiftJisUnit unit = shiftJisUnitAt(bytes + at, length - at);
        // A unit decoded as 0 is written as U+FFFD.
        character(unit.character != 0 ? unit.character : kReplacementCharacter);
        at += unit.length;
    }
    put("\"", 1);
}

void JsonWriter::hexString(const std::uint8_t* bytes, std::int32_t length) {
    put("\"", 1);
    for (std::int32_t i = 0; i < length; ++i) {
        char pair[2];
        putHexDigits(pair, bytes[i]);
        put(pair, 2);
    }
    put("\"", 1);
}

void JsonWriter::number(long long value) {
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%lld", value);
    if (length > 0) {
        put(digits, length);
    }
}

}  // namespace cutter
