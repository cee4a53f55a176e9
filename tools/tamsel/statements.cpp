// The lines of a statement and the name it defines (see statements.hpp).
#include "statements.hpp"

#include <algorithm>

namespace tamsel::tool {

void statement_lines(const ScriptStream& stream, std::uint32_t first, std::uint32_t last, StatementLines& out) {
    out.first = first;
    out.count = 0;
    std::size_t copies = 0;
    for (std::uint32_t n = first; n <= last && stream.has_line(n); ++n) {
        if (out.count == out.lines.size()) out.lines.emplace_back();
        std::string_view line = stream.raw_line(n);
        // A line with a CR or a character 26 in it is copied in the form the
        // library cuts (a short line is looked at byte by byte, faster than
        // by two calls).
        const bool cut_otherwise =
            line.size() < 16 ? std::any_of(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\x1a'; })
                             : line.find('\r') != std::string_view::npos || line.find('\x1a') != std::string_view::npos;
        if (cut_otherwise) {
            if (copies == out.copies.size()) out.copies.emplace_back();
            std::string& copy = out.copies[copies++];
            stream.line(n, copy);
            line = copy;
        }
        out.lines[out.count++] = line;
    }
    if (out.count == 0) {
        if (out.lines.empty()) out.lines.emplace_back();
        out.lines[0] = {};
        out.count = 1;
    }
}

StatementLines statement_lines(const ScriptStream& stream, std::uint32_t first, std::uint32_t last) {
    StatementLines out;
    statement_lines(stream, first, last, out);
    return out;
}

Text statement_name(const Statement& s, const StatementLines& lines, Text& after) {
    std::string behind;
    return statement_name(s, lines, after, behind);
}

Text statement_name(const Statement& s, const StatementLines& lines, Text& after, std::string& behind) {
    // The statement's later lines, from memory: a record without a refill
    // ends where its buffer ends.
    behind.clear();
    for (std::size_t i = 1; i < lines.count; ++i) (behind += lines.lines[i]) += '\n';
    TamselScriptFile probe{};
    probe.mode = TAMSEL_FILE_INPUT;
    probe.buffer = behind.data();
    probe.end = static_cast<std::uint32_t>(std::min<std::size_t>(behind.size(), 0xFFFFFFFFu));
    probe.at_end = behind.empty() ? 1 : 0;
    after = s.rest;
    DeleteSpacing(after.var());
    Text name;
    GetStrValue(name.var(), after.var(), &probe);
    DeleteSpacing(after.var());
    return name;
}

}  // namespace tamsel::tool
