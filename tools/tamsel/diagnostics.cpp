// Diagnostics (see diagnostics.hpp).
#include "diagnostics.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "render.hpp"
#include "run.hpp"

namespace tamsel::tool {

namespace {

// Of the escaped source line, this much is shown; longer lines are cut
// around the caret.
constexpr std::size_t kShown = 100;
constexpr std::size_t kBeforeCaret = 40;

const char* severity_color(Severity s) {
    switch (s) {
    case Severity::Error: return "\033[1;31m";
    case Severity::Warning: return "\033[1;35m";
    case Severity::Note: return "\033[1;36m";
    }
    return "";
}

// A source line as shown under a diagnostic: printable ASCII as it stands,
// a tab as \t and every other byte as \xHH, so that no byte of the script
// reaches the terminal as a control.  The width of one byte's form:
std::size_t shown_width(unsigned char c) { return c >= 32 && c < 127 ? 1 : c == '\t' ? 2 : 4; }

std::size_t shown_width(std::string_view bytes) {
    std::size_t n = 0;
    for (const char ch : bytes) n += shown_width(static_cast<unsigned char>(ch));
    return n;
}

// Writes the bytes `from` to `to` of the shown form of `bytes` at `out`
// (an escape may be cut at either end); returns the end.
char* put_shown(char* out, std::string_view bytes, std::size_t from, std::size_t to) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t at = 0;  // where the shown form of the current byte begins
    for (const char ch : bytes) {
        if (at >= to) break;
        const auto c = static_cast<unsigned char>(ch);
        const std::size_t w = shown_width(c);
        if (at + w > from) {
            if (w == 1 && at >= from) {
                *out++ = ch;
            } else {
                char form[4];
                if (w == 1) form[0] = ch;
                else if (w == 2) form[0] = '\\', form[1] = 't';
                else form[0] = '\\', form[1] = 'x', form[2] = kHex[c >> 4], form[3] = kHex[c & 15];
                for (std::size_t k = 0; k < w; ++k)
                    if (at + k >= from && at + k < to) *out++ = form[k];
            }
        }
        at += w;
    }
    return out;
}

char* put(char* out, std::string_view s) {
    if (!s.empty()) std::memcpy(out, s.data(), s.size());
    return out + s.size();
}

char* put_number(char* out, std::uint64_t n) { return std::to_chars(out, out + 20, n).ptr; }

// Whether `bytes` are printable ASCII through and through, which is their
// own shown form: nearly always.  Eight bytes at a time (none below 32: the
// borrow of a byte below 32 sets its top bit where the byte's own is clear;
// none from 127 on), the last eight overlapping the word before them.
bool printable(std::string_view bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;
    const auto plain_word = [](const char* at) {
        std::uint64_t v;
        std::memcpy(&v, at, 8);
        return ((((v - 32 * kOnes) & ~v) | (v + kOnes) | v) & kTops) == 0;
    };
    const char* const p = bytes.data();
    const std::size_t n = bytes.size();
    if (n < 8) {
        for (std::size_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(p[i]) - 32u >= 95u) return false;
        return true;
    }
    for (std::size_t i = 0; i + 8 < n; i += 8)
        if (!plain_word(p + i)) return false;
    return plain_word(p + n - 8);
}

// Writes the whole shown form of `bytes` at `out`; returns the end.
char* put_shown(char* out, std::string_view bytes) {
    if (printable(bytes)) return put(out, bytes);
    return put_shown(out, bytes, 0, shown_width(bytes));
}

}  // namespace

void append_shown(std::string& out, std::string_view bytes) {
    // Nearly always printable ASCII through and through: appended as it is.
    if (printable(bytes)) {
        out.append(bytes.data(), bytes.size());
        return;
    }
    const std::size_t width = shown_width(bytes);
    const std::size_t at = out.size();
    out.resize(at + width);
    put_shown(out.data() + at, bytes, 0, width);
}

std::string shown(std::string_view bytes) {
    std::string out;
    append_shown(out, bytes);
    return out;
}

const char* severity_name(Severity s) noexcept {
    switch (s) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Note: return "note";
    }
    return "error";
}

bool use_color(ColorChoice choice, int stream) {
    if (choice != ColorChoice::Auto) return choice == ColorChoice::Always;
    const char* no_color = std::getenv("NO_COLOR");
    if (no_color != nullptr && *no_color != '\0') return false;
    return current_run().streams.terminal(stream);
}

