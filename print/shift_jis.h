// Shift_JIS text from the image (a disk's name) made fit for one console
// line, in each form a console stream's reader takes.
//
// The text is read in units as Windows code page 932 defines them:
//   one byte    0x20-0x7E ASCII, 0xA1-0xDF half-width katakana
//   two bytes   lead 0x81-0x9F or 0xE0-0xFC, trail 0x40-0x7E or 0x80-0xFC,
//               where the code page has a character for the pair
// A unit that is a character to be read is shown as itself. Any other byte
// is shown as \xNN (two lower-case hex digits): control characters (C0,
// DEL, C1), the private-use characters of the user-defined area, a byte
// that begins no character (a lead whose trail does not fit is shown so,
// and its next byte read anew), and the backslash, so that every \xNN in
// the result stands for one byte of the text and one text stays one line.
#ifndef PRINT_SHIFT_JIS_H
#define PRINT_SHIFT_JIS_H

#include <cstdint>

namespace cutter {

// A unit of Shift_JIS text, read as above: the Unicode character it stands
// for, 0 for a byte that begins no character (and for NUL), and its bytes.
struct ShiftJisUnit {
    std::uint32_t character;
    std::int32_t length;
};

// The unit that starts at `text`, of which `left` bytes (at least 1) remain.
ShiftJisUnit shiftJisUnitAt(const std::uint8_t* text, std::int32_t left);

// The forms of a text.
enum class NameForm {
    kUtf8,    // for a reader of UTF-8: each character as UTF-8
    kStored,  // for a pipe, a file, a Shift_JIS terminal: each as its bytes
    kAscii,   // for a terminal that reads neither: each that is not ASCII
              // shown as \xNN too, byte by byte, as no byte 0x80-0x9F may
              // reach it (it would act on them as controls)
};

// Room for any form of `length` bytes of text, with its terminating NUL: a
// byte takes at most four characters (\xNN), and a unit never takes more
// UTF-8 bytes than that.
constexpr std::int32_t shiftJisFormSize(std::int32_t length) { return 4 * length + 1; }

// Writes the `length` bytes at `text` in `form` to `out`, NUL-terminated;
// the same bytes are shown as \xNN in the UTF-8 and the stored forms. `out`
// needs shiftJisFormSize(length) bytes.
void showShiftJis(const std::uint8_t* text, std::int32_t length, NameForm form, char* out);

}  // namespace cutter

#endif
