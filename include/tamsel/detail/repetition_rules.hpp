// The rules of repetition blocks "%$%START..END$BODY%0%" that more than the
// expansion must know: where a block's parts stand, how its numbers convert
// and when a block can end at all.
//
// Shared by the library's expansion and by the command (its checker and its
// trace), so that what they say about a block is what the expansion does.
// Nothing here throws or allocates.
#ifndef TAMSEL_DETAIL_REPETITION_RULES_HPP
#define TAMSEL_DETAIL_REPETITION_RULES_HPP

#include "tamsel/detail/cxx20.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tamsel/detail/counted.hpp"

namespace tamsel::detail {

constexpr std::string_view kBlockOpener = "%$%";
constexpr std::string_view kBlockSeparator = "..";
constexpr std::string_view kBlockTerminator = "%0%";
constexpr std::string_view kNumberMark = "%$";

namespace repetition {

inline bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

inline int hex_digit(char c) noexcept {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A decimal number with an optional sign, within the 32-bit signed range;
// false when the text breaks the rules.  The value comes back as its 32-bit
// two's complement.
inline bool parse_decimal(std::string_view s, std::uint32_t& value) noexcept {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t v = 0;
    for (char c : s) {
        if (!is_digit(c)) return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > limit) return false;
    }
    const auto low = static_cast<std::uint32_t>(v);
    value = negative ? 0u - low : low;
    return true;
}

// Hexadecimal digits, any number of leading zeros, not above FFFFFFFF.
inline bool parse_hex(std::string_view s, std::uint32_t& value) noexcept {
    if (s.empty()) return false;
    std::uint64_t v = 0;
    for (char c : s) {
        const int d = hex_digit(c);
        if (d < 0) return false;
        v = v * 16 + static_cast<std::uint64_t>(d);
        if (v > 0xFFFFFFFFu) return false;
    }
    value = static_cast<std::uint32_t>(v);
    return true;
}

inline std::size_t hex_prefix(std::string_view s) noexcept {
    if (!s.empty() && (s[0] == '$' || s[0] == 'x' || s[0] == 'X')) return 1;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return 2;
    return 0;
}

}  // namespace repetition

// The text of a start or end number read as the expansion reads it: a NUL
// ends the text; blanks in front, then a signed decimal within 32 bits or a
// "$", "x", "X", "0x", "0X" prefixed hexadecimal number up to FFFFFFFF,
// nothing behind.  `value` gets the number as its 32-bit two's complement
// (the expansion counts with it modulo 65536).  False when the text does not
// convert: the expansion then fails.  `hexadecimal` tells which form it was.
inline bool read_block_number(std::string_view text, std::uint32_t& value, bool& hexadecimal) noexcept {
    std::string_view s = text.substr(0, text.find('\0'));
    while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
    const std::size_t prefix = repetition::hex_prefix(s);
    hexadecimal = prefix != 0;
    return prefix != 0 ? repetition::parse_hex(s.substr(prefix), value) : repetition::parse_decimal(s, value);
}
inline bool read_block_number(std::string_view text, std::uint32_t& value) noexcept {
    bool hexadecimal = false;
    return read_block_number(text, value, hexadecimal);
}

// The block character: the first character of the Value of the last special
// entry named "%0%"; NUL when there is none or its Value is empty.
inline char block_character(const TamselMacro* special) noexcept {
    char ch = '\0';
    for (std::size_t i = 0, n = table_count(special); i < n; ++i) {
        const char* name = special[i].Name;
        if (std::string_view(name == nullptr ? "" : name, text_length(name)) == kBlockTerminator) {
            const char* value = special[i].Value;
            ch = text_length(value) != 0 ? value[0] : '\0';
        }
    }
    return ch;
}

// Whether a block can end: a block character that is the terminator's first
// character lets no block be complete.
inline bool blocks_can_end(char block_char) noexcept { return block_char != kBlockTerminator[0]; }

// Positions (0-based, in the input) of the parts of a complete block.
struct BlockParts {
    std::size_t start_begin, start_end;  // start number's text
    std::size_t end_begin, end_end;      // end number's text
    std::size_t body_begin, body_end;    // body, as written
    std::size_t next;                    // first position behind the terminator
};

// Finds the parts of the blocks of one input.  A block is complete when a
// ".." follows its opener, a "$" the "..", and a terminator the "$"; the
// body ends at the first terminator, so no block within a body is complete.
// The searches for "..", "$" and the terminator remember their last answer,
// and the expansion asks at positions that never go back, so all blocks of
// an input together cost time linear in its length.
class BlockReader {
public:
    BlockReader(std::string_view input, char block_char) noexcept
        : input_(input), terminator_possible_(blocks_can_end(block_char)) {}

    // The parts of the block whose opener stands at `opener`; false when the
    // block is not complete within the input.
    bool read(std::size_t opener, BlockParts& parts) noexcept {
        constexpr auto npos = std::string_view::npos;
        if (!terminator_possible_) return false;
        parts.start_begin = opener + kBlockOpener.size();
        parts.start_end = separator_.find(input_, kBlockSeparator, parts.start_begin);
        if (parts.start_end == npos) return false;
        parts.end_begin = parts.start_end + kBlockSeparator.size();
        parts.end_end = dollar_.find(input_, "$", parts.end_begin);
        if (parts.end_end == npos) return false;
        parts.body_begin = parts.end_end + 1;
        parts.body_end = terminator_.find(input_, kBlockTerminator, parts.body_begin);
        if (parts.body_end == npos) return false;
        parts.next = parts.body_end + kBlockTerminator.size();
        return true;
    }

private:
    class NextFind {
    public:
        // First position >= from at which `what` begins; npos when none.
        std::size_t find(std::string_view text, std::string_view what, std::size_t from) noexcept {
            if (known_ && searched_from_ <= from && (found_ == std::string_view::npos || found_ >= from)) return found_;
            known_ = true;
            searched_from_ = from;
            found_ = from <= text.size() ? text.find(what, from) : std::string_view::npos;
            return found_;
        }

    private:
        bool known_ = false;
        std::size_t searched_from_ = 0;
        std::size_t found_ = 0;
    };

    std::string_view input_;
    bool terminator_possible_;
    NextFind separator_, dollar_, terminator_;
};

}  // namespace tamsel::detail

#endif  // TAMSEL_DETAIL_REPETITION_RULES_HPP
