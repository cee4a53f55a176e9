// Documents and positions (see document.hpp).
#include "document.hpp"

#include <algorithm>
#include <cstring>

namespace tamsel::tool::lsp {

namespace {

// One character of the text as sent: its code point, its length in bytes,
// and whether it is valid UTF-8 (else it is the one byte at `i`).
struct Char {
    std::uint32_t cp;
    std::uint32_t len;
    bool valid;
    // Its columns (UTF-16 units) and its bytes in the script.
    std::uint32_t units() const noexcept { return valid && cp >= 0x10000 ? 2 : 1; }
    // Must agree with Document::script(): a character up to U+00FF becomes one byte there, others
    // keep their UTF-8 bytes, and an invalid byte stays as it is. So U+00E9 counts 1 byte and
    // U+20AC counts 3, each with one column.
    std::uint32_t bytes() const noexcept { return valid && cp > 0xFF ? len : 1; }
};

// `i` must lie inside `s`. Each failure gives a length of 1, so callers always move forward and
// try again at the next byte.
Char decode(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1, true};
    std::uint32_t len, cp, min;
    if (b0 >= 0xC2 && b0 < 0xE0) len = 2, cp = b0 & 0x1F, min = 0x80;
    else if (b0 >= 0xE0 && b0 < 0xF0) len = 3, cp = b0 & 0x0F, min = 0x800;
    else if (b0 >= 0xF0 && b0 < 0xF5) len = 4, cp = b0 & 0x07, min = 0x10000;
    else return {b0, 1, false};
    if (s.size() - i < len) return {b0, 1, false};
    for (std::uint32_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {b0, 1, false};
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses a character written longer than needed, such as E0 80 80, whose value 0 is below the
    // 0x800 a three-byte form must reach.
    if (cp < min || cp > 0x10FFFF) return {b0, 1, false};
    return {cp, len, true};
}

// The line without its line end's CR.
std::string_view content(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool plain_ascii(std::string_view s) {
    // Eight bytes at a time: a document is checked after every change.
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        // Copying into `w` avoids an unaligned read through a cast pointer.
        std::memcpy(&w, s.data() + i, 8);
        if (w & 0x8080808080808080ull) return false;
    }
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    return true;
}

}  // namespace

Document::Document(std::string text) { replace(std::move(text)); }

void Document::replace(std::string text) {
    text_ = std::move(text);
    starts_.clear();
    index_lines(0);
}

// Keeps the first `from_line` starts and scans again from the last of them. With "a\nb\nc" and 2,
// the starts 0 and 2 stay and 4 is found anew. `from_line` must not exceed the number of starts,
// or resize() would add false zeros.
void Document::index_lines(std::size_t from_line) {
    starts_.resize(from_line);
    std::size_t at = from_line == 0 ? 0 : starts_.back();
    if (from_line == 0) starts_.push_back(0);
    else at = starts_.back();
    for (;;) {
        const void* lf = at < text_.size() ? std::memchr(text_.data() + at, '\n', text_.size() - at) : nullptr;
        if (lf == nullptr) break;
        at = static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data()) + 1;
        starts_.push_back(at);
    }
}

std::string_view Document::line(std::uint32_t n) const noexcept {
    if (n >= starts_.size()) return {};
    const std::size_t from = starts_[n];
    const std::size_t to = n + 1 < starts_.size() ? starts_[n + 1] - 1 : text_.size();
    return std::string_view(text_).substr(from, to - from);
}

// A line past the end gives the end of the text, and a column past the line's end stops before its
// line end. A column inside a surrogate pair falls back to the front of the character.
std::size_t Document::offset_of(Position p) const {
    if (p.line >= starts_.size()) return text_.size();
    const std::string_view l = content(line(p.line));
    std::size_t i = 0;
    std::uint32_t units = 0;
    while (i < l.size()) {
        const Char c = decode(l, i);
        if (units + c.units() > p.character) break;
        units += c.units();
        i += c.len;
    }
    return starts_[p.line] + i;
}

