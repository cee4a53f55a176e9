// One table's part of a kept view: a copy of the table's records, the length
// of every name, and the names in a hash (name_table.hpp) with what a match
// needs of each name's first entry.
//
// The part holds a reference on every name it has indexed, and reads a
// name's bytes only through those.  It never reads a value through a record
// it copied: a match finds the entry's position and reads the value from the
// table as it stands (see matcher.cpp), so a wrong word from the host (see
// tamsel_mm.h) can give a wrong expansion but never a read of a freed text.
#ifndef TAMSEL_KEPT_PART_HPP
#define TAMSEL_KEPT_PART_HPP

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "kept/name_table.hpp"

namespace tamsel::expansion::kept {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// What a matcher over all three parts of a view starts from: the first bytes
// of every indexed name.  It grows where a name is indexed; a part that gives
// up its names marks it stale, and it is then measured again from the parts'
// counts before the next match, so it is always the union over the parts as
// they stand when a match uses it.
struct Combined {
    StartSet start;
    bool stale = false;
};

struct Part {
    const TamselMacro* data = nullptr;
    std::size_t tried_from = 0;
    bool grouped = false;
    std::vector<TamselMacro> records;    // copies of the table's records, compared, never read through
    std::vector<std::uint32_t> lengths;  // name length by entry
    // The names, with what a match needs of each name's first entry in its
    // slot (name_table.hpp): `first`, the entry's position, and
    // `first_tried`, the first at or behind `tried_from` (kNone for none;
    // only the system part, whose first entries are never tried, asks for
    // it).  In the dynamic part (`grouped`), whose entries stand in order of
    // descending name length, `first` counts from the first entry of the
    // name's length (see position()), so that an entry the library puts in
    // its place moves no count kept here.
    NameTable names;
    std::size_t long_names = 0;  // indexed entries with a name longer than kShortName
    std::array<std::uint32_t, 256> first_bytes{};
    // Bit l-1 of entry c: some indexed name of length l (up to kShortName)
    // begins with byte c.  Names are only added between releases.
    std::array<std::uint64_t, 256> lengths_by_first{};
    // Bit l-1 of entry c: some indexed name of length l (up to kShortName)
    // ends with byte c.  A match tries a length only where both tell that a
    // name of it can begin and end there, so that most lengths that cannot
    // match cost no probe of the hash.
    std::array<std::uint64_t, 256> lengths_by_last{};
    // Grouped: the indexed entries of each name length, and of a length
    // greater than each.
    std::array<std::uint32_t, kShortName + 1> of_length{};
    std::array<std::uint32_t, kShortName + 1> longer_than{};
    std::size_t inversions = 0;   // entries whose name is shorter than the next one's
    // Grouped: the last `pending` records and lengths, in the order the
    // library added them, whose places in the table (Session::sort_last puts
    // each behind every longer or equal name) the arrays do not show yet.
    // The table then stands in order of descending name length, and is the
    // stable merge of the entries in front of them with them (settle()): a
    // definition moves the table's entries behind its place, but the view's
    // copies only once for every kMostPending definitions.
    std::size_t pending = 0;
    std::uint32_t pending_shortest = 0;  // the shortest name length among them
    static constexpr std::size_t kMostPending = 64;
    bool indexed = false;         // names, first_bytes and lengths_by_first filled; references held
    bool built = false;           // records copied from the table at `data`
    std::size_t quiet_calls = 0;  // calls since the last build that found the table unchanged
    Combined* combined = nullptr;  // the view's, told of every name indexed and given up

    Part() = default;
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;
    ~Part() { release(); }

    // The position in the table of the entry a match found.
    std::size_t position(std::uint32_t first, std::size_t length) const noexcept {
        return grouped ? longer_than[length] + first : first;
    }

    bool inverted(std::size_t i) const noexcept { return i + 1 < lengths.size() && lengths[i] < lengths[i + 1]; }

    // Whether the table's entry i - 1 (i > 0) has a shorter name than its
    // entry i, which the arrays hold at i, behind the pending ones.
    bool inverted_before(std::size_t i) const noexcept {
        return pending == 0 ? inverted(i - 1) : shortest_of(i) < lengths[i];
    }
    // Of the table's first `count` entries, while some are pending (the
    // pending ones end at `count`): the length of the shortest name (the
    // table's entry count - 1), and how many names have `length` or more.
    std::uint32_t shortest_of(std::size_t count) const noexcept;
    std::size_t longer_or_equal(std::size_t count, std::uint32_t length) const noexcept;
    // Puts the first `count` records and lengths (the pending ones end
    // there) in the table's order; none is pending afterwards.
    void settle(std::size_t count) noexcept;
    // Counts the entry at `i`, behind the pending ones, among them.
    void add_pending(std::size_t i) noexcept {
        pending_shortest = pending == 0 ? lengths[i] : std::min(pending_shortest, lengths[i]);
        ++pending;
    }

    // Gives up the names (their references) and everything copied.
    void release() noexcept;
    // Whether the table is, record for record, the one copied (the pending
    // records settled first).
    bool fits(const TamselMacro* table) noexcept;
    // Enters the name of record i, taking a reference on it.
    void index(std::size_t i);
    // Copies the table; with `want_index` its names go into the hash too
    // (see part.cpp).
    void build(const TamselMacro* table, std::size_t tried, bool needs_order, bool want_index);
};

}  // namespace tamsel::expansion::kept

#endif  // TAMSEL_KEPT_PART_HPP
