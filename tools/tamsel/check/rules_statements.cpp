// The rules of a statement as a whole: a line of no statement, a keyword
// and its value, text behind a value.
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

void Checker::other(Statement& s) {
    const std::string_view text = lines_.at(s.line);
    if (s.line == 1 && stream_.raw_line(1).substr(0, 3) == "\xEF\xBB\xBF") {
        note(1, 1, Code::ByteOrderMark,
             "the script starts with a UTF-8 byte-order mark: the first line is not read as a statement");
        return;
    }
    if (std::all_of(text.begin(), text.end(), blank)) {
        note(s.line, 1, Code::BlankLine, "line holds only blanks and tabs");
        return;
    }
    const std::size_t at = skip_blanks(text, 0);
    const std::string_view word = word_at(std::string_view(text).substr(at));
    if (at > 0 && !word.empty()) {
        note(s.line, static_cast<std::uint32_t>(at + 1), Code::IndentedWord,
             quote(word) + " must stand at the start of the line, without blanks in front");
        findings_.back().end_column = static_cast<std::uint32_t>(at + 1 + word.size());
        return;
    }
    const std::string_view first = front_word(std::string_view(text).substr(at));
    if (const std::string_view hint = near_miss(first); !hint.empty()) {
        Finding& f = findings_.add(s.line, static_cast<std::uint32_t>(at + 1), Code::NearMiss);
        f.message = quote(first) + " is no keyword or directive; did you mean " + quote(hint) + "?";
        set_replacement(f, first.size(), std::string(hint));
        return;
    }
    note(s.line, 1, Code::NotAStatement, "line is neither a directive nor a device keyword");
}

void Checker::keyword(Statement& s, bool failed) {
    LiteralScan scan(lines_, s.line, rest_column(s) - 1, &findings_, open_, nullptr, &map_);
    scan.value();
    blocks(s.value.view());
    if (failed) return;
    if (scan.literals() == 0) {
        no_value(scan, keyword_names[s.number]);
    } else {
        ignored_rest(scan, keyword_names[s.number]);
    }
    names_in(s.command.view(), s, nullptr);
    placeholders(s.command.view());
    double_percents(s.command.view(), "command");
    if (!word_names_.empty()) words_in(s.value.view(), s);
    mark_uses(s.value.view());
    if (shapes_.empty()) hold_probe(s);
}

// A keyword that reads no literal: nothing behind it, or text that is
// no literal (the value is a quoted text).
// A text in single quotes without them: what it meant to quote.
static std::string_view unquoted(std::string_view text) {
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') return text.substr(1, text.size() - 2);
    return text;
}

void Checker::no_value(LiteralScan& scan, std::string_view word) {
    const std::string_view rest = scan.rest();
    if (rest.empty() || rest.front() == ';') {
        note(scan.line(), scan.column(), Code::KeywordNoValue,
             quote(word) + " has no value: the host is given an empty command");
        return;
    }
    // Plain text, no literal in it: the value was meant to be quoted.
    std::string_view text = rest.substr(0, rest.find(';'));
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (std::any_of(text.begin(), text.end(), [](char c) { return c == '"'; })) {
        ignored_rest(scan, word);
        return;
    }
    Finding& f = findings_.add(scan.line(), scan.column(), Code::IgnoredText);
    f.message = "text behind the value of " + quote(word) + " is ignored: " + quote(rest) +
                "; a value is written quoted: " + quote(quoted_literal(unquoted(text)));
    set_replacement(f, text.size(), quoted_literal(unquoted(text)));
}

// `text` as a quoted literal: in double quotes, each of its own doubled.
std::string Checker::quoted_literal(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

void Checker::set_replacement(Finding& f, std::size_t length, std::string with) {
    f.end_column = f.column + static_cast<std::uint32_t>(length);
    f.has_replacement = true;
    f.replacement = std::move(with);
}

// Notes what stands behind a value, a remark aside.
void Checker::ignored_rest(LiteralScan& scan, std::string_view name) {
    const std::string_view rest = scan.rest();
    if (!rest.empty() && rest.front() != ';')
        note(scan.line(), scan.column(), Code::IgnoredText,
             "text behind the value of " + quote(name) + " is ignored: " + quote(rest));
}

}  // namespace tamsel::tool::checking
