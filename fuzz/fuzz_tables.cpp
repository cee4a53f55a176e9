// FindMacroInStack and SortDynamicMacroses on tables built from the input,
// compared with a linear search and a stable sort; the table is sometimes
// shared with a second holder, which must keep its order.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_common.hpp"
#include "table_entries.hpp"

namespace {

using tamsel::test::Entries;
using tamsel::test::entries;

// The first of several equal names wins, and entries from index TAMSEL_MAX_TABLE on are not
// searched. A name that is not found gives -1.
std::int16_t reference_find(const Entries& e, std::string_view name) {
    for (std::size_t i = 0; i < e.size() && i < TAMSEL_MAX_TABLE; ++i)
        if (e[i].first == name) return static_cast<std::int16_t>(i);
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tamsel::test::NoLeak no_leak;
    tamsel::test::Input in(data, size);
    const std::uint8_t flags = in.byte();
    const char entry_sep = static_cast<char>(in.byte());
    const tamsel::Text sought(in.until(entry_sep));
    Entries expected;
    tamsel::Table table;
    while (!in.empty()) {
        const std::string_view entry = in.until(entry_sep);
        // The first '|' splits name from value: "a|b|c" gives "a" and "b|c". Without one, bar is
        // the entry's length and both std::min calls keep the value empty instead of letting
        // substr throw.
        const std::size_t bar = std::min(entry.find('|'), entry.size());
        expected.emplace_back(entry.substr(0, bar), entry.substr(std::min(bar + 1, entry.size())));
        table.push(expected.back().first, expected.back().second);
    }

    tamsel::test::check(FindMacroInStack(sought.get(), table.var()) == reference_find(expected, sought.view()),
                "FindMacroInStack differs from a linear search");
    // These lookups come before the sort because expected lists the entries in insertion order.
    // For a repeated name the index wanted is that of its first entry, not of the one being
    // visited.
    for (const auto& [name, value] : expected) {
        tamsel::Text n(name);
        tamsel::test::check(FindMacroInStack(n.get(), table.var()) == reference_find(expected, name),
                    "lookup of a present name");
    }

    // Shared only now, so that the sort meets a table with two holders.
    tamsel::Table holder = (flags & 1) ? table.share() : tamsel::Table();
    SortDynamicMacroses(table.var());
    Entries sorted = expected;
    // Longer names come first and equal lengths keep their order: "a", "bbb", "cc", "d" becomes
    // "bbb", "cc", "a", "d". An unstable sort could swap "a" and "d" and report a false
    // difference.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    tamsel::test::check(entries(table) == sorted, "SortDynamicMacroses differs from a stable sort");
    if (flags & 1) tamsel::test::check(entries(holder) == expected, "a second holder's table was reordered");
    return 0;
}
