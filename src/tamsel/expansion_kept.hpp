// Names kept between calls, so that a short expansion or a definition against
// large tables costs time for the text, not for the tables.
//
// What is kept: up to kSlots views, each of the three tables of one host: a
// copy of each table's records (the two text addresses of every entry), the
// length of every name, and a hash of the names of each table (the first
// entry of each name).  A view holds a reference on every name text it has
// copied, so the host no longer holds the only reference: a host that copies
// a shared text before it changes it (the rule for every text) cannot change
// those bytes in place.  The records themselves (the addresses, the count,
// the order) the host may change in place at any time; each call therefore
// compares the tables with the copies first, a sequential pass over the
// records, and builds a table's part of the view again when they differ (its
// hash only once the table has been found unchanged 16 calls in a row), unless
// the dynamic table is the copy with one entry inserted, which is taken in.
// Values are never kept: a match reads the entry's value as it stands.
//
// Memory: about 100 bytes per entry of the tables a view was made for, for at
// most kSlots views, plus the name texts whose last reference a view holds.
// A view is given up when a call finds another host's tables in every slot
// (the oldest goes), when a change of the library's own fails half way, and
// at unload at the latest.
//
// Threads: a call takes a view out of its slot (an atomic exchange) and puts
// it back when done, so two calls never share one; a call that finds no view
// free expands without one.
#ifndef TAMSEL_EXPANSION_KEPT_HPP
#define TAMSEL_EXPANSION_KEPT_HPP

#include <memory>

#include "expansion_engine.hpp"
#include "uTamsel_Main.hpp"

namespace tamsel::expansion {

class KeptView;

// Inputs up to this many characters per entry of the tables go through a
// view; longer ones are cheaper with an index of their own.
constexpr std::size_t kKeptInputPerEntry = 4;

// The kept view of the tables for the length of one exported call.  The
// library's own changes to the tables during the call are told to it, so
// that it still fits them; a change it is not told of leaves it unfit for
// the rest of the call.
class Session {
public:
    // Tables with fewer entries than this are cheap enough without a view.
    // A lower bound would save work on tables of a few dozen entries, but a
    // view holds a reference on every name it copied, so names a host drops
    // from a small table would stay allocated until the view is given up.
    static constexpr std::size_t kLeastEntries = 256;
    // With the host's word for its tables, a view serves smaller tables too
    // (a walk against 15 entries took a sixth less time through a view than
    // with the plain scan): such a host changes them through the library,
    // whose undefinitions make the view give up the dropped names at the
    // next call.
    static constexpr std::size_t kLeastEntriesVouched = 8;

    Session(const TamselMacro* special, const TamselMacro* system, const TamselMacro* dynamic);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Whether the view fits the tables handed in and can answer.
    bool ready() const noexcept { return view_ != nullptr; }

    // Expands `input` against the tables (as they now stand, the library's
    // own changes told) through the view, as expand() would; false (nothing
    // appended) when the view cannot serve this input.
    bool expand(TextBuilder& out, std::string_view input, const Tables& tables);

    // Whether the name stands in one of the three tables; -1 when the view
    // cannot tell, else 0 or 1.
    int defined(std::string_view name) const;

    // The library appended an empty entry to the special or dynamic table
    // (which now begins at `table`).
    void appended(bool special, const TamselMacro* table);
    // The library stored name and value into the last entry of that table.
    void stored(bool special, const TamselMacro* table);
    // Puts the dynamic table's last entry in its place by name length, as
    // sort_dynamic_macros would; false when the view cannot (the caller
    // then sorts).
    bool sort_last(TamselTable* dynamic);
    // The library sorted the dynamic table itself (sort_last could not).
    void resorted(const TamselMacro* dynamic);
    // A change of the tables that the view was not told of.
    void lost() noexcept;

private:
    std::unique_ptr<KeptView> view_;
    int slot_ = -1;
};

// A call that takes tables but makes no Session uses up the host's word for
// them (TamselMMVouch) this way, at its start, and is counted: a view it did
// not fit to its tables may not be trusted on a later word without comparing
// it again.  That also covers any change the call goes on to make to the
// tables (an undefinition, a host's sort).  A Session takes the word itself.
void forget_vouch() noexcept;

// Gives up every kept view (the views are given up at unload in any case);
// for the tests.
void drop_kept_views() noexcept;

// Expansions a view has served so far (for the tests: that they reach it).
std::size_t kept_view_expansions() noexcept;

// For the differential tests: when false, no call uses a view (every one
// computes afresh), and none is counted against a host's word for its tables:
// the calls must be on tables no view is kept for.
void use_kept_views(bool use) noexcept;

// For the differential tests: when false, no view is checked against the
// tables before it is used (a deliberately stale view must then be caught).
void check_kept_views(bool check) noexcept;

}  // namespace tamsel::expansion

#endif  // TAMSEL_EXPANSION_KEPT_HPP
