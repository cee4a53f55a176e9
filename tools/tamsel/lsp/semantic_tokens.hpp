// Semantic tokens: the words the walk recognised, for an editor to colour.
#ifndef TAMSEL_TOOL_LSP_SEMANTIC_TOKENS_HPP
#define TAMSEL_TOOL_LSP_SEMANTIC_TOKENS_HPP

#include <vector>

#include "analysis.hpp"

namespace tamsel::tool::lsp {

// In script order (see Index::tokens): directive and keyword words, macro
// names where they stand (marked in their define), placeholders and
// --system names.
std::vector<Token> semantic_tokens(const Index& index);

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_SEMANTIC_TOKENS_HPP