namespace {

void append_number(std::string& out, std::uint64_t n) {
    DecimalRoom room;
    out += decimal(n, room);
}

// The room a diagnostic's text form can take: its texts (file, message,
// code) at their lengths (the file at most four bytes a byte in its shown
// form), the rest within a bound of its own (colours, numbers and
// punctuation; the shown source line, at most 100 bytes and two "...", with
// its number; the caret line, the caret within 103 columns).
}  // namespace

SourceWindow source_window(std::string_view source, std::size_t column, std::size_t long_line) {
    column = std::min(column, source.size());
    if (source.size() <= long_line) {
        const bool plain = printable(source);
        std::size_t caret = plain ? column : shown_width(source.substr(0, column));
        const std::size_t total = plain ? source.size() : caret + shown_width(source.substr(column));
        SourceWindow w{source, 0, total, caret, false, false, plain};
        if (total > kShown) {
            w.from = caret > kBeforeCaret ? caret - kBeforeCaret : 0;
            w.to = w.from + kShown;
            w.cut_front = w.from > 0;
            w.cut_back = w.from + kShown < total;
            w.caret = caret - w.from + (w.cut_front ? 3 : 0);
        }
        return w;
    }
    // A long line is always cut (its shown form is longer than kShown).
    // The shown widths before and behind the caret, counted as far as
    // needed: past kShown, a width tells no more.
    std::size_t before = 0, begin = column;
    while (begin > 0 && before <= kShown) before += shown_width(static_cast<unsigned char>(source[--begin]));
    std::size_t behind = 0, end = column;
    while (end < source.size() && behind <= kShown) behind += shown_width(static_cast<unsigned char>(source[end++]));
    SourceWindow w{};
    if (begin == 0 && before <= kBeforeCaret) {
        // The line is shown from its start.
        w.bytes = source.substr(0, end);
        w.from = 0;
        w.caret = before;
        w.cut_back = end < source.size() || before + behind > kShown;
    } else {
        // Cut in front: kBeforeCaret of the shown form before the caret
        // (an escape there may be cut), from the first byte that reaches it.
        std::size_t width = 0;
        begin = column;
        while (width < kBeforeCaret) width += shown_width(static_cast<unsigned char>(source[--begin]));
        w.bytes = source.substr(begin, end - begin);
        w.from = width - kBeforeCaret;
        w.caret = kBeforeCaret + 3;
        w.cut_front = true;
        w.cut_back = end < source.size() || behind > kShown - kBeforeCaret;
    }
    w.to = w.from + kShown;
    w.plain = printable(w.bytes);
    return w;
}

