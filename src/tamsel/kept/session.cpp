// The guard of a call that takes tables and the view of one call (see
// session.hpp).
#include "kept/session.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "kept/matcher.hpp"
#include "kept/views.hpp"
#include "tamsel/tamsel_mm.h"

namespace tamsel::expansion {

using kept::g_calls;
using kept::g_use;
using kept::g_views;
using kept::KeptView;
using kept::Part;

namespace {

std::atomic<std::size_t> g_served{0};

// (Calls made while the tests switch the views off are not counted: the
// differential tests' twin without views works on tables of its own.)
bool counting() noexcept {
    return g_views.load(std::memory_order_relaxed) != 0 && g_use.load(std::memory_order_relaxed);
}

}  // namespace

TablesCall::TablesCall(const TamselMacro* special, const TamselMacro* system, const TamselMacro* dynamic) noexcept {
    const void* const tables[3] = {special, system, dynamic};
    vouched_ = TamselMMTakeVouch(tables, 3) != 0;
    // A call without the word is counted at once; one with it is counted
    // by its view (or, with none, when it ends).
    if (!vouched_) {
        count();
        if (g_views.load(std::memory_order_relaxed) != 0) kept::look_around();
    }
}

TablesCall::TablesCall() noexcept {
    (void)TamselMMTakeVouch(nullptr, 0);
    count();
    if (g_views.load(std::memory_order_relaxed) != 0) kept::look_around();
}

TablesCall::~TablesCall() {
    if (!counted_) count();
}

std::uint64_t TablesCall::count() noexcept {
    counted_ = true;
    if (!counting()) return g_calls.load(std::memory_order_acquire);
    return g_calls.fetch_add(1, std::memory_order_acq_rel) + 1;
}

Session::Session(TablesCall& call, const TamselMacro* special, const TamselMacro* system, const TamselMacro* dynamic) {
    if (!call.vouched() || !g_use.load(std::memory_order_relaxed) ||
        table_count(special) + table_count(system) + table_count(dynamic) < kLeastEntries)
        return;
    try {
        view_ = kept::take_view(dynamic, slot_);
        if (view_ == nullptr) return;  // every view in use: the call works without one
        if (view_->fit(Tables{special, system, dynamic})) {
            call.trusted();
        } else {
            view_->fitted_at = call.count();
        }
    } catch (...) {
        lost();  // out of memory: work without a view
    }
}

Session::~Session() {
    if (view_ != nullptr) kept::put_back(view_, slot_, false);
}

void Session::lost() noexcept {
    if (view_ != nullptr) kept::put_back(std::exchange(view_, nullptr), slot_, true);
}

bool Session::expand(TextBuilder& out, std::string_view input, const Tables& tables) {
    if (view_ == nullptr) return false;
    const std::array<Part, 3>& parts = view_->parts;
    for (const Part& part : parts)
        if (!part.indexed || part.long_names != 0) return false;
    if (parts[2].inversions != 0) return false;  // the dynamic table out of order: index order decides
    const std::size_t entries = parts[0].records.size() + parts[1].records.size() + parts[2].records.size();
    if (input.size() > kKeptInputPerEntry * entries) return false;
    expand_through(out, input, tables, kept::KeptMatcher(*view_, tables));
    // Counted for the tests without a locked instruction, which would cost
    // every expansion as much as a short match: calls on several threads at
    // once may count one expansion fewer.
    g_served.store(g_served.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return true;
}

int Session::defined(std::string_view name) const {
    if (view_ == nullptr) return -1;
    for (const Part& part : view_->parts)
        if (!part.indexed) return -1;
    for (const Part& part : view_->parts) {
        if (name.empty()) {
            // An empty name is found where an entry's name is empty.
            if (std::find(part.lengths.begin(), part.lengths.end(), 0u) != part.lengths.end()) return 1;
        } else if (part.names.contains(name)) {
            return 1;
        }
    }
    return 0;
}

void Session::appended(bool special, const TamselMacro* table) {
    if (view_ == nullptr) return;
    Part& part = view_->parts[special ? 1 : 2];
    // The lengths are kept in step with the records where they were measured.
    const bool measured = part.lengths.size() == part.records.size();
    try {
        part.records.push_back(TamselMacro{nullptr, nullptr});
        if (measured) part.lengths.push_back(0);
    } catch (...) {
        return lost();  // the view is only a help: the call goes on without it
    }
    // Growing keeps the entries (a shared table is copied first): the block
    // may move, and the count and the new empty entry are checked here.
    part.data = table;
    if (table_count(table) != part.records.size() || table[part.records.size() - 1].Name != nullptr ||
        table[part.records.size() - 1].Value != nullptr)
        lost();
}

void Session::stored(bool special, const TamselMacro* table) {
    if (view_ == nullptr) return;
    Part& part = view_->parts[special ? 1 : 2];
    const std::size_t i = part.records.size() - 1;
    if (part.data != table || table_count(table) != part.records.size()) return lost();
    if (part.lengths.size() != part.records.size()) {
        part.records[i] = table[i];
        return;
    }
    const bool before = i > 0 && part.inverted_before(i);
    part.records[i] = table[i];
    part.lengths[i] = static_cast<std::uint32_t>(text_length(table[i].Name));
    if (i > 0) part.inversions = part.inversions + part.inverted_before(i) - before;
    if (!part.indexed) return;
    try {
        part.index(i);
    } catch (...) {
        part.records[i].Name = nullptr;  // no reference held
        return lost();
    }
}

bool Session::sort_last(TamselTable* dynamic) {
    if (view_ == nullptr) return false;
    Part& part = view_->parts[2];
    const std::size_t n = part.records.size();
    if (!part.indexed || part.data != *dynamic || n != table_count(*dynamic)) return false;
    if (n < 2) return true;
    const bool last_inverted = part.inverted_before(n - 1);
    if (part.inversions != static_cast<std::size_t>(last_inverted)) return false;  // more than the last out of place
    if (!last_inverted && part.pending == 0) return true;  // already in order
    if (last_inverted) {
        // A stable sort puts the last entry behind every longer or equal name
        // (where index() counted it among the names of its length).  The
        // table is made its own first, which may fail: the view is then as
        // it was, its inversion still counted.
        const std::size_t at = part.longer_or_equal(n - 1, part.lengths[n - 1]);
        TamselMacro* entries = table_unique(dynamic);
        const TamselMacro moving = entries[n - 1];
        std::memmove(entries + at + 1, entries + at, (n - 1 - at) * sizeof(TamselMacro));
        entries[at] = moving;
        part.data = entries;
    }
    // The view's copies keep the last entry where it is, among the pending
    // ones (see part.hpp), settled once there are kMostPending of them.
    if (part.pending == Part::kMostPending) part.settle(n - 1);
    part.add_pending(n - 1);
    part.inversions = 0;
    return true;
}

void Session::resorted(const TamselMacro* dynamic) {
    if (view_ == nullptr) return;
    Part& part = view_->parts[2];
    if (part.indexed) return lost();
    // A part not indexed holds only the records: they are taken again.
    try {
        part.records.assign(dynamic, dynamic + table_count(dynamic));
        part.lengths.clear();
        part.data = dynamic;
    } catch (...) {
        lost();
    }
}

void drop_kept_views() noexcept { kept::give_up_all(); }

std::size_t kept_view_expansions() noexcept { return g_served.load(std::memory_order_relaxed); }

int kept_views() noexcept { return g_views.load(std::memory_order_acquire); }

void use_kept_views(bool use) noexcept { g_use.store(use, std::memory_order_relaxed); }

void check_kept_views(bool check) noexcept { kept::g_check.store(check, std::memory_order_relaxed); }

}  // namespace tamsel::expansion
