// tamsel fmt (see fmt.hpp).
#include "fmt.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "render.hpp"
#include "tamsel/tamsel.hpp"
#include "value_scan.hpp"

namespace tamsel::tool {

namespace {

using Fate = LineChange::Fate;
// What becomes of a line while the script is formatted.
enum class Mark : std::uint8_t { Kept, Changed, Dropped };
using Kind = tamsel::detail::LiteralPieceKind;
using tamsel::detail::LiteralPiece;

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
// Blocks nested deeper than this leave their statement as written, and a
// name wider than this takes no part in the alignment of definitions: the
// blanks the formatter puts in stay in proportion to the script, however
// hostile it is.
constexpr std::size_t kDeepestIndented = 32;
constexpr std::size_t kWidestAligned = 40;

bool blank(char c) noexcept { return c == ' ' || c == '\t'; }

bool all_blank(std::string_view s) noexcept {
    return std::all_of(s.begin(), s.end(), [](char c) { return blank(c); });
}

std::string_view trim_right(std::string_view s) noexcept {
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// ---- Lines ------------------------------------------------------------------

// A line of the script as LineRead cuts it: its bytes [begin, end) and its
// line end [end, next) (LF, or CR LF; none for a last line without one).
struct Line {
    std::size_t begin, end, next;
};

std::vector<Line> split_lines(std::string_view s) {
    std::vector<Line> out;
    out.reserve(s.size() / 40 + 1);
    std::size_t at = 0;
    while (at < s.size()) {
        const void* nl = std::memchr(s.data() + at, '\n', s.size() - at);
        if (nl == nullptr) {
            out.push_back({at, s.size(), s.size()});
            break;
        }
        const auto e = static_cast<std::size_t>(static_cast<const char*>(nl) - s.data());
        const std::size_t end = e > at && s[e - 1] == '\r' ? e - 1 : e;
        out.push_back({at, end, e + 1});
        at = e + 1;
    }
    return out;
}

std::string_view content(std::string_view s, const Line& l) noexcept { return s.substr(l.begin, l.end - l.begin); }

// The first line from which the reading cannot go on: in CR LF mode the line
// that holds a character 26, which ends the input; the lines' count when none.
std::size_t input_cut(std::string_view s, const std::vector<Line>& lines, bool lf) {
    if (lf) return lines.size();
    const void* sub = std::memchr(s.data(), 0x1A, s.size());
    if (sub == nullptr) return lines.size();
    const auto at = static_cast<std::size_t>(static_cast<const char*>(sub) - s.data());
    const auto it = std::upper_bound(lines.begin(), lines.end(), at, [](std::size_t a, const Line& l) { return a < l.next; });
    return static_cast<std::size_t>(it - lines.begin());
}

// The regions left as written: "; tamsel: fmt off" to "; tamsel: fmt on",
// both remark lines included.  0 outside, 1 inside.
bool region_remark(std::string_view line, std::string_view what) {
    // ";" in the first column, then "tamsel:", "fmt" and the word, blanks
    // and tabs between and behind them.
    if (line.empty() || line[0] != ';') return false;
    std::size_t i = 1;
    const auto word = [&](std::string_view w) {
        while (i < line.size() && blank(line[i])) ++i;
        if (line.substr(i, w.size()) != w) return false;
        i += w.size();
        return true;
    };
    if (!word("tamsel:") || !word("fmt") || !word(what)) return false;
    return all_blank(line.substr(i));
}

std::vector<bool> off_regions(std::string_view s, const std::vector<Line>& lines) {
    std::vector<bool> off(lines.size(), false);
    bool in = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view c = content(s, lines[i]);
        if (c.empty() || c[0] != ';') {
            off[i] = in;
        } else if (region_remark(c, "off")) {
            off[i] = in = true;
        } else if (region_remark(c, "on")) {
            off[i] = true;
            in = false;
        } else {
            off[i] = in;
        }
    }
    return off;
}

// ---- The walk -----------------------------------------------------------------

// One statement of a walk and what it did.  (Small: a script of millions
// of statements keeps one of these for each while it is formatted.)
struct Step {
    std::uint32_t line = 0, last_line = 0;
    std::uint32_t column = 0;
    std::uint32_t dynamic = 0, special = 0;  // the tables' sizes behind it
    // Keyword: the value's and the command's lengths and a hash of both;
    // Other: the line's length and hash.
    std::uint32_t size = 0, command_size = 0;
    std::uint64_t hash = 0;
    LineKind kind = LineKind::Other;
    std::uint8_t number = 0;
    bool blank = false;   // Other: a line of nothing but blanks and tabs (passed over like an empty line)
    bool failed = false;  // its message is in Walk::failures
    bool grew = false;    // a definition that entered a name
};

struct Walk {
    std::vector<Step> steps;
    std::vector<std::pair<std::size_t, std::string>> failures;  // by step, in order
    // The dynamic and the special table at the end, copied out: the walk's
    // own tables are given back when it ends, so that the next walk has the
    // memory bound (--max-memory) to itself.
    using Entries = std::vector<std::pair<std::string, std::string>>;
    Entries dynamic, special;

