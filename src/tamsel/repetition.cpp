// Repetition blocks: converting a block's numbers and writing the copies of
// its expanded body (where the parts stand: tamsel/detail/repetition_rules.hpp).
#include <cstring>
#include <string>
#include <vector>

#include "expansion_engine.hpp"

namespace tamsel::expansion {

namespace {

// The sum over the numbers lo to hi of max(width, number of decimal digits),
// taken band by band of equal digit count.
std::uint64_t padded_lengths(std::uint32_t lo, std::uint32_t hi, std::size_t width) noexcept {
    std::uint64_t sum = 0;
    std::uint64_t band_lo = 0, band_hi = 9;
    for (std::size_t digits = 1;; ++digits) {
        const std::uint64_t from = std::max<std::uint64_t>(lo, band_lo), to = std::min<std::uint64_t>(hi, band_hi);
        if (from <= to) sum += (to - from + 1) * std::max<std::uint64_t>(width, digits);
        if (band_hi >= hi) return sum;
        band_lo = band_hi + 1;
        band_hi = band_hi * 10 + 9;
    }
}

// The number of a copy, written with "0" in front to kWidth characters and
// counted up or down in place.
class PaddedNumber {
public:
    static constexpr std::size_t kWidth = 40;

    explicit PaddedNumber(std::uint32_t n) noexcept {
        std::memset(text_, '0', kWidth);
        for (std::size_t i = kWidth; n != 0; n /= 10) text_[--i] = static_cast<char>('0' + n % 10);
        length_ = kWidth;
        while (length_ > 1 && text_[kWidth - length_] == '0') --length_;
    }
    void up() noexcept {
        std::size_t i = kWidth - 1;
        while (text_[i] == '9') text_[i--] = '0';
        ++text_[i];
        if (kWidth - i > length_) length_ = kWidth - i;
    }
    void down() noexcept {
        std::size_t i = kWidth - 1;
        while (text_[i] == '0') text_[i--] = '9';
        --text_[i];
        if (length_ > 1 && text_[kWidth - length_] == '0') --length_;
    }
    // The number padded to `width` (at most kWidth).
    const char* padded(std::size_t width) const noexcept { return text_ + kWidth - std::max(width, length_); }
    std::size_t length() const noexcept { return length_; }

private:
    char text_[kWidth];
    std::size_t length_ = 1;
};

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
    // A piece known to be short (a number).
    void put_short(const char* data, std::size_t length) {
        if (length > sizeof buf_ - used_) flush();
        std::memcpy(buf_ + used_, data, std::min(length, sizeof buf_));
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

std::uint16_t convert_number(std::string_view text, std::size_t offset) {
    std::uint32_t value = 0;
    if (!detail::read_block_number(text, value))
        throw ConvertError("'" + std::string(text) + "' is not a valid integer value", offset, text.size());
    return static_cast<std::uint16_t>(value & 0xFFFFu);
}

BlockNumbers read_numbers(std::string_view input, const BlockParts& parts) {
    BlockNumbers numbers{};
    numbers.width = parts.start_end - parts.start_begin;
    numbers.start = convert_number(input.substr(parts.start_begin, numbers.width), parts.start_begin);
    numbers.end = convert_number(input.substr(parts.end_begin, parts.end_end - parts.end_begin), parts.end_begin);
    return numbers;
}

// ---- Writing the copies -------------------------------------------------------

void write_copies(TextBuilder& out, std::string_view body, const BlockNumbers& numbers) {
    if (body.empty()) return;
    const std::vector<std::string_view> segments = split_at_marks(body);
    const std::size_t marks = segments.size() - 1;
    const bool upward = numbers.start <= numbers.end;
    const std::uint32_t lo = upward ? numbers.start : numbers.end, hi = upward ? numbers.end : numbers.start;
    const std::uint32_t count = hi - lo + 1u;

    // The exact length of all copies, so that a block too large for a text
    // fails before it has written anything and the output grows only once.
    const std::uint64_t total =
        std::uint64_t{count} * (body.size() - 2 * marks) + marks * padded_lengths(lo, hi, numbers.width);
    if (total > detail::kMaxTextLength - out.size()) raise_out_of_memory();
    out.reserve(out.size() + static_cast<std::size_t>(total));

    BulkWriter writer(out);
    PaddedNumber n(numbers.start);
    const std::size_t inline_width = std::min(numbers.width, PaddedNumber::kWidth);
    const std::size_t extra_zeros = numbers.width - inline_width;
    for (std::uint32_t k = 0; k < count; ++k) {
        if (k != 0) {
            if (upward) n.up();
            else n.down();
        }
        const char* number = n.padded(inline_width);
        const std::size_t number_length = std::max(inline_width, n.length());
        writer.put(segments[0].data(), segments[0].size());
        for (std::size_t i = 1; i <= marks; ++i) {
            if (extra_zeros != 0) writer.put_zeros(extra_zeros);
            writer.put_short(number, number_length);
            writer.put(segments[i].data(), segments[i].size());
        }
    }
    writer.flush();
}

}  // namespace tamsel::expansion
