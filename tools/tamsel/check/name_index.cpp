// Look-ups and suggestions by name (see name_index.hpp).
#include "name_index.hpp"

#include <algorithm>
#include <cmath>

#include "../suggestions.hpp"

namespace tamsel::tool {

namespace {

// A 64-bit hash of bytes (FNV-1a, its product mixed at the end), with
// `seed` apart for each kind of key.
struct Hash {
    std::uint64_t h;
    explicit Hash(std::uint64_t seed) : h(1469598103934665603ull ^ seed) {}
    void add(std::string_view bytes) noexcept {
        for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    std::uint64_t value() const noexcept {
        std::uint64_t x = h;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ull;
        x ^= x >> 33;
        return x;
    }
};

constexpr std::uint64_t kKeySeed = 1, kFoldSeed = 2, kNameSeed = 3;

}  // namespace

std::size_t NameIndex::KeyTable::slots_for(std::size_t keys) noexcept {
    std::size_t size = 1024;
    while (size * 3 < keys * 4) size *= 2;
    return size;
}

void NameIndex::KeyTable::reserve(std::size_t more, std::size_t keys) {
    nodes_.reserve(nodes_.size() + more);
    if (const std::size_t size = slots_for(keys_ + keys); size > slots_.size()) grow(size);
}

void NameIndex::KeyTable::grow(std::size_t size) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot{0, kEnd});
    filter_.assign(size / 8, 0);
    const std::size_t mask = size - 1;
    for (const Slot& s : old) {
        if (s.tail == kEnd) continue;
        std::size_t i = place(s.key) & mask;
        while (slots_[i].tail != kEnd) i = (i + 1) & mask;
        slots_[i] = s;
        filter_add(s.key);
    }
}

const NameIndex::KeyTable::Slot* NameIndex::KeyTable::slot_of(std::uint32_t key) const noexcept {
    if (!may_hold(key)) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = place(key) & mask; slots_[i].tail != kEnd; i = (i + 1) & mask)
        if (slots_[i].key == key) return &slots_[i];
    return nullptr;
}

void NameIndex::KeyTable::add(std::uint32_t key, std::uint32_t id) {
    if ((keys_ + 1) * 4 > slots_.size() * 3) grow(slots_for(keys_ + 1));
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = place(key) & mask;
    while (slots_[i].tail != kEnd && slots_[i].key != key) i = (i + 1) & mask;
    Slot& s = slots_[i];
    const auto ring_of_one = [&] {
        const auto node = static_cast<std::uint32_t>(nodes_.size());
        nodes_.push_back(Node{id, node});
        return node;
    };
    if (s.tail == kEnd) {
        s = Slot{key, id < kGoneId ? kSingle | id : ring_of_one()};
        filter_add(key);
        ++keys_;
        return;
    }
    if ((s.tail & kSingle) != 0) {
        const std::uint32_t held = s.tail & ~kSingle;
        if (held == kGoneId) {
            // Its one id was taken out: the key begins again (a ring would
            // pass over the taken one).
            s.tail = id < kGoneId ? kSingle | id : ring_of_one();
            return;
        }
        // The ring of the id held and this one.
        const auto node = static_cast<std::uint32_t>(nodes_.size());
        nodes_.push_back(Node{held, node + 1});
        nodes_.push_back(Node{id, node});
        s.tail = node + 1;
        return;
    }
    const std::uint32_t node = ring_of_one();
    nodes_[node].next = nodes_[s.tail].next;  // the head
    nodes_[s.tail].next = node;
    s.tail = node;
}

void NameIndex::KeyTable::remove(std::uint32_t key, std::uint32_t id) noexcept {
    Slot* s = const_cast<Slot*>(slot_of(key));
    if (s == nullptr) return;
    if ((s->tail & kSingle) != 0) {
        if ((s->tail & ~kSingle) == id) s->tail = kSingle | kGoneId;
        return;
    }
    const std::uint32_t tail = s->tail;
    for (std::uint32_t n = nodes_[tail].next;; n = nodes_[n].next) {
        if (nodes_[n].id == id) {
            nodes_[n].id = kGone;
            return;
        }
        if (n == tail) return;
    }
}

