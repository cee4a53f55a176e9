// Literal values followed over a statement's lines with the library's own
// scan, what the reading passes over noted as findings, and the map from the
// value's bytes back to the script's lines and columns (value_scan.hpp).
#ifndef TAMSEL_TOOL_CHECK_LITERAL_SCAN_HPP
#define TAMSEL_TOOL_CHECK_LITERAL_SCAN_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "findings.hpp"
#include "scan_helpers.hpp"
#include "statements.hpp"
#include "value_scan.hpp"

namespace tamsel::tool::checking {

// Where a block opened.
struct Open {
    std::uint32_t line, column;
};

// Follows literal values over a statement's lines with the library's own
// scan (value_scan.hpp), noting what the reading passes over, and keeps the
// map from the value's bytes back to the script.
class LiteralScan {
public:
    // `open` is room for the blocks open, emptied here.  With `gather` the
    // scan also gathers the value as GetStrValue reads it.
    LiteralScan(const StatementLines& lines, std::uint32_t line, std::size_t pos, Findings* findings,
                std::vector<Open>& open, std::string* gather = nullptr, ValueMap* map = nullptr)
        : lines_(lines), line_(line), text_(lines.at(line)), pos_(pos), findings_(findings), open_(open),
          gather_(gather), map_(map) {
        open_.clear();
    }

    // One literal value: adjacent literals, joiners and blocks over lines.
    void value() {
        if (map_ != nullptr) map_->clear();
        base_ = line_;
        LineSource source(lines_.lines.data(), lines_.count, line_ - lines_.first);
        tamsel::detail::LiteralScanner<LineSource, LiteralScan> scan(text_, pos_, source, *this);
        scan.read();
        line_ = lines_.first + static_cast<std::uint32_t>(source.at());
        text_ = scan.line();
        pos_ = scan.position();
        finish_swallowed();
    }

    std::uint32_t line() const noexcept { return line_; }
    std::uint32_t column() const noexcept { return static_cast<std::uint32_t>(pos_ + 1); }
    // How many literals (quoted texts, character codes, blocks) were read.
    std::size_t literals() const noexcept { return literals_; }
    // What is left of the line, blanks in front aside.
    std::string_view rest() {
        pos_ = skip_blanks(text_, pos_);
        return text_.substr(pos_);
    }
    // Takes `c` if it comes next, blanks aside.
    bool take(char c) {
        pos_ = skip_blanks(text_, pos_);
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }

    // What the scan hands over (the Sink of tamsel::detail::LiteralScanner).
    void append(const char* data, std::size_t length) {
        if (gather_ != nullptr) gather_->append(data, length);
    }
    void push(char c) {
        if (gather_ != nullptr) gather_->push_back(c);
    }
    void piece(const tamsel::detail::LiteralPiece& p) {
        using K = tamsel::detail::LiteralPieceKind;
        const std::uint32_t line = base_ + p.line;
        if (p.kind == tamsel::detail::LiteralPieceKind::quoted || p.kind == tamsel::detail::LiteralPieceKind::char_code ||
            p.kind == tamsel::detail::LiteralPieceKind::block_open)
            ++literals_;
        const bool behind_brace = after_open_;
        after_open_ = false;
        switch (p.kind) {
        case K::text:
            if (map_ != nullptr) map_->add(line - lines_.first, p.begin, p.end, p.value_at, p.end - p.begin);
            break;
        case K::doubled_quote:
            if (map_ != nullptr) map_->add(line - lines_.first, p.begin, p.end, p.value_at, 1);
            break;
        case K::char_code: {
            if (map_ != nullptr) map_->add(line - lines_.first, p.begin, p.end, p.value_at, 1);
            const std::string_view digits = lines_.at(line).substr(p.begin + 1, p.end - p.begin - 1);
            const auto at = static_cast<std::uint32_t>(p.begin + 1);
            if (digits.empty())
                note(line, at, Code::BadCharCode, "character code \"#\" without digits");
            else if (!std::all_of(digits.begin(), digits.end(), hex))
                note(line, at, Code::BadCharCode, "character code " + quote(lines_.at(line).substr(p.begin, p.end - p.begin)) + " has digits that are not hexadecimal");
            break;
        }
        case K::quoted:
            if (!p.closed)
                note(line, static_cast<std::uint32_t>(p.begin + 1), Code::UnclosedQuote, "quoted text without its closing quote");
            break;
        case K::block_open:
            open_.push_back({line, static_cast<std::uint32_t>(p.begin + 1)});
            after_open_ = true;
            break;
        case K::block_close:
            if (!open_.empty()) open_.pop_back();
            break;
        case K::discarded: {
            const std::string_view text = lines_.at(line);
            if (behind_brace) {
                const std::size_t behind = skip_blanks(text, p.begin);
                if (behind < text.size() && text[behind] != ';')
                    note(line, static_cast<std::uint32_t>(behind + 1), Code::TextBehindBrace,
                         "text behind \"{\" is ignored: " + quote(text.substr(behind)));
            } else {
                discarded_in_block(line, text, p.begin);
            }
            break;
        }
        case K::input_end: {
            if (open_.empty()) break;
            const Open outer = open_.front();
            std::string message = "block opened here is still open at the end of the input";
            if (open_.size() == 2) message += " (and 1 block opened inside it)";
            if (open_.size() > 2) message += " (and " + std::to_string(open_.size() - 1) + " blocks opened inside it)";
            note(outer.line, outer.column, Code::UnclosedBlock, std::move(message));
            open_.clear();
            break;
        }
        case K::joiner: break;
        }
    }

private:
    void note(std::uint32_t line, std::uint32_t column, Code code, std::string message) {
        if (findings_ != nullptr) findings_->add(line, column, code, std::move(message));
    }

