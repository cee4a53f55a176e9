// One table's part of a kept view (see part.hpp).
#include "kept/part.hpp"

#include <algorithm>
#include <cstring>
#include <functional>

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
    long_names = inversions = pending = 0;
    data = nullptr;
}

std::uint32_t Part::shortest_of(std::size_t count) const noexcept {
    const std::size_t from = count - pending;
    // In front of the pending ones the entries stand in order: the last is the shortest.
    return from != 0 ? std::min(lengths[from - 1], pending_shortest) : pending_shortest;
}

std::size_t Part::longer_or_equal(std::size_t count, std::uint32_t length) const noexcept {
    const std::size_t from = count - pending;
    auto n = static_cast<std::size_t>(
        std::upper_bound(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(from), length, std::greater<>()) -
        lengths.begin());
    for (std::size_t i = from; i < count; ++i) n += lengths[i] >= length;
    return n;
}

void Part::settle(std::size_t count) noexcept {
    if (pending == 0) return;
    // The pending entries, put in order of descending length, those of one
    // length in the order they came (a stable insertion sort of at most
    // kMostPending), are merged into the others from the back: of two of one
    // length the one in front stays in front, as the table has them.
    TamselMacro record[kMostPending];
    std::uint32_t length[kMostPending];
    const std::size_t from = count - pending;
    for (std::size_t k = 0; k < pending; ++k) {
        const TamselMacro r = records[from + k];
        const std::uint32_t l = lengths[from + k];
        std::size_t j = k;
        for (; j > 0 && length[j - 1] < l; --j) {
            record[j] = record[j - 1];
            length[j] = length[j - 1];
        }
        record[j] = r;
        length[j] = l;
    }
    // Behind each pending entry, from the last, go the entries in front of
    // it that have a shorter name: they move as one run.
    std::size_t front = from;
    for (std::size_t back = pending; back != 0; --back) {
        const std::uint32_t l = length[back - 1];
        std::size_t at = front;  // none shorter in front (mostly, after the first)
        if (front != 0 && lengths[front - 1] < l) {
            at = static_cast<std::size_t>(std::upper_bound(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(front),
                                                           l, std::greater<>()) -
                                          lengths.begin());
            std::memmove(records.data() + at + back, records.data() + at, (front - at) * sizeof(TamselMacro));
            std::memmove(lengths.data() + at + back, lengths.data() + at, (front - at) * sizeof(std::uint32_t));
        }
        records[at + back - 1] = record[back - 1];
        lengths[at + back - 1] = l;
        front = at;
    }
    pending = 0;
}

bool Part::fits(const TamselMacro* table) noexcept {
    if (pending != 0) settle(records.size());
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
