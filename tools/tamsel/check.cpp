// tamsel check (see check.hpp).
//
// The library reports nothing about a line it passes over, so the check
// learns what happened from the host's side: which tables grew or shrank, what
// the line held, and, for quoted texts and blocks, a scan of the script's own
// lines that follows the literal syntax just far enough to see an unclosed
// quote or a block that never closes.
#include "check.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "render.hpp"

namespace tamsel::tool {

namespace {

struct Finding {
    std::uint32_t line;
    std::string message;
};

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string quoted(std::string_view bytes) { return "\"" + escape(bytes) + "\""; }

// Follows literal values over the script's lines, from a given line on, as
// GetStrValue reads them, noting unclosed quotes and blocks left open.
class LiteralScan {
public:
    LiteralScan(const std::vector<std::string>& lines, std::uint32_t line, std::string_view text,
                std::vector<Finding>& findings)
        : lines_(lines), line_(line), text_(text), findings_(findings) {}

    // One literal value: adjacent literals, joiners and blocks over lines.
    void value() {
        std::vector<std::uint32_t> open;  // opening lines of the blocks not yet closed
        for (;;) {
            skip_blanks();
            if (pos_ < text_.size()) {
                const char c = text_[pos_];
                if (c == '"') {
                    quoted_text();
                    continue;
                }
                if (c == '#') {
                    pos_ += std::min<std::size_t>(3, text_.size() - pos_);
                    continue;
                }
                if (c == '+') {
                    ++pos_;
                    continue;
                }
                if (c == '{') {
                    open.push_back(line_);
                    if (!block_line(open)) return;
                    continue;
                }
            }
            if (open.empty() || !block_line(open)) return;
        }
    }

    // The number of the line the scan stands on.
    std::uint32_t line() const noexcept { return line_; }

    // What is left of that line, blanks and tabs in front aside.
    std::string_view rest() {
        skip_blanks();
        return text_.substr(pos_);
    }

    // Takes `c` if it comes next, blanks and tabs aside.
    bool take(char c) {
        skip_blanks();
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }

private:
    void skip_blanks() {
        while (pos_ < text_.size() && blank(text_[pos_])) ++pos_;
    }

    void quoted_text() {
        std::size_t i = pos_ + 1;
        for (;;) {
            const std::size_t q = text_.find('"', i);
            if (q == std::string_view::npos) {
                findings_.push_back({line_, "quoted text without its closing quote"});
                pos_ = text_.size();
                return;
            }
            if (q + 1 < text_.size() && text_[q + 1] == '"') {
                i = q + 2;
                continue;
            }
            pos_ = q + 1;
            return;
        }
    }

    // Moves to the next line of the innermost open block and takes its "}"
    // when it closes the block.  False at the end of the input, after noting
    // every block still open.
    bool block_line(std::vector<std::uint32_t>& open) {
        if (line_ >= lines_.size()) {
            for (std::uint32_t at : open)
                findings_.push_back({at, "block opened here is still open at the end of the input"});
            return false;
        }
        text_ = lines_[line_++];
        pos_ = 0;
        skip_blanks();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            open.pop_back();
        }
        return true;
    }

    const std::vector<std::string>& lines_;
    std::uint32_t line_;  // number of the line in text_
    std::string_view text_;
    std::size_t pos_ = 0;
    std::vector<Finding>& findings_;
};

class Checker {
public:
    Checker(const std::vector<std::string>& lines, Tables& tables, Walker& walker)
        : tables_(tables), walker_(walker), lines_(lines) {}

    // Handles one statement; its findings are left in findings().
    void statement(Statement& s) {
        findings_.clear();
        switch (s.kind) {
        case LineKind::Other: other(s); break;
        case LineKind::Keyword: keyword(s); break;
        case LineKind::Define: define(s); break;
        case LineKind::Undefine: undefine(s); break;
        }
        std::stable_sort(findings_.begin(), findings_.end(),
                         [](const Finding& a, const Finding& b) { return a.line < b.line; });
    }

    const std::vector<Finding>& findings() const noexcept { return findings_; }

private:
    void note(std::uint32_t line, std::string message) { findings_.push_back({line, std::move(message)}); }

