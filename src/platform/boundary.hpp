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

namespace tamsel {

#if defined(_WIN32)
[[noreturn]] void raise_structured(const Error& error);
[[noreturn]] void raise_structured_unknown();

template <class F>
inline decltype(auto) boundary(F&& body) {
    try {
        return body();
    } catch (const Error& e) {
        raise_structured(e);
    } catch (...) {
        raise_structured_unknown();
    }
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
