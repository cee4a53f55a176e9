// The lines of a statement as the library cut them, and the name a
// definition or undefinition gives, for the subcommands that show or look
// at a statement's source.
#ifndef TAMSEL_TOOL_STATEMENTS_HPP
#define TAMSEL_TOOL_STATEMENTS_HPP

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "stream.hpp"
#include "tamsel/tamsel.hpp"

namespace tamsel::tool {

// The lines a statement took, as the library cut them, from its first line.
// A line the stream holds as the library cut it is a view of the stream's
// own bytes, valid until the stream reads on; the others are copies.
struct StatementLines {
    std::uint32_t first = 0;
    std::vector<std::string_view> lines;  // may hold more views than `count`
    std::size_t count = 0;
    std::deque<std::string> copies;       // kept for their room; a deque, so views of them stay put
    bool later_copied = false;            // a line behind the first is a copy (it held a CR or a character 26)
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

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_STATEMENTS_HPP
