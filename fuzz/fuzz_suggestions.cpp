// The checker's index of names (tools/tamsel/check/name_index.hpp) against a
// plain set searched through: names added and removed one at a time or by
// the hundred (alike names, as scripts that number their names have), the
// table rebuilt, and look-ups and suggestions asked for between.
//   - holds and size agree with the set, always;
//   - a suggestion is a name of the set, of the text's delimiters, not the
//     text itself, within the limit of edits (or differing in case alone);
//   - with at most NameIndex::kPerKey names, where no key of the search can
//     hold more than it looks at: a name that differs in case alone is
//     suggested when there is one; else a name one edit away when there is
//     one, the preferred of them (the longer, then the one added first).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "check/name_index.hpp"
#include "fuzz_common.hpp"
#include "suggestions.hpp"

namespace {

using tamsel::tool::NameIndex;

struct Reference {
    std::vector<std::string> names;  // in the order added

    bool holds(std::string_view n) const { return std::find(names.begin(), names.end(), n) != names.end(); }
    void add(std::string_view n) {
        if (!holds(n)) names.emplace_back(n);
    }
    void remove(std::string_view n) { names.erase(std::remove(names.begin(), names.end(), n), names.end()); }
};

bool folded_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto f = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (f(a[i]) != f(b[i])) return false;
    }
    return true;
}

void check_query(const NameIndex& index, const Reference& ref, std::string_view text, std::size_t limit,
                 std::string_view input) {
    using tamsel::test::fail;
    if (text.size() < 2) return;
    const char open = text.front(), close = text.back();
    const std::string got = index.closest(text, open, close, limit);
    const auto shaped = [&](const std::string& n) {
        return n.size() >= 3 && n.size() <= NameIndex::kLongest && n.front() == open && n.back() == close && n != text;
    };
    if (!got.empty()) {
        if (!ref.holds(got) || !shaped(got)) fail("a suggestion that is no name of the shape", input);
        // A name that differs in case alone is suggested however many letters differ.
        if (!folded_equal(got, text) && tamsel::tool::distance(text, got, limit) > limit)
            fail("a suggestion beyond the limit", input);
    }
    if (ref.names.size() > NameIndex::kPerKey) return;
    // Every candidate is looked at: the preferred one is known.
    const std::string* folded = nullptr;
    const std::string* close_one = nullptr;
    for (const std::string& n : ref.names) {
        if (!shaped(n)) continue;
        if (folded_equal(n, text) && folded == nullptr) folded = &n;
        if (tamsel::tool::distance(text, n, limit) == 1 &&
            (close_one == nullptr || n.size() > close_one->size()))
            close_one = &n;
    }
    if (folded != nullptr) {
        if (got != *folded) fail("a name that differs in case alone is not the one suggested", input);
    } else if (close_one != nullptr && limit >= 1) {
        if (got != *close_one) fail("not the preferred name one edit away", input);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tamsel::test::fail;
    tamsel::test::Input in(data, size);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    NameIndex index;
    Reference ref;
    std::string name;
    while (!in.empty()) {
        const std::uint8_t op = in.byte();
        const std::size_t length = in.byte() % 14;
        name.clear();
        for (std::size_t i = 0; i < length && !in.empty(); ++i) name += static_cast<char>(in.byte());
        switch (op % 5) {
        case 0:
            index.add(name);
            ref.add(name);
            break;
        case 1:
            if (index.remove(name) != ref.holds(name)) fail("remove and the set disagree", input);
            ref.remove(name);
            break;
        case 2:
            check_query(index, ref, name, std::max<std::size_t>(2, name.size() / 3), input);
            check_query(index, ref, name, op >> 5, input);
            break;
        case 3: {
            // A hundred alike names: the name with a number in front of its last byte.
            if (name.size() < 2) break;
            for (unsigned k = 0; k < 100; ++k) {
                const std::string n = name.substr(0, name.size() - 1) + std::to_string((op >> 3) * 100 + k) + name.back();
                index.add(n);
                ref.add(n);
            }
            break;
        }
        case 4: {
            // The index made again from a table of the set's names.
            tamsel::Table table;
            for (const std::string& n : ref.names) table.push(n, "");
            index.rebuild(table);
            break;
        }
        }
        if (index.size() != ref.names.size()) fail("size and the set disagree", input);
        if (index.holds(name) != ref.holds(name)) fail("holds and the set disagree", input);
    }
    return 0;
}
