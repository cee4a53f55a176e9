// Diagnostics in the form compilers use:
//
//     FILE:LINE:COLUMN: SEVERITY: MESSAGE [CODE]
//      LINE | the source line
//           |        ^
//
// SEVERITY is error, warning or note; COLUMN counts the bytes of the line
// (as the library cuts it) from 1.  Without a line the location is "FILE:",
// without a file "tamsel:".  The source line is shown in the escaped form of
// command texts, cut to a readable length around the caret.  Colour only when
// asked for (see use_color).  In JSON each diagnostic is one object on a line
// of its own: file, line, column, severity, code, message.
#ifndef TAMSEL_TOOL_DIAGNOSTICS_HPP
#define TAMSEL_TOOL_DIAGNOSTICS_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "output.hpp"

namespace tamsel::tool {

enum class Severity { Error, Warning, Note };

struct Diagnostic {
    std::string file;           // empty: a failure of no file
    std::uint32_t line = 0;     // 0: no line
    std::uint32_t column = 0;   // 0: no column
    std::uint32_t end_column = 0; // 0: not known
    Severity severity = Severity::Warning;
    std::string code;
    std::string message;        // plain ASCII: quoted texts in the escaped form
    std::optional<std::string> replacement;  // suggested in place of column to end_column
    std::string source;         // the line's text (as the library cuts it), if known
    bool has_source = false;
};

enum class ColorChoice { Auto, Always, Never };

// Whether to colour what goes to `fd`: always, never, or (auto) when `fd` is
// a terminal and NO_COLOR is unset or empty.
bool use_color(ColorChoice choice, int fd);

// The text form of one diagnostic, with its source line and caret.
std::string format_text(const Diagnostic& d, bool color);
// The same, appended to `out`.
void append_text(std::string& out, const Diagnostic& d, bool color);
// The JSON object of one diagnostic, without a line end.
std::string format_json(const Diagnostic& d);
void append_json(std::string& out, const Diagnostic& d);

const char* severity_name(Severity s) noexcept;

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_DIAGNOSTICS_HPP
