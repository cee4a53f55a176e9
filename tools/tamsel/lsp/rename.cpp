// Rename (see rename.hpp).
#include "rename.hpp"

#include <algorithm>
#include <tuple>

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
    // What reads a repetition block: an opener, a number mark, its end.
    for (const std::string_view block : {std::string_view("%$"), std::string_view("%0%"), std::string_view("$"),
                                         std::string_view("..")})
        if (name.find(block) != std::string_view::npos)
            return "the new name holds " + printed(block) + ", which a repetition block reads";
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
    // A longer name that the expansion tries first, or that stands while the
    // macro does, and begins with the new one would be taken at its uses.
    for (const std::string& p : ix.placeholders)
        if (p.size() > name.size() && starts_with(p, name))
            return "the new name begins the name " + printed(p) + ", which the expansion would take in its place";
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

// Whether byte `p` of `text` may lie in the numbers of a repetition block
// (from behind its "%$%" to the "$" behind its ".."), which are read as
// numbers, never as names.
bool in_block_numbers(std::string_view text, std::size_t p) {
    if (p < 3) return false;
    const std::size_t open = text.rfind("%$%", p - 3);
    if (open == std::string_view::npos) return false;
    const std::size_t dots = text.find("..", open + 3);
    if (dots == std::string_view::npos) return false;
    const std::size_t dollar = text.find('$', dots + 2);
    return dollar != std::string_view::npos && p <= dollar;
}

// A name standing at line `n` (a placeholder or --system name, or a
// definition) whose occurrence in `text` begins before `p` and runs into the
// `len` bytes from it; empty for none.
std::string crossing(const Index& ix, std::string_view text, std::size_t p, std::size_t len, std::uint32_t n) {
    (void)len;
    const auto across = [&](std::string_view name) {
        if (name.size() < 2) return false;
        for (std::size_t q = p >= name.size() - 1 ? p - (name.size() - 1) : 0; q < p; ++q)
            if (q + name.size() <= text.size() && text.compare(q, name.size(), name) == 0) return true;
        return false;
    };
    if (across("%$%")) return "%$%";  // a repetition block's opener, read before any name
    for (const std::string& s : ix.placeholders)
        if (across(s)) return s;
    for (const auto& [name, list] : ix.by_name)
        if (across(name) && ix.standing(name, n) != SIZE_MAX) return name;
    return {};
}

// The name the expansion takes at byte `p` of `text` on line `n`, in its
// order: a repetition block's opener, the placeholders and --system names,
// the special names, then the longest dynamic name; empty for none.  With
// the macro `from` renamed `to`: the one standing in the other's place.
std::string taken_at(const Index& ix, std::string_view text, std::size_t p, std::uint32_t n, std::string_view from,
                     std::string_view to) {
    const auto here = [&](std::string_view name) {
        return !name.empty() && p + name.size() <= text.size() && text.compare(p, name.size(), name) == 0;
    };
    if (here("%$%")) return "%$%";
    for (const std::string& s : ix.placeholders)
        if (here(s)) return s;
    std::string special, dynamic;
    for (const auto& [name, list] : ix.by_name) {
        if (name == from || !here(name)) continue;
        const std::size_t d = ix.standing(name, n);
        if (d == SIZE_MAX) continue;
        if (ix.definitions[d].special) special = name;
        else if (name.size() > dynamic.size()) dynamic = name;
    }
    if (here(to) && to.size() > dynamic.size()) dynamic = std::string(to);
    return special.empty() ? dynamic : special;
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
            // A name that begins in front of a use and runs into it is what
            // the expansion takes there: before the rename the place was no
            // use of the macro; after it, the new name would not be read.
            for (std::size_t k = next, i = 0; k < spans.size() && spans[k].line == n; ++k, ++i) {
                if (spans[k].line == d.at.line && spans[k].begin == d.at.begin) continue;  // the define's own name
                for (const auto& [text, here, len] : {std::tuple<std::string_view, std::size_t, std::size_t>{old, spans[k].begin, d.name.size()},
                                                   {now, placed[i], name.size()}}) {
                    if (in_block_numbers(text, here)) {
                        r.refusal = "at line " + std::to_string(n) + " " + printed(text.substr(here, len)) +
                                    " may stand in a repetition block's numbers, which are no names";
                        return r;
                    }
                    // The name itself must be what the expansion takes there.
                    const std::string_view want = text.substr(here, len);
                    const bool renamed = text.data() == now.data();
                    if (const std::string taken = taken_at(ix, text, here, n, renamed ? std::string_view(d.name) : "",
                                                           renamed ? std::string_view(name) : "");
                        taken != want) {
                        r.refusal = "at line " + std::to_string(n) + " the expansion takes " + printed(taken) +
                                    " where " + printed(want) + " stands";
                        return r;
                    }
                    const std::string across = crossing(ix, text, here, len, n);
                    if (across.empty()) continue;
                    r.refusal = "at line " + std::to_string(n) + " the name " + printed(across) +
                                " runs into the place of " + printed(text.substr(here, len)) + ", and the expansion takes it first";
                    return r;
                }
            }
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
