// The language server's view of a script (see analysis.hpp): the command's
// checker for the findings, the library's walk for the definitions and the
// keyword lines.  The server's only contact with either.
#include "analysis.hpp"

#include <algorithm>
#include <cstring>

#include "../check/check.hpp"
#include "incremental.hpp"
#include "../statements.hpp"
#include "../render.hpp"
#include "../stream.hpp"
#include "../trace.hpp"
#include "tamsel/tamsel.hpp"

namespace tamsel::tool::lsp {

namespace {

// The result holds one entry more than there are LFs, so an empty text still has one line, and an
// LF at the very end opens a last, empty line: "a\nb\n" gives 0, 2 and 4. Index::line_count() is
// the size of this table.
std::vector<std::size_t> line_starts(std::string_view bytes) {
    std::vector<std::size_t> starts{0};
    for (std::size_t at = 0;;) {
        const void* lf = at < bytes.size() ? std::memchr(bytes.data() + at, '\n', bytes.size() - at) : nullptr;
        if (lf == nullptr) break;
        at = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data()) + 1;
        starts.push_back(at);
    }
    return starts;
}

std::string_view nth_line(std::string_view bytes, const std::vector<std::size_t>& starts, std::uint32_t n) {
    if (n == 0 || n > starts.size()) return {};
    const std::size_t from = starts[n - 1];
    // The next line's start less one is this line's LF, which is left out; the last line has no
    // next start and runs to the end of the bytes.
    const std::size_t to = n < starts.size() ? starts[n] - 1 : bytes.size();
    return bytes.substr(from, to - from);
}

// The offset in the raw line of byte `cut` of the line as the library cuts
// it (its CRs left out).
std::size_t raw_offset(std::string_view raw, std::size_t cut) {
    // Only bytes other than CR count towards `cut`. With raw "a\rbc" a cut of 2 gives 3, behind
    // the "b"; a cut of 1 gives 1, in front of the CR. A cut beyond the line gives the raw line's
    // size.
    std::size_t i = 0, seen = 0;
    for (; i < raw.size() && seen < cut; ++i) seen += raw[i] != '\r';
    return i;
}

// The line without the CR of a CR LF end.
std::string_view content(std::string_view line) {
    // Takes off one CR at most; any other CR in the line is part of its bytes and keeps its
    // offset.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// Where a finding's mark ends where the checker gives no end of its own: a
// quoted text to its closing quote, anything else to the next blank or
// quote; at least one byte where the line has one.
std::size_t token_end(std::string_view line, std::size_t begin) {
    if (begin >= line.size()) return line.size();
    std::size_t i = begin;
    if (line[i] == '"') {
        // A doubled quote stands for one quote inside the text and does not close it: from offset
        // 0 of "a""b" (outer quotes included, six bytes) the pair at 2 and 3 is stepped over and
        // the result is 6.
        for (++i; i < line.size(); ++i) {
            if (line[i] != '"') continue;
            if (i + 1 < line.size() && line[i + 1] == '"') {
                ++i;
                continue;
            }
            return i + 1;
        }
        return line.size();
    }
    while (i < line.size() && !blank(line[i]) && line[i] != '"') ++i;
    // When `begin` is on a blank the loop above does not move, and the mark would be empty; this
    // gives it its one byte.
    return std::max(i, begin + 1);
}

}  // namespace

// Turns one diagnostic of the checker into a finding, or hangs it on the last one. The checker's
// columns count from 1 in the line without its CRs, so they go through raw_offset() to become
// offsets in the raw bytes. Diagnostics have to come in the checker's order, since a note is tied
// to whatever finding was added last.
void add_finding(std::vector<Finding>& out, std::string_view bytes, const std::vector<std::size_t>& starts,
                 const Diagnostic& d) {
    Span where;
    where.line = d.line;
    const std::string_view raw = nth_line(bytes, starts, d.line);
    const std::string_view line = content(raw);
    if (d.column == 0) {
        where.begin = 0;
        where.end = line.size();
    } else {
        where.begin = std::min(raw_offset(raw, d.column - 1), line.size());
        where.end = d.end_column > d.column ? std::min(raw_offset(raw, d.end_column - 1), line.size())
                                            : token_end(line, where.begin);
    }
    // A note that comes before any finding falls through and becomes a finding of its own with
    // severity Note.
    if (d.severity == Severity::Note && !out.empty()) {
        out.back().related.push_back(Related{where, d.message});
        return;
    }
    Finding f;
    f.severity = d.severity == Severity::Error     ? Finding::Error
                 : d.severity == Severity::Warning ? Finding::Warning
                                                   : Finding::Note;
    f.code = d.code;
    f.message = d.message;
    f.where = where;
    f.end_known = d.column != 0 && d.end_column > d.column;
    // Without a column `where` is the whole line, and putting the replacement there would
    // overwrite text it was not meant for.
    if (d.replacement && d.column != 0) f.replacements.push_back(Replacement{where, *d.replacement});
    out.push_back(std::move(f));
}

// The line table is made once from the same bytes the stream reads, so each diagnostic's line
// number can be looked up in it as the checker reports.
std::vector<Finding> check(std::string_view bytes, const std::string& name, const Settings& settings) {
    const std::vector<std::size_t> starts = line_starts(bytes);
    ScriptStream stream(bytes, name, settings.lf ? LineEnds::Lf : LineEnds::CrLf);
    Tables tables(settings.system);
    std::vector<Finding> out;
    check_script(stream, tables, [&](const Diagnostic& d) { add_finding(out, bytes, starts, d); });
    return out;
}

std::string_view Index::line(std::uint32_t n) const noexcept { return nth_line(bytes, line_starts, n); }

// `word_end` counts the blanks behind the word as well; they are stripped here, and the clamp
// keeps the index inside the line.
std::size_t Index::word(const StatementInfo& st) const noexcept {
    const std::string_view first = line(st.line);
    std::size_t w = std::min(st.word_end, first.size());
    while (w > 0 && blank(first[w - 1])) --w;
    return w;
}

std::vector<Span> quoted_texts(std::string_view line, std::size_t from) {
    std::vector<Span> out;
    for (std::size_t i = from; i < line.size(); ++i) {
        if (line[i] != '"') continue;
        const std::size_t end = token_end(line, i);
        out.push_back(Span{0, i, end});
        // The loop's own step then goes on at `end`. token_end() returns at least i + 1, so the
        // scan always moves forward, and an open text, which ends at the line's end, finishes it.
        i = end - 1;
    }
    return out;
}

// Walks the script anew from its first line instead of using the stored definitions, because the
// expansion needs the library's real tables as they stand at that point. The index serves only to
// tell the trace on which line each name was defined.
Expansion expand_before(const Index& ix, std::uint32_t line, std::string_view text) {
    Expansion out;
    ScriptStream stream(ix.bytes, "", ix.settings.lf ? LineEnds::Lf : LineEnds::CrLf);
    Tables tables(ix.settings.system);
    std::unordered_map<std::string, std::uint32_t> defined;
    try {
        Walker walker(stream.record(), tables);
        walker.keep_tables(true);
        Statement s;
        for (;;) {
            // The statement at or behind `line` has been read but is not performed, so its own
            // define or undefine does not show in the tables.
            if (!walker.read(s) || s.line >= line) break;
            try {
                walker.perform(s);
            } catch (const InOutError&) {
                // An InOutError ends the walk, while any other exception costs only the statement
                // that raised it. walk() goes by the same rule, and the two must agree for the
                // tables to match the index.
                break;
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
        // The walk stops where the check reports it; the tables stand as it left them.
    }
    for (const Definition& d : ix.definitions)
        if (d.last_line < line && (d.until == 0 || line <= d.until)) defined[d.name] = d.at.line;
    try {
        Text input(text), output;
        ProcessMacros(output.var(), input.get(), tables.special.var(), tables.system.var(), tables.dynamic.var());
        out.result = std::string(output.view());
        out.ok = true;
        out.trace = trace_expansion(text, tables, [&](std::string_view name) {
            const auto it = defined.find(std::string(name));
            return it == defined.end() ? 0u : it->second;
        });
    } catch (const std::exception& e) {
        out.failure = e.what();
    }
    return out;
}

const StatementInfo* Index::statement_at(std::uint32_t n) const noexcept {
    auto it = std::upper_bound(statements.begin(), statements.end(), n,
                               [](std::uint32_t v, const StatementInfo& s) { return v < s.line; });
    if (it == statements.begin()) return nullptr;
    --it;
    return n <= it->last_line ? &*it : nullptr;
}

std::size_t Index::standing(std::string_view name, std::uint32_t n) const {
    const auto it = by_name.find(std::string(name));
    if (it == by_name.end()) return SIZE_MAX;
    // Searched from the latest definition back, so a redefinition hides the earlier ones. A define
    // does not stand on its own lines, for its last line must lie in front of `n`.
    for (auto d = it->second.rbegin(); d != it->second.rend(); ++d) {
        const Definition& def = definitions[*d];
        if (def.last_line < n && (def.until == 0 || n <= def.until)) return *d;
    }
    return SIZE_MAX;
}

// Tries the define's own name first, then every defined name that could cover the byte, and keeps
// the one the expansion would try first.
std::size_t Index::definition_at(std::uint32_t n, std::size_t offset, Span* span) const {
    const StatementInfo* st = statement_at(n);
    if (st == nullptr || st->kind == StatementInfo::Other) return SIZE_MAX;
    if (st->kind == StatementInfo::Define && st->definition != SIZE_MAX) {
        const Definition& d = definitions[st->definition];
        if (d.at.line == n && offset >= d.at.begin && offset < d.at.end) {
            if (span) *span = d.at;
            return st->definition;
        }
    }
    const std::string_view l = line(n);
    const std::size_t from = n == st->line ? st->word_end : 0;
    // Also ensures that `from` is less than the line's size, so the subtraction in the loop below
    // cannot wrap.
    if (offset < from || offset >= l.size()) return SIZE_MAX;
    std::size_t best = SIZE_MAX;
    Span best_span;
    for (const auto& [name, list] : by_name) {
        if (name.empty() || name.size() > l.size() - from) continue;
        // The earliest start at which the name still covers `offset`: for offset 7 and a name of
        // three bytes the starts tried are 5, 6 and 7. The condition keeps the unsigned difference
        // from wrapping for longer names.
        const std::size_t lo = offset + 1 >= name.size() ? offset + 1 - name.size() : 0;
        for (std::size_t k = std::max(lo, from); k <= offset && k + name.size() <= l.size(); ++k) {
            if (l.compare(k, name.size(), name) != 0) continue;
            const std::size_t d = standing(name, n);
            if (d == SIZE_MAX) break;
            // `by_name` is unordered, so the choice must not depend on which name comes first: a
            // special definition beats a dynamic one, and within one table the lower index, the
            // earlier define, wins.
            const bool better = best == SIZE_MAX || (definitions[d].special && !definitions[best].special) ||
                                (definitions[d].special == definitions[best].special && d < best);
            if (better) {
                best = d;
                best_span = Span{n, k, k + name.size()};
            }
            break;
        }
    }
    if (span && best != SIZE_MAX) *span = best_span;
    return best;
}

std::vector<Span> Index::references(std::size_t definition, bool with_definition) const {
    std::vector<Span> out;
    const Definition& d = definitions[definition];
    if (with_definition) out.push_back(d.at);
    // Begins at the first statement behind the define's last line. The loop's bound includes the
    // line of `until`, so the name in the undefine is found too.
    auto it = std::upper_bound(statements.begin(), statements.end(), d.last_line,
                               [](std::uint32_t v, const StatementInfo& s) { return v < s.line; });
    for (; it != statements.end() && (d.until == 0 || it->line <= d.until); ++it) {
        if (it->kind == StatementInfo::Other) continue;
        const Span own = it->definition != SIZE_MAX && it->kind == StatementInfo::Define ? definitions[it->definition].at
                                                                                        : Span{};
        for (std::uint32_t n = it->line; n <= it->last_line; ++n) {
            const std::string_view l = line(n);
            for (std::size_t at = l.find(d.name, n == it->line ? it->word_end : 0); at != std::string_view::npos;
                 at = l.find(d.name, at + d.name.size())) {
                if (own.line == n && at < own.end && at + d.name.size() > own.begin) continue;
                out.push_back(Span{n, at, at + d.name.size()});
            }
        }
    }
    return out;
}

std::vector<Token> Index::tokens() const {
    std::vector<Token> out;
    // The names standing at the statement being looked at, and for each first
    // byte the lengths of the names that start with it, longest first.
    std::unordered_map<std::string_view, Token::Type> standing;
    // Lengths are only added, never taken out when a name is undefined; the lookup in `standing`
    // decides whether a name counts. Longest first means that with AB and ABC both standing,
    // "ABCD" yields ABC.
    std::vector<std::vector<std::size_t>> lengths(256);
    const auto learn = [&](std::string_view name, Token::Type type) {
        if (name.empty()) return;
        // emplace() keeps an entry already there, so a system name learned first stays a
        // Placeholder. The keys are views into strings of this Index, which do not change during
        // the pass.
        standing.emplace(name, type);
        auto& v = lengths[static_cast<unsigned char>(name.front())];
        if (std::find(v.begin(), v.end(), name.size()) == v.end()) {
            v.push_back(name.size());
            std::sort(v.rbegin(), v.rend());
        }
    };
    for (const std::string& p : placeholders) learn(p, Token::Placeholder);
    // Definitions are in script order, so one index moving forward is enough: each name is learned
    // at the first statement looked at that begins behind its define.
    std::size_t next = 0;
    for (const StatementInfo& st : statements) {
        if (st.kind == StatementInfo::Other) continue;
        while (next < definitions.size() && definitions[next].last_line < st.line) learn(definitions[next++].name, Token::Macro);
        const std::string_view first = line(st.line);
        std::size_t word = st.word_end;
        while (word > 0 && blank(first[word - 1])) --word;
        if (word > 0) out.push_back(Token{st.line, 0, word, Token::Keyword, false});
        const Span own = st.kind == StatementInfo::Define && st.definition != SIZE_MAX ? definitions[st.definition].at
                                                                                     : Span{};
        for (std::uint32_t n = st.line; n <= st.last_line; ++n) {
            const std::string_view l = line(n);
            for (std::size_t p = n == st.line ? st.word_end : 0; p < l.size();) {
                if (own.line == n && p >= own.begin && p < own.end) {
                    if (p == own.begin) out.push_back(Token{n, own.begin, own.end, Token::Macro, true});
                    p = own.end;
                    continue;
                }
                std::size_t taken = 0;
                for (const std::size_t len : lengths[static_cast<unsigned char>(l[p])]) {
                    if (len > l.size() - p) continue;
                    // A name reaching from ahead into the define's own name is not taken. It would
                    // carry `p` past `own.begin`, and the declaration's token would never be made.
                    if (own.line == n && p < own.begin && p + len > own.begin) continue;
                    const auto it = standing.find(l.substr(p, len));
                    if (it == standing.end()) continue;
                    out.push_back(Token{n, p, p + len, it->second, false});
                    taken = len;
                    break;
                }
                p += taken != 0 ? taken : 1;
            }
        }
        // Done after the statement's lines are scanned, so that the name in the undefine itself
        // still gets its token.
        if (st.kind == StatementInfo::Undefine && st.definition != SIZE_MAX) standing.erase(definitions[st.definition].name);
    }
    return out;
}

Index walk(std::string_view bytes, const Settings& settings) {
    Index ix;
    ix.settings = settings;
    // The bytes are copied first, and the line table and the walk both use the copy, so the
    // offsets in the Index hold without the caller's buffer.
    ix.bytes.assign(bytes.data(), bytes.size());
    ix.line_starts = line_starts(ix.bytes);
    ScriptStream stream(ix.bytes, "", settings.lf ? LineEnds::Lf : LineEnds::CrLf);
    Tables tables(settings.system);
    for (std::size_t i = 2; i < tables.system.size(); ++i) ix.placeholders.emplace_back(tables.system.name(i));
    Walker walker(stream.record(), tables);
    walker.keep_tables(true);  // the tables change through the walk alone
    Statement s;
    StatementLines lines;
    std::string scratch;
    // For each name the index of its latest definition not yet removed; an undefine finds here the
    // definition to close.
    std::unordered_map<std::string, std::size_t> standing;
    for (bool go_on = true; go_on;) {
        stream.keep_from(UINT32_MAX);
        try {
            if (!walker.read(s)) break;
        } catch (const std::exception&) {
            break;  // as the check, which reports it: the walk cannot go past it
        }
        stream.keep_from(s.line);
        // The sizes from before the statement is performed. Comparing them afterwards is how the
        // walk learns whether a define or undefine took effect.
        const std::size_t dynamic = tables.dynamic.size(), special = tables.special.size();
        StatementInfo info;
        try {
            walker.perform(s);
        } catch (const InOutError&) {
            info.failed = true;
            // Ends the loop only after this turn, so the failed statement is still recorded below;
            // a break here would lose it.
            go_on = false;
        } catch (const std::exception&) {
            info.failed = true;
        }
        info.line = s.line;
        info.last_line = std::max(s.line, walker.file().lines_read);
        const std::string_view raw = ix.line(s.line);
        std::string cut;
        stream.line(s.line, cut);
        // What the line holds beyond `rest` is the word with its blanks: a cut line of 12 bytes
        // with a rest of 7 gives 5, which raw_offset() turns into an offset in the raw bytes. The
        // inner min keeps the difference from wrapping.
        info.word_end = s.kind == LineKind::Other ? 0 : raw_offset(raw, cut.size() - std::min(cut.size(), s.rest.size()));
        switch (s.kind) {
        case LineKind::Other: info.kind = StatementInfo::Other; break;
        case LineKind::Keyword:
            info.kind = StatementInfo::Keyword;
            info.number = s.number;
            if (!info.failed) info.command = s.command.str();
            break;
        case LineKind::Define:
        case LineKind::Undefine: {
            info.kind = s.kind == LineKind::Define ? StatementInfo::Define : StatementInfo::Undefine;
            const bool grew = tables.dynamic.size() > dynamic || tables.special.size() > special;
            const bool shrank = tables.dynamic.size() < dynamic;
            // A define or undefine that left the table sizes as they were keeps `definition` at
            // SIZE_MAX, which the lookups above take as having none.
            if (!grew && !shrank) break;
            statement_lines(stream, s.line, info.last_line, lines);
            Text after;
            std::string name(statement_name(s, lines, after, scratch).view());
            if (grew) {
                Definition d;
                d.special = tables.special.size() > special;
                const Table& t = d.special ? tables.special : tables.dynamic;
                // The new entry is looked for at the end of the table first, then by name from the
                // start. The table has just grown, so size() - 1 cannot wrap. If the name is not
                // found the value stays empty.
                std::size_t i = t.size() - 1;
                if (t.name(i) != name)
                    for (i = 0; i < t.size() && t.name(i) != name; ++i) {
                    }
                if (i < t.size()) d.value = std::string(t.value(i));
                // A name that does not stand literally in the raw line, or is empty, gives no
                // match; the span then covers all behind the word, without the line's CR.
                const std::size_t at = name.empty() ? std::string_view::npos : raw.find(name, info.word_end);
                d.at = at == std::string_view::npos ? Span{s.line, info.word_end, content(raw).size()}
                                                    : Span{s.line, at, at + name.size()};
                d.last_line = info.last_line;
                d.name = std::move(name);
                // The index is the size before push_back(), and `d.name` is used for both maps
                // before `d` is moved away.
                info.definition = ix.definitions.size();
                standing[d.name] = info.definition;
                ix.by_name[d.name].push_back(info.definition);
                ix.definitions.push_back(std::move(d));
            } else if (const auto it = standing.find(name); it != standing.end()) {
                ix.definitions[it->second].until = s.line;
                info.definition = it->second;
                standing.erase(it);
            }
            break;
        }
        }
        ix.statements.push_back(std::move(info));
    }
    return ix;
}

std::string printed(std::string_view bytes) { return quote(bytes, 2000); }

std::optional<std::string> unprinted(std::string_view text) {
    // A lone quote is both front and back of its text; the size test refuses it and keeps size() -
    // 2 from wrapping.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
    std::optional<std::string> bytes = unescape(text.substr(1, text.size() - 2));
    if (!bytes || printed(*bytes) != text) return std::nullopt;  // cut short, or not the form printed() gives
    return bytes;
}

std::string_view keyword_word(unsigned number) noexcept { return keyword_name(number); }
unsigned keyword_count() noexcept { return TAMSEL_KEYWORD_COUNT; }
// A number outside the table gives an empty view instead of reading past it.
std::string_view directive_word(unsigned number) noexcept {
    return number < directive_names.size() ? directive_names[number] : std::string_view();
}
unsigned directive_count() noexcept { return TAMSEL_DIRECTIVE_COUNT; }

}  // namespace tamsel::tool::lsp
