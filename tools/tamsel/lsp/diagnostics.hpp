// Diagnostics: the findings of `tamsel check`, each marking exactly the
// text it is about, and each "did you mean" offering its suggestion as a
// replacement.
#ifndef TAMSEL_TOOL_LSP_DIAGNOSTICS_HPP
#define TAMSEL_TOOL_LSP_DIAGNOSTICS_HPP

#include <string>
#include <string_view>
#include <vector>

#include "analysis.hpp"

namespace tamsel::tool::lsp {

// The findings of the script `bytes`, in the checker's order.  A finding
// whose message begins with the text at its place, printed (as "\"<CRL>\"
// has the shape of a macro name...", or "\"setimeout\" is no keyword...")
// marks that text alone, where the checker gives no end of its own; one
// that ends with `did you mean "X"?` and has no replacement of the
// checker's gets X in place of that text.
std::vector<Finding> diagnostics(std::string_view bytes, const std::string& name, const Settings& settings);

// The same refinement of findings already made, for `bytes`.
void refine(std::vector<Finding>& findings, std::string_view bytes);

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_DIAGNOSTICS_HPP
