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

#include <cstdint>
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

// The escaped form in double quotes, for a message: cut behind `limit` bytes
// of the text with "..." and the whole length, so a long or hostile text
// makes a readable message.
std::string quote(std::string_view bytes, std::size_t limit = 60);

// The bytes of an escaped form; nullopt for a "\" not followed by one of the
// escapes above (a lone one at the end included).
std::optional<std::string> unescape(std::string_view escaped);

// Room for the decimal digits of a 64-bit number.
struct DecimalRoom {
    char digits[20];
};
// `n` in decimal, written into `room`.
std::string_view decimal(std::uint64_t n, DecimalRoom& room);

// `bytes` as a JSON string, quotes included.
std::string json_string(std::string_view bytes);
void append_json(std::string& out, std::string_view bytes);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_RENDER_HPP
