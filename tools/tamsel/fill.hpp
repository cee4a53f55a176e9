// Run-time values for the placeholders, as `tamsel fill` and `--fill` take
// them on the command line: KIND=VALUE.
//
// KIND is "nn" (kind 0, the number placeholder "%nn%"), "b" (kind 1,
// "%@b1,b2,b3,b4,b5,b6,b7,b8%"), "p" (kind 2, "%@p1,p2,p3,p4,p5,p6,p7,p8%")
// or a kind number from 0 to 255 (kinds above 2 replace nothing).
// VALUE is "int:N" (a 32-bit integer), "real:X" (a 64-bit real) or
// "text:S" (an 8-bit text); without a prefix it is an integer when it is one
// (optional sign, decimal digits, within 32 bits), else a real when it reads
// whole as one (such as 9.4 or 1e3), else a text.
#ifndef TAMSEL_TOOL_FILL_HPP
#define TAMSEL_TOOL_FILL_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tamsel/tamsel.hpp"

namespace tamsel::tool {

struct FillValue {
    enum class Type { Integer, Real, Text } type = Type::Text;
    std::uint8_t kind = 0;
    std::int32_t integer = 0;
    double real = 0;
    std::string text;
};

// Parses KIND=VALUE; nullopt when it is not of that form.  With `escaped` a
// text value is read in the escaped form of render.hpp.
std::optional<FillValue> parse_fill(std::string_view arg, bool escaped);

// True when the VALUE of KIND=VALUE is an integer (untyped or int:) outside
// the 32-bit signed range, which the command refuses rather than let the
// library take it modulo 2^32.
bool integer_out_of_range(std::string_view arg);

// The value and its placeholder for a message: "the text \"abc\" for
// \"%nn%\"" (texts in the escaped form, cut).
std::string describe_fill(const FillValue& value);

// Puts the value into `command` through FindSysMacro, in place: the command
// stays as it was when it holds no placeholder of the value's kind.  Throws
// the library's variant failures.
void fill_command(Text& command, const FillValue& value);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_FILL_HPP
