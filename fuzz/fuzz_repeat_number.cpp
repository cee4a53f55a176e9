// The number conversion of repetition blocks on arbitrary texts, against the
// conversion rules written out plainly, and through whole blocks expanded by
// ProcessMacros.
#include <optional>
#include <string>

#include "expansion_engine.hpp"
#include "fuzz_common.hpp"

namespace {

// Returns -1 for a character that is no digit of the base: 'a' gives 10 in base 16, but in base 10
// it fails d < base.
int digit_value(char c, int base) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    return d < base ? d : -1;
}

// The value modulo 65536, or nothing where the text breaks the rules.
std::optional<std::uint16_t> reference_convert(std::string_view text) {
    // The text counts only up to its first NUL; without one, find yields npos and the whole text
    // stays.
    text = text.substr(0, text.find('\0'));
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    text.remove_prefix(i);
    int base = 10;
    bool negative = false;
    // A sign and a hexadecimal prefix exclude each other. After "-" the base stays 10, so "-$10"
    // is refused at the '$' by the digit loop.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X')) {
        base = 16;
        text.remove_prefix(1);
    }
    // Catches an empty or all-blank text as well as a sign or prefix with no digit behind it, such
    // as "-" or "0x".
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    // The limit is tested after every digit, so value is at most 0xFFFFFFFF before the next step
    // and the multiplication by 16 cannot overflow 64 bits. A negative decimal may reach one
    // further than a positive one.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    for (char c : text) {
        const int d = digit_value(c, base);
        if (d < 0) return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        if (value > limit) return std::nullopt;
    }
    // Negation wraps modulo 2^64, and the low 16 bits remain: "-1" becomes 65535, just as "65536"
    // becomes 0.
    if (negative) value = (~value + 1);
    return static_cast<std::uint16_t>(value & 0xffff);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tamsel::test::NoLeak no_leak;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::uint16_t> expected = reference_convert(text);
    try {
        const std::uint16_t got = tamsel::expansion::convert_number(text);
        tamsel::test::check(expected.has_value(), "a text that breaks the rules converted:", text);
        tamsel::test::check(got == *expected, "converted to another number:", text);
    } catch (const tamsel::ConvertError& e) {
        tamsel::test::check(!expected.has_value(), "a valid number refused:", text);
        // The message must quote the text as passed in, including leading blanks and anything
        // behind a NUL that the conversion ignored.
        tamsel::test::check(e.message() == "'" + std::string(text) + "' is not a valid integer value", "message:", e.message());
    }

    // The same text as both numbers of a block, through the exported routine:
    // exactly one copy, the number padded with "0" to the text's width.
    if (text.find("..") != std::string_view::npos || text.find('$') != std::string_view::npos ||
        (!text.empty() && text.back() == '.'))
        return 0;
    // With equal bounds the range holds a single number, and the body "%0%" is replaced by it. For
    // "007" the input is "%$%007..007$%$%0%" and the output "007".
    tamsel::Text input("%$%" + std::string(text) + ".." + std::string(text) + "$%$%0%"), out;
    tamsel::Table special, system, dynamic;
    try {
        ProcessMacros(out.var(), input.get(), special.var(), system.var(), dynamic.var());
        tamsel::test::check(expected.has_value(), "a block with a bad number expanded:", text);
        std::string copy = std::to_string(*expected);
        // The width is that of the whole text, prefix and sign included: "0x1F" is 31 and comes
        // out as "0031", "+5" as "05". A number longer than its text is left alone, so "-1" gives
        // "65535".
        if (copy.size() < text.size()) copy.insert(0, text.size() - copy.size(), '0');
        tamsel::test::check(out == copy, "the one copy of the block:", out.view());
    } catch (const tamsel::ConvertError&) {
        tamsel::test::check(!expected.has_value(), "a block with a valid number refused:", text);
    }
    return 0;
}
