// Document highlight: a macro name's define, undefine and uses.
#ifndef TAMSEL_TOOL_LSP_HIGHLIGHT_HPP
#define TAMSEL_TOOL_LSP_HIGHLIGHT_HPP

#include <vector>

#include "analysis.hpp"

namespace tamsel::tool::lsp {

struct Highlight {
    enum Kind { Read, Write };  // a use; the define or the undefine that changes the table
    Span span;
    Kind kind = Read;
};

// Each place of the macro named at `place`: its define and its undefine
// (Write), every use while it stands (Read).  None where no macro is named.
std::vector<Highlight> highlights(const Index& index, Place place);

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_HIGHLIGHT_HPP
