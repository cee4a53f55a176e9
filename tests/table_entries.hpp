// The entries of a host table as plain strings, for comparing whole tables in
// tests.
#ifndef TAMSEL_TESTS_TABLE_ENTRIES_HPP
#define TAMSEL_TESTS_TABLE_ENTRIES_HPP

#include <string>
#include <utility>
#include <vector>

#include "tamsel/tamsel.hpp"

namespace tamsel::test {

using tamsel::Table;

using Entries = std::vector<std::pair<std::string, std::string>>;

inline Entries entries(const Table& t) {
    Entries out;
    for (std::size_t i = 0; i < t.size(); ++i) out.emplace_back(t.name(i), t.value(i));
    return out;
}

inline Table table_of(const Entries& e) {
    Table t;
    for (const auto& [name, value] : e) t.push(name, value);
    return t;
}

}  // namespace tamsel::test

#endif  // TAMSEL_TESTS_TABLE_ENTRIES_HPP
