// The kept views of the tables (see expansion_kept.hpp).
#include "expansion_kept.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "expansion_match.hpp"

namespace tamsel::expansion {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// Names up to this length are looked up by length at each position; a table
// with a longer name is left to the fresh matchers, whose cost does not grow
// with the number of lengths.
constexpr std::size_t kLongestKept = 64;
// Calls that must find a table unchanged before a part of it that the host
// changed is indexed again.
constexpr std::size_t kQuietCalls = 16;

std::atomic<bool> g_check{true};
std::atomic<bool> g_use{true};
std::atomic<std::size_t> g_served{0};
// Calls that take tables, counted where a view may need to know of them:
// every such call counts one at its start (a Session when it fits a view or
// works without one, forget_vouch otherwise), except one that trusts a view
// on the host's word, which leaves the count where that view's fitting left
// it.  A view remembers the count its last fitting left; a host's word spares
// the comparison only while the count still stands there, that is, when the
// last call on any tables fitted or trusted this very view.  The changes a
// call makes that its view does not follow need no count of their own: such
// a call either works without a view (counted at its start) or loses its
// view, and no other view can stand at the count then.
std::atomic<std::uint64_t> g_calls{0};
// Views that exist: with none, there is nothing to count for.
std::atomic<int> g_views{0};

// (Calls made while the tests switch the views off are not counted: the
// differential tests' twin without views works on tables of its own.)
void count_call() noexcept {
    if (g_views.load(std::memory_order_relaxed) != 0 && g_use.load(std::memory_order_relaxed))
        g_calls.fetch_add(1, std::memory_order_acq_rel);
}

// Takes the thread's word (carried by the memory manager): whether the host
// gave it for exactly these tables.
bool take_vouch(const TamselMacro* special, const TamselMacro* system, const TamselMacro* dynamic) noexcept {
    const void* const tables[3] = {special, system, dynamic};
    return TamselMMTakeVouch(tables, 3) != 0;
}

// The hash of a name: FNV-1a over its bytes, then mixed.  The unmixed value
// of a text's first l bytes follows from that of its first l - 1, so a match
// hashes every length it tries at one position in one pass.
constexpr std::uint64_t kHashSeed = 0xcbf29ce484222325ull;
constexpr std::uint64_t hash_step(std::uint64_t h, unsigned char c) noexcept { return (h ^ c) * 0x100000001b3ull; }
constexpr std::uint64_t hash_mix(std::uint64_t h) noexcept {
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 29);
}
std::uint64_t hash_of(std::string_view s) noexcept {
    std::uint64_t h = kHashSeed;
    for (unsigned char c : s) h = hash_step(h, c);
    return hash_mix(h);
}

// The names of one table, each with what a match needs of its first entry:
// open addressing in one array, half the hash kept beside each name so that a
// probe compares bytes only where the hashes agree.  Names are only added;
// a table that changes is indexed again from nothing.
template <class Value>
class NameTable {
public:
    // The name's first eight bytes are kept in the slot, so a name of up to
    // eight bytes is compared without reading its text (a cache miss in a
    // large table).
    struct Slot {
        std::uint32_t tag;  // the high half of the name's hash
        std::uint32_t length;
        std::uint64_t head;  // head_of the name
        const char* name;    // null: an empty slot
        Value value;
    };
    static constexpr std::uint32_t tag_of(std::uint64_t hash) noexcept { return static_cast<std::uint32_t>(hash >> 32); }
    // The first eight bytes of a name (fewer for a shorter one), byte i at
    // bits 8i to 8i+7, the rest zero.
    static std::uint64_t head_of(const char* name, std::size_t length) noexcept {
        std::uint64_t head = 0;
        for (std::size_t i = 0; i < length && i < 8; ++i)
            head |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
        return head;
    }

    void clear() noexcept {
        slots_.clear();
        mask_ = 0;
        size_ = 0;
    }
    // Room for n names without growing (at most half the slots used).
    void reserve(std::size_t n) {
        std::size_t want = 16;
        while (want < 2 * n) want *= 2;
        if (want > slots_.size()) rehash(want);
    }

