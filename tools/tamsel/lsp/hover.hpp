// Hover: what the part of a statement under a place is and does.
#ifndef TAMSEL_TOOL_LSP_HOVER_HPP
#define TAMSEL_TOOL_LSP_HOVER_HPP

#include <optional>
#include <string>

#include "analysis.hpp"

namespace tamsel::tool::lsp {

struct HoverResult {
    Span span;         // the part hovered
    std::string text;  // plain text, UTF-8 (script bytes shown in the escaped form)
};

// The hover of `place`: a directive or keyword word (its number, the
// command of its line), a macro name (its value, table and lines), a
// placeholder or --system name, `%%` and `%0%`, a repetition block (its
// numbers and its expansion), a block's `{` or `}` (its lines and the value
// they join to).  Nothing for any other place, or one outside the script.
std::optional<HoverResult> hover(const Index& index, Place place);

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_HOVER_HPP
