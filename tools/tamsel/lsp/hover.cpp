// Hover (see hover.hpp).
#include "hover.hpp"

#include "prose.hpp"

namespace tamsel::tool::lsp {

namespace {

// Spans are half open: for one from 4 to 7, offsets 4 to 6 are inside and 7 is not.
bool inside(const std::vector<Span>& texts, std::size_t offset) {
    for (const Span& t : texts)
        if (offset >= t.begin && offset < t.end) return true;
    return false;
}

std::string lines_of(const StatementInfo& st) {
    return "lines " + std::to_string(st.line) + " to " + std::to_string(st.last_line);
}

// The value a statement's block joins to, as the walk made it.
std::string value_of(const Index& ix, const StatementInfo& st) {
    // Failure is asked first, so a refused statement never shows a command or value. The empty
    // string at the end tells hover to add no line.
    if (st.failed) return "the library refused this statement (see its diagnostic)";
    if (st.kind == StatementInfo::Keyword) return "the command: " + printed(st.command);
    if (st.kind == StatementInfo::Define && st.definition != SIZE_MAX)
        return "the value: " + printed(ix.definitions[st.definition].value);
    return {};
}

// The caller has already turned away statements of kind Other and places behind the word, so what
// is neither Keyword nor Define here is an undefine. The span always begins at column 0 of the
// statement's first line.
std::optional<HoverResult> statement_word(const StatementInfo& st, std::size_t word) {
    const Span s{st.line, 0, word};
    if (st.kind == StatementInfo::Keyword) {
        std::string text = std::string(keyword_word(st.number)) + ": keyword " + std::to_string(st.number);
        if (st.failed) text += "\nthe library refused this line (see its diagnostic)";
        else text += "\ncommand " + printed(st.command);
        if (st.last_line > st.line) text += "\n(" + lines_of(st) + ")";
        return HoverResult{s, text};
    }
    return HoverResult{s, st.kind == StatementInfo::Define ? "define: directive 1, defines a macro name"
                                                           : "undefine: directive 2, removes a macro name"};
}

// A repetition block of line `n` around `offset`: from its opener to the
// first "%0%" behind it on the line.
std::optional<HoverResult> repetition(const Index& ix, std::uint32_t n, std::string_view line, std::size_t from,
                                      std::size_t offset) {
    // The search runs leftwards from an opener that starts at or before `offset`. At position 0 it
    // must stop by hand: `at - 1` would wrap around and rfind would begin again from the line's
    // end.
    for (std::size_t at = line.rfind("%$%", offset); at != std::string_view::npos && at >= from;
         at = at == 0 ? std::string_view::npos : line.rfind("%$%", at - 1)) {
        // Searching from `at + 3` keeps the opener's last `%` from serving as the first of the
        // terminator, as it would in "%$%0%".
        const std::size_t end = line.find("%0%", at + 3);
        if (end == std::string_view::npos) continue;
        // In "%$%a%0%b" the terminator is at 4, so the block covers 0 to 6; a place at 6 is inside
        // it and one at 7 gets nothing.
        if (end + 3 <= offset) return std::nullopt;  // the nearest block ends before the place
        const std::string_view block = line.substr(at, end + 3 - at);
        // The block is expanded with the line number it stands on, since what it expands to may
        // depend on the definitions in force there.
        const Expansion e = expand_before(ix, n, block);
        std::string text = "repetition block " + printed(block) + "\n" + std::string(prose::repetition_block());
        if (!e.ok) {
            text += "\nthe expansion fails here: " + e.failure;
        } else {
            // The block's own event: the first of the trace, at offset 0.
            const std::string_view trace = e.trace;
            const std::string_view first = trace.substr(0, trace.find('\n'));
            // rfind with position 0 is a prefix test. The six bytes cut off below are "at 0: ", so
            // the text keeps the event without its offset.
            if (first.rfind("at 0: repetition block", 0) == 0) {
                text += '\n';
                text.append(first.substr(6));
            } else text += "\nnot read as a repetition block here: copied as it stands";
            text += "\nexpands to " + printed(e.result);
        }
        return HoverResult{Span{n, at, end + 3}, text};
    }
    return std::nullopt;
}

}  // namespace

// The first question that matches wins: the statement's word, a defined macro, a system name, an
// undefined special name, a repetition block, then a brace. Names therefore come before the block
// around them, and a macro used inside a repetition block shows its own value.
std::optional<HoverResult> hover(const Index& ix, Place p) {
    if (p.line == 0 || p.line > ix.line_count()) return std::nullopt;
    const StatementInfo* st = ix.statement_at(p.line);
    if (st == nullptr || st->kind == StatementInfo::Other) return std::nullopt;
    const std::string_view line = ix.line(p.line);
    // This also guards the read of `line[p.offset]` further down: a place at the line's end has no
    // byte under it.
    if (p.offset >= line.size()) return std::nullopt;
    // The left limit of the searches below: behind the directive word on the statement's first
    // line, 0 on its later lines. The min keeps it within the line.
    const std::size_t from = p.line == st->line ? std::min(st->word_end, line.size()) : 0;
    if (p.line == st->line && p.offset < ix.word(*st)) return statement_word(*st, ix.word(*st));

    Span s;
    // definition_at also fills `s` with the span of the name found, which becomes the hovered
    // part.
    const std::size_t def = ix.definition_at(p.line, p.offset, &s);
    if (def != SIZE_MAX) {
        const Definition& m = ix.definitions[def];
        std::string text = printed(m.name) + " = " + printed(m.value) + "\nheld in the " +
                           (m.special ? "special" : "dynamic") + " table, defined at line " + std::to_string(m.at.line);
        // `until` is 0 while nothing removes the macro, so no end is told then.
        if (m.until != 0) text += ", removed at line " + std::to_string(m.until);
        if (m.name == "%%" || m.name == "%0%") {
            text += '\n';
            text.append(m.name == "%%" ? prose::percent() : prose::block_end());
        }
        return HoverResult{s, text};
    }
    // A name the system table copies whole: the placeholders and the host's own.
    for (std::size_t k = 0; k < ix.placeholders.size(); ++k) {
        const std::string& name = ix.placeholders[k];
        // The leftmost start from which the name still covers the place: for a name of 3 bytes and
        // offset 5 that is 3. Near the line's start the subtraction would go below zero, so 0 is
        // taken. Every match from here up to `p.offset` then covers the place.
        const std::size_t lo = p.offset + 1 >= name.size() ? p.offset + 1 - name.size() : 0;
        for (std::size_t at = line.find(name, std::max(lo, from)); at != std::string_view::npos && at <= p.offset;
             at = line.find(name, at + 1)) {
            std::string text = printed(name) + ": ";
            // The first three entries are the placeholders and their index is the kind shown; the
            // entries behind them are the host's names. The order of `ix.placeholders` must
            // therefore stay as it is.
            if (k < 3) {
                text += (k == 0 ? "the number placeholder" : "a list placeholder") + std::string(" (kind ") +
                        std::to_string(k) + "), copied whole into the command; at run time the host's FindSysMacro " +
                        "puts in its place " + std::string(k == 0 ? prose::placeholder_number() : prose::placeholder_text()) +
                        " (tamsel --fill " + (k == 0 ? "nn" : k == 1 ? "b" : "p") + "=VALUE)\n" +
                        std::string(prose::placeholders()) + " " + std::string(prose::placeholder_rule());
            } else {
                text += "a system name of the host (--system), copied whole into the command";
            }
            return HoverResult{Span{p.line, at, at + name.size()}, text};
        }
    }
    // The special names where none is defined.
    for (const std::string_view name : {std::string_view("%0%"), std::string_view("%%")}) {
        // The same window as for the system names. "%0%" is tried first, and the break below
        // leaves the whole loop, so a block's terminator goes on to repetition() without "%%"
        // being tried.
        const std::size_t lo = p.offset + 1 >= name.size() ? p.offset + 1 - name.size() : 0;
        const std::size_t at = line.find(name, std::max(lo, from));
        if (at == std::string_view::npos || at > p.offset) continue;
        // The %0% that ends a repetition block is told with the block.
        if (name == "%0%" && at >= 3 && line.rfind("%$%", at) != std::string_view::npos &&
            line.rfind("%$%", at) >= from)
            break;
        const std::string text = printed(name) + ": a special name, not defined here\n" +
                                 std::string(name == "%%" ? prose::percent() : prose::block_end());
        return HoverResult{Span{p.line, at, at + name.size()}, text};
    }
    if (auto r = repetition(ix, p.line, line, from, p.offset)) return r;
    // A block's braces, outside quoted texts: its `{` on the statement's
    // line, or a line of it that begins with `{` or `}`.
    const char c = line[p.offset];
    // Only a statement of more than one line has a block to tell of; braces in quoted texts are
    // plain bytes.
    if ((c == '{' || c == '}') && st->last_line > st->line && !inside(quoted_texts(line, from), p.offset)) {
        // The first byte behind the blanks decides whether a brace begins its line.
        std::size_t first = from;
        while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
        // An opener counts anywhere on the statement's first line, but on later lines only as the
        // first byte behind blanks. A closer counts only in that position on a later line, so the
        // `}` of "a }" gets no hover.
        const bool opens = c == '{' && (p.line == st->line || first == p.offset);
        const bool closes = c == '}' && first == p.offset && p.line != st->line;
        if (opens || closes) {
            std::string text = std::string(c == '{' ? "block open" : "block close") + " (" + lines_of(*st) + ")\n" +
                               std::string(prose::block());
            const std::string value = value_of(ix, *st);
            if (!value.empty()) text += "\n" + value;
            return HoverResult{Span{p.line, p.offset, p.offset + 1}, text};
        }
    }
    return std::nullopt;
}

}  // namespace tamsel::tool::lsp
