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
// of its own: file, line, column, then end_column where it is known,
// severity, code, message, then replacement where there is one.
#ifndef TAMSEL_TOOL_DIAGNOSTICS_HPP
#define TAMSEL_TOOL_DIAGNOSTICS_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "output.hpp"
#include "tamsel/tool/diagnostics.hpp"

namespace tamsel::tool {

// Severity and Diagnostic, the records of every finding and failure, are
// the public ones of tamsel/tool/diagnostics.hpp.

enum class ColorChoice { Auto, Always, Never };

// Whether to colour what goes to stream 1 (output) or 2 (errors) of the
// run: always, never, or (auto) when it goes to a terminal and NO_COLOR is
// unset or empty.
bool use_color(ColorChoice choice, int stream);

// The text form of one diagnostic, with its source line and caret.
std::string format_text(const Diagnostic& d, bool color);
// The same, appended to `out`.
void append_text(std::string& out, const Diagnostic& d, bool color);
// The same, written into `out`'s buffer.
void put_text(Output& out, const Diagnostic& d, bool color);
// The JSON object of one diagnostic, without a line end.
std::string format_json(const Diagnostic& d);
void append_json(std::string& out, const Diagnostic& d);

const char* severity_name(Severity s) noexcept;

// What of a source line the text form shows: bytes `from` to `to` of the
// shown form of `bytes` (the part of the line around the caret; `plain`
// when it is printable ASCII, its own shown form), "..." in front or behind
// where the line is cut, and the caret's place in the shown text.
// `column` counts bytes from 0.  A line longer than `long_line` bytes is
// measured only around the caret, so that a diagnostic costs the same
// however long its line; the window is the same either way.
struct SourceWindow {
    std::string_view bytes;
    std::size_t from, to, caret;
    bool cut_front, cut_back, plain;
};
inline constexpr std::size_t kLongSourceLine = 1024;
SourceWindow source_window(std::string_view source, std::size_t column, std::size_t long_line = kLongSourceLine);

// A text from the command line or the file system (a file name, an
// argument) as a message shows it: printable ASCII as it stands, a tab as
// \t and every other byte as \xHH, so that no byte reaches a terminal as a
// control.  The text form of a diagnostic shows its file so.
std::string shown(std::string_view bytes);
void append_shown(std::string& out, std::string_view bytes);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_DIAGNOSTICS_HPP
