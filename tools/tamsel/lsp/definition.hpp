// Go to definition and find references of a macro name.
#ifndef TAMSEL_TOOL_LSP_DEFINITION_HPP
#define TAMSEL_TOOL_LSP_DEFINITION_HPP

#include <optional>
#include <vector>

#include "analysis.hpp"

namespace tamsel::tool::lsp {

// The name in the define of the macro named at `place`.
std::optional<Span> definition(const Index& index, Place place);
// Every place that names the macro named at `place` while it stands (see
// Index::references), its define first when `with_declaration`.
std::vector<Span> references(const Index& index, Place place, bool with_declaration);

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_DEFINITION_HPP
