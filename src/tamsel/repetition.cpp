// Repetition blocks: reading a block's parts, converting its numbers and
// writing the copies of its expanded body.
#include <cstring>
#include <string>
#include <vector>

#include "expansion_engine.hpp"

namespace tamsel::expansion {

namespace {

constexpr std::string_view kOpener = "%$%";
constexpr std::string_view kSeparator = "..";
constexpr std::string_view kTerminator = "%0%";

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

int hex_digit(char c) noexcept {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A decimal number with an optional sign, within the 32-bit signed range;
// false when the text breaks the rules.  The value comes back as its 32-bit
// two's complement.
bool parse_decimal(std::string_view s, std::uint32_t& value) noexcept {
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
bool parse_hex(std::string_view s, std::uint32_t& value) noexcept {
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

std::size_t hex_prefix(std::string_view s) noexcept {
    if (!s.empty() && (s[0] == '$' || s[0] == 'x' || s[0] == 'X')) return 1;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return 2;
    return 0;
}

std::size_t decimal_digits(std::uint32_t n) noexcept {
    std::size_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// Writes n in decimal into `digits` (room for 5) and returns the length.
// (std::to_chars would make the shared library export a table of its own.)
std::size_t write_decimal(char* digits, std::uint32_t n) noexcept {
    char reversed[10];
    std::size_t length = 0;
    do {
        reversed[length++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    for (std::size_t i = 0; i < length; ++i) digits[i] = reversed[length - 1 - i];
    return length;
}

// Collects small pieces in a buffer of its own and hands them to the builder
// in large appends.
class BulkWriter {
public:
    explicit BulkWriter(TextBuilder& out) noexcept : out_(out) {}
    ~BulkWriter() = default;
    BulkWriter(const BulkWriter&) = delete;
    BulkWriter& operator=(const BulkWriter&) = delete;

    void put(const char* data, std::size_t length) {
        if (length > sizeof buf_ - used_) {
            flush();
            if (length >= sizeof buf_ / 2) {
                out_.append(data, length);
                return;
            }
        }
        std::memcpy(buf_ + used_, data, length);
        used_ += length;
    }
    void put_zeros(std::size_t count) {
        while (count != 0) {
            if (used_ == sizeof buf_) flush();
            const std::size_t n = std::min(count, sizeof buf_ - used_);
            std::memset(buf_ + used_, '0', n);
            used_ += n;
            count -= n;
        }
    }
    void flush() {
        out_.append(buf_, used_);
        used_ = 0;
    }

private:
    TextBuilder& out_;
    std::size_t used_ = 0;
    char buf_[16384];
};

// The body split at its number marks: segment i is followed by a mark, except
// the last one.
std::vector<std::string_view> split_at_marks(std::string_view body) {
    std::vector<std::string_view> segments;
    std::size_t begin = 0, i = 0;
    while (i + 1 < body.size()) {
        if (body[i] == '%' && body[i + 1] == '$') {
            segments.push_back(body.substr(begin, i - begin));
            i += 2;
            begin = i;
        } else {
            ++i;
        }
    }
    segments.push_back(body.substr(begin));
    return segments;
}

}  // namespace

char block_character(const TamselMacro* special) noexcept {
    char ch = '\0';
    for (std::size_t i = 0, n = table_count(special); i < n; ++i) {
        if (text_view(special[i].Name) == kTerminator) {
            const char* value = special[i].Value;
            ch = text_length(value) != 0 ? value[0] : '\0';
        }
    }
    return ch;
}

std::uint16_t convert_number(std::string_view text) {
    std::string_view s = text.substr(0, text.find('\0'));
    while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
    std::uint32_t value = 0;
    const std::size_t prefix = hex_prefix(s);
    const bool ok = prefix != 0 ? parse_hex(s.substr(prefix), value) : parse_decimal(s, value);
    if (!ok) throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
    return static_cast<std::uint16_t>(value & 0xFFFFu);
}

// ---- Reading a block ----------------------------------------------------------

std::size_t BlockReader::NextFind::find(std::string_view text, std::string_view what, std::size_t from) noexcept {
    if (known_ && searched_from_ <= from && (found_ == std::string_view::npos || found_ >= from)) return found_;
    known_ = true;
    searched_from_ = from;
    found_ = from <= text.size() ? text.find(what, from) : std::string_view::npos;
    return found_;
}

BlockReader::BlockReader(std::string_view input, char block_char) noexcept
    : input_(input), terminator_possible_(block_char != kTerminator[0]) {}

bool BlockReader::read(std::size_t opener, BlockParts& parts) noexcept {
    constexpr auto npos = std::string_view::npos;
    if (!terminator_possible_) return false;
    parts.start_begin = opener + kOpener.size();
    parts.start_end = separator_.find(input_, kSeparator, parts.start_begin);
    if (parts.start_end == npos) return false;
    parts.end_begin = parts.start_end + kSeparator.size();
    parts.end_end = dollar_.find(input_, "$", parts.end_begin);
    if (parts.end_end == npos) return false;
    parts.body_begin = parts.end_end + 1;
    parts.body_end = terminator_.find(input_, kTerminator, parts.body_begin);
    if (parts.body_end == npos) return false;
    parts.next = parts.body_end + kTerminator.size();
    return true;
}

BlockNumbers read_numbers(std::string_view input, const BlockParts& parts) {
    BlockNumbers numbers{};
    numbers.width = parts.start_end - parts.start_begin;
    numbers.start = convert_number(input.substr(parts.start_begin, numbers.width));
    numbers.end = convert_number(input.substr(parts.end_begin, parts.end_end - parts.end_begin));
    return numbers;
}

// ---- Writing the copies -------------------------------------------------------

void write_copies(TextBuilder& out, std::string_view body, const BlockNumbers& numbers) {
    if (body.empty()) return;
    const std::vector<std::string_view> segments = split_at_marks(body);
    const std::size_t marks = segments.size() - 1;
    const bool upward = numbers.start <= numbers.end;
    const std::uint32_t count = (upward ? numbers.end - numbers.start : numbers.start - numbers.end) + 1u;
    const int step = upward ? 1 : -1;

    // The exact length of all copies, so that a block too large for a text
    // fails before it has written anything and the output grows only once.
    std::uint64_t numbers_length = 0;
    std::uint32_t n = numbers.start;
    for (std::uint32_t k = 0; k < count; ++k, n = static_cast<std::uint32_t>(static_cast<int>(n) + step))
        numbers_length += std::max<std::uint64_t>(numbers.width, decimal_digits(n));
    const std::uint64_t total = std::uint64_t{count} * (body.size() - 2 * marks) + marks * numbers_length;
    if (total > detail::kMaxTextLength - out.size()) raise_out_of_memory();
    out.reserve(out.size() + static_cast<std::size_t>(total));

    BulkWriter writer(out);
    constexpr std::size_t kInlineWidth = 32;
    char padded[kInlineWidth + 8];
    n = numbers.start;
    for (std::uint32_t k = 0; k < count; ++k, n = static_cast<std::uint32_t>(static_cast<int>(n) + step)) {
        char digits[8];
        const std::size_t length = write_decimal(digits, n);
        const std::size_t zeros = numbers.width > length ? numbers.width - length : 0;
        const bool inline_number = zeros <= kInlineWidth;
        if (inline_number) {
            std::memset(padded, '0', zeros);
            std::memcpy(padded + zeros, digits, length);
        }
        for (std::size_t i = 0; i <= marks; ++i) {
            writer.put(segments[i].data(), segments[i].size());
            if (i == marks) break;
            if (inline_number) {
                writer.put(padded, zeros + length);
            } else {
                writer.put_zeros(zeros);
                writer.put(digits, length);
            }
        }
    }
    writer.flush();
}

}  // namespace tamsel::expansion
