// Completion (see completion.hpp).
#include "completion.hpp"

#include <algorithm>

#include "prose.hpp"

namespace tamsel::tool::lsp {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// The names a text may take at line `n`, with what to tell of each.
std::vector<Completion> names_at(const Index& ix, std::uint32_t n) {
    std::vector<Completion> out;
    for (std::size_t k = 0; k < ix.placeholders.size(); ++k) {
        Completion c;
        c.label = ix.placeholders[k];
        c.kind = Completion::Placeholder;
        c.detail = k == 0 ? "number placeholder: " + std::string(prose::placeholder_number())
                   : k < 3 ? "list placeholder: " + std::string(prose::placeholder_text())
                           : "system name (--system)";
        out.push_back(std::move(c));
    }
    for (std::size_t i = 0; i < ix.definitions.size(); ++i) {
        const Definition& m = ix.definitions[i];
        if (m.name.empty() || m.last_line >= n || (m.until != 0 && m.until < n)) continue;
        if (ix.standing(m.name, n) != i) continue;  // an earlier one of the name, removed and defined again
        Completion c;
        c.label = m.name;
        c.kind = Completion::Macro;
        c.detail = printed(m.value);
        c.documentation = std::string(m.special ? "special" : "dynamic") + " table, defined at line " +
                          std::to_string(m.at.line);
        out.push_back(std::move(c));
    }
    return out;
}

bool begins(std::string_view name, std::string_view typed) { return name.substr(0, typed.size()) == typed; }

}  // namespace

std::vector<Completion> complete(const Index& ix, Place p) {
    if (p.line == 0 || p.line > ix.line_count()) return {};
    const std::string_view line = ix.line(p.line);
    const std::size_t at = std::min(p.offset, line.size());
    const StatementInfo* st = ix.statement_at(p.line);
    const bool first_line = st == nullptr || st->line == p.line;
    const std::size_t from = st != nullptr && st->line == p.line && st->kind != StatementInfo::Other
                                 ? std::min(st->word_end, line.size())
                                 : 0;
    std::vector<Completion> out;
    // Inside a quoted text: the place is behind its opening quote and not
    // behind its closing one.
    for (const Span& t : quoted_texts(line, first_line ? from : 0)) {
        const bool closed = t.end - t.begin >= 2 && line[t.end - 1] == '"';
        if (at <= t.begin || at > (closed ? t.end - 1 : t.end)) continue;
        std::vector<Completion> names = names_at(ix, p.line);
        // The longest run in front of the place that begins a name.
        std::size_t start = at;
        const std::size_t lowest = std::max(t.begin + 1, at >= 256 ? at - 256 : 0);
        for (std::size_t k = at; k-- > lowest;) {
            const std::string_view typed = line.substr(k, at - k);
            if (std::any_of(names.begin(), names.end(), [&](const Completion& c) { return begins(c.label, typed); }))
                start = k;
        }
        const std::string_view typed = line.substr(start, at - start);
        for (Completion& c : names) {
            if (!begins(c.label, typed)) continue;
            c.replaces = Span{p.line, start, at};
            out.push_back(std::move(c));
        }
        return out;
    }
    // At the line's start: nothing but blanks in front of the word begun.
    if (!first_line) return out;  // a line inside a block
    std::size_t word = 0;
    while (word < at && blank(line[word])) ++word;
    for (std::size_t k = word; k < at; ++k)
        if (blank(line[k]) || line[k] == '"') return out;
    const std::string_view typed = line.substr(word, at - word);
    for (unsigned n = 1; n <= keyword_count(); ++n) {
        if (!begins(keyword_word(n), typed)) continue;
        out.push_back(Completion{std::string(keyword_word(n)), Completion::Keyword, "keyword " + std::to_string(n), {},
                                 Span{p.line, word, at}});
    }
    for (unsigned n = 1; n <= directive_count(); ++n) {
        if (!begins(directive_word(n), typed)) continue;
        out.push_back(Completion{std::string(directive_word(n)), Completion::Directive,
                                 "directive " + std::to_string(n), {}, Span{p.line, word, at}});
    }
    return out;
}

}  // namespace tamsel::tool::lsp