template <class F>
void NameIndex::KeyTable::find(std::uint32_t key, F&& each) const {
    const Slot* s = slot_of(key);
    if (s == nullptr) return;
    if ((s->tail & kSingle) != 0) {
        if (const std::uint32_t id = s->tail & ~kSingle; id != kGoneId) each(id);
        return;
    }
    std::size_t found = 0;
    const std::uint32_t tail = s->tail;
    for (std::uint32_t n = nodes_[tail].next;; n = nodes_[n].next) {
        if (nodes_[n].id != kGone) {
            each(nodes_[n].id);
            if (++found == kPerKey) return;
        }
        if (n == tail) return;
    }
}

template <class F>
bool NameIndex::KeyTable::find_all(std::uint32_t key, F&& each) const {
    const Slot* s = slot_of(key);
    if (s == nullptr) return false;
    if ((s->tail & kSingle) != 0) {
        const std::uint32_t id = s->tail & ~kSingle;
        return id != kGoneId && each(id);
    }
    const std::uint32_t tail = s->tail;
    for (std::uint32_t n = nodes_[tail].next;; n = nodes_[n].next) {
        if (nodes_[n].id != kGone && each(nodes_[n].id)) return true;
        if (n == tail) return false;
    }
}

template <class F>
void NameIndex::keys(std::string_view name, F&& each) {
    // A polynomial hash (Horner's rule over the bytes plus one), so that the
    // key of the name without byte i is made of the hashes of the bytes in
    // front of it and behind it: each key costs a few products, not a pass
    // over the name.  The value is mixed at the end like Hash's.
    constexpr std::uint64_t kBase = 0x100000001B3ull;
    const auto mixed = [](std::uint64_t x) {
        x ^= kKeySeed;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ull;
        x ^= x >> 33;
        return static_cast<std::uint32_t>(x >> 32);
    };
    const std::size_t n = name.size();
    constexpr std::size_t kMost = 64;
    if (n >= kMost) {  // never asked for (names are at most kLongest + 2 bytes): the whole name alone
        std::uint64_t h = 0;
        for (const char c : name) h = h * kBase + static_cast<unsigned char>(c) + 1;
        each(mixed(h));
        return;
    }
    // front[i]: the hash of the first i bytes; back[i]: of the bytes from i
    // on; power[k]: kBase to the k.
    std::uint64_t front[kMost + 1], back[kMost + 1], power[kMost + 1];
    front[0] = 0;
    power[0] = 1;
    for (std::size_t i = 0; i < n; ++i) {
        front[i + 1] = front[i] * kBase + static_cast<unsigned char>(name[i]) + 1;
        power[i + 1] = power[i] * kBase;
    }
    back[n] = 0;
    for (std::size_t i = n; i-- > 0;) back[i] = (static_cast<unsigned char>(name[i]) + 1) * power[n - 1 - i] + back[i + 1];
    each(mixed(front[n]));
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (i > 1 && name[i] == name[i - 1]) continue;  // the same key as the byte before gave
        each(mixed(front[i] * power[n - 1 - i] + back[i + 1]));
    }
}

std::uint32_t NameIndex::folded_key(std::string_view name) noexcept {
    Hash h(kFoldSeed);
    for (const char c : name) {
        const char f = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        h.add(std::string_view(&f, 1));
    }
    return static_cast<std::uint32_t>(h.value() >> 32);
}

std::uint32_t NameIndex::name_key(std::string_view name) noexcept {
    Hash h(kNameSeed);
    h.add(name);
    return static_cast<std::uint32_t>(h.value() >> 32);
}

std::uint32_t NameIndex::find(std::string_view name) const {
    std::uint32_t found = kNone;
    by_name_.find_all(name_key(name), [&](std::uint32_t id) {
        if (name_of(entries_[id]) != name) return false;
        found = id;
        return true;
    });
    return found;
}

void NameIndex::rebuild(const Table& table) {
    by_name_.clear();
    entries_.clear();
    names_.clear();
    sources_.clear();
    live_ = 0;
    by_key_.clear();
    by_fold_.clear();
    keyed_ = 0;
    shapes_.clear();
    for (std::size_t i = 0; i < table.size(); ++i) add(table.name(i));
}

std::uint32_t NameIndex::Texts::append(std::string_view text) {
    if (text.empty()) return 0;
    if (blocks_.empty() || blocks_.back().size() + text.size() > kBlock) {
        blocks_.emplace_back().reserve(std::max(kBlock, text.size()));
    }
    std::string& block = blocks_.back();
    const auto place = static_cast<std::uint32_t>((blocks_.size() - 1) << 16 | block.size());
    block.append(text);
    return place;
}