    std::string_view failure(std::size_t step) const {
        const auto it = std::lower_bound(failures.begin(), failures.end(), step,
                                         [](const auto& f, std::size_t k) { return f.first < k; });
        return it != failures.end() && it->first == step ? std::string_view(it->second) : std::string_view();
    }
};

// The texts of one step, for a report.
struct StepTexts {
    std::string value, command, rest;
    std::string name, entered;  // a definition's name and the value it entered; an undefinition's name
};

// A hash of a text, eight bytes at a step, for telling two walks' texts
// apart (their lengths are compared beside it).
std::uint64_t hash_of(std::string_view s) noexcept {
    std::uint64_t h = 0x9E3779B97F4A7C15u ^ s.size();
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDu;
        h ^= h >> 32;
    }
    std::uint64_t w = 0;
    if (i < s.size()) std::memcpy(&w, s.data() + i, s.size() - i);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53u;
    return h ^ (h >> 29);
}

// Line `raw` as the library cuts it: without its CRs and, in CR LF mode,
// ending in front of a character 26; `room` holds it where it differs.
std::string_view cut_line(std::string_view raw, bool lf, std::string& room) {
    const bool cr = std::memchr(raw.data(), '\r', raw.size()) != nullptr;
    const void* sub = lf ? nullptr : std::memchr(raw.data(), 0x1A, raw.size());
    if (!cr && sub == nullptr) return raw;
    if (sub != nullptr) raw = raw.substr(0, static_cast<std::size_t>(static_cast<const char*>(sub) - raw.data()));
    room.clear();
    for (const char c : raw)
        if (c != '\r') room += c;
    return room;
}

// The entry a definition entered into the dynamic table, kept longest name
// first: the last of the names of its length, else the first of its name.
std::size_t entered_at(const Table& t, std::string_view name) {
    std::size_t lo = 0, hi = t.size();
    while (lo < hi) {  // the first entry whose name is shorter
        const std::size_t mid = lo + (hi - lo) / 2;
        if (t.name(mid).size() >= name.size()) lo = mid + 1;
        else hi = mid;
    }
    if (lo > 0 && t.name(lo - 1) == name) return lo - 1;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t.name(i) == name) return i;
    return kNone;
}

// Walks `text` (cut into `lines`) as a host does, going on behind a failing
// statement as a host that catches the failure does.  With `texts`, the
// texts of step `at`.
Walk walk_text(std::string_view text, const std::vector<Line>& lines, bool lf, const std::vector<std::string>& system,
               std::size_t at = kNone, StepTexts* texts = nullptr) {
    Walk w;
    w.steps.reserve(text.size() / 48 + 16);
    Tables t(system);
    // The text read where it stands: a record without a refill ends where
    // its buffer ends.  (A text beyond the record's 32-bit reach is copied
    // into an in-memory script, which hands it over in parts.)
    TamselScriptFile record{};
    record.mode = TAMSEL_FILE_INPUT;
    record.crlf = lf ? 0 : 1;
    record.buffer = const_cast<char*>(text.data());
    record.end = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), 0xFFFFFFFFu));
    record.at_end = text.empty() ? 1 : 0;
    std::optional<ScriptFile> large;
    if (text.size() > 0xFFFFFFFFu) {
        ScriptFile::MemoryOptions m;
        m.line_ends = lf ? LineEnds::Lf : LineEnds::CrLf;
        m.chunk = std::size_t{1} << 30;
        large.emplace(ScriptFile::memory(text, m));
    }
    Walker walker(large ? *large->get() : record, t.special, t.system, t.dynamic);
    walker.keep_tables(true);  // the tables change through the walk alone
    Statement s;
    std::vector<std::string_view> views;
    std::deque<std::string> rooms;
    for (;;) {
        bool got = false;
        try {
            got = walker.read(s);
        } catch (const std::exception& e) {
            Step st;
            st.line = walker.failure_line();
            st.failed = true;
            w.failures.emplace_back(w.steps.size(), e.what());
            w.steps.push_back(st);
            continue;  // the next read goes on behind it, or ends
        }
        if (!got) break;
        Step st;
        st.line = s.line;
        st.kind = s.kind;
        st.number = s.number;
        st.column = s.column;
        const std::size_t dynamic = t.dynamic.size(), special = t.special.size();
        try {
            walker.perform(s);
        } catch (const std::exception& e) {
            st.failed = true;
            w.failures.emplace_back(w.steps.size(), e.what());
        }
        st.last_line = std::max(s.line, walker.file().lines_read);
        st.dynamic = static_cast<std::uint32_t>(t.dynamic.size());
        st.special = static_cast<std::uint32_t>(t.special.size());
        st.grew = t.dynamic.size() > dynamic || t.special.size() > special;
        if (s.kind == LineKind::Other) {
            st.blank = all_blank(s.rest.view());
            st.hash = hash_of(s.rest.view());
            st.size = static_cast<std::uint32_t>(s.rest.size());
        } else if (s.kind == LineKind::Keyword) {
            st.hash = hash_of(s.value.view()) * 0x9E3779B97F4A7C15u ^ hash_of(s.command.view());
            st.size = static_cast<std::uint32_t>(s.value.size());
            st.command_size = static_cast<std::uint32_t>(s.command.size());
        } else if (!st.failed && (st.grew || t.dynamic.size() < dynamic)) {
            // The name the statement entered or removed, as the library read
            // it, and the value it entered: the tables behind each statement
            // are compared by what changed in them.
            views.assign(1, s.rest.view());
            for (std::uint32_t l = s.line + 1; l <= st.last_line && l <= lines.size(); ++l) {
                if (rooms.size() < views.size()) rooms.emplace_back();
                views.push_back(cut_line(content(text, lines[l - 1]), lf, rooms[views.size() - 1]));
            }
            std::string name;
            (void)scan_value(views.data(), views.size(), 0, 0, &name, nullptr);
            st.hash = hash_of(name);
            st.size = static_cast<std::uint32_t>(name.size());
            std::string_view entered;
            if (st.grew) {
                const bool special_grew = t.special.size() > special;
                const Table& table = special_grew ? t.special : t.dynamic;
                const std::size_t entry = special_grew ? special : entered_at(t.dynamic, name);
                if (entry < table.size()) entered = table.value(entry);
                st.hash = st.hash * 0x9E3779B97F4A7C15u ^ hash_of(entered);
                st.command_size = static_cast<std::uint32_t>(entered.size());
            }
            if (texts != nullptr && w.steps.size() == at) {
                texts->name = name;
                texts->entered = std::string(entered);
            }
        }
        if (texts != nullptr && w.steps.size() == at) {
            texts->value = s.value.str();
            texts->command = s.command.str();
            texts->rest = s.rest.str();
        }
        w.steps.push_back(st);
    }
    const auto copy = [](const Table& table, Walk::Entries& out) {
        out.reserve(table.size());
        for (std::size_t i = 0; i < table.size(); ++i) out.emplace_back(table.name(i), table.value(i));
    };
    copy(t.dynamic, w.dynamic);
    copy(t.special, w.special);
    return w;
}

