// tamsel check (see check.hpp).
//
// The library reports nothing about a line it passes over, so the check
// learns what happened from the host's side: which tables grew or shrank, what
// the statement's lines held, and a scan of those lines that follows the
// literal syntax as GetStrValue reads it, far enough to see an unclosed quote,
// a block that never closes, and text that the reading discards.
#include "check.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <utility>

#include "failures.hpp"
#include "numbers.hpp"
#include "render.hpp"
#include "statements.hpp"
#include "suggestions.hpp"

namespace tamsel::tool {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
bool opens_literal(char c) { return c == '"' || c == '#' || c == '+' || c == '{'; }
bool hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::size_t skip_blanks(std::string_view s, std::size_t i) {
    while (i < s.size() && blank(s[i])) ++i;
    return i;
}

// The word at the front of `s`: letters only, as the keywords are.
std::string_view front_word(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && std::isalpha(static_cast<unsigned char>(s[n]))) ++n;
    return s.substr(0, n);
}

// The keyword or directive a text starts with (as the library recognises
// them, capitals folded); empty when none.  The longest that matches; the
// names are looked at by their first byte, keywords before directives.
std::string_view word_at(std::string_view s) {
    struct ByFirst {
        std::vector<std::string_view> names[256];
        ByFirst() {
            for (std::size_t i = 1; i < keyword_names.size(); ++i)
                if (!keyword_names[i].empty()) names[static_cast<unsigned char>(keyword_names[i][0])].push_back(keyword_names[i]);
            for (std::size_t i = 1; i < directive_names.size(); ++i)
                if (!directive_names[i].empty())
                    names[static_cast<unsigned char>(directive_names[i][0])].push_back(directive_names[i]);
        }
    };
    static const ByFirst by_first;
    // Capitals folded as the C locale folds them (the command sets no other).
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    char folded[12];
    const std::size_t n = std::min<std::size_t>(s.size(), sizeof folded);
    if (n == 0) return {};
    folded[0] = fold(s[0]);
    const std::vector<std::string_view>& names = by_first.names[static_cast<unsigned char>(folded[0])];
    if (names.empty()) return {};
    for (std::size_t i = 1; i < n; ++i) folded[i] = fold(s[i]);
    const std::string_view w(folded, n);
    std::string_view best;
    for (const std::string_view name : names)
        if (name.size() > best.size() && w.compare(0, name.size(), name) == 0) best = name;
    return best;
}

// Whether FindMacroInStack finds `name` in `table`: an entry of exactly
// these bytes among the first 32768 (the index it returns is 16 bits wide).
bool holds(const Table& table, std::string_view name) {
    const std::size_t n = std::min<std::size_t>(table.size(), 32768);
    for (std::size_t i = 0; i < n; ++i)
        if (table.name(i) == name) return true;
    return false;
}

struct Finding {
    std::uint32_t line, column;
    std::string code, message;
    Severity severity = Severity::Warning;
};

// The findings of one statement.  Cleared for the next one without letting
// go of the slots, so that their texts keep their room: a script of many
// findings costs no allocation per finding.
class Findings {
public:
    // A new finding, its message empty.
    Finding& add(std::uint32_t line, std::uint32_t column, std::string_view code,
                 Severity severity = Severity::Warning) {
        if (count_ == items_.size()) items_.emplace_back();
        Finding& f = items_[count_++];
        f.line = line;
        f.column = column;
        f.code.assign(code);
        f.message.clear();
        f.severity = severity;
        return f;
    }
    void add(std::uint32_t line, std::uint32_t column, std::string_view code, std::string message) {
        add(line, column, code).message = std::move(message);
    }
    void clear() noexcept { count_ = 0; }
    std::size_t size() const noexcept { return count_; }
    Finding& operator[](std::size_t i) { return items_[i]; }
    Finding& back() { return items_[count_ - 1]; }
    Finding* begin() noexcept { return items_.data(); }
    Finding* end() noexcept { return items_.data() + count_; }

private:
    std::vector<Finding> items_;
    std::size_t count_ = 0;
};