    // The slot of the name, added with `value` if it was not there; the
    // second member tells whether it was added.
    std::pair<Slot*, bool> try_emplace(std::string_view name, std::uint64_t hash, const Value& value) {
        if (2 * (size_ + 1) > slots_.size()) rehash(slots_.empty() ? 16 : 2 * slots_.size());
        for (std::size_t i = static_cast<std::size_t>(hash) & mask_;; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.name == nullptr) {
                s = Slot{tag_of(hash), static_cast<std::uint32_t>(name.size()), head_of(name.data(), name.size()),
                         name.data(), value};
                ++size_;
                return {&s, true};
            }
            if (s.tag == tag_of(hash) && s.length == name.size() && equal_short(s.name, name.data(), name.size()))
                return {&s, false};
        }
    }

    // `head` is head_of(name, length).
    const Slot* find(const char* name, std::size_t length, std::uint64_t hash, std::uint64_t head) const noexcept {
        if (size_ == 0) return nullptr;
        const std::uint32_t tag = tag_of(hash);
        for (std::size_t i = static_cast<std::size_t>(hash) & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.name == nullptr) return nullptr;
            if (s.head == head && s.tag == tag && s.length == length &&
                (length <= 8 || equal_short(s.name + 8, name + 8, length - 8)))
                return &s;
        }
    }
    bool contains(std::string_view name) const noexcept {
        return find(name.data(), name.size(), hash_of(name), head_of(name.data(), name.size())) != nullptr;
    }

private:
    void rehash(std::size_t count) {
        std::vector<Slot> old(count, Slot{0, 0, 0, nullptr, Value{}});
        old.swap(slots_);
        mask_ = count - 1;
        for (const Slot& s : old) {
            if (s.name == nullptr) continue;
            std::size_t i = static_cast<std::size_t>(hash_of(std::string_view(s.name, s.length))) & mask_;
            while (slots_[i].name != nullptr) i = (i + 1) & mask_;
            slots_[i] = s;
        }
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

// What a matcher over all three parts of a view starts from: the first bytes
// of every indexed name.  It grows where a name is indexed; a part that gives
// up its names marks it stale, and it is then measured again from the parts'
// counts before the next match, so it is always the union over the parts as
// they stand when a match uses it.
struct Combined {
    StartSet start;
    bool stale = false;
};

// One table's part of a view.
struct Part {
    struct First {
        std::uint32_t first;        // the first entry of the name
        std::uint32_t first_tried;  // the first at or behind `tried_from`
        const char* value;          // the value of the first entry
    };

    const TamselMacro* data = nullptr;
    std::size_t tried_from = 0;
    std::vector<TamselMacro> records;    // copies; a reference held on each name
    std::vector<std::uint32_t> lengths;  // name length by entry
    NameTable<First> names;
    std::size_t long_names = 0;
    std::array<std::uint32_t, 256> first_bytes{};
    // Bit l-1 of entry c: some indexed name of length l (up to kLongestKept)
    // begins with byte c.  Names are only added between releases.
    std::array<std::uint64_t, 256> lengths_by_first{};
    std::size_t inversions = 0;  // entries whose name is shorter than the next one's
    bool indexed = false;        // names, first_bytes and lengths_by_first filled; references held
    bool built = false;          // records copied from the table at `data`
    std::size_t quiet_calls = 0;  // calls since the last build that found the table unchanged
    Combined* combined = nullptr;  // the view's, told of every name indexed and given up

    ~Part() { release(); }

    void release() noexcept {
        if (combined != nullptr) combined->stale = true;
        if (indexed)
            for (const TamselMacro& m : records) text_release_quiet(m.Name);
        indexed = built = false;
        records.clear();
        lengths.clear();
        names.clear();
        first_bytes.fill(0);
        lengths_by_first.fill(0);
        long_names = inversions = 0;
        data = nullptr;
    }

    bool fits(const TamselMacro* table) const noexcept {
        const std::size_t n = table_count(table);
        return built && table == data && n == records.size() &&
               (n == 0 || std::memcmp(table, records.data(), n * sizeof(TamselMacro)) == 0);
    }

    bool inverted(std::size_t i) const noexcept { return i + 1 < lengths.size() && lengths[i] < lengths[i + 1]; }

    // Adds the name of entry i (already in records and lengths) to the hash
    // and takes a reference on it.
    void index(std::size_t i) {
        const char* name = records[i].Name;
        const std::size_t length = lengths[i];
        if (length == 0) return;
        const auto at = static_cast<std::uint32_t>(i);
        const std::string_view key(name, length);
        auto* slot = names.try_emplace(key, hash_of(key), First{at, kNone, records[i].Value}).first;
        detail::add_ref(records[i].Name);
        if (i >= tried_from && slot->value.first_tried == kNone) slot->value.first_tried = at;
        if (length <= kLongestKept) {
            lengths_by_first[static_cast<unsigned char>(name[0])] |= std::uint64_t{1} << (length - 1);
        } else {
            ++long_names;
        }
        ++first_bytes[static_cast<unsigned char>(name[0])];
        if (combined != nullptr) combined->start.add(static_cast<unsigned char>(name[0]));
    }

    // Takes in a table that is the copied one with one entry inserted
    // somewhere (a host that enters a definition and puts it in its place);
    // false, with the part as it was, when the table is not that or the new
    // name is already there.
    bool take_insertion(const TamselMacro* table) {
        const std::size_t n = records.size();
        if (!indexed || table_count(table) != n + 1) return false;
        std::size_t k = 0;
        while (k < n && records[k].Name == table[k].Name && records[k].Value == table[k].Value) ++k;
        if (k < n && std::memcmp(table + k + 1, records.data() + k, (n - k) * sizeof(TamselMacro)) != 0) return false;
        const TamselMacro added = table[k];
        const auto length = static_cast<std::uint32_t>(text_length(added.Name));
        if (length != 0 && names.contains(std::string_view(added.Name, length))) return false;
        const std::size_t before = (k > 0 && k < n && lengths[k - 1] < lengths[k]) ? 1 : 0;
        records.insert(records.begin() + static_cast<std::ptrdiff_t>(k), added);
        lengths.insert(lengths.begin() + static_cast<std::ptrdiff_t>(k), length);
        try {
            index(k);
        } catch (...) {
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(k));  // no reference taken
            lengths.erase(lengths.begin() + static_cast<std::ptrdiff_t>(k));
            return false;
        }
        inversions = inversions - before + (k > 0 && inverted(k - 1)) + inverted(k);
        data = table;
        return true;
    }

    // Copies the table.  Its names go into the hash only when the table is
    // in order of descending name length but for its last entry (the order
    // the library keeps the dynamic table in), or is not the dynamic table:
    // otherwise the part only tells that the table is unchanged.
    void build(const TamselMacro* table, std::size_t tried, bool needs_order, bool want_index) {
        release();
        built = true;
        quiet_calls = 0;
        data = table;
        tried_from = tried;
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
};

}  // namespace

