// Threads in WebAssembly without shared memory: there is one thread, so a
// thread a program starts runs to its end right where it is started, and
// joining or detaching it is done at once.  The language server's reader
// is such a thread: in a page it reads its whole input (the messages handed
// to it) before the server takes the first of them.
#include <pthread.h>

#include <cerrno>
#include <cstdint>

extern "C" {

int pthread_create(pthread_t* thread, const pthread_attr_t*, void* (*start)(void*), void* argument) {
    if (thread == nullptr || start == nullptr) return EINVAL;
    // A thread's name that is not null: the C++ library takes null for "no
    // thread".  It names no thread that could be waited for.
    static std::uintptr_t ran = 0;
    *thread = pthread_t(++ran);  // an integer or a pointer, as the C library has it
    start(argument);
    return 0;
}

int pthread_detach(pthread_t) { return 0; }

int pthread_join(pthread_t, void** result) {
    if (result != nullptr) *result = nullptr;
    return 0;
}

}  // extern "C"
