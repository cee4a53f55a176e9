// tamsel check (see check.hpp).
//
// The library reports nothing about a line it passes over, so the check
// learns what happened from the host's side: which tables grew or shrank, what
// the statement's lines held, and the statement's literal values read again
// from those lines by the library's own scan (tamsel/detail/literal_scan.hpp),
// which tells of an unclosed quote, a block that never closes and text that
// the reading discards, and where each byte of a value came from.  Repetition
// blocks are read by the expansion's own rules
// (tamsel/detail/repetition_rules.hpp).
//
// Findings are reported in the order of the statements.  A use of a name
// not defined yet is held back (with every finding behind it, at most
// kHoldLimit of them) until a later line defines the name, which makes it a
// use before the definition, or the script ends.
#include "check.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include "check/name_index.hpp"
#include "failures.hpp"
#include "numbers.hpp"
#include "render.hpp"
#include "statements.hpp"
#include "suggestions.hpp"
#include "tamsel/detail/repetition_rules.hpp"
#include "value_scan.hpp"

namespace tamsel::tool {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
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

// Whether FindMacroInStack finds `name` in the special table (which holds
// two names at most, "%%" and "%0%").
bool holds(const Table& table, std::string_view name) { return find_entry(table, name, false) >= 0; }

struct Finding {
    std::uint32_t line = 0, column = 0, end_column = 0;
    std::string code, message;
    Severity severity = Severity::Warning;
    bool has_replacement = false;
    std::string replacement;  // in place of column to end_column
    // A use of a name not (yet) defined: held back until the name is defined
    // on a later line or the script ends (see Checker::hold).
    bool pending = false;
    std::string name, defining;
    std::size_t name_count = 0;
    std::uint32_t order_line = 0;  // a note: the line of the finding it belongs to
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
        f.end_column = 0;
        f.has_replacement = false;
        f.pending = false;
        f.name_count = 0;
        f.order_line = 0;
        if (f.code != code) f.code.assign(code);  // a slot mostly holds the code of the finding before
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
                note(line, at, "bad-char-code", "character code \"#\" without digits");
            else if (!std::all_of(digits.begin(), digits.end(), hex))
                note(line, at, "bad-char-code",
                     "character code " + quote("#" + std::string(digits)) + " has digits that are not hexadecimal");
            break;
        }
        case K::quoted:
            if (!p.closed)
                note(line, static_cast<std::uint32_t>(p.begin + 1), "unclosed-quote", "quoted text without its closing quote");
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
                    note(line, static_cast<std::uint32_t>(behind + 1), "text-behind-brace",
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
            note(outer.line, outer.column, "unclosed-block", std::move(message));
            open_.clear();
            break;
        }
        case K::joiner: break;
        }
    }

