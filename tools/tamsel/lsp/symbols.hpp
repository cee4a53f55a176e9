// Document symbols: each definition and each keyword statement.
#ifndef TAMSEL_TOOL_LSP_SYMBOLS_HPP
#define TAMSEL_TOOL_LSP_SYMBOLS_HPP

#include <string>
#include <vector>

#include "analysis.hpp"

namespace tamsel::tool::lsp {

struct Symbol {
    enum Kind { Keyword, Macro };
    std::string name;    // text to show: the keyword's word, or the macro's name printed
    std::string detail;  // the command, or the value, printed ("refused" for a refused line)
    Kind kind = Keyword;
    Lines lines;         // the statement's lines
    Span selection;      // the keyword's word, or the name in the define
};

std::vector<Symbol> symbols(const Index& index);

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_SYMBOLS_HPP
