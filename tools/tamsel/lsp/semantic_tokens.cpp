// Semantic tokens (see semantic_tokens.hpp).
#include "semantic_tokens.hpp"

namespace tamsel::tool::lsp {

std::vector<Token> semantic_tokens(const Index& ix) {
    std::vector<Token> out = ix.tokens();
    // Empty ones say nothing to an editor.
    std::erase_if(out, [](const Token& t) { return t.end <= t.begin; });
    return out;
}

}  // namespace tamsel::tool::lsp
