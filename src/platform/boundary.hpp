// How a failure leaves an exported routine.
//
// Each exported routine runs its body through `boundary`.  On Linux the body's
// C++ exception passes through unchanged and the host catches it by type.  On
// Windows it cannot cross into a host built with another compiler, so it is
// caught here, after the body's temporaries have been released by unwinding,
// and raised again as a structured exception (see tamsel/errors.hpp).
#ifndef TAMSEL_PLATFORM_BOUNDARY_HPP
#define TAMSEL_PLATFORM_BOUNDARY_HPP
#include <new>

#include "tamsel/errors.hpp"

#if defined(_WIN32)
#include <new>
#endif

namespace tamsel {

#if defined(_WIN32)
// Records the failure for the calling thread (boundary_win32.cpp).  The
// message is copied into storage of the thread's own that lives until its
// next failure, so its address stays valid while the host handles it.
void note_failure(const Error& error) noexcept;
void note_out_of_memory() noexcept;
// A failure that is not one of the library's classes: kind 0.
void note_unknown_failure(const char* what) noexcept;
// Raises the recorded failure as the structured exception TAMSEL_EXCEPTION_CODE.
[[noreturn]] void raise_noted_failure();
// Frees the calling thread's message storage (at thread end and unload).
void release_failure_storage() noexcept;

template <class F>
inline decltype(auto) boundary(F&& body) {
    // The structured exception is raised only once the C++ exception has been
    // handled and freed: a host that unwinds past the library leaves nothing
    // of it behind.
    try {
        return body();
    } catch (const Error& e) {
        note_failure(e);
    } catch (const std::bad_alloc&) {
        note_out_of_memory();
    } catch (const std::exception& e) {
        note_unknown_failure(e.what());
    } catch (...) {
        note_unknown_failure(nullptr);
    }
    raise_noted_failure();
}
#else
// Some temporaries of the library (the expansion's index) come from the C++
// heap rather than the shared memory manager; when that heap cannot supply
// them, the host sees the same "Out of memory" as for a block of the manager,
// not a std::bad_alloc it was never told about.
template <class F>
inline decltype(auto) boundary(F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
}
#endif

}  // namespace tamsel

#endif  // TAMSEL_PLATFORM_BOUNDARY_HPP
