// Code actions (see code_actions.hpp).
#include "code_actions.hpp"

namespace tamsel::tool::lsp {

// Turns the findings that carry replacements into actions, in the order of the findings. Each
// action keeps its finding's index in the input, so a skipped finding leaves a gap instead of
// shifting the later numbers.
std::vector<Action> code_actions(const std::vector<Finding>& findings, Lines lines) {
    std::vector<Action> out;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const Finding& f = findings[i];
        if (f.replacements.empty() || f.where.line == 0) continue;
        if (f.where.line < lines.first || f.where.line > lines.last) continue;
        const Replacement& first = f.replacements.front();
        std::string title = first.text.empty() ? "Remove the text" : "Replace with " + printed(first.text);
        // Three replacements give the first one's title and " (and 2 more)".
        if (f.replacements.size() > 1) title += " (and " + std::to_string(f.replacements.size() - 1) + " more)";
        out.push_back(Action{std::move(title), i, f.replacements});
    }
    return out;
}

}  // namespace tamsel::tool::lsp
