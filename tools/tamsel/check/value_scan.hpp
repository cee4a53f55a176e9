// A literal value read from a statement's lines by the library's own scan
// (tamsel/detail/literal_scan.hpp), with a map from the value's bytes back to
// where they stand in the script: the checker's findings and the place of a
// failure in the value come from it.
#ifndef TAMSEL_TOOL_VALUE_SCAN_HPP
#define TAMSEL_TOOL_VALUE_SCAN_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tamsel/detail/literal_scan.hpp"

namespace tamsel::tool {

// The lines of a block, from the lines of a statement as the library cut
// them: line `at` of `lines` (count of them) and on.
class LineSource {
public:
    LineSource(const std::string_view* lines, std::size_t count, std::size_t at) noexcept
        : lines_(lines), count_(count), at_(at) {}
    bool next(std::string_view& line) noexcept {
        if (at_ + 1 >= count_) {
            line = {};
            return false;
        }
        line = lines_[++at_];
        return true;
    }
    // The index of the line the reading stands on.
    std::size_t at() const noexcept { return at_; }

private:
    const std::string_view* lines_;
    std::size_t count_;
    std::size_t at_;
};

// Where the bytes of a value came from: one entry per piece that yields
// bytes.  Lines are counted as the statement's lines (0: its first line).
class ValueMap {
public:
    struct Span {
        std::uint32_t line;
        std::uint32_t begin, end;  // bytes of the line (a doubled quote: 2 bytes for one)
        std::size_t value_at, length;
    };
    void clear() noexcept { spans_.clear(); }
    void add(std::uint32_t line, std::size_t begin, std::size_t end, std::size_t value_at, std::size_t length) {
        spans_.push_back({line, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end), value_at, length});
    }
    // The line and the 0-based byte of the line that byte `offset` of the
    // value came from; false when no byte of the value stands there.
    bool place(std::size_t offset, std::uint32_t& line, std::uint32_t& byte) const noexcept;
    // Where the value's bytes `offset` to `offset + length` end on the line
    // of their first byte: the 0-based byte behind the last one that stands
    // on that line.
    std::uint32_t end_on_line(std::size_t offset, std::size_t length) const noexcept;
    const std::vector<Span>& spans() const noexcept { return spans_; }

private:
    std::vector<Span> spans_;
};

// Reads one value at byte `pos` of line `first` of `lines` as GetStrValue
// reads it from there (with the file standing behind that line), and tells
// where the reading stopped.  `value` and `map`, when given, get the value
// and where its bytes came from; `pieces`, every piece the scan met.
struct ValueEnd {
    std::size_t line;      // index of the line the reading stopped on
    std::size_t position;  // byte of that line
    std::string_view rest; // what is left of that line
};
ValueEnd scan_value(const std::string_view* lines, std::size_t count, std::size_t first, std::size_t pos,
                    std::string* value, ValueMap* map, std::vector<tamsel::detail::LiteralPiece>* pieces = nullptr);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_VALUE_SCAN_HPP
