// Completion: what may be written at a place, with the text it replaces.
//
// At a line's start (blanks aside), outside a block's lines: the keywords
// and the directives, replacing the word begun there.  Inside a quoted text:
// the macro names that stand at the place (each with its value), the
// special names defined above it, and the placeholders and --system names,
// replacing the part of the name already typed (the longest run in front of
// the place that begins one of them).  Nowhere else.  Every item of one
// answer replaces the same bytes, as editors that take the start of the
// first item for all expect.
#ifndef TAMSEL_TOOL_LSP_COMPLETION_HPP
#define TAMSEL_TOOL_LSP_COMPLETION_HPP

#include <string>
#include <vector>

#include "analysis.hpp"

namespace tamsel::tool::lsp {

struct Completion {
    enum Kind { Keyword, Directive, Macro, Placeholder };
    std::string label;  // bytes: what is written
    Kind kind = Keyword;
    std::string detail;         // keyword N; the value of a macro, printed; what fills a placeholder
    std::string documentation;  // where a macro was defined
    Span replaces;              // what the item replaces: from the start of what was typed to the place
};

std::vector<Completion> complete(const Index& index, Place place);

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_COMPLETION_HPP
