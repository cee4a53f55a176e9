// Lookup and ordering of macro tables.
#include <algorithm>
#include <cstring>
#include <vector>

#include "uTamsel_Main.hpp"

namespace tamsel {

std::ptrdiff_t find_macro(std::string_view name, const TamselMacro* table) noexcept {
    const std::size_t n = table_count(table);
    for (std::size_t i = 0; i < n; ++i) {
        const char* entry = table[i].Name;
        if (text_length(entry) == name.size() && (name.empty() || std::memcmp(entry, name.data(), name.size()) == 0))
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

// The result is that of a stable sort by descending name length.  A table is
// nearly always in order but for the entry just appended or moved, so an
// insertion pass is tried first; it moves only entries with strictly longer
// names ahead, so it keeps entries of equal length in their order, and when
// it has moved too much a merge sort finishes the job, stable as well.
void sort_dynamic_macros(TamselTable* table, expansion::TablesCall&) {
    const std::size_t n = table_count(*table);
    if (n < 2) return;
    auto longer = [](const TamselMacro& a, const TamselMacro& b) {
        return text_length(a.Name) > text_length(b.Name);
    };
    const TamselMacro* t = *table;
    std::size_t i = 1;
    while (i < n && !longer(t[i], t[i - 1])) ++i;
    if (i == n) return;  // already in order: nothing moves

    TamselMacro* entries = table_unique(table);
    // Moves the insertion pass may make before the merge sort takes over:
    // linear in the table, a few moves per entry, so that a table nearly in
    // order (the usual case) is finished by the pass, and one far from order
    // costs no more than n log n plus this.
    // Moves allowed before the merge sort takes over: one entry out of place
    // costs at most n moves, so a few such entries stay with the insertion
    // pass (linear), and a table far out of order costs at most this much
    // more than the merge sort's n log n.
    std::size_t budget = 4 * n + 64;
    for (; i < n; ++i) {
        TamselMacro moving = entries[i];
        std::size_t j = i;
        while (j > 0 && longer(moving, entries[j - 1]) && budget > 0) {
            entries[j] = entries[j - 1];
            --j;
            --budget;
        }
        entries[j] = moving;
        if (budget == 0) {
            std::stable_sort(entries, entries + n, longer);
            return;
        }
    }
}

}  // namespace tamsel