std::string statement_name_of(const Step& s) {
    if (s.kind == LineKind::Define) return "\"define\" statement";
    if (s.kind == LineKind::Undefine) return "\"undefine\" statement";
    if (s.kind == LineKind::Keyword) return "\"" + std::string(keyword_name(s.number)) + "\" statement";
    if (s.failed && s.column == 0) return "read";
    return "line that is no statement";
}

// The first difference between the walk of the script (`a`, of text `ta`)
// and that of the formatted text (`b`, of `tb`).
std::optional<FormatMismatch> compare(const Walk& a, std::string_view ta, const Walk& b, std::string_view tb, bool lf,
                                      const std::vector<std::string>& system) {
    const auto skip = [](const Walk& w, std::size_t i) {
        while (i < w.steps.size() && w.steps[i].kind == LineKind::Other && w.steps[i].blank && !w.steps[i].failed) ++i;
        return i;
    };
    std::size_t i = skip(a, 0), j = skip(b, 0), n = 1;
    const auto mismatch = [&](std::uint32_t la, std::uint32_t lb, std::string what) {
        FormatMismatch m;
        m.line = la;
        m.formatted_line = lb;
        m.message = std::move(what);
        return m;
    };
    for (; i < a.steps.size() && j < b.steps.size(); i = skip(a, i + 1), j = skip(b, j + 1), ++n) {
        const Step& x = a.steps[i];
        const Step& y = b.steps[j];
        const auto head = [&] {
            return "statement " + std::to_string(n) + " (the " + statement_name_of(x) + " of line " +
                   std::to_string(x.line) + "; line " + std::to_string(y.line) + " formatted): ";
        };
        if (x.kind != y.kind || x.number != y.number)
            return mismatch(x.line, y.line, head() + "the formatted text reads a " + statement_name_of(y) + " here");
        if (x.failed != y.failed || (x.failed && a.failure(i) != b.failure(j)))
            return mismatch(x.line, y.line,
                            head() + "the failure differs: " + (x.failed ? quote(a.failure(i)) : std::string("none")) +
                                " in the script, " + (y.failed ? quote(b.failure(j)) : std::string("none")) + " formatted");
        if (x.grew != y.grew)
            return mismatch(x.line, y.line,
                            head() + (x.grew ? "the script's definition enters its name, the formatted one is refused"
                                           : "the script's definition is refused, the formatted one enters its name"));
        const bool texts_differ = x.hash != y.hash || x.size != y.size || x.command_size != y.command_size;
        if (texts_differ) {
            StepTexts tx, ty;
            (void)walk_text(ta, split_lines(ta), lf, system, i, &tx);
            (void)walk_text(tb, split_lines(tb), lf, system, j, &ty);
            std::string what = head();
            if (x.kind == LineKind::Other) what += "the line differs: " + quote(tx.rest) + " in the script, " + quote(ty.rest);
            else if (x.kind == LineKind::Define)
                what += "the definition enters " + quote(tx.name) + " | " + quote(tx.entered) + " in the script, " +
                        quote(ty.name) + " | " + quote(ty.entered);
            else if (x.kind == LineKind::Undefine)
                what += "the undefinition removes " + quote(tx.name) + " in the script, " + quote(ty.name);
            else if (tx.value != ty.value) what += "the value differs: " + quote(tx.value) + " in the script, " + quote(ty.value);
            else what += "the command differs: " + quote(tx.command) + " in the script, " + quote(ty.command);
            return mismatch(x.line, y.line, what + " formatted");
        }
        if (x.dynamic != y.dynamic || x.special != y.special)
            return mismatch(x.line, y.line,
                            head() + "the tables differ behind it: " + std::to_string(x.dynamic) + " dynamic and " +
                                std::to_string(x.special) + " special entries in the script, " + std::to_string(y.dynamic) +
                                " and " + std::to_string(y.special) + " formatted");
    }
    if (i < a.steps.size() || j < b.steps.size()) {
        const std::uint32_t la = i < a.steps.size() ? a.steps[i].line : 0;
        const std::uint32_t lb = j < b.steps.size() ? b.steps[j].line : 0;
        return mismatch(la, lb,
                        "statement " + std::to_string(n) + ": " +
                            (i < a.steps.size() ? "the formatted text ends before the " + statement_name_of(a.steps[i]) +
                                                      " of line " + std::to_string(la)
                                                : "the formatted text reads a " + statement_name_of(b.steps[j]) +
                                                      " at line " + std::to_string(lb) + " behind the script's end"));
    }
    const auto tables = [&](const Walk::Entries& p, const Walk::Entries& q,
                            const char* which) -> std::optional<FormatMismatch> {
        for (std::size_t k = 0; k < std::max(p.size(), q.size()); ++k) {
            if (k < p.size() && k < q.size() && p[k] == q[k]) continue;
            const auto side = [&](const Walk::Entries& t) {
                return k < t.size() ? quote(t[k].first) + " | " + quote(t[k].second) : std::string("no entry");
            };
            return mismatch(0, 0,
                            std::string("the ") + which + " table differs at the end, at entry " + std::to_string(k) + ": " +
                                side(p) + " in the script, " + side(q) + " formatted");
        }
        return std::nullopt;
    };
    if (auto m = tables(a.dynamic, b.dynamic, "dynamic")) return m;
    if (auto m = tables(a.special, b.special, "special")) return m;
    return std::nullopt;
}

