// The catalogue of findings (see catalogue.hpp and codes.def).
#include "catalogue.hpp"

#include <algorithm>

#include "suggestions.hpp"

namespace tamsel::tool {

namespace {

// Expands codes.def into a constant table and answers the lookups on it: a code's entry, the code
// of an exact name, the nearest name to a misspelt one, and the wrapped list for the help. Nothing
// here changes after compile time, so the lookups share no mutable state.
constexpr CodeInfo kCatalogue[] = {
#define TAMSEL_CODE(id, name, severity, summary, section) {Code::id, name, Severity::severity, summary, section},
#include "codes.def"
#undef TAMSEL_CODE
};

}  // namespace

std::span<const CodeInfo> catalogue() noexcept { return kCatalogue; }

// Indexes without a search: Code and this table expand the same codes.def, so a code's value is
// its row.
const CodeInfo& info(Code code) noexcept { return kCatalogue[static_cast<std::size_t>(code)]; }

std::optional<Code> find_code(std::string_view name) noexcept {
    for (const CodeInfo& c : kCatalogue)
        if (c.name == name) return c.code;
    return std::nullopt;
}

std::string_view nearest_code(std::string_view name) {
    // A name of 12 characters allows 4 edits, one of 3 still allows 2.
    const std::size_t limit = std::max<std::size_t>(2, name.size() / 3);
    std::string_view best;
    std::size_t best_distance = limit + 1;
    for (const CodeInfo& c : kCatalogue) {
        const std::size_t d = distance(name, c.name, limit);
        // Strictly less, so on a tie the earlier catalogue entry stays.
        if (d < best_distance) best_distance = d, best = c.name;
    }
    return best;
}

std::string codes_paragraph(std::string_view lead) {
    std::string out, line(lead);
    const auto word = [&](std::string_view w) {
        if (line.size() + 1 + w.size() > 76) {
            out += line;
            out += '\n';
            line.clear();
        } else if (!line.empty()) {
            line += ' ';
        }
        line += w;
    };
    for (const Severity severity : {Severity::Warning, Severity::Error}) {
        std::string_view kind = severity == Severity::Warning ? "warnings" : "errors";
        word(kind);
        std::string_view last;
        // Finds the last name of this severity first, since it takes the closing mark instead of a
        // comma.
        for (const CodeInfo& c : kCatalogue)
            if (c.severity == severity) last = c.name;
        for (const CodeInfo& c : kCatalogue) {
            if (c.severity != severity) continue;
            std::string w(c.name);
            w += c.name == last ? (severity == Severity::Warning ? ";" : ".") : ",";
            word(w);
        }
    }
    out += line;
    out += '\n';
    return out;
}

}  // namespace tamsel::tool
