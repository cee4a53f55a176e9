// DeleteSpacing and Symb: the two small text helpers.
#include <cstring>

#include "uTamsel_Main.hpp"

namespace tamsel {

std::size_t leading_spacing(std::string_view s) noexcept {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return i;
}

void delete_spacing(TamselText* text) {
    const std::size_t n = leading_spacing(text_view(*text));
    // With " \t x " n is 3 and "x " is left; a text without leading blanks or tabs is not touched.
    if (n != 0) text_drop_front(text, n);
}

void symb(TamselText* output, char ch, std::uint16_t count) {
    // The new text is allocated and filled before the output is replaced, so a failed allocation
    // leaves the output as it was.
    char* text = text_alloc(count);
    if (count != 0) std::memset(text, static_cast<unsigned char>(ch), count);
    text_store(output, text);
}

}  // namespace tamsel
