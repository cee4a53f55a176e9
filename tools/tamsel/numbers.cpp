// Numbers as the expansion reads them (see numbers.hpp).
#include "numbers.hpp"

#include <cstdlib>
#include <string>

namespace tamsel::tool {

// Skips leading spaces, takes the base from the prefix, and accepts the rest only if strtoll reads
// it to the end and the value fits; n may be overwritten even when the result is false.
bool repetition_number(std::string_view s, long long& n) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    s.remove_prefix(i);
    if (s.empty()) return false;
    std::string_view digits;
    int base = 10;
    if (s[0] == '$' || s[0] == 'x' || s[0] == 'X') {
        digits = s.substr(1), base = 16;
    } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        digits = s.substr(2), base = 16;
    } else {
        digits = s;
    }
    // Twelve characters cannot overflow long long in either base.
    if (digits.empty() || digits.size() > 12) return false;
    const std::string copy(digits);
    char* end = nullptr;
    n = std::strtoll(copy.c_str(), &end, base);
    if (end != copy.c_str() + copy.size()) return false;
    // strtoll accepts a sign, so "$-1" is turned away here.
    if (base == 16) return copy[0] != '-' && copy[0] != '+' && n <= 0xFFFFFFFFll;
    return n >= -2147483648ll && n <= 2147483647ll;
}

}  // namespace tamsel::tool
