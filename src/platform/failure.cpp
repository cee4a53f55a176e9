// Key functions of the failure classes: defining the destructors here emits
// the classes' type information once, in the library, where hosts find it.
// On Windows the destructors are inline (tamsel/errors.hpp).
#include "tamsel/errors.hpp"

#if !defined(_WIN32)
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

}  // namespace tamsel
#endif