class KeptView {
public:
    KeptView() noexcept {
        for (Part& part : parts) part.combined = &combined;
        g_views.fetch_add(1, std::memory_order_acq_rel);
    }
    ~KeptView() { g_views.fetch_sub(1, std::memory_order_acq_rel); }
    KeptView(const KeptView&) = delete;
    KeptView& operator=(const KeptView&) = delete;

    // Before the parts, which tell it of their release as they go.
    Combined combined;
    // The roles in the order they are tried: system, special, dynamic.
    std::array<Part, 3> parts;

    // The combined first bytes, measured again if a part gave up names since
    // they were last measured.
    const Combined& matched() noexcept {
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
    // The count of calls (g_calls) its last fitting left: while it stands
    // there, no call took tables since and no change went past the view.
    std::uint64_t fitted_at = ~std::uint64_t{0};

    // Fits the parts to the tables.  With `vouched` (the host's word that it
    // changed nothing) a part that followed every change is taken as it
    // stands when its table's address and count agree.  A failure leaves the
    // view unfit; the caller then gives it up.
    bool check(const Tables& t, bool vouched) {
        const TamselMacro* tables[3] = {t.system, t.special, t.dynamic};
        const std::size_t tried[3] = {kSystemFirst, 0, 0};
        const bool trusted = vouched && fitted_at == g_calls.load(std::memory_order_acquire);
        for (int r = 0; r < 3; ++r) {
            Part& part = parts[r];
            const bool agrees = trusted && part.built && part.data == tables[r] &&
                                table_count(tables[r]) == part.records.size();
            const bool checked = (g_check.load(std::memory_order_relaxed) || !part.built) && !agrees;
            if (checked && !part.fits(tables[r]) && !(r == 2 && part.take_insertion(tables[r]))) {
                // A table is indexed only once it has stayed unchanged (but
                // for the library's own changes) for a while: the hash costs
                // more to build than several fresh expansions, so a table the
                // host keeps changing, or a view made for a call that finds
                // every view of its tables taken, is not worth it.
                part.build(tables[r], tried[r], r == 2, part.built && part.quiet_calls >= kQuietCalls);
            } else if (++part.quiet_calls >= kQuietCalls && !part.indexed) {
                part.build(tables[r], tried[r], r == 2, true);
            }
        }
        // A view trusted as it stood is still the one the last call fitted:
        // the count need not move (a move would cost every other view its
        // trust).
        if (!trusted) fitted_at = g_calls.fetch_add(1, std::memory_order_acq_rel) + 1;
        return true;
    }
};

namespace {

constexpr int kSlots = 4;

struct Slots {
    std::array<std::atomic<KeptView*>, kSlots> slots{};
    ~Slots() {
        for (auto& s : slots) delete s.exchange(nullptr);
    }
};

Slots& slots() noexcept {
    static Slots all;
    return all;
}

// The view for these tables: the one whose dynamic table is the same block if
// there is one, else a new one for a free slot, else the first slot's view,
// emptied.
std::unique_ptr<KeptView> take(const TamselMacro* dynamic, int& slot) {
    Slots& all = slots();
    for (int i = 0; i < kSlots; ++i) {
        KeptView* v = all.slots[i].exchange(nullptr, std::memory_order_acq_rel);
        if (v == nullptr) continue;
        if (v->parts[2].data == dynamic) {
            slot = i;
            return std::unique_ptr<KeptView>(v);
        }
        KeptView* none = nullptr;
        if (!all.slots[i].compare_exchange_strong(none, v, std::memory_order_acq_rel)) delete v;
    }
    for (int i = 0; i < kSlots; ++i) {
        if (all.slots[i].load(std::memory_order_acquire) == nullptr) {
            slot = i;
            return std::make_unique<KeptView>();
        }
    }
    slot = 0;
    std::unique_ptr<KeptView> old(all.slots[0].exchange(nullptr, std::memory_order_acq_rel));
    if (old == nullptr) return std::make_unique<KeptView>();
    for (Part& part : old->parts) part.release();
    return old;
}

void give_back(std::unique_ptr<KeptView> view, int slot) noexcept {
    KeptView* none = nullptr;
    if (slots().slots[slot].compare_exchange_strong(none, view.get(), std::memory_order_acq_rel)) view.release();
}

std::size_t entries_of(const TamselMacro* special, const TamselMacro* system, const TamselMacro* dynamic) noexcept {
    return table_count(special) + table_count(system) + table_count(dynamic);
}

// The names of a view, matched by looking up each length that occurs.
class KeptMatcher final : public NameSource {
public:
    // The first bytes come kept with the view, so a call does not measure
    // them again.
    explicit KeptMatcher(KeptView& v) : v_(v), start_(v.matched().start) {}
    const StartSet& start() const noexcept override { return start_; }