// Appends what `quote` gives for `bytes`.
void append_quoted(std::string& out, std::string_view bytes, std::size_t limit = 60) {
    out += '"';
    if (bytes.size() <= limit) {
        append_escaped(out, bytes);
        out += '"';
        return;
    }
    append_escaped(out, bytes.substr(0, limit));
    out += "...\" (";
    DecimalRoom room;
    out += decimal(bytes.size(), room);
    out += " bytes)";
}

// Where a block opened.
struct Open {
    std::uint32_t line, column;
};

// Follows literal values over a statement's lines as GetStrValue reads them,
// noting what the reading passes over.
class LiteralScan {
public:
    // `open` is room for the blocks open, emptied here.  With `gather` the
    // scan also gathers the value as GetStrValue reads it, but for character
    // codes (see gathered_in_full).
    LiteralScan(const StatementLines& lines, std::uint32_t line, std::size_t pos, Findings* findings,
                std::vector<Open>& open, std::string* gather = nullptr)
        : lines_(lines), line_(line), text_(lines.at(line)), pos_(pos), findings_(findings), open_(open),
          gather_(gather) {
        open_.clear();
    }

    // False when the value held a character code, which the gathering leaves
    // to the library.
    bool gathered_in_full() const noexcept { return !char_code_; }

    // One literal value: adjacent literals, joiners and blocks over lines.
    void value() {
        read_value();
        finish_swallowed();
    }

    std::uint32_t line() const noexcept { return line_; }

private:
    void read_value() {
        for (;;) {
            pos_ = skip_blanks(text_, pos_);
            if (pos_ == text_.size() || !opens_literal(text_[pos_])) {
                if (open_.empty()) return;
                discarded_in_block();
                if (!next_block_line()) return;
                continue;
            }
            switch (text_[pos_]) {
            case '"': quoted_text(); break;
            case '#': char_code(); break;
            case '+': ++pos_; break;
            default: {
                open_.push_back({line_, column()});
                ++pos_;
                const std::size_t behind = skip_blanks(text_, pos_);
                if (behind < text_.size() && text_[behind] != ';')
                    note(line_, static_cast<std::uint32_t>(behind + 1), "text-behind-brace",
                         "text behind \"{\" is ignored: " + quote(text_.substr(behind)));
                if (!next_block_line()) return;
            }
            }
        }
    }

public:
    std::uint32_t column() const noexcept { return static_cast<std::uint32_t>(pos_ + 1); }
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

private:
    void note(std::uint32_t line, std::uint32_t column, const char* code, std::string message) {
        if (findings_ != nullptr) findings_->add(line, column, code, std::move(message));
    }

    void quoted_text() {
        const std::size_t open = pos_;
        std::size_t i = pos_ + 1;
        for (;;) {
            const std::size_t q = text_.find('"', i);
            if (q == std::string_view::npos) {
                note(line_, static_cast<std::uint32_t>(open + 1), "unclosed-quote", "quoted text without its closing quote");
                if (gather_ != nullptr) gather_->append(text_.substr(i));
                pos_ = text_.size();
                return;
            }
            if (q + 1 < text_.size() && text_[q + 1] == '"') {
                if (gather_ != nullptr) gather_->append(text_.substr(i, q + 1 - i));  // one quote of the two
                i = q + 2;
                continue;
            }
            if (gather_ != nullptr) gather_->append(text_.substr(i, q - i));
            pos_ = q + 1;
            return;
        }
    }

    void char_code() {
        char_code_ = true;
        const std::size_t count = std::min<std::size_t>(2, text_.size() - pos_ - 1);
        const std::string_view digits = text_.substr(pos_ + 1, count);
        if (count == 0)
            note(line_, column(), "bad-char-code", "character code \"#\" without digits");
        else if (!std::all_of(digits.begin(), digits.end(), hex))
            note(line_, column(), "bad-char-code",
                 "character code " + quote("#" + std::string(digits)) + " has digits that are not hexadecimal");
        pos_ += 1 + count;
    }

