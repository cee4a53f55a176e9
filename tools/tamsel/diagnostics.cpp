// Diagnostics (see diagnostics.hpp).
#include "diagnostics.hpp"

#include <cstdlib>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "render.hpp"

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
// reaches the terminal as a control.
std::string shown_source(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 32 && c < 127) {
            out += ch;
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

const char* severity_name(Severity s) noexcept {
    switch (s) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Note: return "note";
    }
    return "error";
}

bool use_color(ColorChoice choice, int fd) {
    if (choice != ColorChoice::Auto) return choice == ColorChoice::Always;
    const char* no_color = std::getenv("NO_COLOR");
    if (no_color != nullptr && *no_color != '\0') return false;
#if defined(_WIN32)
    return _isatty(fd) != 0;
#else
    return isatty(fd) != 0;
#endif
}

namespace {

void append_number(std::string& out, std::uint64_t n) {
    DecimalRoom room;
    out += decimal(n, room);
}

}  // namespace

void append_text(std::string& out, const Diagnostic& d, bool color) {
    const char* bold = color ? "\033[1m" : "";
    const char* reset = color ? "\033[0m" : "";
    out += bold;
    if (d.file.empty()) {
        out += "tamsel:";
    } else {
        out += d.file;
        if (d.line != 0) {
            out += ':';
            append_number(out, d.line);
        }
        if (d.line != 0 && d.column != 0) {
            out += ':';
            append_number(out, d.column);
        }
        out += ':';
    }
    out += reset;
    out += ' ';
    if (color) out += severity_color(d.severity);
    out += severity_name(d.severity);
    out += ':';
    out += reset;
    out += ' ';
    out += d.message;
    if (!d.code.empty()) {
        out += " [";
        out += d.code;
        out += ']';
    }
    out += '\n';
    if (!d.has_source || d.line == 0) return;

    // The shown line, and where in it the caret's byte begins.
    const std::size_t column = d.column == 0 ? 0 : std::min<std::size_t>(d.column - 1, d.source.size());
    std::string shown = shown_source(std::string_view(d.source).substr(0, column));
    std::size_t caret = shown.size();
    shown += shown_source(std::string_view(d.source).substr(column));
    std::string_view cut = shown;
    bool cut_front = false, cut_back = false;
    if (shown.size() > kShown) {
        const std::size_t from = caret > kBeforeCaret ? caret - kBeforeCaret : 0;
        cut = cut.substr(from, kShown);
        cut_front = from > 0;
        cut_back = from + kShown < shown.size();
        caret = caret - from + (cut_front ? 3 : 0);
    }
    const std::size_t number_at = out.size();
    out += ' ';
    append_number(out, d.line);
    const std::size_t width = out.size() - number_at - 1;
    out += " | ";
    if (cut_front) out += "...";
    out += cut;
    if (cut_back) out += "...";
    out += '\n';
    if (d.column == 0) return;
    out += ' ';
    out.append(width, ' ');
    out += " | ";
    out.append(caret, ' ');
    out += color ? "\033[1;32m^\033[0m" : "^";
    out += '\n';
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
    out += ", \"severity\": \"";
    out += severity_name(d.severity);
    out += "\", \"code\": ";
    tool::append_json(out, d.code);
    out += ", \"message\": ";
    tool::append_json(out, d.message);
    out += '}';
}

std::string format_json(const Diagnostic& d) {
    std::string out;
    append_json(out, d);
    return out;
}

}  // namespace tamsel::tool
