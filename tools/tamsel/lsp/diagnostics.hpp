// Diagnostics: the findings of `tamsel check` as the checker gives them,
// each marking the text it names where the checker knows its end, and each
// replacement of the checker's offered as an edit.  Nothing here reads a
// message: what a finding covers and what mends it are the checker's.
#ifndef TAMSEL_TOOL_LSP_DIAGNOSTICS_HPP
#define TAMSEL_TOOL_LSP_DIAGNOSTICS_HPP

#include <string>
#include <string_view>
#include <vector>

#include "analysis.hpp"
#include "incremental.hpp"

namespace tamsel::tool::lsp {

// The findings of the script `bytes`, in the checker's order.
std::vector<Finding> diagnostics(std::string_view bytes, const std::string& name, const Settings& settings);
// The same, of the document's text as it stands now, checked again from
// where the last check of `checking` differs (incremental.hpp).
std::vector<Finding> diagnostics(IncrementalCheck& checking, std::string_view bytes);

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_DIAGNOSTICS_HPP
