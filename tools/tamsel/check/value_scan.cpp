// A literal value read by the library's scan (see value_scan.hpp).
#include "value_scan.hpp"

namespace tamsel::tool {

bool ValueMap::place(std::size_t offset, std::uint32_t& line, std::uint32_t& byte) const noexcept {
    // The spans stand in the order of the value; the first that holds it.
    std::size_t lo = 0, hi = spans_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (spans_[mid].value_at + spans_[mid].length <= offset) lo = mid + 1;
        else hi = mid;
    }
    if (lo == spans_.size() || spans_[lo].value_at > offset) return false;
    const Span& s = spans_[lo];
    line = s.line;
    // A text yields its bytes as they stand; a doubled quote or a character
    // code yields one byte for its whole piece.
    byte = s.end - s.begin == s.length ? s.begin + static_cast<std::uint32_t>(offset - s.value_at) : s.begin;
    return true;
}

std::uint32_t ValueMap::end_on_line(std::size_t offset, std::size_t length) const noexcept {
    std::uint32_t line = 0, byte = 0;
    if (!place(offset, line, byte)) return 0;
    std::uint32_t end = byte + 1;
    for (const Span& s : spans_) {
        if (s.value_at >= offset + length) break;
        if (s.value_at + s.length <= offset || s.line != line) continue;
        const std::size_t last = std::min(offset + length, s.value_at + s.length) - 1;
        const std::uint32_t at = s.end - s.begin == s.length ? s.begin + static_cast<std::uint32_t>(last - s.value_at) + 1 : s.end;
        end = std::max(end, at);
    }
    return end;
}

namespace {

struct MapSink {
    std::string* value;
    ValueMap* map;
    std::vector<tamsel::detail::LiteralPiece>* pieces;
    std::uint32_t first;
    void append(const char* data, std::size_t length) {
        if (value != nullptr) value->append(data, length);
    }
    void push(char c) {
        if (value != nullptr) value->push_back(c);
    }
    void piece(const tamsel::detail::LiteralPiece& p) {
        if (pieces != nullptr) {
            pieces->push_back(p);
            pieces->back().line += first;
        }
        if (map == nullptr) return;
        using K = tamsel::detail::LiteralPieceKind;
        if (p.kind == K::text) map->add(first + p.line, p.begin, p.end, p.value_at, p.end - p.begin);
        else if (p.kind == K::doubled_quote || p.kind == K::char_code) map->add(first + p.line, p.begin, p.end, p.value_at, 1);
    }
};

}  // namespace

ValueEnd scan_value(const std::string_view* lines, std::size_t count, std::size_t first, std::size_t pos,
                    std::string* value, ValueMap* map, std::vector<tamsel::detail::LiteralPiece>* pieces) {
    LineSource source(lines, count, first);
    MapSink sink{value, map, pieces, static_cast<std::uint32_t>(first)};
    tamsel::detail::LiteralScanner<LineSource, MapSink> scan(lines[first], pos, source, sink);
    scan.read();
    return {first + scan.line_number(), scan.position(), scan.line().substr(scan.position())};
}

}  // namespace tamsel::tool
