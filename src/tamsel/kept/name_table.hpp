// The names of one table of a kept view, in a hash: open addressing over two
// arrays of the same length.  A probe reads only the first, 24 bytes a slot:
// the name's first eight bytes, a tag made of part of its hash and its
// length, the count a match needs of it, and where the entry's value stood
// when the name was indexed, so a name of up to eight bytes is found without
// reading its text or anything else of the slot, and the value's bytes are
// fetched while the table's record that points to them is read.  The second
// array holds the rest (the name's text, its whole length, the count for
// the system table), read only for a longer name or a system name.  Keeping
// the probed array small keeps it, the table's records and the values in the
// processor's cache beside each other when the table is large: a match over
// ten thousand names then costs little more than one over a thousand.
// Names are only added; a table that changes is indexed again from nothing.
// The table reads a name's bytes through the pointer it keeps, so its owner
// holds a reference on every name it adds (see part.hpp).
#ifndef TAMSEL_KEPT_NAME_TABLE_HPP
#define TAMSEL_KEPT_NAME_TABLE_HPP

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "expansion_match.hpp"

namespace tamsel::expansion::kept {

// The first eight bytes of a name (fewer for a shorter one), byte i at bits
// 8i to 8i+7, the rest zero.  Without a loop where bytes are stored in that
// order: one load of eight bytes, two overlapping loads of four, or the
// first, middle and last of up to three; nothing behind the name is read.
inline std::uint64_t head_of(const char* name, std::size_t length) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        if (length >= 8) {
            std::uint64_t w;
            std::memcpy(&w, name, sizeof w);
            return w;
        }
        if (length >= 4) {
            std::uint32_t low, high;
            std::memcpy(&low, name, sizeof low);
            std::memcpy(&high, name + length - 4, sizeof high);
            return low | std::uint64_t{high} << (8 * (length - 4));
        }
        if (length == 0) return 0;
        const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i); };
        return byte(0) | byte(length / 2) | byte(length - 1);
    }
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < length && i < 8; ++i) head |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
    return head;
}

// The hash of a name.  A name of up to eight bytes is hashed from its head
// and length in a few steps, so that a match hashes every short length it
// tries at one position from one load of the text; a longer one by FNV-1a
// over its bytes, whose unmixed value for a text's first l bytes follows
// from that of its first l - 1, so a match hashes every longer length in one
// pass.  Both are mixed.
constexpr std::size_t kHeadBytes = 8;
constexpr std::uint64_t kHashSeed = 0xcbf29ce484222325ull;
constexpr std::uint64_t hash_step(std::uint64_t h, unsigned char c) noexcept { return (h ^ c) * 0x100000001b3ull; }
constexpr std::uint64_t hash_mix(std::uint64_t h) noexcept {
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 29);
}
// The hash of a name of `length` (1 to 8) bytes whose head is `head`.
constexpr std::uint64_t hash_head(std::uint64_t head, std::size_t length) noexcept {
    return hash_mix((head ^ (std::uint64_t{length} << 58)) * 0x9e3779b97f4a7c15ull);
}
inline std::uint64_t hash_of(std::string_view s) noexcept {
    if (s.size() <= kHeadBytes) return hash_head(head_of(s.data(), s.size()), s.size());
    std::uint64_t h = kHashSeed;
    for (unsigned char c : s) h = hash_step(h, c);
    return hash_mix(h);
}

class NameTable {
public:
    static constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;

    // What a probe reads.  `tag` is never 0 for a name (its low byte is the
    // name's length, at most 255, and names are never empty), so 0 marks an
    // empty slot.
    struct Probed {
        std::uint64_t head;  // head_of the name
        std::uint32_t tag;
        std::uint32_t first;  // what a match needs first of the name (see part.hpp)
        const char* hint;     // where the entry's value was when indexed: only ever prefetched
    };
    // The rest of a slot.
    struct Rest {
        const char* name;
        std::uint32_t length;
        std::uint32_t first_tried;
    };
    static_assert(sizeof(Probed) == 24, "what a probe reads: head, tag, position and hint");