// The remark lines that the walk passes over, in order (their trailing
// blanks aside), and the bytes from the line where the input is cut on: the
// formatter keeps both.
struct Passed {
    std::vector<std::pair<std::uint32_t, std::string_view>> remarks;
    std::string_view tail;
    std::uint32_t tail_line = 0;
};

Passed passed_over(std::string_view text, const std::vector<Line>& lines, const Walk& w, bool lf) {
    Passed p;
    const std::size_t cut = input_cut(text, lines, lf);
    // The steps stand in the order of their lines: the lines between them.
    std::size_t k = 0;
    for (std::size_t i = 0; i < cut; ++i) {
        while (k < w.steps.size() && (w.steps[k].line == 0 || std::max(w.steps[k].last_line, w.steps[k].line) < i + 1)) ++k;
        if (k < w.steps.size() && w.steps[k].line <= i + 1) continue;  // a line of a statement
        const std::string_view c = content(text, lines[i]);
        if (!c.empty() && c[0] == ';') p.remarks.emplace_back(static_cast<std::uint32_t>(i + 1), trim_right(c));
    }
    if (cut < lines.size()) {
        p.tail = text.substr(lines[cut].begin);
        p.tail_line = static_cast<std::uint32_t>(cut + 1);
    }
    return p;
}

std::optional<FormatMismatch> compare_passed(std::string_view ta, const std::vector<Line>& la, const Walk& a,
                                            std::string_view tb, const std::vector<Line>& lb, const Walk& b, bool lf) {
    const Passed x = passed_over(ta, la, a, lf), y = passed_over(tb, lb, b, lf);
    for (std::size_t k = 0; k < std::max(x.remarks.size(), y.remarks.size()); ++k) {
        if (k < x.remarks.size() && k < y.remarks.size() && x.remarks[k].second == y.remarks[k].second) continue;
        FormatMismatch m;
        m.line = k < x.remarks.size() ? x.remarks[k].first : 0;
        m.formatted_line = k < y.remarks.size() ? y.remarks[k].first : 0;
        m.message = "remark " + std::to_string(k + 1) + " differs: " +
                    (k < x.remarks.size() ? quote(x.remarks[k].second) : std::string("none")) + " in the script, " +
                    (k < y.remarks.size() ? quote(y.remarks[k].second) : std::string("none")) + " formatted";
        return m;
    }
    if (x.tail != y.tail) {
        FormatMismatch m;
        m.line = x.tail_line;
        m.formatted_line = y.tail_line;
        m.message = "the bytes from the character 26 on, which the reading never reaches, differ";
        return m;
    }
    return std::nullopt;
}

// ---- A statement written again ---------------------------------------------