void NameIndex::add(std::string_view name) {
    if (find(name) != kNone) return;
    const auto id = static_cast<std::uint32_t>(entries_.size());
    Entry e;
    e.name_at = names_.append(name);
    e.name_size = static_cast<std::uint32_t>(name.size());
    entries_.push_back(e);
    by_name_.add(name_key(name), id);
    ++live_;
}

void NameIndex::add(std::string_view name, std::uint32_t line, std::uint32_t column, std::string_view source) {
    const std::size_t before = entries_.size();
    add(name);
    if (entries_.size() == before) return;  // held already
    Entry& e = entries_.back();
    e.line = line;
    e.column = column;
    if (source.size() <= kSourceKept && !source.empty()) {
        e.source_at = sources_.append(source);
        e.source_size = static_cast<std::uint16_t>(source.size());
    }
}

bool NameIndex::defined_at(std::string_view name, std::uint32_t& line, std::uint32_t& column, std::string_view& source) const {
    const std::uint32_t id = find(name);
    if (id == kNone || entries_[id].line == 0) return false;
    line = entries_[id].line;
    column = entries_[id].column;
    source = source_of(entries_[id]);
    return true;
}

void NameIndex::mark_used(std::string_view name) {
    if (const std::uint32_t id = find(name); id != kNone) entries_[id].used = true;
}

void NameIndex::key_entries() const {
    if (keyed_ == entries_.size()) return;
    const auto searched = [&](const Entry& e) { return e.live && e.name_size >= 3 && e.name_size <= kLongest; };
    // The pairs, and about how many keys they bring, counted over a bitmap
    // by the share of its bits that no key set (names share most of their
    // keys: the slots are sized once for the keys, not for the pairs).
    std::size_t pairs = 0, names = 0;
    for (std::size_t i = keyed_; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (!searched(e)) continue;
        const std::string_view name = name_of(e);
        ++names;
        ++pairs;  // as keys() gives them: the whole name, then one for each run of equal inner bytes
        for (std::size_t k = 1; k + 1 < name.size(); ++k) pairs += k == 1 || name[k] != name[k - 1];
    }
    // The keys are made once, kept for the passes below: the count of the
    // keys over the bitmap, then the additions.
    struct Keyed {
        std::uint32_t id, fold, first;  // first: of its keys in `made`
    };
    std::vector<Keyed> named;
    named.reserve(names + 1);
    std::vector<std::uint32_t> made;
    made.reserve(pairs);
    std::size_t bits = 1024;
    while (bits < pairs * 2) bits *= 2;
    std::vector<std::uint64_t> bitmap(bits / 64, 0);
    for (std::size_t i = keyed_; i < entries_.size(); ++i) {
        if (!searched(entries_[i])) continue;
        const std::string_view name = name_of(entries_[i]);
        named.push_back({static_cast<std::uint32_t>(i), folded_key(name), static_cast<std::uint32_t>(made.size())});
        keys(name, [&](std::uint32_t key) {
            made.push_back(key);
            bitmap[(key & (bits - 1)) / 64] |= std::uint64_t{1} << (key % 64);
        });
    }
    named.push_back({0, 0, static_cast<std::uint32_t>(made.size())});  // the end of the last one's keys
    std::size_t set = 0;
    for (const std::uint64_t word : bitmap) set += static_cast<std::size_t>(__builtin_popcountll(word));
    const double empty = static_cast<double>(bits - set) / static_cast<double>(bits);
    const std::size_t keys_about =
        set == bits ? pairs : std::min(pairs, static_cast<std::size_t>(-static_cast<double>(bits) * std::log(empty)) + 1);
    std::vector<std::uint64_t>().swap(bitmap);
    by_key_.reserve(pairs, keys_about);
    by_fold_.reserve(names, names);
    if (shapes_.empty()) shapes_.resize(256);
    // The keys of a name a few names ahead have their slots asked for
    // before they are added, so that the look-ups wait for memory at once.
    constexpr std::size_t kAhead = 4;
    const auto ask = [&](std::size_t j) {
        if (j >= names) return;
        for (std::uint32_t k = named[j].first; k < named[j + 1].first; ++k) by_key_.prefetch(made[k]);
        by_fold_.prefetch(named[j].fold);
    };
    for (std::size_t j = 0; j < kAhead; ++j) ask(j);
    for (std::size_t j = 0; j < names; ++j) {
        ask(j + kAhead);
        const Keyed& n = named[j];
        for (std::uint32_t k = n.first; k < named[j + 1].first; ++k) by_key_.add(made[k], n.id);
        by_fold_.add(n.fold, n.id);
        const std::string_view name = name_of(entries_[n.id]);
        ++shape_count(name.front(), name.back());
    }
    keyed_ = entries_.size();
}

