// Numbers as the expansion reads them, for the checker and the trace.
#ifndef TAMSEL_TOOL_NUMBERS_HPP
#define TAMSEL_TOOL_NUMBERS_HPP

#include <string_view>

namespace tamsel::tool {

// A repetition number as the expansion reads it: blanks in front, then a
// signed decimal within 32 bits, or "$", "x", "X", "0x", "0X" and hexadecimal
// digits up to FFFFFFFF.  False when it does not read as one.
bool repetition_number(std::string_view s, long long& n);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_NUMBERS_HPP