// The width of a text in columns: its bytes, a UTF-8 sequence counted once.
std::size_t width_of(std::string_view s) noexcept {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Whether a piece may be written where it stands with other blanks around
// it: a quoted text that closes on its line, a character code of two
// characters that are no blanks, a joiner or a brace.
bool piece_movable(std::string_view line, const LiteralPiece& p) noexcept {
    switch (p.kind) {
    case Kind::quoted: return p.closed;
    case Kind::char_code:
        return p.end - p.begin == 3 && !blank(line[p.begin + 1]) && !blank(line[p.begin + 2]);
    case Kind::joiner:
    case Kind::block_open:
    case Kind::block_close: return true;
    default: return false;
    }
}

bool is_top_piece(Kind k) noexcept { return k != Kind::text && k != Kind::doubled_quote; }

// The library's literal scan from byte `pos` of the first of `lines`, with
// the pieces a layout is made of (the bytes inside a quoted text are not
// told one by one) appended to `pieces`.
struct PieceSink {
    std::vector<LiteralPiece>& pieces;
    void append(const char*, std::size_t) noexcept {}
    void push(char) noexcept {}
    void piece(const LiteralPiece& p) {
        if (is_top_piece(p.kind)) pieces.push_back(p);
    }
};

ValueEnd scan_pieces(const std::string_view* lines, std::size_t count, std::size_t pos,
                     std::vector<LiteralPiece>& pieces) {
    LineSource source(lines, count, 0);
    PieceSink sink{pieces};
    tamsel::detail::LiteralScanner<LineSource, PieceSink> scan(lines[0], pos, source, sink);
    scan.read();
    return {scan.line_number(), scan.position(), scan.line().substr(scan.position())};
}

// The lines of a statement written from the pieces its reading met.
class Composer {
public:
    // Starts on a statement of `count` lines; the room of the last one's
    // lines is kept.
    void reset(const std::string_view* lines, std::size_t count) {
        lines_ = lines;
        if (out_.size() < count) out_.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            out_[k].s.clear();
            out_[k].any = false;
            out_[k].last_end = kNone;
        }
        count_ = count;
        depth_ = 0;
    }

    // The first line's words in front of the value; the value's first piece
    // goes one blank behind them.
    void prefix(std::string p) {
        out_[0].s = std::move(p);
        out_[0].any = true;
        out_[0].last_end = kNone;
    }

    // The value's pieces (all the scan reported); false when one of them
    // cannot be written otherwise than it stands.
    bool value(const std::vector<LiteralPiece>& pieces) {
        for (const LiteralPiece& p : pieces) {
            if (!is_top_piece(p.kind)) continue;
            if (p.line >= count_) return false;
            const std::string_view line = lines_[p.line];
            if (p.kind == Kind::discarded) {
                // The rest of a block's line: a remark, or text the reading
                // passes over, which stays as written.
                // (Behind a "{" it begins with the blanks in front of it.)
                const std::size_t at = p.begin + tamsel::detail::literal_spacing(line.substr(p.begin));
                if (at == line.size()) continue;
                if (line[at] != ';') return false;
                remark(p.line, at, line.substr(at));
                continue;
            }
            if (!piece_movable(line, p) || p.depth > kDeepestIndented) return false;
            Out& o = out_[p.line];
            if (!o.any) o.s.assign(2 * (p.kind == Kind::block_close ? p.depth : depth_), ' ');
            else if (o.last_end == kNone || p.begin != o.last_end) o.s += ' ';
            o.s.append(line.substr(p.begin, p.end - p.begin));
            o.any = true;
            o.last_end = p.end;
            depth_ = p.depth;
        }
        return depth_ == 0;
    }

    // What the reading left on its last line: nothing or a remark.
    bool rest(const ValueEnd& end) {
        if (end.line + 1 != count_) return false;
        if (end.rest.empty()) return true;
        if (end.rest[0] != ';') return false;
        remark(static_cast<std::uint32_t>(end.line), end.position, end.rest);
        return true;
    }

    std::size_t count() const noexcept { return count_; }
    // Line `k` as written again; nullopt for an empty line behind another
    // empty one of the statement, which is dropped.
    std::optional<std::string_view> line(std::size_t k) const {
        if (k > 0 && out_[k].s.empty() && out_[k - 1].s.empty()) return std::nullopt;
        return std::string_view(out_[k].s);
    }

private:
    struct Out {
        std::string s;
        bool any = false;
        std::size_t last_end = kNone;
    };

    // A remark stays in its column where the line in front of it leaves room,
    // one blank behind the line elsewhere; a line of a remark alone is
    // indented as the block's lines are.
    void remark(std::uint32_t k, std::size_t column, std::string_view text) {
        Out& o = out_[k];
        text = trim_right(text);
        if (!o.any) o.s.assign(2 * depth_, ' ');
        else if (o.s.size() < column) o.s.append(column - o.s.size(), ' ');
        else o.s += ' ';
        o.s.append(text);
        o.any = true;
        o.last_end = kNone;
    }

    const std::string_view* lines_ = nullptr;
    std::vector<Out> out_;
    std::size_t count_ = 0;
    std::size_t depth_ = 0;
};

// The pieces of a name: literals that stand on the statement's first line.
bool join_name(std::string_view line, const std::vector<LiteralPiece>& pieces, std::string& out) {
    std::size_t last_end = kNone;
    for (const LiteralPiece& p : pieces) {
        if (!is_top_piece(p.kind)) continue;
        if (p.line != 0 || p.kind == Kind::block_open || p.kind == Kind::block_close || !piece_movable(line, p))
            return false;
        if (last_end != kNone && p.begin != last_end) out += ' ';
        out.append(line.substr(p.begin, p.end - p.begin));
        last_end = p.end;
    }
    return true;
}

// A definition read apart: its name as written again, and where its value
// begins on the first line (behind the "|").
struct DefinitionParts {
    std::string name;
    std::size_t value_at = 0;
};

bool definition_parts(const std::string_view* lines, std::size_t count, std::size_t pos, DefinitionParts& d) {
    std::vector<LiteralPiece> pieces;
    const ValueEnd e = scan_pieces(lines, count, pos, pieces);
    if (e.line != 0 || e.rest.empty() || e.rest[0] != '|') return false;
    bool any = false;
    for (const LiteralPiece& p : pieces) any = any || is_top_piece(p.kind);
    if (!any || !join_name(lines[0], pieces, d.name)) return false;
    d.value_at = e.position + 1;
    return true;
}

