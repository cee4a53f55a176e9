// The geometry of the memory manager's slabs and its size classes.
#ifndef TAMSEL_MM_CLASSES_HPP
#define TAMSEL_MM_CLASSES_HPP

#include <array>
#include <cstddef>
#include <cstdint>

namespace tamsel::mm {

constexpr unsigned kChunkShift = 18;
constexpr std::size_t kChunkBytes = std::size_t{1} << kChunkShift;
constexpr std::size_t kHeaderBytes = 4096;  // also the page size decommitted around
constexpr std::size_t kSlotArea = kChunkBytes - kHeaderBytes;
constexpr std::size_t kMinSlot = 16;        // keeps every block aligned for any object
constexpr std::size_t kMaxSmall = 8192;
constexpr std::size_t kMaxSlots = kSlotArea / kMinSlot;

// Size classes: 16 to 128 in steps of 16, then four classes per doubling up
// to kMaxSmall, so that a block wastes at most a quarter of its slot.
constexpr std::size_t kClasses = 32;

struct ClassInfo {
    std::uint32_t size;     // bytes per slot
    std::uint32_t slots;    // slots per chunk
    std::uint32_t magic;    // ceil(2^32 / size): offset * magic >> 32 == offset / size
    std::uint32_t limit;    // free slots a thread's cache may hold
};

constexpr std::array<ClassInfo, kClasses> make_classes() {
    std::array<ClassInfo, kClasses> c{};
    for (std::size_t k = 0; k < kClasses; ++k) {
        std::size_t size = 0;
        if (k < 8) {
            size = kMinSlot * (k + 1);
        } else {
            const std::size_t base = std::size_t{128} << ((k - 8) / 4);
            size = base + base / 4 * ((k - 8) % 4 + 1);
        }
        std::size_t limit = 65536 / size;
        if (limit > 128) limit = 128;
        if (limit < 4) limit = 4;
        c[k] = {static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(kSlotArea / size),
                static_cast<std::uint32_t>(((std::uint64_t{1} << 32) + size - 1) / size),
                static_cast<std::uint32_t>(limit)};
    }
    return c;
}
inline constexpr std::array<ClassInfo, kClasses> kClass = make_classes();
static_assert(kClass[kClasses - 1].size == kMaxSmall);

// Class of every size up to kMaxSmall, indexed by (size + 15) / 16.
constexpr std::array<std::uint8_t, kMaxSmall / kMinSlot + 1> make_lookup() {
    std::array<std::uint8_t, kMaxSmall / kMinSlot + 1> t{};
    std::size_t k = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        while (kClass[k].size < i * kMinSlot) ++k;
        t[i] = static_cast<std::uint8_t>(k);
    }
    return t;
}
inline constexpr std::array<std::uint8_t, kMaxSmall / kMinSlot + 1> kClassOf = make_lookup();

inline std::size_t class_of(std::size_t size) { return kClassOf[(size + kMinSlot - 1) / kMinSlot]; }

}  // namespace tamsel::mm

#endif  // TAMSEL_MM_CLASSES_HPP
