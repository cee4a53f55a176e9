// One table's part of a kept view (see part.hpp).
#include "kept/part.hpp"

#include <cstring>

namespace tamsel::expansion::kept {

void Part::release() noexcept {
    if (combined != nullptr) combined->stale = true;
    if (indexed)
        for (const TamselMacro& m : records) text_release_quiet(m.Name);
    indexed = built = false;
    records.clear();
    lengths.clear();
    names.clear();
    first_bytes.fill(0);
    lengths_by_first.fill(0);
    lengths_by_last.fill(0);
    of_length.fill(0);
    longer_than.fill(0);
    long_names = inversions = 0;
    data = nullptr;
}

bool Part::fits(const TamselMacro* table) const noexcept {
    const std::size_t n = table_count(table);
    return built && table == data && n == records.size() &&
           (n == 0 || std::memcmp(table, records.data(), n * sizeof(TamselMacro)) == 0);
}

void Part::index(std::size_t i) {
    const char* name = records[i].Name;
    const std::size_t length = lengths[i];
    if (length == 0) return;
    const bool short_name = length <= kShortName;
    // Grouped, an entry's place among those of its length: every entry
    // counts, also one whose name an earlier entry has.
    const auto at = static_cast<std::uint32_t>(grouped ? (short_name ? of_length[length] : 0) : i);
    const std::string_view key(name, length);
    const std::uint32_t slot = names.try_emplace(key, hash_of(key), at, kNone, records[i].Value).first;
    detail::add_ref(records[i].Name);
    if (i >= tried_from && names.rest(slot).first_tried == kNone) names.rest(slot).first_tried = at;
    if (grouped) {
        if (short_name) ++of_length[length];
        for (std::size_t l = 0; l < (short_name ? length : kShortName + 1); ++l) ++longer_than[l];
    }
    if (short_name) {
        lengths_by_first[static_cast<unsigned char>(name[0])] |= std::uint64_t{1} << (length - 1);
        lengths_by_last[static_cast<unsigned char>(name[length - 1])] |= std::uint64_t{1} << (length - 1);
    } else {
        ++long_names;
    }
    ++first_bytes[static_cast<unsigned char>(name[0])];
    if (combined != nullptr) combined->start.add(static_cast<unsigned char>(name[0]));
}

// Its names go into the hash only when the table is in order of descending
// name length but for its last entry (the order the library keeps the
// dynamic table in), or is not the dynamic table: otherwise the part only
// tells that the table is unchanged.  A last entry out of place is counted
// where the library's sort (Session::sort_last) will put it.
void Part::build(const TamselMacro* table, std::size_t tried, bool needs_order, bool want_index) {
    release();
    built = true;
    quiet_calls = 0;
    data = table;
    tried_from = tried;
    grouped = needs_order;
    const std::size_t n = table_count(table);
    records.assign(table, table + n);
    if (!want_index) return;
    lengths.resize(n);
    for (std::size_t i = 0; i < n; ++i) lengths[i] = static_cast<std::uint32_t>(text_length(records[i].Name));
    for (std::size_t i = 0; i + 1 < n; ++i) inversions += inverted(i);
    indexed = !needs_order || inversions <= 1;
    if (!indexed) return;
    names.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        try {
            index(i);
        } catch (...) {
            // No reference is held on the names from i on.
            for (std::size_t j = i; j < n; ++j) records[j].Name = nullptr;
            release();
            throw;
        }
    }
}

}  // namespace tamsel::expansion::kept