// The statement's lines written again into `c`; false when it stays as
// written.  `pieces` is room.
bool compose(const Step& s, const std::string_view* lines, std::size_t count, std::size_t pad, Composer& c,
             std::vector<LiteralPiece>& pieces) {
    const std::size_t pos = s.column - 1;
    c.reset(lines, count);
    pieces.clear();
    if (s.kind == LineKind::Keyword) {
        c.prefix(std::string(keyword_name(s.number)));
        const ValueEnd e = scan_pieces(lines, count, pos, pieces);
        if (!c.value(pieces) || !c.rest(e)) return false;
    } else if (s.kind == LineKind::Undefine) {
        c.prefix("undefine");
        const ValueEnd e = scan_pieces(lines, count, pos, pieces);
        for (const LiteralPiece& p : pieces)
            if (p.kind == Kind::block_open) return false;  // a name over lines stays as written
        if (!c.value(pieces) || !c.rest(e)) return false;
    } else if (s.kind == LineKind::Define) {
        // Only a definition the walk took: a refused one reads nothing behind
        // its name, so what looks like its value is not one.
        if (!s.grew) return false;
        DefinitionParts d;
        if (!definition_parts(lines, count, pos, d)) return false;
        const ValueEnd e = scan_pieces(lines, count, d.value_at, pieces);
        bool any = false;
        for (const LiteralPiece& p : pieces) any = any || is_top_piece(p.kind);
        // A value of nothing, without a remark behind the "|", would leave
        // the bar too few characters behind it.
        if (!any && e.rest.empty()) return false;
        c.prefix("define " + d.name + std::string(pad, ' ') + " |");
        if (!c.value(pieces) || !c.rest(e)) return false;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// ---- The formatter --------------------------------------------------------------

FormatResult format_script(std::string_view script, const FormatOptions& options) {
    FormatResult r;
    const std::vector<Line> lines = split_lines(script);
    const std::size_t n = lines.size();
    const std::size_t cut = input_cut(script, lines, options.lf);
    const std::vector<bool> off = off_regions(script, lines);
    Walk walk = walk_text(script, lines, options.lf, options.system);
    std::vector<Mark> mark(n, Mark::Kept);
    // The changed lines' texts: of the statements, then of the lines between
    // them, each in the order of the lines.
    std::vector<std::pair<std::uint32_t, std::string>> written, between_written;

    // A statement is written again only where each of its lines reads as
    // it stands (no lone CR, no character 26) and none lies in a region
    // left as written.
    std::vector<std::string_view> views;
    const auto writable = [&](const Step& s) {
        if (s.line == 0 || s.last_line > cut || s.last_line > n) return false;
        views.clear();
        for (std::uint32_t l = s.line; l <= s.last_line; ++l) {
            const std::string_view c = content(script, lines[l - 1]);
            if (off[l - 1] || std::memchr(c.data(), '\r', c.size()) != nullptr) return false;
            views.push_back(c);
        }
        return true;
    };
    std::vector<char> in_statement(n, 0);  // 1: a line of a statement
    for (const Step& s : walk.steps) {
        if (s.kind == LineKind::Other && s.blank) continue;  // an empty line to the host
        for (std::uint32_t l = s.line; l >= 1 && l <= s.last_line && l <= n; ++l) in_statement[l - 1] = 1;
    }

    // The definitions that are written again, and the width of the names of
    // each run of them on consecutive lines.
    std::vector<std::uint32_t> pad;
    Composer composer;
    std::vector<LiteralPiece> pieces;
    if (options.align) {
        pad.assign(walk.steps.size(), 0);
        std::size_t run_width = 0;
        std::uint32_t run_next = 0;  // the line a definition must stand on to join the run
        std::vector<std::pair<std::size_t, std::size_t>> run;  // step, name width
        const auto close_run = [&] {
            for (const auto& [k, w] : run) pad[k] = static_cast<std::uint32_t>(run_width - w);
            run.clear();
            run_width = 0;
        };
        for (std::size_t k = 0; k < walk.steps.size(); ++k) {
            const Step& s = walk.steps[k];
            if (s.kind != LineKind::Define || s.failed || !writable(s)) continue;
            DefinitionParts d;
            if (!compose(s, views.data(), views.size(), 0, composer, pieces) ||
                !definition_parts(views.data(), views.size(), s.column - 1, d))
                continue;
            const std::size_t w = width_of(d.name);
            if (w > kWidestAligned) {  // stands alone, and ends the run
                close_run();
                continue;
            }
            if (run.empty() || s.line != run_next) close_run();
            run.emplace_back(k, w);
            run_width = std::max(run_width, w);
            run_next = s.line + 1;
        }
        close_run();
    }

    for (std::size_t k = 0; k < walk.steps.size(); ++k) {
        const Step& s = walk.steps[k];
        if (s.kind == LineKind::Other || !writable(s)) continue;
        if (!compose(s, views.data(), views.size(), pad.empty() ? 0 : pad[k], composer, pieces)) continue;
        for (std::size_t i = 0; i < composer.count(); ++i) {
            const std::uint32_t at = s.line - 1 + static_cast<std::uint32_t>(i);
            const std::optional<std::string_view> w = composer.line(i);
            if (!w) {
                mark[at] = Mark::Dropped;
            } else if (*w != views[i]) {
                mark[at] = Mark::Changed;
                written.emplace_back(at, std::string(*w));
            }
        }
    }

    // The lines between statements: remarks lose their trailing blanks, a
    // line of blanks becomes empty, and of the empty lines at most one stands
    // between two statements, none at the start or the end.
    bool after_empty = true;  // at the start, or behind an empty line
    std::size_t trailing = kNone;  // where the empty lines at the end begin
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view c = content(script, lines[i]);
        const auto at = static_cast<std::uint32_t>(i);
        if (in_statement[i] || off[i] || i >= cut) {
            // A statement's line, a line of a region left as written, or one
            // the reading never reaches.
            if (mark[i] == Mark::Dropped) continue;
            after_empty = false;
            trailing = kNone;
            continue;
        }
        if (all_blank(c)) {
            if (after_empty) {
                mark[i] = Mark::Dropped;
                continue;
            }
            if (!c.empty()) {
                mark[i] = Mark::Changed;
                between_written.emplace_back(at, std::string());
            }
            after_empty = true;
            if (trailing == kNone) trailing = i;
            continue;
        }
        // (A remark that holds a lone CR stays as written: taking the
        // blanks behind it off would make it a CR LF line end.)
        const std::string_view t = trim_right(c);
        if (t.size() != c.size() && std::memchr(c.data(), '\r', c.size()) == nullptr) {
            mark[i] = Mark::Changed;
            between_written.emplace_back(at, std::string(t));
        }
        after_empty = false;
        trailing = kNone;
    }
    if (trailing != kNone)
        for (std::size_t i = trailing; i < n; ++i) mark[i] = Mark::Dropped;

    // The formatted text, and the changes in the order of the lines.
    r.text.reserve(script.size());
    std::size_t a = 0, b = 0;  // the next of `written` and of `between_written`
    for (std::size_t i = 0; i < n; ++i) {
        const auto at = static_cast<std::uint32_t>(i);
        if (mark[i] == Mark::Kept) {  // a run of kept lines in one piece, line ends and all
            std::size_t last = i;
            while (last + 1 < n && mark[last + 1] == Mark::Kept) ++last;
            r.text.append(script.substr(lines[i].begin, lines[last].next - lines[i].begin));
            i = last;
            continue;
        }
        while (a < written.size() && written[a].first < at) ++a;
        while (b < between_written.size() && between_written[b].first < at) ++b;
        if (mark[i] == Mark::Dropped) {
            r.changes.push_back({at, Fate::Dropped, {}});
            continue;
        } else {
            std::string& text = a < written.size() && written[a].first == at ? written[a].second : between_written[b].second;
            r.text += text;
            r.changes.push_back({at, Fate::Changed, std::move(text)});
        }
        r.text += script.substr(lines[i].end, lines[i].next - lines[i].end);
    }
    if (!r.changed()) return r;

    // The proof: the walk of the formatted text against the script's.
    const std::vector<Line> formatted_lines = split_lines(r.text);
    const Walk again = walk_text(r.text, formatted_lines, options.lf, options.system);
    std::optional<FormatMismatch> m = compare(walk, script, again, r.text, options.lf, options.system);
    if (!m) m = compare_passed(script, lines, walk, r.text, formatted_lines, again, options.lf);
    if (m) {
        r.verified = false;
        r.mismatch = std::move(*m);
        r.text.assign(script);
        r.changes.clear();
    }
    return r;
}

std::optional<FormatMismatch> compare_walks(std::string_view script, std::string_view formatted, bool lf,
                                            const std::vector<std::string>& system) {
    const std::vector<Line> la = split_lines(script), lb = split_lines(formatted);
    const Walk a = walk_text(script, la, lf, system), b = walk_text(formatted, lb, lf, system);
    if (auto m = compare(a, script, b, formatted, lf, system)) return m;
    return compare_passed(script, la, a, formatted, lb, b, lf);
}

// ---- Edits and diffs --------------------------------------------------------------

namespace {

char fold(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The edits of line `n` from `old` to `now`: blanks and tabs put in or taken
// out, letters whose case changed.  False when the two differ otherwise.
bool small_edits(std::uint32_t n, std::string_view old, std::string_view now, std::vector<FormatEdit>& out) {
    const std::size_t start = out.size();
    std::size_t i = 0, j = 0;
    bool open = false;
    const auto begin = [&] {
        if (open) return;
        out.push_back({n, static_cast<std::uint32_t>(i), n, 0, {}});
        open = true;
    };
    const auto finish = [&] {
        if (!open) return;
        out.back().end_byte = static_cast<std::uint32_t>(i);
        open = false;
    };
    while (i < old.size() || j < now.size()) {
        if (i < old.size() && j < now.size() && old[i] == now[j]) {
            finish();
            ++i, ++j;
        } else if (j < now.size() && blank(now[j])) {
            begin();
            out.back().text += now[j++];
        } else if (i < old.size() && blank(old[i])) {
            begin();
            ++i;
        } else if (i < old.size() && j < now.size() && fold(old[i]) == fold(now[j])) {
            begin();
            out.back().text += now[j++];
            ++i;
        } else {
            out.resize(start);
            return false;
        }
    }
    finish();
    return true;
}

// One edit of what differs between `old` and `now` (their common front and
// back left out).
void whole_edit(std::uint32_t n, std::string_view old, std::string_view now, std::vector<FormatEdit>& out) {
    std::size_t front = 0;
    while (front < old.size() && front < now.size() && old[front] == now[front]) ++front;
    std::size_t back = 0;
    while (back < old.size() - front && back < now.size() - front &&
           old[old.size() - 1 - back] == now[now.size() - 1 - back])
        ++back;
    out.push_back({n, static_cast<std::uint32_t>(front), n, static_cast<std::uint32_t>(old.size() - back),
                   std::string(now.substr(front, now.size() - front - back))});
}

}  // namespace

std::vector<FormatEdit> format_edits(std::string_view script, const std::vector<LineChange>& changes) {
    const std::vector<Line> lines = split_lines(script);
    std::vector<FormatEdit> out;
    for (std::size_t c = 0; c < changes.size(); ++c) {
        const LineChange& ch = changes[c];
        if (ch.line >= lines.size()) break;
        if (ch.fate == Fate::Changed) {
            const std::string_view old = content(script, lines[ch.line]);
            if (!small_edits(ch.line, old, ch.text, out)) whole_edit(ch.line, old, ch.text, out);
            continue;
        }
        // A run of dropped lines, one edit.
        std::size_t last = c;
        while (last + 1 < changes.size() && changes[last + 1].fate == Fate::Dropped &&
               changes[last + 1].line == changes[last].line + 1 && changes[last + 1].line < lines.size())
            ++last;
        const std::uint32_t end = changes[last].line;
        FormatEdit e{ch.line, 0, end + 1, 0, {}};
        if (lines[end].next == lines[end].end) {  // the last line, without a line end
            e.end_line = end;
            e.end_byte = static_cast<std::uint32_t>(lines[end].end - lines[end].begin);
        }
        out.push_back(std::move(e));
        c = last;
    }
    return out;
}

std::string apply_edits(std::string_view script, const std::vector<FormatEdit>& edits) {
    const std::vector<Line> lines = split_lines(script);
    const auto offset = [&](std::uint32_t line, std::uint32_t byte) {
        if (line >= lines.size()) return script.size();
        return std::min(lines[line].begin + byte, lines[line].next);
    };
    std::string out;
    out.reserve(script.size());
    std::size_t at = 0;
    for (const FormatEdit& e : edits) {
        const std::size_t from = std::max(at, offset(e.line, e.byte));
        const std::size_t to = std::max(from, offset(e.end_line, e.end_byte));
        out.append(script.substr(at, from - at));
        out += e.text;
        at = to;
    }
    out.append(script.substr(at));
    return out;
}

std::string unified_diff(std::string_view script, const FormatResult& result, std::string_view old_name,
                         std::string_view new_name) {
    if (!result.changed()) return {};
    const std::vector<Line> lines = split_lines(script);
    const std::size_t n = lines.size();
    constexpr std::size_t kContext = 3;
    std::vector<const LineChange*> change(n, nullptr);
    for (const LineChange& c : result.changes)
        if (c.line < n) change[c.line] = &c;
    // The formatted line number of each line of the script (the line that
    // follows, for a dropped one).
    std::vector<std::size_t> now(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        now[i + 1] = now[i] + (change[i] != nullptr && change[i]->fate == Fate::Dropped ? 0 : 1);
    const auto changed = [&](std::size_t i) { return change[i] != nullptr; };
    // A line with its own line end (a CR LF stays one, for patch to match).
    const auto put_line = [&](std::string& out, char mark, std::string_view text, std::size_t k) {
        out += mark;
        out += text;
        if (lines[k].next == lines[k].end) out += "\n\\ No newline at end of file\n";
        else out += script.substr(lines[k].end, lines[k].next - lines[k].end);
    };
    std::string out;
    out += "--- ";
    out += old_name;
    out += "\n+++ ";
    out += new_name;
    out += '\n';
    std::size_t i = 0;
    while (i < n) {
        if (!changed(i)) {
            ++i;
            continue;
        }
        // A hunk: from the context in front of this change to the context
        // behind the last change that lies within twice the context of the
        // one before it.
        const std::size_t first = i >= kContext ? i - kContext : 0;
        std::size_t last = i;  // the last changed line
        for (std::size_t k = i + 1; k < n && k <= last + 2 * kContext; ++k)
            if (changed(k)) last = k;
        const std::size_t end = std::min(n, last + kContext + 1);
        const std::size_t old_count = end - first, new_count = now[end] - now[first];
        out += "@@ -" + std::to_string(old_count == 0 ? first : first + 1) + "," + std::to_string(old_count) + " +" +
               std::to_string(new_count == 0 ? now[first] : now[first] + 1) + "," + std::to_string(new_count) + " @@\n";
        for (std::size_t k = first; k < end;) {
            if (!changed(k)) {
                put_line(out, ' ', content(script, lines[k]), k);
                ++k;
                continue;
            }
            std::size_t run = k;
            while (run < end && changed(run)) ++run;
            for (std::size_t m = k; m < run; ++m) put_line(out, '-', content(script, lines[m]), m);
            for (std::size_t m = k; m < run; ++m)
                if (change[m]->fate == Fate::Changed) put_line(out, '+', change[m]->text, m);
            k = run;
        }
        i = end;
    }
    return out;
}

}  // namespace tamsel::tool
