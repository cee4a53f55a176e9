// The kept views and their slots (see views.hpp).
#include "kept/views.hpp"

#include <mutex>
#include <utility>
#include <thread>

#include "tamsel/tamsel_mm.h"

namespace tamsel::expansion::kept {

std::atomic<std::uint64_t> g_calls{0};
std::atomic<int> g_views{0};
std::atomic<bool> g_check{true};
std::atomic<bool> g_use{true};

namespace {

// Calls that must find a table unchanged before a part of it that was
// changed is indexed again.
constexpr std::size_t kQuietCalls = 16;
// A call that finds its own view looks at whether the other views' tables
// are still there only every this many calls (one that needs a slot always
// does).
constexpr std::uint64_t kLookAround = 32;

}  // namespace

KeptView::KeptView() noexcept {
    for (Part& part : parts) part.combined = &combined;
    g_views.fetch_add(1, std::memory_order_acq_rel);
}

KeptView::~KeptView() { g_views.fetch_sub(1, std::memory_order_acq_rel); }

const Combined& KeptView::matched() noexcept {
    if (combined.stale) {
        combined.start = StartSet();
        for (const Part& part : parts) {
            for (std::size_t c = 0; c < 256; ++c)
                if (part.first_bytes[c] != 0) combined.start.add(static_cast<unsigned char>(c));
        }
        combined.stale = false;
    }
    return combined;
}

// With the host's word (every call with a view has it), a part that
// followed every change is taken as it stands when its table's address and
// count agree and no other call took tables since the view's last fitting.
bool KeptView::fit(const Tables& t) {
    const TamselMacro* tables[3] = {t.system, t.special, t.dynamic};
    const std::size_t tried[3] = {kSystemFirst, 0, 0};
    const bool trusted = fitted_at == g_calls.load(std::memory_order_acquire);
    if (trusted) {
        // Mostly every part is indexed and agrees: then the loop below
        // would only count the call quiet for each.
        bool all = true;
        for (int r = 0; r < 3; ++r) {
            const Part& part = parts[r];
            all = all && part.indexed && part.data == tables[r] && table_count(tables[r]) == part.records.size();
        }
        if (all) {
            for (Part& part : parts) ++part.quiet_calls;
            return true;
        }
    }
    for (int r = 0; r < 3; ++r) {
        Part& part = parts[r];
        const bool agrees =
            trusted && part.built && part.data == tables[r] && table_count(tables[r]) == part.records.size();
        const bool checked = (g_check.load(std::memory_order_relaxed) || !part.built) && !agrees;
        if (checked && !part.fits(tables[r])) {
            // A table is indexed only once it has stayed unchanged (but for
            // the library's own changes) for a while: the hash costs more to
            // build than several fresh expansions, so a table that keeps
            // changing under the library is not worth it.
            part.build(tables[r], tried[r], r == 2, part.built && part.quiet_calls >= kQuietCalls);
        } else if (++part.quiet_calls >= kQuietCalls && !part.indexed) {
            part.build(tables[r], tried[r], r == 2, true);
        }
    }
    return trusted;
}

bool KeptView::holds_any(const void* const* addresses, int count) const noexcept {
    for (const Part& part : parts)
        for (int i = 0; i < count; ++i)
            if (part.data != nullptr && part.data == addresses[i]) return true;
    return false;
}

namespace {

// Whether a table of the view is no longer a block of the memory manager.
bool tables_gone(const KeptView& v) noexcept {
    const void* blocks[3];
    int n = 0;
    for (const Part& part : v.parts)
        if (part.data != nullptr) blocks[n++] = detail::header_of(part.data);
    return n != 0 && TamselMMHandedOutAll(blocks, n) != n;
}

void TAMSEL_CALL given_back(const void* const* addresses, int32_t count) noexcept;

// The slots' lock: held for a few dozen instructions per call, so a flag
// spun on (yielding) costs less than a mutex and never waits long.
class SpinLock {
public:
    void lock() noexcept {
        while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    bool try_lock() noexcept { return !flag_.test_and_set(std::memory_order_acquire); }
    void unlock() noexcept { flag_.clear(std::memory_order_release); }

private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

struct Slots {
    SpinLock lock;
    std::array<KeptView*, kSlots> view{};
    std::array<bool, kSlots> busy{};    // taken by a call
    std::array<bool, kSlots> doomed{};  // given back while taken: given up when put back
    // Tables given back while the slot's view was taken: whether the view
    // holds them is asked when it is put back (its parts are the taking
    // call's until then).
    static constexpr int kPendingMost = 6;
    std::array<std::array<const void*, kPendingMost>, kSlots> pending{};
    std::array<int, kSlots> pending_count{};
    std::array<std::uint64_t, kSlots> used{};
    std::uint64_t uses = 0;

    Slots() noexcept { TamselMMAddKeeper(&given_back); }
    ~Slots() {
        TamselMMRemoveKeeper(&given_back);
        for (KeptView*& v : view) delete std::exchange(v, nullptr);
    }

    // Under the lock.
    void give_up(int i) noexcept {
        if (busy[i]) {
            doomed[i] = true;
        } else {
            delete std::exchange(view[i], nullptr);
        }
    }
};

Slots& slots() noexcept {
    static Slots all;
    return all;
}

// The host gave back what is kept for the tables at these addresses (all,
// for none given).  A view a call has taken is asked when it comes back
// (with more addresses pending than a slot notes, it is given up then).
void TAMSEL_CALL given_back(const void* const* addresses, int32_t count) noexcept {
    Slots& all = slots();
    std::lock_guard<SpinLock> g(all.lock);
    for (int i = 0; i < kSlots; ++i) {
        if (all.view[i] == nullptr) continue;
        if (addresses == nullptr || count <= 0) {
            all.give_up(i);
        } else if (!all.busy[i]) {
            if (all.view[i]->holds_any(addresses, count)) all.give_up(i);
        } else if (all.pending_count[i] + count > Slots::kPendingMost) {
            all.doomed[i] = true;
        } else {
            for (int32_t k = 0; k < count; ++k) all.pending[i][all.pending_count[i]++] = addresses[k];
        }
    }
}

}  // namespace

KeptView* take_view(const TamselMacro* dynamic, int& slot) {
    Slots& all = slots();
    std::lock_guard<SpinLock> g(all.lock);
    const std::uint64_t use = ++all.uses;
    int found = -1;
    for (int i = 0; i < kSlots && found < 0; ++i)
        if (all.view[i] != nullptr && !all.busy[i] && all.view[i]->parts[2].data == dynamic) found = i;
    int empty = -1, oldest = -1;
    if (found < 0 || use % kLookAround == 0) {
        for (int i = 0; i < kSlots; ++i) {
            if (i == found) continue;
            if (all.view[i] != nullptr && !all.busy[i] && tables_gone(*all.view[i]))
                delete std::exchange(all.view[i], nullptr);
            if (all.view[i] == nullptr) {
                if (empty < 0) empty = i;
            } else if (!all.busy[i] && (oldest < 0 || all.used[i] < all.used[oldest])) {
                oldest = i;
            }
        }
    }
    if (found < 0 && empty >= 0) {
        all.view[empty] = new KeptView();
        found = empty;
    } else if (found < 0 && oldest >= 0) {
        for (Part& part : all.view[oldest]->parts) part.release();
        all.view[oldest]->fitted_at = ~std::uint64_t{0};
        found = oldest;
    }
    if (found < 0) return nullptr;
    all.busy[found] = true;
    all.used[found] = use;
    slot = found;
    return all.view[found];
}

void put_back(KeptView* view, int slot, bool give_up) noexcept {
    Slots& all = slots();
    std::lock_guard<SpinLock> g(all.lock);
    if (all.view[slot] != view) return;  // cannot happen: a taken view stays in its slot
    all.busy[slot] = false;
    const int pending = std::exchange(all.pending_count[slot], 0);
    if (pending != 0 && view->holds_any(all.pending[slot].data(), pending)) give_up = true;
    if (give_up || all.doomed[slot]) {
        all.doomed[slot] = false;
        delete std::exchange(all.view[slot], nullptr);
    }
}

void give_up_all() noexcept { given_back(nullptr, 0); }

void look_around() noexcept {
    Slots& all = slots();
    std::unique_lock<SpinLock> g(all.lock, std::try_to_lock);
    if (!g.owns_lock()) return;
    for (int i = 0; i < kSlots; ++i)
        if (all.view[i] != nullptr && !all.busy[i] && tables_gone(*all.view[i])) delete std::exchange(all.view[i], nullptr);
}

}  // namespace tamsel::expansion::kept
