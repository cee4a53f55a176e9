// What the checker suggests in place of a word or a name (see
// suggestions.hpp).
#include "suggestions.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

namespace tamsel::tool {

namespace {

// Finds the known word or table name fewest edits away from a given text. Both searches measure
// each candidate with one bounded edit distance and keep the first of equally near ones. Keyword
// and directive matching lowercases the input first, while table names are compared with case
// intact.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::size_t distance(std::string_view a, std::string_view b, std::size_t limit) {
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
    // A common beginning and end change no edit distance; a suggestion
    // mostly shares both with its text, which leaves a byte or two.
    while (!a.empty() && !b.empty() && a.front() == b.front()) a.remove_prefix(1), b.remove_prefix(1);
    while (!a.empty() && !b.empty() && a.back() == b.back()) a.remove_suffix(1), b.remove_suffix(1);
    if (a.empty() || b.empty()) return std::max(a.size(), b.size());
    // One row of the table; on the stack for the short texts names are.
    std::size_t small[64];
    std::vector<std::size_t> large;
    std::size_t* row = small;
    if (b.size() + 1 > std::size(small)) {
        large.resize(b.size() + 1);
        row = large.data();
    }
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0], best = ++row[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
            best = std::min(best, row[j]);
        }
        if (best > limit) return limit + 1;
    }
    return row[b.size()];
}

std::string_view near_miss(std::string_view word) {
    if (word.size() < 4) return {};
    const std::string w = lower(word);
    std::string_view best;
    std::size_t best_distance = 3;
    auto consider = [&](std::string_view name) {
        const std::size_t d = distance(w, name, 2);
        if (d < best_distance) {
            best_distance = d;
            best = name;
        }
    };
    for (std::size_t i = 1; i < directive_names.size(); ++i) consider(directive_names[i]);
    for (std::size_t i = 1; i < keyword_names.size(); ++i) consider(keyword_names[i]);
    // Distance 0 means the word is already a known name, so nothing is suggested.
    return best_distance == 0 ? std::string_view() : best;
}

std::string closest_name(const Table& table, std::string_view text, char open, char close) {
    std::string best;
    const std::size_t limit = std::max<std::size_t>(2, text.size() / 3);
    std::size_t best_distance = limit + 1;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string_view name = table.name(i);
        if (name.size() < 3 || name.front() != open || name.back() != close) continue;
        const std::size_t d = distance(text, name, limit);
        if (d < best_distance && d != 0) {  // never the name itself
            best_distance = d;
            best = std::string(name);
        }
    }
    return best;
}

}  // namespace tamsel::tool