namespace {

std::size_t text_room(const Diagnostic& d) noexcept {
    constexpr std::size_t kRest = 512;
    return d.file.size() * 4 + d.message.size() + d.code.size() + (d.replacement ? d.replacement->size() * 4 : 0) + kRest;
}

// Writes the text form of `d` at `p`, which has text_room(d) bytes of room;
// returns the end.  So a diagnostic costs no string of its own.
char* write_text(char* p, const Diagnostic& d, bool color) {
    const std::string_view bold = color ? "\033[1m" : "", reset = color ? "\033[0m" : "";
    // The line's number, written once for the location and the source line.
    char line_digits[20];
    const std::size_t line_width = d.line == 0 ? 0 : static_cast<std::size_t>(put_number(line_digits, d.line) - line_digits);
    const std::string_view line_number(line_digits, line_width);
    p = put(p, bold);
    if (d.file.empty()) {
        p = put(p, "tamsel:");
    } else {
        p = put_shown(p, d.file);
        if (d.line != 0) {
            *p++ = ':';
            p = put(p, line_number);
        }
        if (d.line != 0 && d.column != 0) {
            *p++ = ':';
            p = put_number(p, d.column);
        }
        *p++ = ':';
    }
    p = put(p, reset);
    *p++ = ' ';
    if (color) p = put(p, severity_color(d.severity));
    p = put(p, severity_name(d.severity));
    *p++ = ':';
    p = put(p, reset);
    *p++ = ' ';
    p = put(p, d.message);  // plain ASCII already: every text in it is quoted in the escaped form
    if (!d.code.empty()) {
        p = put(p, " [");
        p = put(p, d.code);
        *p++ = ']';
    }
    *p++ = '\n';
    if (d.has_source && d.line != 0) {
        // The shown line, and where in it the caret's byte begins; longer
        // lines are cut around the caret.  A line of printable ASCII is its
        // own shown form.
        const SourceWindow w = source_window(d.source, d.column == 0 ? 0 : d.column - 1);
        std::size_t caret = w.caret;
        *p++ = ' ';
        p = put(p, line_number);
        p = put(p, " | ");
        if (w.cut_front) p = put(p, "...");
        p = w.plain ? put(p, w.bytes.substr(w.from, w.to - w.from)) : put_shown(p, w.bytes, w.from, w.to);
        if (w.cut_back) p = put(p, "...");
        *p++ = '\n';
        if (d.column != 0) {
            // The caret, and a "~" under each further shown byte up to the
            // end column where it is known (as far as the line is shown).
            const std::size_t column = std::min<std::size_t>(d.column - 1, d.source.size());
            std::size_t tildes = 0;
            if (d.end_column > d.column) {
                const std::size_t end = std::min<std::size_t>(d.end_column - 1, d.source.size());
                const std::size_t width = end > column ? shown_width(std::string_view(d.source).substr(column, end - column)) : 0;
                const std::size_t room = (w.cut_front ? 3 : 0) + (w.to - w.from) - std::min(caret + 1, (w.cut_front ? 3 : 0) + (w.to - w.from));
                tildes = std::min(width > 0 ? width - 1 : 0, room);
            }
            *p++ = ' ';
            p = static_cast<char*>(std::memset(p, ' ', line_width)) + line_width;
            p = put(p, " | ");
            p = static_cast<char*>(std::memset(p, ' ', caret)) + caret;
            if (color) p = put(p, "\033[1;32m");
            *p++ = '^';
            p = static_cast<char*>(std::memset(p, '~', tildes)) + tildes;
            if (color) p = put(p, "\033[0m");
            *p++ = '\n';
            // The replacement, where the checker has one, under them.
            if (d.replacement) {
                *p++ = ' ';
                p = static_cast<char*>(std::memset(p, ' ', line_width)) + line_width;
                p = put(p, " | ");
                p = static_cast<char*>(std::memset(p, ' ', caret)) + caret;
                if (color) p = put(p, "\033[1;32m");
                p = put_shown(p, *d.replacement);
                if (color) p = put(p, "\033[0m");
                *p++ = '\n';
            }
        }
    }
    return p;
}

}  // namespace

void append_text(std::string& out, const Diagnostic& d, bool color) {
    const std::size_t old = out.size();
    out.resize(old + text_room(d));
    char* const begin = out.data() + old;
    out.resize(old + static_cast<std::size_t>(write_text(begin, d, color) - begin));
}

void put_text(Output& out, const Diagnostic& d, bool color) {
    if (char* const room = out.room(text_room(d))) {
        out.commit(write_text(room, d, color));
        return;
    }
    std::string text;  // more than the buffer holds
    append_text(text, d, color);
    out.put(text);
}

std::string format_text(const Diagnostic& d, bool color) {
    std::string out;
    append_text(out, d, color);
    return out;
}

void append_json(std::string& out, const Diagnostic& d) {
    out += "{\"file\": ";
    if (d.file.empty()) out += "null";
    else tool::append_json(out, d.file);
    out += ", \"line\": ";
    if (d.line == 0) out += "null";
    else append_number(out, d.line);
    out += ", \"column\": ";
    if (d.column == 0) out += "null";
    else append_number(out, d.column);
    if (d.end_column != 0) {
        out += ", \"end_column\": ";
        append_number(out, d.end_column);
    }
    out += ", \"severity\": \"";
    out += severity_name(d.severity);
    out += "\", \"code\": ";
    tool::append_json(out, d.code);
    out += ", \"message\": ";
    tool::append_json(out, d.message);
    if (d.replacement) {
        out += ", \"replacement\": ";
        tool::append_json(out, *d.replacement);
    }
    out += '}';
}

std::string format_json(const Diagnostic& d) {
    std::string out;
    append_json(out, d);
    return out;
}

}  // namespace tamsel::tool
