// How a failure leaves the library on POSIX systems: as the C++ exception of
// tamsel/errors.hpp that the body raised.
//
// The failure classes' destructors are their key functions: defining them
// here emits the classes' type information once, in the library, where hosts
// find it.  (On Windows they are inline, see tamsel/errors.hpp.)
#include <cstdlib>
#include <new>

#include "os/failure.hpp"
#include "tamsel/errors.hpp"

namespace tamsel {

Error::~Error() = default;
OutOfMemoryError::~OutOfMemoryError() = default;
InvalidPointerError::~InvalidPointerError() = default;
InOutError::~InOutError() = default;
ConvertError::~ConvertError() = default;
VariantError::~VariantError() = default;
VariantTypeCastError::~VariantTypeCastError() = default;
VariantInvalidOpError::~VariantInvalidOpError() = default;
VariantUnsupportedError::~VariantUnsupportedError() = default;

namespace os {

void catch_failure() {
    // Some temporaries of the library (the expansion's index) come from the
    // C++ heap rather than the shared memory manager; when that heap cannot
    // supply them, the host sees the same "Out of memory" as for a block of
    // the manager.  Every other failure passes on as it is.
    try {
        throw;
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
}

void raise_caught_failure() { std::abort(); }

void release_failure_storage() noexcept {}

}  // namespace os
}  // namespace tamsel