    void other(Statement& s) {
        walker_.perform(s);
        const std::string_view text = s.rest.view();
        if (std::all_of(text.begin(), text.end(), blank)) {
            note(s.line, "line holds only blanks and tabs");
            return;
        }
        Text stripped = s.rest;
        DeleteSpacing(stripped.var());
        std::string_view word;
        if (const std::uint8_t d = ApplCommand(stripped.var())) word = d == 1 ? "define" : "undefine";
        else if (const std::uint8_t k = Identifer(stripped.var())) word = keyword_names[k];
        if (!word.empty())
            note(s.line, "\"" + std::string(word) + "\" must stand at the start of the line, without blanks in front");
        else
            note(s.line, "line is neither a directive nor a device keyword");
    }

    void keyword(Statement& s) {
        LiteralScan(lines_, s.line, s.rest.view(), findings_).value();
        walker_.perform(s);
        ignored_rest(s.last_line, "\"" + std::string(keyword_names[s.number]) + "\"", s.left.view());
    }

    // Notes what stands behind a value, a remark aside.
    void ignored_rest(std::uint32_t line, const std::string& what, std::string_view rest) {
        if (!rest.empty() && rest.front() != ';')
            note(line, "text behind the value of " + what + " is ignored: " + quoted(rest));
    }

    // The name at the front of the statement's line and what follows it,
    // read as the library will read it, but from a script file of its own so
    // that the walk's does not move.  Only a name that spans lines (a block)
    // needs the lines behind the statement's.
    Text peek_name(const Statement& s, Text& after) {
        std::string behind;
        std::vector<Finding> ignored;
        LiteralScan scan(lines_, s.line, s.rest.view(), ignored);
        scan.value();
        if (scan.line() != s.line)
            for (std::size_t i = s.line; i < lines_.size(); ++i) (behind += lines_[i]) += '\n';
        ScriptFile probe = ScriptFile::memory(behind, LineEnds::Lf);
        after = s.rest;
        DeleteSpacing(after.var());
        Text name;
        GetStrValue(name.var(), after.var(), probe.get());
        DeleteSpacing(after.var());
        return name;
    }

    void define(Statement& s) {
        Text after;
        const Text name = peek_name(s, after);
        const std::size_t dynamic = tables_.dynamic.size(), special = tables_.special.size();
        LiteralScan scan(lines_, s.line, s.rest.view(), findings_);
        scan.value();
        walker_.perform(s);
        if (tables_.dynamic.size() > dynamic || tables_.special.size() > special) {
            if (!scan.take('|')) return;
            scan.value();
            ignored_rest(scan.line(), quoted(name.view()), scan.rest());
            return;
        }
        note(s.line, "definition of " + quoted(name.view()) + " refused: " + refusal(name, after.view()));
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
            if (after == "|{")
                why += "; write a blank between \"|\" and \"{\"" + unread_block(after);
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
        std::size_t i = 1;
        while (i < after.size() && blank(after[i])) ++i;
        if (i < after.size() && after[i] == '{') return "; the lines of its block are read as lines of their own";
        return {};
    }

    void undefine(Statement& s) {
        Text after;
        const Text name = peek_name(s, after);
        const std::size_t dynamic = tables_.dynamic.size();
        // On an empty table the library does not read the name at all.
        if (dynamic != 0) LiteralScan(lines_, s.line, s.rest.view(), findings_).value();
        walker_.perform(s);
        if (tables_.dynamic.size() < dynamic) return;
        Text n = name;
        std::string why = "no macro of that name is defined";
        if (FindMacroInStack(n.get(), tables_.special.var()) >= 0)
            why = "a special name stays defined";
        else if (FindMacroInStack(n.get(), tables_.system.var()) >= 0)
            why = "the name is reserved by the host";
        note(s.line, "undefinition of " + quoted(name.view()) + " removes nothing: " + why);
    }

    Tables& tables_;
    Walker& walker_;
    const std::vector<std::string>& lines_;
    std::vector<Finding> findings_;
};

}  // namespace

std::size_t check_script(const std::vector<std::string>& lines, Tables& tables, Walker& walker,
                         const std::string& name, std::FILE* out) {
    Checker checker(lines, tables, walker);
    Statement s;
    std::size_t count = 0;
    while (walker.read(s)) {
        checker.statement(s);
        for (const Finding& f : checker.findings()) {
            std::fprintf(out, "%s:%u: warning: %s\n", name.c_str(), static_cast<unsigned>(f.line), f.message.c_str());
            ++count;
        }
    }
    return count;
}

}  // namespace tamsel::tool
