// The lines of a statement and the name it defines (see statements.hpp).
#include "statements.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tamsel::tool {

namespace {

// Whether `bytes` hold a CR or a character 26.  Eight bytes are looked at in
// one go (a byte equal to one of the two leaves a zero byte in the word xor'd
// with it, which borrows into its top bit; a borrow only runs on from a zero
// byte, so the word has a marked byte exactly when it holds one), the last
// eight overlapping the word before them.
bool holds_cr_or_eof_char(std::string_view bytes) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;
    const auto marked = [](const char* at) {
        std::uint64_t v;
        std::memcpy(&v, at, 8);
        const std::uint64_t cr = v ^ (kOnes * '\r'), sub = v ^ (kOnes * 0x1A);
        return (((cr - kOnes) & ~cr) | ((sub - kOnes) & ~sub)) & kTops;
    };
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    if (n < 8) {
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] == '\r' || p[i] == '\x1a') return true;
        return false;
    }
    for (std::size_t i = 0; i + 8 < n; i += 8)
        if (marked(p + i) != 0) return true;
    return marked(p + n - 8) != 0;
}

}  // namespace

void statement_lines(const ScriptStream& stream, std::uint32_t first, std::uint32_t last, StatementLines& out) {
    out.first = first;
    out.count = 0;
    out.later_copied = false;
    std::size_t copies = 0;
    // Nearly always no line of the statement holds a CR or a character 26
    // (its line ends aside), which one look at all its bytes tells.
    const bool all_plain = !holds_cr_or_eof_char(stream.raw_span(first, last));
    stream.each_raw_line(first, last, [&](std::uint32_t n, std::string_view line) {
        if (out.count == out.lines.size()) out.lines.emplace_back();
        // A line with a CR or a character 26 in it is copied in the form the
        // library cuts.
        const bool cut_otherwise = !all_plain && holds_cr_or_eof_char(line);
        if (cut_otherwise) {
            if (copies == out.copies.size()) out.copies.emplace_back();
            std::string& copy = out.copies[copies++];
            stream.line(n, copy);
            line = copy;
            if (out.count != 0) out.later_copied = true;
        }
        out.lines[out.count++] = line;
    });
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
