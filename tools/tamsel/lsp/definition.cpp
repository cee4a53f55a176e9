// Definition and references (see definition.hpp).
#include "definition.hpp"

namespace tamsel::tool::lsp {

// Both functions turn the place into an index into `ix.definitions` through definition_at, where
// SIZE_MAX means no macro is named there, and then answer from that one definition.
std::optional<Span> definition(const Index& ix, Place p) {
    if (p.line == 0 || p.line > ix.line_count()) return std::nullopt;
    const std::size_t def = ix.definition_at(p.line, p.offset);
    if (def == SIZE_MAX) return std::nullopt;
    return ix.definitions[def].at;
}

std::vector<Span> references(const Index& ix, Place p, bool with_declaration) {
    // Lines count from 1 here, so 0 names none.
    if (p.line == 0 || p.line > ix.line_count()) return {};
    const std::size_t def = ix.definition_at(p.line, p.offset);
    if (def == SIZE_MAX) return {};
    return ix.references(def, with_declaration);
}

}  // namespace tamsel::tool::lsp