private:
    void note(std::uint32_t line, std::uint32_t column, const char* code, std::string message) {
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
        if (!word.empty())
            note(line, column, "swallowed-line", quote(word) + " line is read as part of " + where + ", and its text is ignored");
        else
            note(line, column, "swallowed-line", "text in " + where + " is no literal and is ignored: " + quote(rest));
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

// Finds texts of a statement's expansion in the statement's lines, where
// its author wrote them: each search goes on from behind the last text
// found, as the texts of one pass come in the order of the lines, and only
// so many searches a statement go back to its first line, so that a
// statement costs time linear in its lines.
class LineSearch {
public:
    void restart() noexcept { line_ = 0, pos_ = 0, rewinds_ = 0; }

    // The line and column of `text`; false (`line` and `column` as they
    // were) when it is not found.
    bool find(const StatementLines& lines, std::string_view text, std::uint32_t& line, std::uint32_t& column) {
        if (line_ < lines.first) line_ = lines.first, pos_ = 0;
        if (from(lines, line_, pos_, text, line, column)) return true;
        if (rewinds_ >= kRewinds) return false;
        ++rewinds_;
        return from(lines, lines.first, 0, text, line, column);
    }

private:
    bool from(const StatementLines& lines, std::uint32_t l, std::size_t pos, std::string_view text, std::uint32_t& line,
              std::uint32_t& column) {
        for (; lines.has(l); ++l, pos = 0) {
            const std::string_view here = lines.at(l);
            const std::size_t at = pos <= here.size() ? here.find(text, pos) : std::string_view::npos;
            if (at == std::string_view::npos) continue;
            line = l;
            column = static_cast<std::uint32_t>(at + 1);
            line_ = l;
            pos_ = at + text.size();
            return true;
        }
        return false;
    }

    static constexpr std::size_t kRewinds = 64;
    std::uint32_t line_ = 0;
    std::size_t pos_ = 0;
    std::size_t rewinds_ = 0;
};

class Checker {
public:
    Checker(ScriptStream& stream, Tables& tables, const Report& report, const CheckFilter& filter)
        : stream_(stream), tables_(tables), walker_(stream.record(), tables), report_(report), filter_(filter),
          dynamic_index_(tables.dynamic), system_index_(tables.system) {
        walker_.keep_tables(true);  // the check only reads the tables between statements
        stream_.on_remark([this](std::uint32_t line, std::string_view text) { remark(line, text); });
    }
    ~Checker() { stream_.on_remark({}); }
    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    CheckCounts run() {
        Statement s;
        for (;;) {
            ++statement_no_;
            lines_.count = 0;  // its views do not outlive the stream's next read
            stream_.keep_from(UINT32_MAX);
            try {
                if (!walker_.read(s)) break;
            } catch (const std::exception& e) {
                release_held(held_.size());
                fail(walker_.failure_line(), 0, e);
                counts_.stopped = true;
                return counts_;
            }
            stream_.keep_from(s.line);
            if (!statement(s)) {
                release_held(held_.size());
                return counts_;
            }
        }
        end_of_input();
        release_held(held_.size());
        return counts_;
    }

private:
    static void set_extent(Diagnostic& d, const Finding& f) {
        d.end_column = f.end_column;
        if (f.has_replacement) d.replacement = f.replacement;
        else d.replacement.reset();
    }

    // Fills the kept diagnostic from `f`.
    Diagnostic& diagnostic(Finding& f, Severity severity) {
        Diagnostic& d = diagnostic_;  // kept, so its texts keep their room
        if (d.file.empty()) d.file = stream_.name();
        d.line = f.line;
        d.column = f.column;
        set_extent(d, f);
        d.severity = severity;
        d.code.swap(f.code);  // the finding is done with: its slot takes the old texts' room
        d.message.swap(f.message);
        // The source line of the finding before stays where it is the same.
        if (source_statement_ == statement_no_ && source_line_ == f.line) return d;
        source_statement_ = statement_no_;
        source_line_ = f.line;
        d.has_source = false;
        if (lines_.has(f.line)) {
            d.source = lines_.at(f.line);
            d.has_source = true;
        } else if (stream_.has_line(f.line)) {
            stream_.line(f.line, d.source);
            d.has_source = true;
        }
        return d;
    }

    // A remark "; tamsel: ignore [CODE...]": the next statement's findings
    // of those codes (of every code, with none) are left out.
    void remark(std::uint32_t line, std::string_view text) {
        std::size_t i = skip_blanks(text, 1);
        constexpr std::string_view kHead = "tamsel:";
        if (text.substr(i, kHead.size()) != kHead) return;
        i = skip_blanks(text, i + kHead.size());
        constexpr std::string_view kIgnore = "ignore";
        if (text.substr(i, kIgnore.size()) != kIgnore) return;
        i += kIgnore.size();
        if (i < text.size() && !blank(text[i]) && text[i] != ',') return;
        ignore_line_ = line;
        ignore_next_.clear();
        for (;;) {
            while (i < text.size() && (blank(text[i]) || text[i] == ',')) ++i;
            if (i == text.size()) break;
            std::size_t end = i;
            while (end < text.size() && !blank(text[end]) && text[end] != ',') ++end;
            ignore_next_.emplace_back(text.substr(i, end - i));
            i = end;
        }
    }

    // Whether a finding of `code` is left out (see CheckFilter).
    bool left_out(std::string_view code, Severity severity) const {
        if (severity == Severity::Error) return false;
        for (const std::string& off : filter_.off)
            if (off == code) return true;
        if (!ignoring_) return false;
        if (ignore_.empty()) return true;
        for (const std::string& off : ignore_)
            if (off == code) return true;
        return false;
    }

    void emit(Finding& f, Severity severity) {
        if (left_out(f.code, severity)) return;
        if (filter_.warnings_as_errors && severity == Severity::Warning) severity = Severity::Error;
        (severity == Severity::Error ? counts_.errors : severity == Severity::Warning ? counts_.warnings : counts_.notes)++;
        Diagnostic& d = diagnostic(f, severity);
        if (!f.pending && held_.empty()) {
            report_(d);
            return;
        }
        // Behind a held finding every finding waits, so that they stay in order.
        // The findings of one line share one copy of its source.
        Held& h = held_.emplace_back();
        std::string source;
        source.swap(d.source);
        h.diagnostic = d;
        source.swap(d.source);
        if (d.has_source) {
            if (!held_source_ || held_source_statement_ != statement_no_ || held_source_line_ != d.line) {
                held_source_ = std::make_shared<const std::string>(d.source);
                held_source_statement_ = statement_no_;
                held_source_line_ = d.line;
            }
            h.source = held_source_;
        }
        h.pending = f.pending;
        if (f.pending) {
            h.name = f.name;
            h.defining = f.defining;
            waiting_[f.name].push_back(held_seq_ + held_.size() - 1);
        }
        if (held_.size() > kHoldLimit) release_held(held_.size() - kHoldLimit);
        else release_held(0);
    }

    // A finding held back, and the note that goes with it.
    struct Held {
        Diagnostic diagnostic;  // its source line in `source`
        std::shared_ptr<const std::string> source;
        bool pending = false;
        std::string name, defining;
        bool has_note = false;
        Diagnostic note;
    };

    // Reports the held findings from the front: at least `count` of them
    // (pending ones as they stand), then every one up to the next pending.
    void release_held(std::size_t count) {
        while (!held_.empty() && (count != 0 || !held_.front().pending)) {
            Held& h = held_.front();
            if (h.pending) {
                auto it = waiting_.find(h.name);
                if (it != waiting_.end() && !it->second.empty() && it->second.front() == held_seq_) {
                    it->second.erase(it->second.begin());
                    if (it->second.empty()) waiting_.erase(it);
                }
            }
            report_(released(h));
            if (h.has_note) report_(h.note);
            held_.pop_front();
            ++held_seq_;
            if (count != 0) --count;
        }
    }

    // The diagnostic of a held finding with its source line (copied only
    // when it is another line than the last one released).
    const Diagnostic& released(Held& h) {
        Diagnostic& r = released_;
        const Diagnostic& d = h.diagnostic;
        r.file = d.file;
        r.line = d.line;
        r.column = d.column;
        r.end_column = d.end_column;
        r.severity = d.severity;
        r.code = d.code;
        r.message = d.message;
        r.replacement = d.replacement;
        r.has_source = h.source != nullptr;
        if (h.source && h.source != released_source_) {
            r.source = *h.source;
            released_source_ = h.source;
        }
        return r;
    }

    // `name`, defined at `line` and `column`: the uses held back become
    // uses before the definition, with a note at the definition.
    void defined(const std::string& name, std::uint32_t line, std::uint32_t column) {
        auto it = waiting_.find(name);
        if (it == waiting_.end()) return;
        for (const std::uint64_t seq : it->second) {
            if (seq < held_seq_ || seq - held_seq_ >= held_.size()) continue;
            Held& h = held_[static_cast<std::size_t>(seq - held_seq_)];
            h.pending = false;
            Diagnostic& d = h.diagnostic;
            d.code = "used-before-defined";
            d.replacement.reset();
            d.end_column = 0;
            d.message = quote(name) + " is used here but defined only on line " + std::to_string(line) + "; ";
            if (h.defining.empty())
                d.message += "a command is expanded when its line is read, so it keeps the text " + quote(name);
            else
                d.message += "a definition's value is expanded when it is defined, so " + quote(h.defining) +
                             " keeps the text " + quote(name);
            h.has_note = true;
            Finding f;
            f.line = line;
            f.column = column;
            f.code = "used-before-defined";
            f.message = quote(name) + " is defined here";
            h.note = diagnostic(f, Severity::Note);
            ++counts_.notes;
        }
        waiting_.erase(it);
        release_held(0);
    }

    void fail(std::uint32_t line, std::uint32_t column, const std::exception& e) {
        Finding f;
        f.line = line;
        f.column = column;
        release_held(held_.size());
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
        just_defined_.clear();
        // A remark in front of the statement that asks to ignore findings.
        ignoring_ = ignore_line_ != 0 && ignore_line_ < s.line;
        if (ignoring_) {
            ignore_.swap(ignore_next_);
            ignore_next_.clear();
            ignore_line_ = 0;
        }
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
                f.end_column = locate_failure(s, lines_, e, f.line, f.column);
            }
        }
        switch (s.kind) {
        case LineKind::Other: other(s); break;
        case LineKind::Keyword: keyword(s, failed); break;
        case LineKind::Define: define(s, dynamic, special, failed); break;
        case LineKind::Undefine: undefine(s, dynamic, failed); break;
        }
        // A change the statement made that the index was not told of.
        if (dynamic_index_.size() != tables_.dynamic.size()) dynamic_index_.rebuild(tables_.dynamic);
        const auto by_line = [](const Finding& a, const Finding& b) {
            return (a.order_line != 0 ? a.order_line : a.line) < (b.order_line != 0 ? b.order_line : b.line);
        };
        if (!std::is_sorted(findings_.begin(), findings_.end(), by_line))
            std::stable_sort(findings_.begin(), findings_.end(), by_line);
        for (Finding& f : findings_) emit(f, f.severity);
        if (!just_defined_.empty()) {
            const std::string_view first = lines_.at(s.line);
            defined(just_defined_, s.line, static_cast<std::uint32_t>(skip_blanks(first, rest_column(s) - 1) + 1));
            just_defined_.clear();
        }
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
        LiteralScan scan(lines_, s.line, rest_column(s) - 1, &findings_, open_, nullptr, &map_);
        scan.value();
        blocks(s.value.view());
        if (failed) return;
        if (scan.literals() == 0) {
            no_value(scan, keyword_names[s.number]);
        } else {
            ignored_rest(scan, quote(keyword_names[s.number]));
        }
        names_in(s.command.view(), s, nullptr);
        placeholders(s.command.view());
    }

    // A keyword that reads no literal: nothing behind it, or text that is
    // no literal (the value is a quoted text).
    void no_value(LiteralScan& scan, std::string_view word) {
        const std::string_view rest = scan.rest();
        if (rest.empty() || rest.front() == ';') {
            note(scan.line(), scan.column(), "keyword-no-value",
                 quote(word) + " has no value: the host is given an empty command");
            return;
        }
        // Plain text, no literal in it: the value was meant to be quoted.
        std::string_view text = rest.substr(0, rest.find(';'));
        while (!text.empty() && blank(text.back())) text.remove_suffix(1);
        if (std::any_of(text.begin(), text.end(), [](char c) { return c == '"'; })) {
            ignored_rest(scan, quote(word));
            return;
        }
        Finding& f = findings_.add(scan.line(), scan.column(), "ignored-text");
        f.message = "text behind the value of " + quote(word) + " is ignored: " + quote(rest) +
                    "; a value is written quoted: " + quote(quoted_literal(text));
        set_replacement(f, text.size(), quoted_literal(text));
    }

    // `text` as a quoted literal: in double quotes, each of its own doubled.
    static std::string quoted_literal(std::string_view text) {
        std::string out = "\"";
        for (const char c : text) {
            if (c == '"') out += '"';
            out += c;
        }
        return out + "\"";
    }

    static void set_replacement(Finding& f, std::size_t length, std::string with) {
        f.end_column = f.column + static_cast<std::uint32_t>(length);
        f.has_replacement = true;
        f.replacement = std::move(with);
    }

    // Notes what stands behind a value, a remark aside.
    void ignored_rest(LiteralScan& scan, const std::string& what) {
        const std::string_view rest = scan.rest();
        if (!rest.empty() && rest.front() != ';')
            note(scan.line(), scan.column(), "ignored-text", "text behind the value of " + what + " is ignored: " + quote(rest));
    }

    // The place in the script of byte `offset` of the value just scanned;
    // false when no byte of the script gave it.
    bool place(std::size_t offset, std::uint32_t& line, std::uint32_t& column) const {
        std::uint32_t l = 0, byte = 0;
        if (!map_.place(offset, l, byte)) return false;
        line = lines_.first + l;
        column = byte + 1;
        return true;
    }

    // The repetition blocks of a value, read as the expansion reads them
    // (tamsel/detail/repetition_rules.hpp): numbers outside 0 to 65535,
    // which it takes modulo 65536; an opener that begins no complete block,
    // which it copies as it stands; and an opener inside a block's body,
    // which can never begin a block there.
    void blocks(std::string_view value) {
        const char block_char = tamsel::detail::block_character(tables_.special.get());
        if (value.find(tamsel::detail::kBlockOpener) == std::string_view::npos) return;
        tamsel::detail::BlockReader reader(value, block_char);
        for (std::size_t at = value.find(tamsel::detail::kBlockOpener); at != std::string_view::npos;) {
            tamsel::detail::BlockParts parts{};
            std::uint32_t line = 0, column = 0;
            if (!reader.read(at, parts)) {
                if (tamsel::detail::blocks_can_end(block_char) && place(at, line, column)) {
                    std::string missing;
                    const std::size_t dots = value.find(tamsel::detail::kBlockSeparator, at + 3);
                    const std::size_t dollar = dots == std::string_view::npos ? dots : value.find('$', dots + 2);
                    if (dots == std::string_view::npos) missing = "\"..\" and the rest of its head";
                    else if (dollar == std::string_view::npos) missing = "the \"$\" behind its end number";
                    else missing = "its terminator \"%0%\"";
                    note(line, column, "unterminated-block",
                         "repetition block without " + missing + ": \"%$%\" and what follows are copied as they stand");
                }
                at = value.find(tamsel::detail::kBlockOpener, at + tamsel::detail::kBlockOpener.size());
                continue;
            }
            const std::pair<std::size_t, std::size_t> bounds[] = {{parts.start_begin, parts.start_end},
                                                                  {parts.end_begin, parts.end_end}};
            for (const auto& [from, to] : bounds) {
                long long n = 0;
                const std::string_view number = value.substr(from, to - from);
                if (!repetition_number(number, n) || (n >= 0 && n <= 65535) || !place(from, line, column)) continue;
                note(line, column, "repeat-bound",
                     "repetition bound " + quote(number) + " is outside 0 to 65535: it counts as " +
                         std::to_string(static_cast<unsigned long long>(n) & 0xFFFFu));
            }
            const std::string_view body = value.substr(parts.body_begin, parts.body_end - parts.body_begin);
            const std::size_t inner = body.find(tamsel::detail::kBlockOpener);
            if (inner != std::string_view::npos && place(parts.body_begin + inner, line, column))
                note(line, column, "nested-block",
                     "a repetition block cannot hold another: the body of the block ends at the first \"%0%\", so this "
                     "\"%$%\" begins no block and the copies hold it as text");
            at = value.find(tamsel::detail::kBlockOpener, parts.next);
        }
    }

    // Texts of `text` (a command, or the value a definition stores) shaped
    // like the script's own macro names (the delimiters of the names it
    // defined) that no name matched.  Each text once per statement, with how
    // often it stands there.  One not defined yet is held back: a definition
    // on a later line makes it a use before the definition.
    void names_in(std::string_view text, const Statement& s, const std::string* defining) {
        if (shapes_.empty()) return;
        seen_.clear();
        seen_at_.clear();
        for (const auto& [open, close] : shapes_) {
            search_.restart();
            for (std::size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, at + 1)) {
                const std::size_t end = text.find(close, at + 1);
                if (end == std::string_view::npos) break;
                const std::string_view inner = text.substr(at + 1, end - at - 1);
                if (inner.empty() || inner.size() > 32 || inner.find(open) != std::string_view::npos ||
                    std::any_of(inner.begin(), inner.end(), [](char c) { return blank(c) || c == '"'; }))
                    continue;
                const std::string_view name = text.substr(at, end - at + 1);
                at = end;
                if (system_index_.holds(name) || dynamic_index_.holds(name) || holds(tables_.special, name)) continue;
                if (const auto again = seen_at_.find(name); again != seen_at_.end()) {
                    ++findings_[again->second].name_count;
                    continue;
                }
                std::uint32_t line = s.line, column = rest_column(s);
                search_.find(lines_, name, line, column);
                const auto refused = refused_.find(std::string(name));
                if (refused != refused_.end()) {
                    note(line, column, "refused-name-used",
                         quote(name) + " is not defined: its definition on line " + std::to_string(refused->second.first) +
                             " was refused");
                    Finding& n = findings_.add(refused->second.first, refused->second.second, "refused-name-used", Severity::Note);
                    n.message = "the definition of " + quote(name) + " refused here";
                    n.order_line = line;
                    seen_.push_back(findings_.size() - 2);
                    seen_at_.emplace(name, findings_.size() - 2);
                    continue;
                }
                std::string message = quote(name) + " has the shape of a macro name but is not defined";
                const std::size_t limit = std::max<std::size_t>(2, name.size() / 3);
                if (const std::string hint = dynamic_index_.closest(name, open, close, limit); !hint.empty())
                    message += "; did you mean " + quote(hint) + "?";
                Finding& f = findings_.add(line, column, "undefined-macro");
                f.message = std::move(message);
                f.pending = true;
                f.name.assign(name);
                if (defining != nullptr) f.defining = *defining;
                else f.defining.clear();
                f.name_count = 1;
                seen_.push_back(findings_.size() - 1);
                seen_at_.emplace(name, findings_.size() - 1);
            }
        }
        for (const std::size_t at : seen_) {
            Finding& f = findings_[at];
            if (f.name_count <= 1) continue;
            // Reported once, however many copies of a repetition block (or
            // uses of one macro) put it into the text.
            const std::string times = " (" + std::to_string(f.name_count) + " times in the " +
                                      (defining != nullptr ? "value" : "command") + ")";
            const std::size_t hint = f.message.find("; did you mean");
            f.message.insert(hint == std::string::npos ? f.message.size() : hint, times);
        }
    }

    // Look-alikes of the host's placeholders (the system names from entry
    // 2 that begin with "%"), which the host never fills: capitals
    // ("%NN%"), the closing "%" left out ("%nn"), a list placeholder with
    // other items ("%@p1,p2,p3%").  Only texts that stand in the statement's
    // own lines; one from a macro's value is reported at its definition.
    void placeholders(std::string_view text) {
        if (text.find('%') == std::string_view::npos) return;
        // Each look-alike once, with how often the text holds it.
        const std::size_t first = findings_.size();
        placed_.clear();
        search_.restart();
        for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
            for (std::size_t i = 2; i < tables_.system.size(); ++i) {
                const std::string_view p = tables_.system.name(i);
                if (p.size() < 3 || p.front() != '%' || p.back() != '%') continue;
                const std::string_view here = text.substr(at);
                if (here.substr(0, p.size()) == p) {
                    at += p.size() - 1;
                    break;
                }
                std::string_view wrong;
                std::string why;
                if (p.size() > 3 && p[1] == '@') {
                    // A list: "%@" and its letter, any items up to the next "%".
                    if (here.size() < 3 || here[1] != '@' || lower_char(here[2]) != p[2]) continue;
                    const std::size_t close = here.find('%', 1);
                    wrong = here.substr(0, close == std::string_view::npos ? here.size() : close + 1);
                    why = close == std::string_view::npos ? "its closing \"%\" is missing" : "its items differ";
                } else if (here.size() >= p.size() && equal_folded(here.substr(0, p.size()), p)) {
                    wrong = here.substr(0, p.size());
                    why = "a placeholder is written in small letters";
                } else if (here.size() >= p.size() - 1 && equal_folded(here.substr(0, p.size() - 1), p.substr(0, p.size() - 1)) &&
                           (here.size() == p.size() - 1 || here[p.size() - 1] != '%')) {
                    wrong = here.substr(0, p.size() - 1);
                    why = "its closing \"%\" is missing";
                } else {
                    continue;
                }
                if (dynamic_index_.holds(wrong) || holds(tables_.special, wrong)) continue;
                std::uint32_t line = 0, column = 0;
                if (!search_.find(lines_, wrong, line, column)) continue;
                const std::uint64_t where = (std::uint64_t{line} << 32) | column;
                if (const auto again = placed_.find(where); again != placed_.end()) {
                    ++findings_[again->second].name_count;
                    at += wrong.size() - 1;
                    break;
                }
                placed_.emplace(where, findings_.size());
                Finding& f = findings_.add(line, column, "placeholder-near-miss");
                f.message = quote(wrong) + " is no placeholder (" + why + "), so the host never fills it; did you mean " +
                            quote(p) + "?";
                set_replacement(f, wrong.size(), std::string(p));
                f.name_count = 1;
                at += wrong.size() - 1;
                break;
            }
        }
        for (std::size_t k = first; k < findings_.size(); ++k) {
            Finding& f = findings_[k];
            if (f.name_count <= 1) continue;
            const std::size_t hint = f.message.find("; did you mean");
            f.message.insert(hint == std::string::npos ? f.message.size() : hint,
                             " (" + std::to_string(f.name_count) + " times in the command)");
        }
    }

    static char lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
    static bool equal_folded(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (lower_char(a[i]) != lower_char(b[i])) return false;
        return true;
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
        const bool took = tables_.dynamic.size() > dynamic || tables_.special.size() > special;
        if (failed || took) {
            if (!scan.take('|')) return;
            value_.clear();
            LiteralScan value(lines_, scan.line(), scan.column() - 1, &findings_, open_, &value_, &map_);
            value.value();
            blocks(value_);
            if (failed) return;
            if (tables_.dynamic.size() > dynamic) learn_shape(name.view());
            ignored_rest(value, quote(name.view()));
            const std::string defined_name(name.view());
            const bool to_dynamic = tables_.dynamic.size() > dynamic;
            const Table& table = to_dynamic ? tables_.dynamic : tables_.special;
            if (const std::ptrdiff_t i = find_entry(table, name.view(), to_dynamic); i >= 0) {
                if (to_dynamic) dynamic_index_.add(name.view());
                names_in(table.value(static_cast<std::size_t>(i)), s, &defined_name);
                placeholders(value_);
            }
            refused_.erase(defined_name);
            just_defined_ = defined_name;
            return;
        }
        std::string why = refusal(name, after.view());
        Finding& f = findings_.add(s.line, rest_column(s), "definition-refused");
        f.message = "definition of " + quote(name.view()) + " refused: " + why;
        // A name written without its quotes reads as the empty name.
        const std::string_view a = after.view();
        if (name.empty() && !a.empty() && a.front() != '|' && !tamsel::detail::opens_literal(a.front())) {
            std::size_t n = 0;
            while (n < a.size() && !blank(a[n]) && a[n] != '|') ++n;
            const std::string_view word = a.substr(0, n);
            f.message += "; a name is written quoted: " + quote(quoted_literal(word));
            f.column = static_cast<std::uint32_t>(lines_.at(s.line).size() - a.size() + 1);
            set_replacement(f, word.size(), quoted_literal(word));
        }
        if (!name.empty() && refused_.size() < kRefusedLimit) {
            refused_.emplace(std::string(name.view()), std::make_pair(s.line, rest_column(s)));
            learn_shape(name.view());
        }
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
            gathered = plain_later_lines() && first_line_holds_rest(s);
        }
        if (failed) return;
        if (!gathered) {
            Text after;
            name_.assign(statement_name(s, lines_, after, behind_).view());
        }
        if (tables_.dynamic.size() < dynamic) {
            if (!dynamic_index_.remove(name_)) dynamic_index_.rebuild(tables_.dynamic);
            return;
        }
        std::string_view why = "no macro of that name is defined";
        if (name_.empty())
            why = "the name is empty";
        else if (holds(tables_.special, name_))
            why = "a special name stays defined";
        else if (system_index_.holds(name_))
            why = "the name is reserved by the host";
        std::string& m = findings_.add(s.line, rest_column(s), "undefine-nothing").message;
        m += std::string_view("undefinition of ");
        append_quoted(m, name_);
        m += std::string_view(" removes nothing: ");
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
        if (!lines_.later_copied) return true;  // the lines as they stand hold neither
        for (std::size_t i = 1; i < lines_.count; ++i) {
            const std::string_view l = lines_.lines[i];
            if (l.find('\r') != std::string::npos || l.find('\x1a') != std::string::npos) return false;
        }
        return true;
    }

    void end_of_input() {
        ++statement_no_;
        findings_.clear();
        ignoring_ = false;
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
    const CheckFilter& filter_;
    std::uint32_t ignore_line_ = 0;  // the last remark that asks to ignore, not yet applied
    std::vector<std::string> ignore_next_, ignore_;
    bool ignoring_ = false;
    CheckCounts counts_;
    Diagnostic diagnostic_, released_;
    // The statement (counted from 1) and line whose source diagnostic_ holds,
    // and the shared source of the last finding held.
    std::uint64_t statement_no_ = 0, source_statement_ = 0, held_source_statement_ = 0;
    std::uint32_t source_line_ = 0, held_source_line_ = 0;
    std::shared_ptr<const std::string> held_source_, released_source_;
    ValueMap map_;
    std::string value_, just_defined_;
    // The findings of names_in, and of each name the finding that tells of it.
    std::vector<std::size_t> seen_;
    std::unordered_map<std::string_view, std::size_t> seen_at_;
    // Of placeholders, the finding at each line and column.
    std::unordered_map<std::uint64_t, std::size_t> placed_;
    LineSearch search_;
    // The names of the dynamic and the system table, for look-ups by name.
    NameIndex dynamic_index_, system_index_;
    // Names whose definition was refused, with its line (the first so many).
    static constexpr std::size_t kRefusedLimit = 4096;
    std::unordered_map<std::string, std::pair<std::uint32_t, std::uint32_t>> refused_;
    // Findings held back behind a use of a name not defined yet (at most
    // kHoldLimit: then the oldest go as they stand), their sequence numbers
    // counted from held_seq_, and the held uses of each name.
    static constexpr std::size_t kHoldLimit = 4096;
    std::deque<Held> held_;
    std::uint64_t held_seq_ = 0;
    std::unordered_map<std::string, std::vector<std::uint64_t>> waiting_;
};

}  // namespace

CheckCounts check_script(ScriptStream& stream, Tables& tables, const Report& report, const CheckFilter& filter) {
    return Checker(stream, tables, report, filter).run();
}

}  // namespace tamsel::tool