    // The rest of a block line that is no literal: the reading discards it.
    // A run of lines of one block that lose their text alike (keyword lines,
    // or other text) makes one finding, which counts the others.
    void discarded_in_block() {
        if (pos_ == text_.size() || text_[pos_] == ';' || findings_ == nullptr) return;
        const std::string_view rest = text_.substr(pos_);
        const std::string_view word = pos_ == skip_blanks(text_, 0) ? word_at(rest) : std::string_view();
        if (swallowed_ != kNone && swallowed_block_ == open_.back().line && swallowed_word_ == !word.empty() &&
            swallowed_line_ + 1 == line_) {
            ++swallowed_more_;
            swallowed_line_ = line_;
            return;
        }
        finish_swallowed();
        const std::string where = "the block opened at line " + std::to_string(open_.back().line);
        if (!word.empty())
            note(line_, column(), "swallowed-line",
                 quote(word) + " line is read as part of " + where + ", and its text is ignored");
        else
            note(line_, column(), "swallowed-line", "text in " + where + " is no literal and is ignored: " + quote(rest));
        swallowed_ = findings_->size() - 1;
        swallowed_block_ = open_.back().line;
        swallowed_word_ = !word.empty();
        swallowed_line_ = line_;
    }

    void finish_swallowed() {
        if (swallowed_ == kNone) return;
        if (swallowed_more_ != 0)
            (*findings_)[swallowed_].message += " (and in " + std::to_string(swallowed_more_) + " more line" +
                                                (swallowed_more_ == 1 ? "" : "s") + " of the block)";
        swallowed_ = kNone;
        swallowed_more_ = 0;
    }

    // Moves to the next line of the innermost open block and takes its "}"
    // when it closes the block.  False at the end of the input (of the
    // statement's lines), after one finding for the blocks still open.
    bool next_block_line() {
        if (!lines_.has(line_ + 1)) {
            const Open outer = open_.front();
            std::string message = "block opened here is still open at the end of the input";
            if (open_.size() == 2) message += " (and 1 block opened inside it)";
            if (open_.size() > 2) message += " (and " + std::to_string(open_.size() - 1) + " blocks opened inside it)";
            note(outer.line, outer.column, "unclosed-block", std::move(message));
            open_.clear();
            pos_ = text_.size();  // the reading ends with an empty line
            return false;
        }
        text_ = lines_.at(++line_);
        pos_ = skip_blanks(text_, 0);
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            open_.pop_back();
        }
        return true;
    }

    const StatementLines& lines_;
    std::uint32_t line_;
    std::string_view text_;
    std::size_t pos_;
    Findings* findings_;
    std::vector<Open>& open_;
    std::string* gather_;
    bool char_code_ = false;
    static constexpr std::size_t kNone = ~std::size_t{0};
    std::size_t swallowed_ = kNone;  // the finding of the lines a block swallows
    std::uint32_t swallowed_block_ = 0, swallowed_line_ = 0;
    bool swallowed_word_ = false;
    std::size_t swallowed_more_ = 0;
};

class Checker {
public:
    Checker(ScriptStream& stream, Tables& tables, const Report& report)
        : stream_(stream), tables_(tables), walker_(stream.record(), tables), report_(report) {
        walker_.keep_tables(true);  // the check only reads the tables between statements
    }

    CheckCounts run() {
        Statement s;
        for (;;) {
            lines_.count = 0;  // its views do not outlive the stream's next read
            stream_.keep_from(UINT32_MAX);
            try {
                if (!walker_.read(s)) break;
            } catch (const std::exception& e) {
                fail(walker_.failure_line(), 0, e);
                counts_.stopped = true;
                return counts_;
            }
            stream_.keep_from(s.line);
            if (!statement(s)) return counts_;
        }
        end_of_input();
        return counts_;
    }

private:
    void emit(Finding& f, Severity severity) {
        Diagnostic& d = diagnostic_;  // kept, so its texts keep their room
        if (d.file.empty()) d.file = stream_.name();
        d.line = f.line;
        d.column = f.column;
        d.severity = severity;
        d.code.swap(f.code);  // the finding is done with: its slot takes the old texts' room
        d.message.swap(f.message);
        d.has_source = false;
        if (lines_.has(f.line)) {
            d.source = lines_.at(f.line);
            d.has_source = true;
        } else if (stream_.has_line(f.line)) {
            stream_.line(f.line, d.source);
            d.has_source = true;
        }
        (severity == Severity::Error ? counts_.errors : counts_.warnings)++;
        report_(d);
    }

    void fail(std::uint32_t line, std::uint32_t column, const std::exception& e) {
        Finding f{line, column, {}, {}};
        describe_failure(e, f.code, f.message);
        emit(f, Severity::Error);
    }

