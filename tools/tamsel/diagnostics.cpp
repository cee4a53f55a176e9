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

std::string format_text(const Diagnostic& d, bool color) {
    const char* bold = color ? "\033[1m" : "";
    const char* reset = color ? "\033[0m" : "";
    std::string out = bold;
    if (d.file.empty()) {
        out += "tamsel:";
    } else {
        out += d.file;
        if (d.line != 0) out += ":" + std::to_string(d.line);
        if (d.line != 0 && d.column != 0) out += ":" + std::to_string(d.column);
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
    if (!d.code.empty()) out += " [" + d.code + "]";
    out += '\n';
    if (!d.has_source || d.line == 0) return out;

    // The escaped line, and where in it the caret's byte begins.
    const std::size_t column = d.column == 0 ? 0 : d.column - 1;
    std::string before = shown_source(std::string_view(d.source).substr(0, std::min(column, d.source.size())));
    std::string shown = before + shown_source(std::string_view(d.source).substr(std::min(column, d.source.size())));
    std::size_t caret = before.size();
    if (shown.size() > kShown) {
        std::size_t from = caret > kBeforeCaret ? caret - kBeforeCaret : 0;
        std::string cut = shown.substr(from, kShown);
        if (from > 0) cut = "..." + cut;
        if (from + kShown < shown.size()) cut += "...";
        caret = caret - from + (from > 0 ? 3 : 0);
        shown = cut;
    }
    const std::string number = std::to_string(d.line);
    out += ' ' + number + " | " + shown + '\n';
    if (d.column == 0) return out;
    out += ' ' + std::string(number.size(), ' ') + " | " + std::string(caret, ' ');
    out += color ? "\033[1;32m^\033[0m" : "^";
    out += '\n';
    return out;
}

std::string format_json(const Diagnostic& d) {
    std::string out = "{\"file\": ";
    out += d.file.empty() ? "null" : json_string(d.file);
    out += ", \"line\": " + (d.line == 0 ? std::string("null") : std::to_string(d.line));
    out += ", \"column\": " + (d.column == 0 ? std::string("null") : std::to_string(d.column));
    out += ", \"severity\": \"";
    out += severity_name(d.severity);
    out += "\", \"code\": " + json_string(d.code) + ", \"message\": " + json_string(d.message) + "}";
    return out;
}

}  // namespace tamsel::tool
