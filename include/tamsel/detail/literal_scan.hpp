// The reading of one literal value, as GetStrValue reads it from the front of
// a line: quoted texts (two adjacent double quotes stand for one; a text
// without its closing quote runs to the end of the line), character codes
// "#HH" (at most two characters behind the "#", converted by HexToInt),
// joiners "+", and blocks "{" ... "}" over the following lines.
//
// Shared by the library (GetStrValue reads its values with it) and by the
// command's checker, which reads the same lines from its own copy of the
// script and needs to know where each piece of the value stands: so the two
// cannot disagree on where a literal ends or what it yields.
//
// The scan is one loop over the line; blocks are tracked by a counter of open
// blocks, so deep nesting needs no stack.  Lines behind the first come from
// the Source, the value's bytes go to the Sink, which also hears of every
// piece read (an empty `piece` costs nothing once inlined):
//
//     struct Source { bool next(std::string_view& line); };
//         // the next line of an open block; false at the end of the input,
//         // the line then empty
//     struct Sink {
//         void append(const char* data, std::size_t length);
//         void push(char c);
//         void piece(const tamsel::detail::LiteralPiece& p);
//     };
#ifndef TAMSEL_DETAIL_LITERAL_SCAN_HPP
#define TAMSEL_DETAIL_LITERAL_SCAN_HPP

#include "tamsel/detail/cxx20.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tamsel/kervproc.h"

namespace tamsel::detail {

inline bool opens_literal(char c) noexcept { return c == '"' || c == '#' || c == '+' || c == '{'; }

// The blanks and tabs at the front of `s`.
inline std::size_t literal_spacing(std::string_view s) noexcept {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return i;
}

// The code HexToInt gives for up to two characters (only the first two of
// `count` are passed, as a short text).
inline std::int32_t char_code_value(const char* chars, std::size_t count) noexcept {
    if (count > 2) count = 2;
    unsigned char short_text[3] = {static_cast<unsigned char>(count), 0, 0};
    if (count != 0) std::memcpy(short_text + 1, chars, count);
    return HexToInt(short_text);
}

enum class LiteralPieceKind : std::uint8_t {
    text,           // bytes of a quoted text, yielded as they stand
    doubled_quote,  // two double quotes inside a quoted text: yields one
    quoted,         // a whole quoted text, from its opening quote (see closed)
    char_code,      // "#" and its (at most two) characters: yields one byte
    joiner,         // "+"
    block_open,     // "{"; the rest of its line is discarded (a `discarded` piece follows when any is left)
    block_close,    // "}" at the front of a block line
    discarded,      // the rest of a line that the reading passes over
    input_end,      // the input ended with blocks open: they close with what they gathered
};

// One piece of a value: where it stands (line 0 is the line the value starts
// on, line k the k-th line read from the Source), and how much of the value
// was read in front of it.
struct LiteralPiece {
    LiteralPieceKind kind;
    bool closed = true;        // quoted: the closing quote was found
    std::uint32_t line = 0;
    std::size_t begin = 0, end = 0;  // bytes of that line
    std::size_t value_at = 0;        // length of the value in front of the piece
    std::size_t depth = 0;           // blocks open behind the piece
};

template <class Source, class Sink>
class LiteralScanner {
public:
    // Starts at `pos` of `line`, the value's first line.
    LiteralScanner(std::string_view line, std::size_t pos, Source& source, Sink& sink) noexcept
        : s_(line), pos_(pos), source_(source), sink_(sink) {}

    // Reads one value: adjacent literals, joiners and blocks over lines.
    // Stops in front of the first character that opens no literal (blanks
    // and tabs in front of it taken) with no block open.
    void read() {
        for (;;) {
            pos_ += literal_spacing(s_.substr(pos_));
            if (pos_ == s_.size() || !opens_literal(s_[pos_])) {
                if (depth_ == 0) return;
                if (pos_ != s_.size()) report(LiteralPieceKind::discarded, pos_, s_.size());
                next_block_line();  // the rest of a block line is discarded
                continue;
            }
            switch (s_[pos_]) {
            case '"': quoted(); break;
            case '#': char_code(); break;
            case '+':
                report(LiteralPieceKind::joiner, pos_, pos_ + 1);
                ++pos_;  // a joiner: the value goes on behind it
                break;
            default:  // "{": the rest of the opening line is discarded
                ++depth_;
                report(LiteralPieceKind::block_open, pos_, pos_ + 1);
                if (pos_ + 1 != s_.size()) report(LiteralPieceKind::discarded, pos_ + 1, s_.size());
                next_block_line();
                break;
            }
        }
    }

