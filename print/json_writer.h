// JSON text (RFC 8259) as the listing's document needs it: punctuation and
// keys as they are, strings escaped, numbers. Every string written is valid
// UTF-8 and holds no raw control character, whatever it is given:
//   - a string given as UTF-8 may fail to be: a byte that is not part of a
//     valid character becomes U+FFFD;
//   - a string given as Shift_JIS (a disk's name) is decoded with the text
//     listing's table (shift_jis.h); a byte that begins no character
//     becomes U+FFFD;
//   - ", \ and the control characters (C0, DEL, C1), and U+2028 and U+2029,
//     which end a line in JavaScript, are escaped; nothing else is, but in
//     ASCII mode, where every character past ASCII is, as \uXXXX (a
//     surrogate pair past U+FFFF), and the text is ASCII.
//
// The writer is the tool's own rather than a library's: the tool depends on
// the C library alone and uses no C++ runtime (no exceptions, nothing
// allocated per operation). Debian's C libraries for JSON (json-c, Jansson)
// would be a second dependency of every build, and the C++ ones
// (nlohmann/json, JsonCpp, RapidJSON) throw, allocate or need the C++
// library; none turns bytes that are not UTF-8 into U+FFFD, which is most of
// what is needed here.
#ifndef PRINT_JSON_WRITER_H
#define PRINT_JSON_WRITER_H

#include <cstdint>

namespace cutter {

class JsonWriter {
public:
    // Writes into `room` (`size` bytes, a NUL included). When the next piece
    // would not fit, the text so far goes to `emit` and the room is empty
    // again; without `emit` the text ends at the last piece that fitted. A
    // piece is at most one character's escape or one number: text is only
    // ever emitted between two characters.
    JsonWriter(char* room, std::int32_t size, void (*emit)(const char* text));

    // Every character past ASCII escaped, or none.
    void setAsciiOnly(bool asciiOnly) { asciiOnly_ = asciiOnly; }

    // ASCII that needs no escape: the document's punctuation and keys.
    void raw(const char* ascii);
    // A string given as UTF-8, which it may fail to be.
    void string(const char* utf8);
    // A string given as `length` bytes of Shift_JIS.
    void shiftJisString(const std::uint8_t* bytes, std::int32_t length);
    // `length` bytes as a string of lower-case hex pairs.
    void hexString(const std::uint8_t* bytes, std::int32_t length);
    void number(long long value);

    // The text written since the room was last emptied, NUL-terminated.
    const char* text() const { return room_; }
    // Hands what the room holds to `emit` and empties it.
    void flush();

private:
    void put(const char* bytes, std::int32_t length);
    void character(std::uint32_t c);
    void escape(std::uint32_t unit);

    char* room_;
    std::int32_t size_;
    std::int32_t used_ = 0;
    void (*emit_)(const char* text);
    bool asciiOnly_ = false;
    bool full_ = false;
};

}  // namespace cutter

#endif
