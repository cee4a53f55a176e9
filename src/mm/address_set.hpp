// A set of addresses, for the registry of large blocks (large.cpp) and the
// block kinds (kinds.cpp); bench/reference_mm.hpp uses it too.
#ifndef TAMSEL_MM_ADDRESS_SET_HPP
#define TAMSEL_MM_ADDRESS_SET_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tamsel::mm {

// Open-addressing set of block addresses.  0 marks a free slot, 1 a slot whose
// address was removed (addresses from malloc are never 0 or 1).
class AddressSet {
public:
    // Every shard starts with room for addresses, so that taking the first
    // address of a shard never needs the C++ heap: a heap that is out of
    // memory then only stops the set from growing, and a block that
    // TamselReallocMem has already moved always finds its place.
    AddressSet() : slots_(kInitialSlots, kEmpty) {}

    // Fails only when the set is full and cannot grow.  Used slots (live and
    // removed) are kept to at most half the table, so that a probe meets an
    // empty slot within a few steps; when the rebuild cannot be had, the
    // address still goes in while two slots are free, one to take it and one
    // that stays empty to end every probe.
    bool insert(std::uintptr_t key) {
        if ((used_ + 1) * 2 > slots_.size() && !grow() && used_ + 2 > slots_.size()) return false;
        std::size_t i = probe_start(key);
        std::size_t tomb = SIZE_MAX;
        for (;; i = (i + 1) & mask()) {
            const std::uintptr_t s = slots_[i];
            if (s == kEmpty) break;
            if (s == kRemoved && tomb == SIZE_MAX) tomb = i;
            if (s == key) return true;
        }
        if (tomb != SIZE_MAX) {
            slots_[tomb] = key;
            ++live_;
            return true;
        }
        slots_[i] = key;
        ++used_;
        ++live_;
        return true;
    }

    bool contains(std::uintptr_t key) const {
        if (slots_.empty()) return false;
        for (std::size_t i = probe_start(key);; i = (i + 1) & mask()) {
            const std::uintptr_t s = slots_[i];
            if (s == kEmpty) return false;
            if (s == key) return true;
        }
    }

    bool erase(std::uintptr_t key) {
        if (slots_.empty()) return false;
        for (std::size_t i = probe_start(key);; i = (i + 1) & mask()) {
            const std::uintptr_t s = slots_[i];
            if (s == kEmpty) return false;
            if (s == key) {
                slots_[i] = kRemoved;
                --live_;
                return true;
            }
        }
    }

private:
    static constexpr std::uintptr_t kEmpty = 0;
    static constexpr std::uintptr_t kRemoved = 1;
    static constexpr std::size_t kInitialSlots = 64;

    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t probe_start(std::uintptr_t key) const {
        std::uint64_t h = static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 20) & mask();
    }

    // Rebuilds the table without removed slots, doubling it when it is more
    // than a quarter full of live addresses: after a rebuild at most a quarter
    // is used, so the next rebuild is at least as many inserts away as there are
    // addresses, and a set that only churns (as many removed as inserted)
    // is cleaned at the size it has instead of growing.
    bool grow() {
        std::size_t size = slots_.empty() ? kInitialSlots : slots_.size();
        if ((live_ + 1) * 4 > size) size *= 2;
        std::vector<std::uintptr_t> fresh;
        try {
            fresh.assign(size, kEmpty);
        } catch (...) {
            return false;
        }
        fresh.swap(slots_);
        used_ = 0;
        live_ = 0;
        for (std::uintptr_t s : fresh)
            if (s != kEmpty && s != kRemoved) insert(s);
        return true;
    }

    std::vector<std::uintptr_t> slots_;
    std::size_t used_ = 0;  // live and removed slots
    std::size_t live_ = 0;
};

}  // namespace tamsel::mm

#endif  // TAMSEL_MM_ADDRESS_SET_HPP
