// The host's word for its tables, and the giving back of what the library
// keeps on it (tamsel_mm.h, "The host's word for its tables").
#include <mutex>

#include "tamsel/tamsel_mm.h"

extern "C" {

namespace {

// The host's word for its tables, kept for its thread until the library
// takes it (TAMSEL_MM_TLS_MODEL: see posix/threads.cpp).
constexpr int32_t kVouchedMost = 4;
struct Vouch {
    const void* addresses[kVouchedMost];
    int32_t count;  // 0: no word given
};
TAMSEL_MM_TLS_MODEL thread_local Vouch t_vouch{};

}  // namespace

TAMSEL_MM_API void TAMSEL_CALL TamselMMVouch(const void* const* addresses, int32_t count) {
    Vouch& v = t_vouch;
    if (addresses == nullptr || count <= 0 || count > kVouchedMost) {
        v.count = 0;
        return;
    }
    // The addresses copied without a loop: a host gives its word before
    // every call that takes tables.
    static_assert(kVouchedMost == 4);
    switch (count) {
        case 4: v.addresses[3] = addresses[3]; [[fallthrough]];
        case 3: v.addresses[2] = addresses[2]; [[fallthrough]];
        case 2: v.addresses[1] = addresses[1]; [[fallthrough]];
        default: v.addresses[0] = addresses[0];
    }
    v.count = count;
}

TAMSEL_MM_API int32_t TAMSEL_CALL TamselMMTakeVouch(const void* const* addresses, int32_t count) {
    Vouch& v = t_vouch;
    const int32_t given = v.count;
    v.count = 0;
    if (given == 0 || addresses == nullptr || count != given) return 0;
    for (int32_t i = 0; i < count; ++i)
        if (v.addresses[i] != addresses[i]) return 0;
    return 1;
}

namespace {

// The modules that keep views on a host's word, told when the host gives
// back what they keep.
constexpr int kKeepersMost = 8;
std::mutex g_keepers_lock;
TamselMMKeeper g_keepers[kKeepersMost];

}  // namespace

TAMSEL_MM_API int32_t TAMSEL_CALL TamselMMAddKeeper(TamselMMKeeper keeper) {
    if (keeper == nullptr) return 0;
    std::lock_guard<std::mutex> g(g_keepers_lock);
    for (TamselMMKeeper& k : g_keepers)
        if (k == keeper) return 1;
    for (TamselMMKeeper& k : g_keepers)
        if (k == nullptr) {
            k = keeper;
            return 1;
        }
    return 0;
}

TAMSEL_MM_API void TAMSEL_CALL TamselMMRemoveKeeper(TamselMMKeeper keeper) {
    std::lock_guard<std::mutex> g(g_keepers_lock);
    for (TamselMMKeeper& k : g_keepers)
        if (k == keeper) k = nullptr;
}

TAMSEL_MM_API void TAMSEL_CALL TamselMMGiveBack(const void* const* addresses, int32_t count) {
    if (addresses == nullptr || count <= 0) {
        addresses = nullptr;
        count = 0;
    }
    std::lock_guard<std::mutex> g(g_keepers_lock);
    for (TamselMMKeeper k : g_keepers)
        if (k != nullptr) k(addresses, count);
}

}  // extern "C"
