// The system's part of how a failure leaves an exported routine
// (runtime/boundary.hpp): one implementation per system, in os/posix/ and
// os/win32/.
#ifndef TAMSEL_OS_FAILURE_HPP
#define TAMSEL_OS_FAILURE_HPP

namespace tamsel::os {

// Called in the boundary's handler with the body's failure in flight.  On
// POSIX systems the failure leaves at once as the same C++ exception, which
// the host catches by type (a lack of C++ heap, std::bad_alloc, leaves as
// OutOfMemoryError, the failure the host was told about).  On Windows it is
// recorded for the calling thread and the call returns.
void catch_failure();

// Raises the failure that catch_failure recorded.  On Windows: the structured
// exception TAMSEL_EXCEPTION_CODE (tamsel/errors.hpp), raised only once the
// C++ exception has been handled and freed, so that a host that unwinds past
// the library leaves nothing of it behind.  Not reached on POSIX systems.
[[noreturn]] void raise_caught_failure();

// Frees the calling thread's record of its last failure (Windows: at thread
// end and unload; nothing to free elsewhere).
void release_failure_storage() noexcept;

}  // namespace tamsel::os

#endif  // TAMSEL_OS_FAILURE_HPP
