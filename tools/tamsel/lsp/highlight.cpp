// Document highlight (see highlight.hpp).
#include "highlight.hpp"

namespace tamsel::tool::lsp {

std::vector<Highlight> highlights(const Index& ix, Place p) {
    if (p.line == 0 || p.line > ix.line_count()) return {};
    // SIZE_MAX means the place names no macro, so the result stays empty.
    const std::size_t def = ix.definition_at(p.line, p.offset);
    if (def == SIZE_MAX) return {};
    const Definition& d = ix.definitions[def];
    std::vector<Highlight> out;
    for (const Span& s : ix.references(def, true)) {
        // The undefine's own line: the name there removes it.
        const StatementInfo* st = ix.statement_at(s.line);
        // The kind check matters because only an undefine's own line may count as the removal,
        // while `until` of 0 means none.
        const bool removes = d.until != 0 && s.line == d.until && st != nullptr && st->kind == StatementInfo::Undefine;
        // The whole span is compared, since another reference could share the define's line.
        const bool defines = s.line == d.at.line && s.begin == d.at.begin && s.end == d.at.end;
        out.push_back(Highlight{s, defines || removes ? Highlight::Write : Highlight::Read});
    }
    return out;
}

}  // namespace tamsel::tool::lsp
