// Rename (see rename.hpp).
#include "rename.hpp"

#include <algorithm>

namespace tamsel::tool::lsp {

namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Why the new name cannot stand in the place of definition `def`; empty
// when it can.
std::string new_name_refusal(const Index& ix, const Definition& d, std::string_view name) {
    if (name.empty()) return "the new name is empty";
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127 || c == '"')
            return "the new name " + printed(name) + " holds a quote or a control character";
    }
    for (const std::string& p : ix.placeholders) {
        if (name == p) return printed(name) + " is a placeholder or a --system name";
        if (starts_with(name, p)) return "the new name begins with " + printed(p) + ", which the expansion takes first";
    }
    for (const std::string_view special : {std::string_view("%%"), std::string_view("%0%")}) {
        if (name == special) return printed(name) + " is a special name";
        if (starts_with(name, special) && ix.by_name.count(std::string(special)) != 0)
            return "the new name begins with " + printed(special) + ", which the expansion takes first";
    }
    if (const auto it = ix.by_name.find(std::string(name)); it != ix.by_name.end() && !it->second.empty())
        return printed(name) + " is already defined at line " + std::to_string(ix.definitions[it->second.front()].at.line);
    // A longer name that stands while the macro does and begins with the
    // new one would be taken at its uses.
    for (const Definition& other : ix.definitions) {
        if (&other == &d || other.name.size() <= name.size() || !starts_with(other.name, name)) continue;
        const bool overlaps = other.at.line <= (d.until == 0 ? UINT32_MAX : d.until) &&
                              (other.until == 0 || other.until >= d.at.line);
        if (overlaps)
            return "the new name begins the name " + printed(other.name) + " (line " + std::to_string(other.at.line) +
                   "), which the expansion would take in its place";
    }
    return {};
}

}  // namespace

RenameTarget prepare_rename(const Index& ix, Place p) {
    RenameTarget t;
    if (p.line == 0 || p.line > ix.line_count()) return t;
    t.definition = ix.definition_at(p.line, p.offset, &t.span);
    if (t.definition == SIZE_MAX) return t;
    const Definition& d = ix.definitions[t.definition];
    if (d.special) {
        t.refusal = printed(d.name) + " is a special name: its name is fixed";
        return t;
    }
    const std::string_view line = ix.line(d.at.line);
    const bool one_text = d.at.begin > 0 && d.at.end < line.size() && line[d.at.begin - 1] == '"' &&
                          line[d.at.end] == '"' && line.substr(d.at.begin, d.at.end - d.at.begin) == d.name;
    if (!one_text)
        t.refusal = "the define of " + printed(d.name) + " at line " + std::to_string(d.at.line) +
                    " does not write the name as one quoted text (it builds it from codes or joins): rename it by hand";
    return t;
}

RenameResult rename(const Index& ix, Place p, std::string_view new_name) {
    RenameResult r;
    const RenameTarget t = prepare_rename(ix, p);
    if (t.definition == SIZE_MAX) {
        r.refusal = "no macro name stands here";
        return r;
    }
    if (!t.refusal.empty()) {
        r.refusal = t.refusal;
        return r;
    }
    const Definition& d = ix.definitions[t.definition];
    if (new_name == d.name) return r;
    r.bad_name = new_name.empty() || std::any_of(new_name.begin(), new_name.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 32 || c == 127 || c == '"';
    });
    r.refusal = new_name_refusal(ix, d, new_name);
    if (!r.refusal.empty()) return r;
    const std::vector<Span> spans = ix.references(t.definition, true);
    // Each line the rename changes, and each later statement's line while
    // the macro stands: the new name must stand there only where it
    // replaces the old.
    const std::string name(new_name);
    std::size_t next = 0;
    const std::uint32_t last = d.until == 0 ? ix.line_count() : d.until;
    for (const StatementInfo& st : ix.statements) {
        if (st.last_line < d.at.line || st.kind == StatementInfo::Other) continue;
        if (st.line > last) break;
        for (std::uint32_t n = std::max(st.line, d.at.line); n <= st.last_line && n <= last; ++n) {
            const std::string_view old = ix.line(n);
            std::string now;
            std::vector<std::size_t> placed;
            std::size_t at = 0;
            while (next < spans.size() && spans[next].line < n) ++next;
            for (std::size_t k = next; k < spans.size() && spans[k].line == n; ++k) {
                now.append(old.substr(at, spans[k].begin - at));
                placed.push_back(now.size());
                now += name;
                at = spans[k].end;
            }
            now.append(old.substr(std::min(at, old.size())));
            const std::size_t from = n == st.line ? st.word_end : 0;
            for (std::size_t f = now.find(name, from); f != std::string::npos; f = now.find(name, f + 1)) {
                if (std::find(placed.begin(), placed.end(), f) != placed.end()) continue;
                if (st.kind == StatementInfo::Define && n == st.line && st.definition != SIZE_MAX &&
                    st.definition != t.definition) {
                    // Another define's own name is no use of a macro.
                    const Span& own = ix.definitions[st.definition].at;
                    if (f >= own.begin && f + name.size() <= own.end) continue;
                }
                r.refusal = printed(name) + " would stand in the text of line " + std::to_string(n) +
                            ", where it would be taken for the macro";
                return r;
            }
        }
    }
    for (const Span& s : spans) r.edits.push_back(Replacement{s, name});
    return r;
}

}  // namespace tamsel::tool::lsp