    // Where the reading stopped: the line it stands on (the last read) and
    // the position in it.
    std::string_view line() const noexcept { return s_; }
    std::size_t position() const noexcept { return pos_; }
    std::uint32_t line_number() const noexcept { return line_; }
    std::size_t value_length() const noexcept { return value_; }

private:
    void report(LiteralPieceKind kind, std::size_t begin, std::size_t end, bool closed = true) {
        report(kind, begin, end, closed, value_);
    }

    // A piece whose value began at `value_at` (a quoted text reports itself
    // after the texts it yielded).
    void report(LiteralPieceKind kind, std::size_t begin, std::size_t end, bool closed, std::size_t value_at) {
        LiteralPiece p{kind};
        p.closed = closed;
        p.line = line_;
        p.begin = begin;
        p.end = end;
        p.value_at = value_at;
        p.depth = depth_;
        sink_.piece(p);
    }

    void yield(std::size_t begin, std::size_t end) {
        if (end == begin) return;
        report(LiteralPieceKind::text, begin, end);
        sink_.append(s_.data() + begin, end - begin);
        value_ += end - begin;
    }

    // The quoted text that opens at pos_; the position goes behind its
    // closing double quote, or to the end of the line.
    void quoted() {
        const std::size_t open = pos_, value_at = value_;
        std::size_t pos = pos_ + 1;
        bool closed = false;
        while (pos < s_.size()) {
            const void* q = std::memchr(s_.data() + pos, '"', s_.size() - pos);
            if (q == nullptr) break;
            const std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(q) - s_.data());
            yield(pos, quote);
            if (quote + 1 < s_.size() && s_[quote + 1] == '"') {
                report(LiteralPieceKind::doubled_quote, quote, quote + 2);
                sink_.push('"');
                ++value_;
                pos = quote + 2;
                continue;
            }
            pos = quote + 1;
            closed = true;
            break;
        }
        if (!closed) {
            yield(pos, s_.size());
            pos = s_.size();
        }
        report(LiteralPieceKind::quoted, open, pos, closed, value_at);
        pos_ = pos;
    }

    // The character whose code HexToInt gives for the (at most two)
    // characters behind the "#".
    void char_code() {
        const std::size_t count = s_.size() - pos_ - 1 < 2 ? s_.size() - pos_ - 1 : 2;
        const auto code = static_cast<std::uint32_t>(char_code_value(s_.data() + pos_ + 1, count));
        report(LiteralPieceKind::char_code, pos_, pos_ + 1 + count);
        sink_.push(static_cast<char>(static_cast<unsigned char>(code & 0xFFu)));
        ++value_;
        pos_ += 1 + count;
    }

    // Reads the next line of an open block.  A line that begins with "}"
    // (blanks and tabs aside) closes the innermost block and the value goes
    // on behind the "}".  The end of the input closes every open block with
    // what they gathered; the line is then empty.
    void next_block_line() {
        const bool got = source_.next(s_);
        pos_ = literal_spacing(s_);
        if (got) ++line_;
        if (!got) {
            report(LiteralPieceKind::input_end, 0, 0);
            depth_ = 0;
            return;
        }
        if (pos_ < s_.size() && s_[pos_] == '}') {
            --depth_;
            report(LiteralPieceKind::block_close, pos_, pos_ + 1);
            ++pos_;
        }
    }

    std::string_view s_;
    std::size_t pos_;
    Source& source_;
    Sink& sink_;
    std::size_t depth_ = 0;
    std::uint32_t line_ = 0;
    std::size_t value_ = 0;
};

}  // namespace tamsel::detail

#endif  // TAMSEL_DETAIL_LITERAL_SCAN_HPP