    // The tag of a name of this hash and length: bits 40 to 63 of the hash
    // (the low bits choose the slot) above the length (255 for one longer).
    static constexpr std::uint32_t tag_of(std::uint64_t hash, std::size_t length) noexcept {
        return (static_cast<std::uint32_t>(hash >> 32) & 0xFFFFFF00u) |
               static_cast<std::uint32_t>(length < 255 ? length : 255);
    }

    void clear() noexcept {
        probed_.clear();
        rest_.clear();
        mask_ = 0;
        size_ = 0;
    }
    // Room for n names without growing.
    void reserve(std::size_t n) {
        std::size_t want = 16;
        while (!room_for(n, want)) want *= 2;
        if (want > probed_.size()) rehash(want);
    }

    // The slot of the (non-empty) name, added with `first` and `first_tried`
    // if it was not there; the second member tells whether it was added.
    std::pair<std::uint32_t, bool> try_emplace(std::string_view name, std::uint64_t hash, std::uint32_t first,
                                               std::uint32_t first_tried, const char* hint = nullptr) {
        if (!room_for(size_ + 1, probed_.size())) rehash(probed_.empty() ? 16 : 2 * probed_.size());
        const std::uint32_t tag = tag_of(hash, name.size());
        const std::uint64_t head = head_of(name.data(), name.size());
        for (std::size_t i = static_cast<std::size_t>(hash) & mask_;; i = (i + 1) & mask_) {
            Probed& s = probed_[i];
            if (s.tag == 0) {
                s = Probed{head, tag, first, hint};
                rest_[i] = Rest{name.data(), static_cast<std::uint32_t>(name.size()), first_tried};
                ++size_;
                return {static_cast<std::uint32_t>(i), true};
            }
            if (s.tag == tag && s.head == head && rest_[i].length == name.size() &&
                (name.size() <= 8 || equal_short(rest_[i].name + 8, name.data() + 8, name.size() - 8)))
                return {static_cast<std::uint32_t>(i), false};
        }
    }

    // The slot of the name, kNoSlot when it is not there; `head` is
    // head_of(name, length), `length` is not 0.
    std::uint32_t find(const char* name, std::size_t length, std::uint64_t hash, std::uint64_t head) const noexcept {
        if (size_ == 0) return kNoSlot;
        const std::uint32_t tag = tag_of(hash, length);
        for (std::size_t i = static_cast<std::size_t>(hash) & mask_;; i = (i + 1) & mask_) {
            const Probed& s = probed_[i];
            if (s.tag == 0) return kNoSlot;
            if (s.head == head && s.tag == tag &&
                (length <= 8 || (rest_[i].length == length && equal_short(rest_[i].name + 8, name + 8, length - 8))))
                return static_cast<std::uint32_t>(i);
        }
    }
    bool contains(std::string_view name) const noexcept {
        return !name.empty() &&
               find(name.data(), name.size(), hash_of(name), head_of(name.data(), name.size())) != kNoSlot;
    }

    const Probed& probed(std::uint32_t slot) const noexcept { return probed_[slot]; }
    const Rest& rest(std::uint32_t slot) const noexcept { return rest_[slot]; }
    Rest& rest(std::uint32_t slot) noexcept { return rest_[slot]; }

private:
    // At most three slots in four used: a probe stays short, and the probed
    // array small.
    static constexpr bool room_for(std::size_t names, std::size_t slots) noexcept { return 4 * names <= 3 * slots; }

    void rehash(std::size_t count) {
        std::vector<Probed> old_probed(count, Probed{0, 0, 0, nullptr});
        std::vector<Rest> old_rest(count, Rest{nullptr, 0, 0});
        old_probed.swap(probed_);
        old_rest.swap(rest_);
        mask_ = count - 1;
        for (std::size_t k = 0; k < old_probed.size(); ++k) {
            if (old_probed[k].tag == 0) continue;
            const Rest& r = old_rest[k];
            std::size_t i = static_cast<std::size_t>(hash_of(std::string_view(r.name, r.length))) & mask_;
            while (probed_[i].tag != 0) i = (i + 1) & mask_;
            probed_[i] = old_probed[k];
            rest_[i] = r;
        }
    }

    std::vector<Probed> probed_;
    std::vector<Rest> rest_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

}  // namespace tamsel::expansion::kept

#endif  // TAMSEL_KEPT_NAME_TABLE_HPP
