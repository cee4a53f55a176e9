// Code actions: the change that mends a finding, where it has one.
#ifndef TAMSEL_TOOL_LSP_CODE_ACTIONS_HPP
#define TAMSEL_TOOL_LSP_CODE_ACTIONS_HPP

#include <string>
#include <vector>

#include "analysis.hpp"

namespace tamsel::tool::lsp {

struct Action {
    std::string title;  // as editors show them: Replace with "<CR>"
    std::size_t finding = 0;  // the index of the finding it mends
    std::vector<Replacement> edits;
};

// One action for each finding on `lines` that carries a replacement.
std::vector<Action> code_actions(const std::vector<Finding>& findings, Lines lines);

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_CODE_ACTIONS_HPP
