// Where a thread finds its cache on a POSIX system, and its return when the
// thread ends (see thread_cache.hpp).
#include <pthread.h>

#include "thread_cache.hpp"

namespace tamsel::mm {

namespace {

// TAMSEL_MM_TLS_MODEL (set by the build): initial-exec where the C library
// reserves room for it (glibc does, also for a module loaded later), so that
// reading it is one load instead of a call.
TAMSEL_MM_TLS_MODEL thread_local Cache* t_cache = nullptr;

void on_thread_exit(void* c) {
    t_cache = nullptr;
    retire(static_cast<Cache*>(c));
}

// The key only serves to return a thread's cache when the thread ends; it is
// deleted when the module is unloaded so that no ending thread calls into it.
struct ExitKey {
    pthread_key_t key{};
    bool made = pthread_key_create(&key, on_thread_exit) == 0;
    ~ExitKey() {
        if (made) pthread_key_delete(key);
    }
} g_exit_key;

}  // namespace

Cache* current_cache() noexcept { return t_cache; }

Cache* attach_cache() {
    if (!g_exit_key.made) return nullptr;
    Cache* c = take_cache();
    if (c == nullptr) return nullptr;
    if (pthread_setspecific(g_exit_key.key, c) != 0) {
        retire(c);
        return nullptr;
    }
    t_cache = c;
    return c;
}

}  // namespace tamsel::mm
