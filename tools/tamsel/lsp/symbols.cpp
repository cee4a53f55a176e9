// Document symbols (see symbols.hpp).
#include "symbols.hpp"

#include <algorithm>

namespace tamsel::tool::lsp {

// Builds the flat symbol list of a script, in the order its index holds the statements. A keyword
// line gives its word and command, a define its macro's name and value; other statements, and a
// define with no definition recorded, give nothing.
std::vector<Symbol> symbols(const Index& ix) {
    std::vector<Symbol> out;
    for (const StatementInfo& st : ix.statements) {
        // The end is held to the index's line count, so no symbol's range reaches past the script.
        const Lines lines{st.line, std::min(st.last_line, ix.line_count())};
        if (st.kind == StatementInfo::Keyword) {
            out.push_back(Symbol{std::string(keyword_word(st.number)), st.failed ? "refused" : printed(st.command),
                                 Symbol::Keyword, lines, Span{st.line, 0, st.word_end}});
        } else if (st.kind == StatementInfo::Define && st.definition != SIZE_MAX) {
            const Definition& m = ix.definitions[st.definition];
            out.push_back(Symbol{printed(m.name), printed(m.value), Symbol::Macro, lines, m.at});
        }
    }
    return out;
}

}  // namespace tamsel::tool::lsp