bool NameIndex::remove(std::string_view name) {
    const std::uint32_t id = find(name);
    if (id == kNone) return false;
    by_name_.remove(name_key(name), id);
    --live_;
    Entry& e = entries_[id];
    e.live = false;
    if (id < keyed_ && name.size() >= 3 && name.size() <= kLongest) {
        keys(name, [&](std::uint32_t key) { by_key_.remove(key, id); });
        by_fold_.remove(folded_key(name), id);
        --shape_count(name.front(), name.back());
    }
    return true;
}

std::string NameIndex::closest(std::string_view text, char open, char close, std::size_t limit) const {
    key_entries();
    if (shapes_.empty() || shape_count_of(open, close) == 0) return {};
    const Entry* best = nullptr;
    std::uint32_t best_id = 0;
    std::size_t best_distance = limit + 1;
    const auto consider = [&](std::uint32_t id, std::size_t d) {
        const Entry& e = entries_[id];
        const bool better = best == nullptr || d < best_distance ||
                            (d == best_distance && (e.name_size > best->name_size ||
                                                    (e.name_size == best->name_size && id < best_id)));
        if (better) best = &e, best_id = id, best_distance = d;
    };
    const auto shaped = [&](const Entry& e) {
        if (!e.live || e.name_size < 3) return false;
        const std::string_view name = name_of(e);
        return name.front() == open && name.back() == close && name != text;
    };
    const auto folded_equal = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
            const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
            if (x != y) return false;
        }
        return true;
    };
    // A name that differs in case alone comes first.  The slots of the
    // keys are asked for first: they lie far apart in memory, and most of
    // them find nothing.
    const std::uint32_t fold = folded_key(text);
    if (by_fold_.may_hold(fold)) by_fold_.prefetch(fold);
    std::uint32_t text_keys[kLongest + 4];
    std::size_t key_count = 0;
    const bool searched = text.size() <= kLongest + 2;
    if (searched)
        keys(text, [&](std::uint32_t key) {
            if (!by_key_.may_hold(key)) return;  // no name has it
            text_keys[key_count++] = key;
            by_key_.prefetch(key);
        });
    by_fold_.find(fold, [&](std::uint32_t id) {
        const Entry& e = entries_[id];
        if (shaped(e) && folded_equal(name_of(e), text)) consider(id, 0);
    });
    if (best != nullptr) return std::string(name_of(*best));
    std::uint32_t seen[kPerKey * (kLongest + 4)];
    std::size_t seen_count = 0;
    if (!searched) return {};
    for (std::size_t k = 0; k < key_count; ++k) {
        by_key_.find(text_keys[k], [&](std::uint32_t id) {
            if (std::find(seen, seen + seen_count, id) != seen + seen_count) return;
            seen[seen_count++] = id;
            const Entry& e = entries_[id];
            if (!shaped(e)) return;
            const std::size_t d = distance(text, name_of(e), limit);
            if (d != 0 && d <= limit) consider(id, d);
        });
    }
    return best == nullptr ? std::string() : std::string(name_of(*best));
}

std::ptrdiff_t find_entry(const Table& table, std::string_view name, bool sorted_by_length) {
    const std::size_t n = table.size();
    if (sorted_by_length && n > 0) {
        // The first entry shorter than the name: the one before it is the
        // last of the name's length.
        std::size_t low = 0, high = n;
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (table.name(mid).size() >= name.size()) low = mid + 1;
            else high = mid;
        }
        if (low > 0 && table.name(low - 1) == name) return static_cast<std::ptrdiff_t>(low - 1);
    }
    for (std::size_t i = 0; i < n; ++i)
        if (table.name(i) == name) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

}  // namespace tamsel::tool
