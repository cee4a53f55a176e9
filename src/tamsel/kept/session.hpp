// Kept views of the tables, for a host that gave its word for them, so that a
// short expansion or a definition against large tables costs time for the
// text, not for the tables.  The word and what it lets the library keep are
// described once, in tamsel_mm.h ("The host's word for its tables"); this
// folder is how the library keeps it:
//   name_table.hpp  the names of one table in a hash
//   part.*          one table's part of a view
//   views.*         the views and their slots, given up and given back
//   matcher.*       the expansion's matcher over a view
//   session.*       the one guard of every call that takes tables, and the
//                   view of one call
// A host that gives no word gets no view: nothing of its tables is kept once
// a call returns and no reference is taken on any of its texts.
#ifndef TAMSEL_KEPT_SESSION_HPP
#define TAMSEL_KEPT_SESSION_HPP

#include <cstdint>
#include <string_view>

#include "expansion_engine.hpp"
#include "uTamsel_Main.hpp"

namespace tamsel::expansion {

namespace kept {
class KeptView;
}

// Inputs up to this many characters per entry of the tables go through a
// view; longer ones are cheaper with an index of their own.
constexpr std::size_t kKeptInputPerEntry = 4;

// The guard of one exported call that takes tables: built first thing in
// every such routine (uTamsel_Main.cpp), it takes this thread's word (so a
// word serves exactly the next such call, used or not) and counts the call
// once, which every view that did not follow the call needs to know.  The
// library's functions that take or change tables take it as a parameter.
class TablesCall {
public:
    // A call on the three tables (special, system, dynamic: the values of
    // the host's variables).
    TablesCall(const TamselMacro* special, const TamselMacro* system, const TamselMacro* dynamic) noexcept;
    // A call on one table: it uses up the word, which is never for it.
    TablesCall() noexcept;
    ~TablesCall();
    TablesCall(const TablesCall&) = delete;
    TablesCall& operator=(const TablesCall&) = delete;

    // Whether the host gave its word for exactly these tables.
    bool vouched() const noexcept { return vouched_; }
    // The call is counted now (the count moves); returns the count it left.
    std::uint64_t count() noexcept;
    // The call trusted a view as the last call left it: it is counted
    // without moving the count (a move would cost every other view its
    // trust).
    void trusted() noexcept { counted_ = true; }

private:
    bool vouched_ = false;
    bool counted_ = false;
};

// The kept view of the tables for the length of one call.  The library's own
// changes to the tables during the call are told to it, so that it still fits
// them; a change it is not told of leaves it unfit for the rest of the call.
class Session {
public:
    // Tables with fewer entries than this are cheap enough without a view
    // (a walk against 15 entries took a sixth less time through a view than
    // with the plain scan).
    static constexpr std::size_t kLeastEntries = 8;

    // Only a call with the host's word (call.vouched()) gets a view.
    Session(TablesCall& call, const TamselMacro* special, const TamselMacro* system, const TamselMacro* dynamic);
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
    // A change of the tables that the view was not told of: the view is
    // given up.
    void lost() noexcept;

private:
    kept::KeptView* view_ = nullptr;
    int slot_ = -1;
};

// Gives up every kept view (what TamselMMGiveBack(NULL, 0) does); for the
// tests and the fuzz targets.
void drop_kept_views() noexcept;

// Expansions a view has served so far (exact on one thread; calls on several
// threads at once may miss some), and views that exist now (for the tests:
// that they reach them, and that none is made without the word).
std::size_t kept_view_expansions() noexcept;
int kept_views() noexcept;

// For the differential tests: when false, no call uses a view (every one
// computes afresh), and none is counted: the calls must be on tables no view
// is kept for.
void use_kept_views(bool use) noexcept;

// For the differential tests: when false, no view is checked against the
// tables before it is used (a deliberately stale view must then be caught).
void check_kept_views(bool check) noexcept;

}  // namespace tamsel::expansion

#endif  // TAMSEL_KEPT_SESSION_HPP
