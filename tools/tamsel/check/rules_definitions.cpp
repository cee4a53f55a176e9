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
    if (!name.empty() && refused_.size() < kRefusedLimit) {
        refused_.emplace(std::string(name.view()), std::make_pair(s.line, rest_column(s)));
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
        return;
    }
    std::string_view why = "no macro of that name is defined";
    if (name_.empty())
        why = "the name is empty";
    else if (holds(tables_.special, name_))
        why = "a special name stays defined";
    else if (system_index_.holds(name_))
        why = "the name is reserved by the host";
    std::string& m = findings_.add(s.line, rest_column(s), Code::UndefineNothing).message;
    m += std::string_view("undefinition of ");
    append_quoted(m, name_);
    m += std::string_view(" removes nothing: ");
    m += why;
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
