// The names of one table of a kept view, in a hash: open addressing in one
// array, half of each name's hash and its first eight bytes kept beside it,
// so that a probe compares bytes only where the hashes agree and a name of up
// to eight bytes is compared without reading its text (a cache miss in a
// large table).  Names are only added; a table that changes is indexed again
// from nothing.  The table reads a name's bytes through the pointer it keeps,
// so its owner holds a reference on every name it adds (see part.hpp).
#ifndef TAMSEL_KEPT_NAME_TABLE_HPP
#define TAMSEL_KEPT_NAME_TABLE_HPP

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "expansion_match.hpp"

namespace tamsel::expansion::kept {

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
inline std::uint64_t hash_of(std::string_view s) noexcept {
    std::uint64_t h = kHashSeed;
    for (unsigned char c : s) h = hash_step(h, c);
    return hash_mix(h);
}

// The first eight bytes of a name (fewer for a shorter one), byte i at bits
// 8i to 8i+7, the rest zero.
inline std::uint64_t head_of(const char* name, std::size_t length) noexcept {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < length && i < 8; ++i) head |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
    return head;
}

template <class Value>
class NameTable {
public:
    struct Slot {
        std::uint32_t tag;  // the high half of the name's hash
        std::uint32_t length;
        std::uint64_t head;  // head_of the name
        const char* name;    // null: an empty slot
        Value value;
    };
    static constexpr std::uint32_t tag_of(std::uint64_t hash) noexcept { return static_cast<std::uint32_t>(hash >> 32); }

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

}  // namespace tamsel::expansion::kept

#endif  // TAMSEL_KEPT_NAME_TABLE_HPP