bool Document::edit(Position from, Position to, std::string_view text) {
    const std::size_t a = offset_of(from), b = offset_of(to);
    if (b < a) return false;
    text_.replace(a, b - a, text);
    // The lines starting up to `a` stay; those starting behind `b` move by
    // the change in length; between, the lines of the new text.  No scan of
    // the text behind the change.
    const auto kept = std::upper_bound(starts_.begin(), starts_.end(), a);
    const auto moved = std::upper_bound(kept, starts_.end(), b);
    std::vector<std::size_t> inside;
    for (std::size_t at = 0; at < text.size(); ++at)
        if (text[at] == '\n') inside.push_back(a + at + 1);
    const std::ptrdiff_t grown = static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(b - a);
    for (auto it = moved; it != starts_.end(); ++it) *it = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*it) + grown);
    const auto at = starts_.erase(kept, moved);
    starts_.insert(at, inside.begin(), inside.end());
    return true;
}

// The result is a view of the document's own text or of `room`, so it holds only while neither
// changes.
std::string_view Document::script(std::string& room) const {
    if (plain_ascii(text_)) return text_;
    room.clear();
    room.reserve(text_.size());
    const std::string_view s = text_;
    // `run` is where the bytes not yet copied begin. Only characters from U+0080 to U+00FF
    // interrupt a run: "a", C3 A9, "b" becomes the three bytes "a", E9, "b". Higher characters and
    // invalid bytes are copied unchanged within it.
    std::size_t run = 0, i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const Char c = decode(s, i);
        if (c.valid && c.cp <= 0xFF) {
            room.append(s.data() + run, i - run);
            room += static_cast<char>(c.cp);
            run = i + c.len;
        }
        i += c.len;
    }
    room.append(s.data() + run, s.size() - run);
    return room;
}

namespace {

// Walks a line's editor text from its start, counting its script bytes and
// its UTF-16 columns; each step goes on from where the last one stopped.
struct ColumnCursor {
    std::string_view l;
    std::size_t i = 0, bytes = 0;
    std::uint32_t units = 0;

    // The column of the script byte at `offset` (not below the last one).
    std::uint32_t to(std::size_t offset) {
        // An offset inside a character of several bytes gives the column behind it, as the
        // character is taken whole.
        while (i < l.size() && bytes < offset) {
            if (static_cast<unsigned char>(l[i]) < 0x80) {  // ASCII, the common case: one byte, one column
                ++i, ++bytes, ++units;
                continue;
            }
            const Char c = decode(l, i);
            bytes += c.bytes();
            units += c.units();
            i += c.len;
        }
        return units;
    }
};

}  // namespace

std::uint32_t Document::column_of_byte(std::uint32_t n, std::size_t offset) const {
    return ColumnCursor{content(line(n))}.to(offset);
}

// `offsets` must be in ascending order: the cursor does not go back, and a smaller offset would
// get the column already reached.
std::vector<std::uint32_t> Document::columns_of_bytes(std::uint32_t n, const std::vector<std::size_t>& offsets) const {
    ColumnCursor cursor{content(line(n))};
    std::vector<std::uint32_t> out;
    out.reserve(offsets.size());
    for (const std::size_t offset : offsets) out.push_back(cursor.to(offset));
    return out;
}

// Rounds down where a column falls inside a surrogate pair. For U+00E9, U+20AC, "x", column 2
// gives byte 4, 1 for the first character and 3 for the second.
std::size_t Document::byte_of_column(std::uint32_t n, std::uint32_t column) const {
    const std::string_view l = content(line(n));
    std::size_t i = 0, bytes = 0;
    std::uint32_t units = 0;
    while (i < l.size()) {
        const Char c = decode(l, i);
        if (units + c.units() > column) break;
        units += c.units();
        bytes += c.bytes();
        i += c.len;
    }
    return bytes;
}

std::uint32_t Document::columns(std::uint32_t n) const {
    // No line reaches this offset, so the cursor runs to the end and gives the line's full width.
    return column_of_byte(n, SIZE_MAX);
}

// Each byte is taken as the code point of the same value, so E9 becomes C3 A9. This undoes
// script() only up to U+00FF: the three bytes of a higher character come out as three characters.
std::string bytes_to_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

}  // namespace tamsel::tool::lsp
