// The rules of definitions and undefinitions: refused ones, and ones that
// remove nothing.
#include "checker.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "failures.hpp"
#include "numbers.hpp"
#include "render.hpp"
#include "scan_helpers.hpp"
#include "suggestions.hpp"
#include "tamsel/detail/repetition_rules.hpp"

namespace tamsel::tool::checking {

void Checker::define(Statement& s, std::size_t dynamic, std::size_t special, bool failed) {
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
        mark_uses(value_);
        ignored_rest(value, name.view());
        const std::string defined_name(name.view());
        const bool to_dynamic = tables_.dynamic.size() > dynamic;
        const Table& table = to_dynamic ? tables_.dynamic : tables_.special;
        if (const std::ptrdiff_t i = find_entry(table, name.view(), to_dynamic); i >= 0) {
            if (to_dynamic) {
                const std::string_view first = lines_.at(s.line);
                const auto column = static_cast<std::uint32_t>(skip_blanks(first, rest_column(s) - 1) + 1);
                dynamic_index_.add(name.view(), s.line, column, first);
                percent_name_added(name.view());
                if (!name.empty() && (blank(name.view().front()) || blank(name.view().back())) &&
                    blank_edged_.size() < kUndefinedUses)
                    blank_edged_.emplace_back(name.view());
                const std::string_view n = name.view();
                if (!n.empty() && std::isalnum(static_cast<unsigned char>(n.front())) &&
                    std::isalnum(static_cast<unsigned char>(n.back())))
                    word_name(n, s.line, column);
            }
            names_in(table.value(static_cast<std::size_t>(i)), s, &defined_name);
            placeholders(value_);
            double_percents(value_, "value");
        }
        refused_.erase(defined_name);
        just_defined_ = defined_name;
        if (defined_name == tamsel::detail::kBlockTerminator &&
            !tamsel::detail::blocks_can_end(tamsel::detail::block_character(tables_.special.get()))) {
            // The first character of its value is the one every block's end
            // is looked for by: with "%" no block can end.
            std::uint32_t line = s.line, column = rest_column(s);
            place(0, line, column);
            note(line, column, Code::BlocksCannotEnd,
                 "a value of \"%0%\" that begins with \"%\" lets no repetition block end: every later \"%$%\" and "
                 "what follows it are copied as they stand");
            blocks_end_lost_ = line;
        }
        return;
    }
    std::string why = refusal(name, after.view());
    Finding& f = findings_.add(s.line, rest_column(s), Code::DefinitionRefused);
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
    // No "|" behind a quoted name but more text, which the name took in:
    // "| " put behind the name's quotes mends it.
    if (why == "no \"|\" behind the name") {
        const std::string_view line = lines_.at(s.line);
        std::size_t at = rest_column(s) - 1;
        if (at < line.size() && line[at] == '"') {
            std::size_t end = at + 1;
            while ((end = line.find('"', end)) != std::string_view::npos && end + 1 < line.size() && line[end + 1] == '"')
                end += 2;
            const std::size_t next = end == std::string_view::npos ? line.size() : skip_blanks(line, end + 1);
            if (next < line.size() && (line[next] == '=' || line[next] == ':')) {
                // A separator of another language where "|" goes.
                f.column = static_cast<std::uint32_t>(next + 1);
                f.message += "; write \"|\" in place of " + quote(line.substr(next, 1));
                set_replacement(f, 1, "|");
            } else if (next + 1 < line.size() && line[next] != '|' && line[next] != ';') {
                f.column = static_cast<std::uint32_t>(next + 1);
                f.message += "; insert \"| \" in front of the value";
                set_replacement(f, 0, "| ");
            }
        }
    }
    // The definition that stands, as a note (added last: a new finding may
    // move the pool's slots).
    std::uint32_t first_line = 0, first_column = 0;
    std::string_view first_source;
    if (why.rfind("the name is already defined", 0) == 0 &&
        dynamic_index_.defined_at(name.view(), first_line, first_column, first_source)) {
        Finding& n = findings_.add(first_line, first_column, Code::DefinitionRefused, Severity::Note);
        n.message = quote(name.view()) + " is defined here, and that definition stands";
        n.source.assign(first_source);
        n.order_line = s.line;
    }
    if (!name.empty() && refused_.size() < kRefusedLimit) {
        const std::string_view line = lines_.at(s.line);
        refused_.emplace(std::string(name.view()),
                         Refused{s.line, rest_column(s), line.size() <= kRefusedSource ? std::string(line) : std::string()});
        learn_shape(name.view());
    }
}

std::string Checker::refusal(const Text& name, std::string_view after) {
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
std::string Checker::unread_block(std::string_view after) {
    if (after.empty() || after.front() != '|') return {};
    const std::size_t i = skip_blanks(after, 1);
    if (i < after.size() && after[i] == '{') return "; the lines of its block are read as lines of their own";
    return {};
}

void Checker::undefine(Statement& s, std::size_t dynamic, bool failed) {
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
        if (name_.find('%') != std::string::npos) percent_names_rebuilt();
        return;
    }
    std::string_view why = "no macro of that name is defined";
    if (name_.empty())
        why = "the name is empty";
    else if (holds(tables_.special, name_))
        why = "a special name stays defined";
    else if (system_index_.holds(name_))
        why = "the name is reserved by the host";
    Finding& f = findings_.add(s.line, rest_column(s), Code::UndefineNothing);
    std::string& m = f.message;
    m += std::string_view("undefinition of ");
    append_quoted(m, name_);
    m += std::string_view(" removes nothing: ");
    m += why;
    // A defined name near the one written, in its place.
    if (why != std::string_view("no macro of that name is defined") || name_.size() < 3) return;
    const std::string hint = dynamic_index_.closest(name_, name_.front(), name_.back(), std::max<std::size_t>(2, name_.size() / 3));
    if (hint.empty()) return;
    m += "; did you mean " + quote(hint) + "?";
    const std::string written = quoted_literal(name_);
    if (lines_.at(s.line).substr(f.column - 1, written.size()) == written) set_replacement(f, written.size(), quoted_literal(hint));
}

void Checker::percent_name_added(std::string_view name) {
    if (name.find('%') == std::string_view::npos) return;
    // Behind the names as long or longer, as the table keeps it.
    const auto at = std::find_if(percent_names_.begin(), percent_names_.end(),
                                 [&](const std::string& n) { return n.size() < name.size(); });
    percent_names_.emplace(at, name);
}

void Checker::percent_names_rebuilt() {
    percent_names_.clear();
    for (std::size_t i = 0; i < tables_.dynamic.size(); ++i)
        if (tables_.dynamic.name(i).find('%') != std::string_view::npos) percent_names_.emplace_back(tables_.dynamic.name(i));
}

// Whether the statement's first line ends with the text behind its word,
// where the scan starts.
bool Checker::first_line_holds_rest(const Statement& s) const {
    if (lines_.first != s.line) return false;
    const std::string_view line = lines_.at(s.line), rest = s.rest.view();
    return line.size() >= rest.size() && line.substr(line.size() - rest.size()) == rest;
}

// Whether the statement's later lines hold no CR and no character 26,
// which the library's reading of them from memory would drop or stop at.
bool Checker::plain_later_lines() const {
    if (!lines_.later_copied) return true;  // the lines as they stand hold neither
    for (std::size_t i = 1; i < lines_.count; ++i) {
        const std::string_view l = lines_.lines[i];
        if (l.find('\r') != std::string::npos || l.find('\x1a') != std::string::npos) return false;
    }
    return true;
}

}  // namespace tamsel::tool::checking
