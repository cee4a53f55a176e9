// Folding ranges (see folding.hpp).
#include "folding.hpp"

#include <algorithm>

namespace tamsel::tool::lsp {

// Three passes over the index collect folds into one list: statements with their repetition
// blocks, comment runs, then runs of definitions. The passes may yield folds that share a first
// line, so the list is sorted and thinned at the end.
std::vector<Fold> folding_ranges(const Index& ix) {
    std::vector<Fold> out;
    const auto add = [&out](std::uint32_t first, std::uint32_t last, Fold::Kind kind) {
        if (last > first) out.push_back(Fold{Lines{first, last}, kind});
    };
    // Blocks, and the repetition blocks inside them.
    for (const StatementInfo& st : ix.statements) {
        const std::uint32_t last = std::min(st.last_line, ix.line_count());
        if (last <= st.line) continue;
        add(st.line, last, Fold::Region);
        // Starts at 0 for each statement, so a "%$%" left open gives no fold and can't pair with a
        // later statement's "%0%".
        std::uint32_t open = 0;  // the line of a "%$%" whose "%0%" is still to come
        for (std::uint32_t n = st.line; n <= last; ++n) {
            const std::string_view l = ix.line(n);
            for (std::size_t at = n == st.line ? std::min(st.word_end, l.size()) : 0; at < l.size();) {
                // While one is open only "%0%" is looked for, so a second "%$%" before it is
                // passed over.
                const std::size_t next = open == 0 ? l.find("%$%", at) : l.find("%0%", at);
                if (next == std::string_view::npos) break;
                if (open == 0) {
                    open = n;
                } else {
                    add(open, n, Fold::Region);
                    open = 0;
                }
                // Steps past the whole marker: in "%$%0%" the middle "%" isn't shared, and no
                // "%0%" is found.
                at = next + 3;
            }
        }
    }
    // Runs of comment lines: a ";" first on the line.
    for (std::uint32_t n = 1; n <= ix.line_count();) {
        std::uint32_t end = n;
        while (end <= ix.line_count() && ix.line(end).substr(0, 1) == ";") ++end;
        if (end - n >= 2) add(n, end - 1, Fold::Comment);
        // Moves on by one line when no comment starts here, or the loop would stay at `n`.
        n = end > n ? end : n + 1;
    }
    // Runs of definitions, one statement after the other.
    for (std::size_t i = 0; i < ix.statements.size();) {
        std::size_t j = i;
        while (j < ix.statements.size() && ix.statements[j].kind == StatementInfo::Define) ++j;
        if (j - i >= 2) add(ix.statements[i].line, std::min(ix.statements[j - 1].last_line, ix.line_count()), Fold::Region);
        i = j > i ? j : i + 1;
    }
    // Of folds with one first line the longest comes first, and unique keeps the first: of 4-6 and
    // 4-9, 4-9 stays.
    std::stable_sort(out.begin(), out.end(), [](const Fold& a, const Fold& b) {
        return a.lines.first != b.lines.first ? a.lines.first < b.lines.first : a.lines.last > b.lines.last;
    });
    out.erase(std::unique(out.begin(), out.end(), [](const Fold& a, const Fold& b) { return a.lines.first == b.lines.first; }),
              out.end());
    return out;
}

}  // namespace tamsel::tool::lsp