    bool match(const char* p, std::size_t rest, Hit& hit) const noexcept override {
        // The lengths that can match here, and the hash of each prefix up to
        // the longest, in one pass.
        const unsigned char first = static_cast<unsigned char>(*p);
        const std::uint64_t by_role[3] = {v_.parts[0].lengths_by_first[first], v_.parts[1].lengths_by_first[first],
                                          v_.parts[2].lengths_by_first[first]};
        std::uint64_t left =
            (by_role[0] | by_role[1] | by_role[2]) & (rest >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << rest) - 1);
        if (left == 0) return false;
        const std::size_t longest = static_cast<std::size_t>(64 - std::countl_zero(left));
        std::uint64_t prefix[kLongestKept + 1];
        std::uint64_t heads[9];  // heads[l]: head_of(p, l), for l up to 8
        std::uint64_t h = kHashSeed, head = 0;
        for (std::size_t l = 1; l <= longest; ++l) {
            const auto c = static_cast<unsigned char>(p[l - 1]);
            prefix[l] = h = hash_step(h, c);
            if (l <= 8) heads[l] = head |= std::uint64_t{c} << (8 * (l - 1));
        }
        int best_role = 3;
        std::uint32_t best_index = kNone;
        while (left != 0) {
            const int top = 63 - std::countl_zero(left);
            left &= ~(std::uint64_t{1} << top);
            const std::size_t length = static_cast<std::size_t>(top) + 1;  // longest first
            const std::uint64_t hash = hash_mix(prefix[length]);
            const std::uint64_t bit = std::uint64_t{1} << top;
            for (int r = 0; r < best_role || (r == best_role && r < 2); ++r) {
                const Part& part = v_.parts[r];
                if ((by_role[r] & bit) == 0) continue;
                const auto* slot = part.names.find(p, length, hash, heads[length < 8 ? length : 8]);
                if (slot == nullptr) continue;
                const Part::First& f = slot->value;
                if (r == 0) {  // the system table: its name is copied
                    if (f.first_tried == kNone || (r == best_role && f.first_tried >= best_index)) continue;
                    best_role = 0;
                    best_index = f.first_tried;
                    hit = Hit{slot->name, length, length};
                } else if (r == 1) {
                    if (r == best_role && f.first >= best_index) continue;
                    best_role = 1;
                    best_index = f.first;
                    hit = Hit{f.value, text_length(f.value), length};
                } else {
                    // Longest first, and the dynamic table is in order of
                    // descending length: the first found is the first entry.
                    best_role = 2;
                    hit = Hit{f.value, text_length(f.value), length};
                }
                break;
            }
            // Shorter names can still win only in the roles tried before
            // the best found (or in its own, for the system and special ones).
            if (best_role < 3) left &= best_role == 0 ? by_role[0] : by_role[0] | by_role[1];
        }
        return best_role < 3;
    }

private:
    const KeptView& v_;
    const StartSet& start_;
};

}  // namespace

