// Where a thread finds its cache on Windows, and the module's entry point,
// which returns an ending thread's cache (see thread_cache.hpp).
#include <windows.h>

#include "thread_cache.hpp"

namespace tamsel::mm {

namespace {
const DWORD g_tls = TlsAlloc();
}

Cache* current_cache() noexcept { return static_cast<Cache*>(TlsGetValue(g_tls)); }

Cache* attach_cache() {
    if (g_tls == TLS_OUT_OF_INDEXES) return nullptr;
    Cache* c = take_cache();
    if (c != nullptr && !TlsSetValue(g_tls, c)) {
        retire(c);
        return nullptr;
    }
    return c;
}

}  // namespace tamsel::mm

// Returns an ending thread's cache to the pools.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    using namespace tamsel::mm;
    if (reason == DLL_THREAD_DETACH && g_tls != TLS_OUT_OF_INDEXES) {
        if (Cache* c = current_cache()) {
            TlsSetValue(g_tls, nullptr);
            retire(c);
        }
    }
    return TRUE;
}
