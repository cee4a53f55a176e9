// How a failure leaves an exported routine.
//
// Each exported routine runs its body through `boundary`.  On POSIX systems
// the body's C++ exception passes through unchanged and the host catches it
// by type.  On Windows it cannot cross into a host built with another
// compiler, so it is caught here, after the body's temporaries have been
// released by unwinding, and raised again as a structured exception (see
// tamsel/errors.hpp).  The system's part is os/failure.hpp.
#ifndef TAMSEL_RUNTIME_BOUNDARY_HPP
#define TAMSEL_RUNTIME_BOUNDARY_HPP

#include "os/failure.hpp"

namespace tamsel {

template <class F>
inline decltype(auto) boundary(F&& body) {
    try {
        return body();
    } catch (...) {
        os::catch_failure();
    }
    os::raise_caught_failure();
}

}  // namespace tamsel

#endif  // TAMSEL_RUNTIME_BOUNDARY_HPP
