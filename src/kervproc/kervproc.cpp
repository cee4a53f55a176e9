// KervProc: HexToInt, the companion module's one routine.
#include <cstdint>

#include "tamsel/kervproc.h"

namespace {

// The value of a hexadecimal digit, or -1 for any other character.
int digit_value(unsigned char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

extern "C" KERVPROC_API int32_t TAMSEL_CALL HexToInt(const unsigned char* short_text) {
    if (short_text == nullptr) return 0;
    const unsigned length = short_text[0];
    std::uint32_t value = 0;
    for (unsigned i = 1; i <= length; ++i) {
        const int d = digit_value(short_text[i]);
        if (d < 0) break;
        value = value * 16u + static_cast<std::uint32_t>(d);
    }
    return static_cast<int32_t>(value);
}