Session::Session(const TamselMacro* special, const TamselMacro* system, const TamselMacro* dynamic) {
    const bool vouched = take_vouch(special, system, dynamic);
    if (entries_of(special, system, dynamic) < (vouched ? kLeastEntriesVouched : kLeastEntries) ||
        !g_use.load(std::memory_order_relaxed)) {
        count_call();
        return;
    }
    view_ = take(dynamic, slot_);
    try {
        view_->check(Tables{special, system, dynamic}, vouched);
    } catch (...) {
        view_.reset();  // out of memory: work without a view
        count_call();
    }
}

Session::~Session() {
    if (view_ != nullptr) give_back(std::move(view_), slot_);
}

void Session::lost() noexcept { view_.reset(); }

bool Session::expand(TextBuilder& out, std::string_view input, const Tables& tables) {
    if (view_ == nullptr) return false;
    const std::array<Part, 3>& parts = view_->parts;
    for (const Part& part : parts)
        if (!part.indexed || part.long_names != 0) return false;
    if (parts[2].inversions != 0) return false;  // the dynamic table out of order: index order decides
    const std::size_t entries = parts[0].records.size() + parts[1].records.size() + parts[2].records.size();
    if (input.size() > kKeptInputPerEntry * entries) return false;
    expand_through(out, input, tables, KeptMatcher(*view_));
    g_served.fetch_add(1, std::memory_order_relaxed);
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
    const bool before = i > 0 && part.inverted(i - 1);
    part.records[i] = table[i];
    part.lengths[i] = static_cast<std::uint32_t>(text_length(table[i].Name));
    if (i > 0) part.inversions = part.inversions + part.inverted(i - 1) - before;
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
    const bool last_inverted = part.inverted(n - 2);
    if (part.inversions != static_cast<std::size_t>(last_inverted)) return false;  // more than the last out of place
    if (!last_inverted) return true;  // already in order
    // A stable sort puts the last entry behind every longer or equal name.
    const std::uint32_t length = part.lengths[n - 1];
    const auto at = static_cast<std::size_t>(
        std::upper_bound(part.lengths.begin(), part.lengths.end() - 1, length, std::greater<>()) - part.lengths.begin());
    TamselMacro* entries = table_unique(dynamic);
    const TamselMacro moving = entries[n - 1];
    std::memmove(entries + at + 1, entries + at, (n - 1 - at) * sizeof(TamselMacro));
    entries[at] = moving;
    std::memmove(part.records.data() + at + 1, part.records.data() + at, (n - 1 - at) * sizeof(TamselMacro));
    part.records[at] = moving;
    std::memmove(part.lengths.data() + at + 1, part.lengths.data() + at, (n - 1 - at) * sizeof(std::uint32_t));
    part.lengths[at] = length;
    part.inversions = 0;
    part.data = entries;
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

void forget_vouch() noexcept {
    (void)TamselMMTakeVouch(nullptr, 0);
    count_call();
}

void drop_kept_views() noexcept {
    for (auto& s : slots().slots) delete s.exchange(nullptr);
}

std::size_t kept_view_expansions() noexcept { return g_served.load(std::memory_order_relaxed); }

void use_kept_views(bool use) noexcept { g_use.store(use, std::memory_order_relaxed); }

void check_kept_views(bool check) noexcept { g_check.store(check, std::memory_order_relaxed); }

}  // namespace tamsel::expansion
