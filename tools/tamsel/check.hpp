// tamsel check: walks a script as the host does and reports every problem:
// each failing statement (an error; the walk goes on with the next line, as a
// host that catches the failure would) and every line the library passes over
// in silence or reads other than its writer meant (a warning with a stable
// code, listed in the command's help).
#ifndef TAMSEL_TOOL_CHECK_HPP
#define TAMSEL_TOOL_CHECK_HPP

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.hpp"
#include "stream.hpp"
#include "tamsel/tamsel.hpp"

namespace tamsel::tool {

using Report = std::function<void(const Diagnostic&)>;

struct CheckCounts {
    std::size_t warnings = 0, errors = 0;
    bool stopped = false;  // an input/output failure ended the walk
};

// Walks the whole script of `stream` and hands every finding to `report`, in
// the order of the statements (within one, in line order).  Time and memory
// are linear in the script: each statement is looked at once, through the
// lines the library took for it.
CheckCounts check_script(ScriptStream& stream, Tables& tables, const Report& report);

// The lines a statement took, as the library cut them, from its first line.
// A line the stream holds as the library cut it is a view of the stream's
// own bytes, valid until the stream reads on; the others are copies.
struct StatementLines {
    std::uint32_t first = 0;
    std::vector<std::string_view> lines;  // may hold more views than `count`
    std::size_t count = 0;
    std::deque<std::string> copies;       // kept for their room; a deque, so views of them stay put
    std::string_view at(std::uint32_t line) const { return lines[line - first]; }
    bool has(std::uint32_t line) const { return line >= first && line - first < count; }
};

// Gathers lines `first` to `last` of the stream (at least one line, empty
// when the stream no longer holds it).
StatementLines statement_lines(const ScriptStream& stream, std::uint32_t first, std::uint32_t last);
void statement_lines(const ScriptStream& stream, std::uint32_t first, std::uint32_t last, StatementLines& out);

// The name of a definition or undefinition as the library read it: the
// literal value at the front of `rest`, its blocks read from the statement's
// later lines.  `after` gets what follows the name, blanks in front removed.
Text statement_name(const Statement& s, const StatementLines& lines, Text& after);
// The same, with `scratch` as room for the later lines (kept over calls).
Text statement_name(const Statement& s, const StatementLines& lines, Text& after, std::string& scratch);

// Where a failure of a statement belongs: the line and column of the
// offending text when the message quotes one found in the statement's lines,
// else the start of the statement's value.  Sets `line` and `column`.
void locate_failure(const Statement& s, const StatementLines& lines, std::string_view message, std::uint32_t& line,
                    std::uint32_t& column);

// A repetition number as the expansion reads it: blanks in front, then a
// signed decimal within 32 bits, or "$", "x", "X", "0x", "0X" and hexadecimal
// digits up to FFFFFFFF.  False when it does not read as one.
bool repetition_number(std::string_view s, long long& n);

// The code and the message (texts quoted in the escaped form, cut to a
// readable length) of a failure of the library.
void describe_failure(const std::exception& e, std::string& code, std::string& message);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_CHECK_HPP