    void note(std::uint32_t line, std::uint32_t column, const char* code, std::string message) {
        findings_.add(line, column, code, std::move(message));
    }

    // The column of the text behind the statement's word.
    std::uint32_t rest_column(const Statement& s) const {
        return static_cast<std::uint32_t>(lines_.at(s.line).size() - std::min(lines_.at(s.line).size(), s.rest.size()) + 1);
    }

    // Handles one statement; false when an input/output failure ends the walk.
    bool statement(Statement& s) {
        findings_.clear();
        const std::size_t dynamic = tables_.dynamic.size(), special = tables_.special.size();
        bool failed = false, go_on = true;
        std::exception_ptr failure;
        try {
            walker_.perform(s);
        } catch (const InOutError&) {
            failure = std::current_exception();
            failed = true;
            go_on = false;
        } catch (const std::exception&) {
            failure = std::current_exception();
            failed = true;
        }
        const std::uint32_t last = std::max(s.line, walker_.file().lines_read);
        statement_lines(stream_, s.line, last, lines_);
        s.last_line = last;
        if (failed) {
            Finding& f = findings_.add(s.line, 0, {}, Severity::Error);
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                describe_failure(e, f.code, f.message);
                const auto* error = dynamic_cast<const Error*>(&e);
                locate_failure(s, lines_, error ? std::string_view(error->message()) : std::string_view(e.what()), f.line,
                               f.column);
            }
        }
        switch (s.kind) {
        case LineKind::Other: other(s); break;
        case LineKind::Keyword: keyword(s, failed); break;
        case LineKind::Define: define(s, dynamic, special, failed); break;
        case LineKind::Undefine: undefine(s, dynamic, failed); break;
        }
        const auto by_line = [](const Finding& a, const Finding& b) { return a.line < b.line; };
        if (!std::is_sorted(findings_.begin(), findings_.end(), by_line))
            std::stable_sort(findings_.begin(), findings_.end(), by_line);
        for (Finding& f : findings_) emit(f, f.severity);
        return go_on;
    }

    void other(Statement& s) {
        const std::string_view text = lines_.at(s.line);
        if (s.line == 1 && stream_.raw_line(1).substr(0, 3) == "\xEF\xBB\xBF") {
            note(1, 1, "byte-order-mark",
                 "the script starts with a UTF-8 byte-order mark: the first line is not read as a statement");
            return;
        }
        if (std::all_of(text.begin(), text.end(), blank)) {
            note(s.line, 1, "blank-line", "line holds only blanks and tabs");
            return;
        }
        const std::size_t at = skip_blanks(text, 0);
        const std::string_view word = word_at(std::string_view(text).substr(at));
        if (at > 0 && !word.empty()) {
            note(s.line, static_cast<std::uint32_t>(at + 1), "indented-word",
                 quote(word) + " must stand at the start of the line, without blanks in front");
            return;
        }
        const std::string_view first = front_word(std::string_view(text).substr(at));
        if (const std::string_view hint = near_miss(first); !hint.empty()) {
            note(s.line, static_cast<std::uint32_t>(at + 1), "near-miss",
                 quote(first) + " is no keyword or directive; did you mean " + quote(hint) + "?");
            return;
        }
        note(s.line, 1, "not-a-statement", "line is neither a directive nor a device keyword");
    }

    void keyword(Statement& s, bool failed) {
        LiteralScan scan(lines_, s.line, rest_column(s) - 1, &findings_, open_);
        scan.value();
        repetition_bounds();
        if (failed) return;
        ignored_rest(scan, quote(keyword_names[s.number]));
        undefined_names(s);
    }

    // Notes what stands behind a value, a remark aside.
    void ignored_rest(LiteralScan& scan, const std::string& what) {
        const std::string_view rest = scan.rest();
        if (!rest.empty() && rest.front() != ';')
            note(scan.line(), scan.column(), "ignored-text", "text behind the value of " + what + " is ignored: " + quote(rest));
    }

    // Repetition bounds outside 0 to 65535, which the expansion takes modulo
    // 65536, in the statement's lines.
    void repetition_bounds() {
        for (std::uint32_t line = lines_.first; lines_.has(line); ++line) {
            const std::string_view text = lines_.at(line);
            for (std::size_t at = text.find("%$%"); at != std::string::npos; at = text.find("%$%", at + 3)) {
                const std::size_t dots = text.find("..", at + 3);
                if (dots == std::string::npos) break;
                const std::size_t dollar = text.find('$', dots + 2);
                if (dollar == std::string::npos) break;
                const std::pair<std::size_t, std::size_t> bounds[] = {{at + 3, dots}, {dots + 2, dollar}};
                for (const auto& [from, to] : bounds) {
                    long long n = 0;
                    const std::string_view number = std::string_view(text).substr(from, to - from);
                    if (!repetition_number(number, n) || (n >= 0 && n <= 65535)) continue;
                    note(line, static_cast<std::uint32_t>(from + 1), "repeat-bound",
                         "repetition bound " + quote(number) + " is outside 0 to 65535: it counts as " +
                             std::to_string(static_cast<unsigned long long>(n) & 0xFFFFu));
                }
            }
        }
    }

    // Texts in the command shaped like the script's own macro names (the
    // delimiters of the names it defined) that no name matched.
    void undefined_names(const Statement& s) {
        if (shapes_.empty()) return;
        const std::string_view command = s.command.view();
        for (const auto& [open, close] : shapes_) {
            for (std::size_t at = command.find(open); at != std::string_view::npos; at = command.find(open, at + 1)) {
                const std::size_t end = command.find(close, at + 1);
                if (end == std::string_view::npos) break;
                const std::string_view inner = command.substr(at + 1, end - at - 1);
                if (inner.empty() || inner.size() > 32 || inner.find(open) != std::string_view::npos ||
                    std::any_of(inner.begin(), inner.end(), [](char c) { return blank(c) || c == '"'; }))
                    continue;
                const std::string_view text = command.substr(at, end - at + 1);
                Text t(text);
                if (FindMacroInStack(t.get(), tables_.system.var()) >= 0) continue;
                std::uint32_t line = s.line, column = rest_column(s);
                find_text(text, line, column);
                std::string message = quote(text) + " has the shape of a macro name but is not defined";
                if (const std::string hint = closest_name(tables_.dynamic, text, open, close); !hint.empty())
                    message += "; did you mean " + quote(hint) + "?";
                note(line, column, "undefined-macro", std::move(message));
                at = end;
            }
        }
    }

    void find_text(std::string_view text, std::uint32_t& line, std::uint32_t& column) const {
        for (std::uint32_t l = lines_.first; lines_.has(l); ++l) {
            const std::size_t at = lines_.at(l).find(text);
            if (at != std::string::npos) {
                line = l;
                column = static_cast<std::uint32_t>(at + 1);
                return;
            }
        }
    }

    void learn_shape(std::string_view name) {
        if (name.size() < 3) return;
        const auto c = static_cast<unsigned char>(name.front()), d = static_cast<unsigned char>(name.back());
        if (std::isalnum(c) || std::isalnum(d) || blank(name.front()) || c < 32 || d < 32 || name.front() == '"') return;
        if (shapes_.size() < 8) shapes_.insert({name.front(), name.back()});
    }

    void define(Statement& s, std::size_t dynamic, std::size_t special, bool failed) {
        Text after;
        const Text name = statement_name(s, lines_, after, behind_);
        LiteralScan scan(lines_, s.line, rest_column(s) - 1, &findings_, open_);
        scan.value();
        if (failed) {
            repetition_bounds();
            return;
        }
        if (tables_.dynamic.size() > dynamic || tables_.special.size() > special) {
            if (tables_.dynamic.size() > dynamic) learn_shape(name.view());
            if (!scan.take('|')) return;
            scan.value();
            repetition_bounds();
            ignored_rest(scan, quote(name.view()));
            return;
        }
        note(s.line, rest_column(s), "definition-refused",
             "definition of " + quote(name.view()) + " refused: " + refusal(name, after.view()));
    }

    std::string refusal(const Text& name, std::string_view after) {
        Text n = name;
        const bool is_special = name == "%%" || name == "%0%";
        if (FindMacroInStack(n.get(), tables_.dynamic.var()) >= 0 || FindMacroInStack(n.get(), tables_.special.var()) >= 0)
            return "the name is already defined" + unread_block(after);
        if (FindMacroInStack(n.get(), tables_.system.var()) >= 0)
            return (name.empty() ? "the empty name is reserved by the host" : "the name is reserved by the host") +
                   unread_block(after);
        if (after.empty() || after.front() != '|') return "no \"|\" behind the name";
        if (after.size() < 3) {
            std::string why = "fewer than two characters behind the \"|\"";
            if (after == "|{") why += "; write a blank between \"|\" and \"{\"" + unread_block(after);
            return why;
        }
        if ((is_special ? tables_.special : tables_.dynamic).size() >= TAMSEL_MAX_TABLE)
            return std::string("the ") + (is_special ? "special" : "dynamic") + " table is full (" +
                   std::to_string(TAMSEL_MAX_TABLE) + " entries)";
        return "the library did not take it";
    }

    // What a refused definition with a block value leaves behind.
    static std::string unread_block(std::string_view after) {
        if (after.empty() || after.front() != '|') return {};
        const std::size_t i = skip_blanks(after, 1);
        if (i < after.size() && after[i] == '{') return "; the lines of its block are read as lines of their own";
        return {};
    }

    void undefine(Statement& s, std::size_t dynamic, bool failed) {
        // On an empty table the library does not read the name at all.  The
        // scan gathers the name as the library read it, unless a character
        // code or a byte that the reading of later lines drops (CR, character
        // 26) leaves it to the library's own reading.
        name_.clear();
        bool gathered = false;
        if (dynamic != 0) {
            LiteralScan scan(lines_, s.line, rest_column(s) - 1, &findings_, open_, &name_);
            scan.value();
            gathered = scan.gathered_in_full() && plain_later_lines() && first_line_holds_rest(s);
        }
        if (failed || tables_.dynamic.size() < dynamic) return;
        if (!gathered) {
            Text after;
            name_.assign(statement_name(s, lines_, after, behind_).view());
        }
        const char* why = "no macro of that name is defined";
        if (name_.empty())
            why = "the name is empty";
        else if (holds(tables_.special, name_))
            why = "a special name stays defined";
        else if (holds(tables_.system, name_))
            why = "the name is reserved by the host";
        std::string& m = findings_.add(s.line, rest_column(s), "undefine-nothing").message;
        m += "undefinition of ";
        append_quoted(m, name_);
        m += " removes nothing: ";
        m += why;
    }

    // Whether the statement's first line ends with the text behind its word,
    // where the scan starts.
    bool first_line_holds_rest(const Statement& s) const {
        if (lines_.first != s.line) return false;
        const std::string_view line = lines_.at(s.line), rest = s.rest.view();
        return line.size() >= rest.size() && line.substr(line.size() - rest.size()) == rest;
    }

    // Whether the statement's later lines hold no CR and no character 26,
    // which the library's reading of them from memory would drop or stop at.
    bool plain_later_lines() const {
        for (std::size_t i = 1; i < lines_.count; ++i) {
            const std::string_view l = lines_.lines[i];
            if (l.find('\r') != std::string::npos || l.find('\x1a') != std::string::npos) return false;
        }
        return true;
    }

    void end_of_input() {
        findings_.clear();
        if (stream_.bytes_behind_eof_char(1) == 0) return;
        const std::uint32_t n = stream_.lines_fed();
        const std::string_view raw = stream_.raw_line(n);
        std::uint32_t column = 1;
        for (std::size_t i = 0; i < raw.size() && raw[i] != '\x1a'; ++i) column += raw[i] != '\r';
        statement_lines(stream_, n, n, lines_);
        note(n, column, "eof-char",
             "character 26 ends the input here; what follows it is not read (--lf reads on)");
        emit(findings_.back(), Severity::Warning);
    }

    ScriptStream& stream_;
    Tables& tables_;
    Walker walker_;
    const Report& report_;
    StatementLines lines_;
    Findings findings_;
    std::vector<Open> open_;
    std::string name_, behind_;
    std::set<std::pair<char, char>> shapes_;
    CheckCounts counts_;
    Diagnostic diagnostic_;
};

}  // namespace

CheckCounts check_script(ScriptStream& stream, Tables& tables, const Report& report) {
    return Checker(stream, tables, report).run();
}

}  // namespace tamsel::tool