    // The rest of a block line that is no literal: the reading discards it.
    // A run of lines of one block that lose their text alike (keyword lines,
    // or other text) makes one finding, which counts the others.
    void discarded_in_block(std::uint32_t line, std::string_view text, std::size_t pos) {
        if (pos == text.size() || text[pos] == ';' || findings_ == nullptr || open_.empty()) return;
        const std::string_view rest = text.substr(pos);
        const std::string_view word = pos == skip_blanks(text, 0) ? word_at(rest) : std::string_view();
        const auto column = static_cast<std::uint32_t>(pos + 1);
        if (swallowed_ != kNone && swallowed_block_ == open_.back().line && swallowed_word_ == !word.empty() &&
            swallowed_line_ + 1 == line) {
            ++swallowed_more_;
            swallowed_line_ = line;
            return;
        }
        finish_swallowed();
        const std::string where = "the block opened at line " + std::to_string(open_.back().line);
        if (!word.empty()) {
            note(line, column, Code::SwallowedLine, quote(word) + " line is read as part of " + where + ", and its text is ignored");
            findings_->back().end_column = column + static_cast<std::uint32_t>(word.size());
        } else
            note(line, column, Code::SwallowedLine, "text in " + where + " is no literal and is ignored: " + quote(rest));
        swallowed_ = findings_->size() - 1;
        swallowed_block_ = open_.back().line;
        swallowed_word_ = !word.empty();
        swallowed_line_ = line;
    }

    void finish_swallowed() {
        if (swallowed_ == kNone) return;
        if (swallowed_more_ != 0)
            (*findings_)[swallowed_].message += " (and in " + std::to_string(swallowed_more_) + " more line" +
                                                (swallowed_more_ == 1 ? "" : "s") + " of the block)";
        swallowed_ = kNone;
        swallowed_more_ = 0;
    }

    const StatementLines& lines_;
    std::uint32_t line_, base_ = 0;
    std::string_view text_;
    std::size_t pos_;
    Findings* findings_;
    std::vector<Open>& open_;
    std::string* gather_;
    ValueMap* map_;
    bool after_open_ = false;
    std::size_t literals_ = 0;
    static constexpr std::size_t kNone = ~std::size_t{0};
    std::size_t swallowed_ = kNone;  // the finding of the lines a block swallows
    std::uint32_t swallowed_block_ = 0, swallowed_line_ = 0;
    bool swallowed_word_ = false;
    std::size_t swallowed_more_ = 0;
};

}  // namespace tamsel::tool::checking

#endif  // TAMSEL_TOOL_CHECK_LITERAL_SCAN_HPP
