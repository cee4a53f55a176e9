// The kept views and their slots.
//
// A view is the three parts (part.hpp) of one host's tables.  Views are made
// only for a call that comes with the host's word for its tables (see
// tamsel_mm.h), and at most kSlots of them exist.  Each holds a reference on
// every name it indexed, until it is given up:
//   - when the host gives back what is kept for its tables (TamselMMGiveBack);
//   - when a call finds that a table of the view is no longer a block of the
//     memory manager (the host released it);
//   - when a call needs a slot and every slot holds a view: the one used
//     longest ago goes;
//   - when a change of the library's own fails half way;
//   - at unload at the latest.
//
// Threads: a call takes a view out of its slot under the slots' lock and puts
// it back when done, so two calls never share one; a call that finds every
// view in use expands without one.
#ifndef TAMSEL_KEPT_VIEWS_HPP
#define TAMSEL_KEPT_VIEWS_HPP

#include <array>
#include <atomic>
#include <cstdint>

#include "kept/part.hpp"

namespace tamsel::expansion::kept {

constexpr int kSlots = 4;

// Calls that take tables, counted while a view exists (see TablesCall in
// session.hpp for when a call counts).  A view remembers the count its last
// fitting left; a host's word spares the comparison only while the count
// still stands there, that is, when the last call on any tables fitted or
// trusted this very view.
extern std::atomic<std::uint64_t> g_calls;
// Views that exist: with none, there is nothing to count for.
extern std::atomic<int> g_views;
// For the tests (see session.hpp).
extern std::atomic<bool> g_check;
extern std::atomic<bool> g_use;

class KeptView {
public:
    KeptView() noexcept;
    ~KeptView();
    KeptView(const KeptView&) = delete;
    KeptView& operator=(const KeptView&) = delete;

    // Before the parts, which tell it of their release as they go.
    Combined combined;
    // The roles in the order they are tried: system, special, dynamic.
    std::array<Part, 3> parts;
    // The count of calls (g_calls) its last fitting left.
    std::uint64_t fitted_at = ~std::uint64_t{0};

    // The combined first bytes, measured again if a part gave up names since
    // they were last measured.
    const Combined& matched() noexcept;

    // Fits the parts to the tables; true when it trusted them as they stood
    // on the host's word (the count of calls then need not move), false
    // when it compared them.  A failure (out of memory) leaves the view unfit;
    // the caller then gives it up.
    bool fit(const Tables& t);

    // Whether one of its tables stands at one of these addresses.
    bool holds_any(const void* const* addresses, int count) const noexcept;
};

// The view for these tables: the one kept for the same dynamic table if it is
// free, else a new one in a free slot, else the view used longest ago,
// emptied; null when every slot's view is in use.  `slot` tells where it goes
// back.
KeptView* take_view(const TamselMacro* dynamic, int& slot);
// Puts a view taken back in its slot; with `give_up` (or when it was given
// back while in use) it is given up instead.
void put_back(KeptView* view, int slot, bool give_up) noexcept;
// Gives up every view not in use, and marks those in use to be given up.
void give_up_all() noexcept;
// Gives up the views not in use whose tables are gone (a call without the
// word does this, so that a host that stopped giving it does not keep names
// of released tables held); nothing when another call holds the slots.
void look_around() noexcept;

}  // namespace tamsel::expansion::kept

#endif  // TAMSEL_KEPT_VIEWS_HPP
