// How the command-line host writes texts: the escaped form for a terminal and
// the JSON form for programs.
//
// Escaped form: printable ASCII (32 to 126) stands for itself except "\" and
// the double quote; every other byte is an escape:
//     \\  backslash      \"  double quote     \t  tab (9)
//     \n  line feed (10) \r  carriage return (13)
//     \xHH any other byte below 32, 127, and every byte from 128 on, HH being
//          two small hexadecimal digits.
// The same form is read back by `unescape`, so a command text printed by
// tamsel can be handed to `tamsel fill --escaped`.
//
// JSON form: a JSON string in which each character U+0000 to U+00FF stands for
// the one byte of that value (the ISO 8859-1 mapping of bytes to characters).
// Bytes below 32, 127 and every byte from 128 on are written as \u00XX, the
// double quote and backslash as \" and \\, so the output is plain ASCII and a
// reader gets every byte back by encoding the decoded string as ISO 8859-1
// (for instance `s.encode("latin-1")` in Python).
#ifndef TAMSEL_TOOL_RENDER_HPP
#define TAMSEL_TOOL_RENDER_HPP

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel::tool {

// The escaped form of `bytes`, without surrounding quotes.
std::string escape(std::string_view bytes);
// Appends the escaped form of `bytes` to `out`, a run of bytes that need no
// escape at a time.
void append_escaped(std::string& out, std::string_view bytes);
// Writes the escaped form of `bytes` at `out`, which has room for four
// bytes per byte; returns the end of what it wrote.
char* escape_into(char* out, std::string_view bytes);
// Writes `bytes` as a JSON string, quotes included, at `out`, which has room
// for six bytes per byte and two; returns the end.
char* json_into(char* out, std::string_view bytes);

// How many bytes past the end of what they write the writers below may store
// into (bytes written over by what follows): they copy a text a word at a
// time, its escapes in one store each, whatever is left behind an escape.
inline constexpr std::size_t kStoreAhead = 16;
// escape_into and json_into for room of kStoreAhead bytes more, in fewer
// steps: the last bytes of the text are not written one by one.
char* escape_ahead(char* out, std::string_view bytes);
char* json_ahead(char* out, std::string_view bytes);

// The escaped form in double quotes, for a message: cut behind `limit` bytes
// of the text with "..." and the whole length, so a long or hostile text
// makes a readable message.
std::string quote(std::string_view bytes, std::size_t limit = 60);

// The bytes of an escaped form; nullopt for a "\" not followed by one of the
// escapes above (a lone one at the end included).
std::optional<std::string> unescape(std::string_view escaped);
// The same bytes written to `out` (which may be escaped.data() itself: no
// byte is written ahead of the one read); how many, or nullopt.
std::optional<std::size_t> unescape_into(std::string_view escaped, char* out);

// Room for the decimal digits of a 64-bit number.
struct DecimalRoom {
    char digits[20];
};
// `n` in decimal, written into `room`.
std::string_view decimal(std::uint64_t n, DecimalRoom& room);
// Writes `n` in decimal right-aligned in `field` (at most 20) characters,
// blanks in front, at `out`, which has room for 20 bytes (what is stored
// past the end is written over by what follows); returns the end.
[[gnu::always_inline]] inline char* write_number(char* out, std::uint64_t n, std::size_t field);
// The same a digit at a time (kept out of line, so that the word's way
// stays small enough to be written in place).
[[gnu::noinline]] char* write_number_by_digits(char* out, std::uint64_t n, std::size_t field);

[[gnu::always_inline]] inline char* write_number(char* out, std::uint64_t n, std::size_t field) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (n < 100000000 && field <= 8) {
        // The eight decimal digits of n, leading zeros included, one in each
        // byte of a word, the first in the lowest: n split into two halves of
        // four digits, each into two of two digits, each of those into two
        // digits, the parts side by side in the lanes of the word (no
        // product leaves its lane).
        std::uint64_t lanes = n / 10000 | (n % 10000) << 32;
        std::uint64_t high = (lanes * 10486 >> 20) & 0x0000007F0000007Full;  // each lane / 100
        lanes = high | (lanes - high * 100) << 16;
        high = (lanes * 103 >> 10) & 0x000F000F000F000Full;  // each lane / 10
        const std::uint64_t digits = high | (lanes - high * 10) << 8;
        // The leading zeros (not the last digit) become blanks: '0' - 16;
        // the field is the word's last `length` bytes.
        const unsigned zero_bits = static_cast<unsigned>(std::countr_zero(digits | std::uint64_t{1} << 56)) & 56u;
        const std::uint64_t lead = (std::uint64_t{1} << zero_bits) - 1;
        const std::uint64_t word = (digits | 0x3030303030303030ull) - (0x1010101010101010ull & lead);
        const std::size_t length = std::max<std::size_t>(field, 8 - zero_bits / 8);
        const std::uint64_t placed = word >> (64 - 8 * length);
        std::memcpy(out, &placed, 8);
        return out + length;
    }
#endif
    return write_number_by_digits(out, n, field);
}

// `bytes` as a JSON string, quotes included.
std::string json_string(std::string_view bytes);
void append_json(std::string& out, std::string_view bytes);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_RENDER_HPP
