// Folding ranges: what an author folds away.
#ifndef TAMSEL_TOOL_LSP_FOLDING_HPP
#define TAMSEL_TOOL_LSP_FOLDING_HPP

#include <vector>

#include "analysis.hpp"

namespace tamsel::tool::lsp {

struct Fold {
    enum Kind { Region, Comment };
    Lines lines;
    Kind kind = Region;
};

// Each statement over several lines (a block), each repetition block whose
// "%$%" and "%0%" stand on different lines of one statement, each run of two
// or more comment lines, each run of two or more definitions one after the
// other; in order of their first line, at most one fold a first line (the
// longest).
std::vector<Fold> folding_ranges(const Index& index);

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_FOLDING_HPP
