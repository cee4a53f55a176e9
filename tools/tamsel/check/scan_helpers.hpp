// Small pieces of reading the checker's rules share: blanks, the word at
// the front of a text, the keyword or directive a text starts with, a look-up
// in the special table, a text quoted for a message.
#ifndef TAMSEL_TOOL_CHECK_SCAN_HELPERS_HPP
#define TAMSEL_TOOL_CHECK_SCAN_HELPERS_HPP

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "name_index.hpp"
#include "render.hpp"
#include "tamsel/tamsel.hpp"

namespace tamsel::tool::checking {

inline bool blank(char c) { return c == ' ' || c == '\t'; }
inline bool hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Whether `inner`, the bytes between a name shape's opener and its closer,
// can be a macro name's: 1 to 32 bytes, without another opener, a blank or
// a double quote.
inline bool name_shaped_inner(std::string_view inner, char open) {
    return !inner.empty() && inner.size() <= 32 && inner.find(open) == std::string_view::npos &&
           std::none_of(inner.begin(), inner.end(), [](char c) { return blank(c) || c == '"'; });
}

inline std::size_t skip_blanks(std::string_view s, std::size_t i) {
    while (i < s.size() && blank(s[i])) ++i;
    return i;
}

// The word at the front of `s`: letters only, as the keywords are.
inline std::string_view front_word(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && std::isalpha(static_cast<unsigned char>(s[n]))) ++n;
    return s.substr(0, n);
}

// The keyword or directive a text starts with (as the library recognises
// them, capitals folded); empty when none.  The longest that matches; the
// names are looked at by their first byte, keywords before directives.
inline std::string_view word_at(std::string_view s) {
    struct ByFirst {
        std::vector<std::string_view> names[256];
        ByFirst() {
            for (std::size_t i = 1; i < keyword_names.size(); ++i)
                if (!keyword_names[i].empty()) names[static_cast<unsigned char>(keyword_names[i][0])].push_back(keyword_names[i]);
            for (std::size_t i = 1; i < directive_names.size(); ++i)
                if (!directive_names[i].empty())
                    names[static_cast<unsigned char>(directive_names[i][0])].push_back(directive_names[i]);
        }
    };
    static const ByFirst by_first;
    // Capitals folded as the C locale folds them (the command sets no other).
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    char folded[12];
    const std::size_t n = std::min<std::size_t>(s.size(), sizeof folded);
    if (n == 0) return {};
    folded[0] = fold(s[0]);
    const std::vector<std::string_view>& names = by_first.names[static_cast<unsigned char>(folded[0])];
    if (names.empty()) return {};
    for (std::size_t i = 1; i < n; ++i) folded[i] = fold(s[i]);
    const std::string_view w(folded, n);
    std::string_view best;
    for (const std::string_view name : names)
        if (name.size() > best.size() && w.compare(0, name.size(), name) == 0) best = name;
    return best;
}

// Whether FindMacroInStack finds `name` in the special table (which holds
// two names at most, "%%" and "%0%").
inline bool holds(const Table& table, std::string_view name) { return find_entry(table, name, false) >= 0; }

// Appends what `quote` gives for `bytes`.
inline void append_quoted(std::string& out, std::string_view bytes, std::size_t limit = 60) {
    out += '"';
    if (bytes.size() <= limit) {
        append_escaped(out, bytes);
        out += '"';
        return;
    }
    append_escaped(out, bytes.substr(0, limit));
    out += "...\" (";
    DecimalRoom room;
    out += decimal(bytes.size(), room);
    out += " bytes)";
}

}  // namespace tamsel::tool::checking

#endif  // TAMSEL_TOOL_CHECK_SCAN_HELPERS_HPP
