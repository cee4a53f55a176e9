// The rules of macro names: texts shaped like the script's names that no
// name matched.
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

// Texts of `text` (a command, or the value a definition stores) shaped
// like the script's own macro names (the delimiters of the names it
// defined) that no name matched.  Each text once per statement, with how
// often it stands there.  One not defined yet is held back: a definition
// on a later line makes it a use before the definition.
void Checker::names_in(std::string_view text, const Statement& s, const std::string* defining) {
    if (shapes_.empty()) return;
    seen_.clear();
    seen_names_.clear();
    if (!seen_at_.empty()) seen_at_.clear();
    for (const auto& [open, close] : shapes_) {
        search_.restart();
        for (std::size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, at + 1)) {
            const std::size_t end = text.find(close, at + 1);
            if (end == std::string_view::npos) break;
            const std::string_view inner = text.substr(at + 1, end - at - 1);
            if (!name_shaped_inner(inner, open)) continue;
            const std::string_view name = text.substr(at, end - at + 1);
            at = end;
            if (system_index_.holds(name) || dynamic_index_.holds(name) || holds(tables_.special, name)) continue;
            if (const std::size_t again = seen_finding(name); again != kNotSeen) {
                ++findings_[again].name_count;
                continue;
            }
            std::uint32_t line = s.line, column = rest_column(s);
            search_.find(lines_, name, line, column);
            // Where the name stands at its place, the finding covers it alone.
            const bool at_place = lines_.has(line) && column - 1 <= lines_.at(line).size() &&
                                  lines_.at(line).substr(column - 1, name.size()) == name;
            const std::uint32_t name_end = at_place ? column + static_cast<std::uint32_t>(name.size()) : 0;
            const auto refused = refused_.empty() ? refused_.end() : refused_.find(std::string(name));
            if (refused != refused_.end()) {
                note(line, column, Code::RefusedNameUsed,
                     quote(name) + " is not defined: its definition on line " + std::to_string(refused->second.line) +
                         " was refused");
                findings_.back().end_column = name_end;
                Finding& n = findings_.add(refused->second.line, refused->second.column, Code::RefusedNameUsed, Severity::Note);
                n.message = "the definition of " + quote(name) + " refused here";
                n.source = refused->second.source;
                n.order_line = line;
                see(name, findings_.size() - 2);
                continue;
            }
            const std::size_t limit = std::max<std::size_t>(2, name.size() / 3);
            if (!blank_edged_.empty() && undefined_uses_.size() < kUndefinedUses) undefined_uses_.add(name);
            const std::string hint = dynamic_index_.closest(name, open, close, limit);
            Finding& f = findings_.add(line, column, Code::UndefinedMacro);
            // Written into the slot's own room: no texts made and dropped.
            append_quoted(f.message, name);
            f.message += std::string_view(" has the shape of a macro name but is not defined");
            if (!hint.empty()) {
                f.message += std::string_view("; did you mean ");
                append_quoted(f.message, hint);
                f.message += '?';
            }
            f.end_column = name_end;
            // The near name in place of the text, where the text stands in the line.
            if (!hint.empty() && at_place) set_replacement(f, name.size(), hint);
            f.pending = true;
            f.name.assign(name);
            if (defining != nullptr) f.defining = *defining;
            else f.defining.clear();
            f.name_count = 1;
            see(name, findings_.size() - 1);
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

// The finding of `name` in this statement's names_in, or kNotSeen: the
// first few by a look along a list, the rest through a map.
std::size_t Checker::seen_finding(std::string_view name) const {
    if (seen_at_.empty()) {
        for (std::size_t i = 0; i < seen_names_.size(); ++i)
            if (seen_names_[i] == name) return seen_[i];
        return kNotSeen;
    }
    const auto again = seen_at_.find(name);
    return again == seen_at_.end() ? kNotSeen : again->second;
}

void Checker::see(std::string_view name, std::size_t finding) {
    seen_.push_back(finding);
    if (seen_at_.empty() && seen_names_.size() < kSeenListed) {
        seen_names_.push_back(name);
        return;
    }
    if (seen_at_.empty())
        for (std::size_t i = 0; i < seen_names_.size(); ++i) seen_at_.emplace(seen_names_[i], seen_[i]);
    seen_at_.emplace(name, finding);
}

void Checker::word_name(std::string_view name, std::uint32_t line, std::uint32_t column) {
    if (word_names_.size() >= kWordNames) return;
    const std::string_view first = lines_.at(line);
    word_names_.push_back({std::string(name), line, column,
                           first.size() <= NameIndex::kSourceKept ? std::string(first) : std::string(), false});
}

// The words of a value that hold a name without delimiters inside them:
// the first such word of each name is a finding there, with a note at the
// definition.  (Reported where it hurts rather than at the definition, which
// would hold every later finding back until a word came or the script
// ended.)
void Checker::words_in(std::string_view value, const Statement& s) {
    const auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    for (WordName& w : word_names_) {
        if (w.told || !dynamic_index_.holds(w.name)) continue;
        for (std::size_t at = value.find(w.name); at != std::string_view::npos; at = value.find(w.name, at + 1)) {
            const std::size_t end = at + w.name.size();
            if (!(at > 0 && word_char(value[at - 1])) && !(end < value.size() && word_char(value[end]))) continue;
            // The word around it, as the value has it.
            std::size_t from = at, to = end;
            while (from > 0 && (word_char(value[from - 1]) || value[from - 1] == '+')) --from;
            while (to < value.size() && word_char(value[to])) ++to;
            const std::string_view word = value.substr(from, to - from);
            std::uint32_t line = s.line, column = rest_column(s);
            place(at, line, column);
            w.told = true;
            Finding& f = findings_.add(line, column, Code::NameInsideWord);
            f.message = quote(w.name) + " is replaced inside " + quote(word) + ": a name without delimiters (defined on line " +
                        std::to_string(w.line) + ") is replaced inside longer words too";
            f.end_column = column + static_cast<std::uint32_t>(w.name.size());
            Finding& n = findings_.add(w.line, w.column, Code::NameInsideWord, Severity::Note);
            n.message = quote(w.name) + " is defined here without delimiters";
            n.source = w.source;
            n.order_line = line;
            break;
        }
    }
}

void Checker::mark_uses(std::string_view value) {
    // Only a name with a blank at an end is ever told as never used.
    for (const std::string& name : blank_edged_)
        if (value.find(name) != std::string_view::npos) dynamic_index_.mark_used(name);
}

void Checker::unused_macros() {
    // Only those that a use of a name no definition matched points at: a
    // name with a blank at an end where the use has none.  (A macro merely
    // never used is common while a script grows, and a use one edit from a
    // name is told already, with the name suggested.)
    dynamic_index_.for_each_unused([&](std::string_view name, std::uint32_t line, std::uint32_t column, std::string_view source) {
        std::string_view trimmed = name;
        while (!trimmed.empty() && blank(trimmed.back())) trimmed.remove_suffix(1);
        while (!trimmed.empty() && blank(trimmed.front())) trimmed.remove_prefix(1);
        if (trimmed.size() == name.size() || !undefined_uses_.holds(trimmed)) return;
        const std::string_view use = trimmed;
        Finding f;
        f.line = line;
        f.column = column;
        f.code = code_name(Code::UnusedMacro);
        f.message = quote(name) + " is defined and never used, and the script uses " + quote(use) + ", which no definition matches";
        f.message += ": the defined name holds a blank at an end";
        f.source.assign(source);
        emit(f, Severity::Warning);
    });
}

void Checker::learn_shape(std::string_view name) {
    if (name.size() < 3) return;
    const auto c = static_cast<unsigned char>(name.front()), d = static_cast<unsigned char>(name.back());
    if (std::isalnum(c) || std::isalnum(d) || blank(name.front()) || blank(name.back()) || c < 32 || d < 32 ||
        name.front() == '"')
        return;
    const bool first = shapes_.empty();
    if (shapes_.size() < 8) shapes_.insert({name.front(), name.back()});
    if (first) resolve_probes(name.front(), name.back());
}

}  // namespace tamsel::tool::checking
