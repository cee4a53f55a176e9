// Short copies without a call of memcpy, shared by the expansion and the
// run-time's texts.
#ifndef TAMSEL_RUNTIME_SHORT_COPY_HPP
#define TAMSEL_RUNTIME_SHORT_COPY_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tamsel {

// Copies n bytes without a call, for the short names and values of the
// expansion and the short texts of the run-time: two overlapping moves of a
// fixed size cover every length up to twice it (16-byte moves, where the
// processor has them, up to 32 bytes).  Up to 32 bytes every byte is loaded
// before any is stored, so the two ranges may overlap there; beyond, they
// must not.
[[gnu::always_inline]] inline void copy_short(char* to, const char* from, std::size_t n) noexcept {
    if (n >= 8) {
        if (n > 16) {
            if (n <= 32) {
#if defined(__SSE2__)
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16), b);
#else
                std::uint64_t a, b, c, d;
                std::memcpy(&a, from, 8);
                std::memcpy(&b, from + 8, 8);
                std::memcpy(&c, from + n - 16, 8);
                std::memcpy(&d, from + n - 8, 8);
                std::memcpy(to, &a, 8);
                std::memcpy(to + 8, &b, 8);
                std::memcpy(to + n - 16, &c, 8);
                std::memcpy(to + n - 8, &d, 8);
#endif
                return;
            }
            std::memcpy(to, from, n);  // the ranges must not overlap here
            return;
        }
        std::uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else if (n != 0) {
        // One to three bytes: the first, the middle and the last cover them.
        const char a = from[0], b = from[n / 2], c = from[n - 1];
        to[0] = a;
        to[n / 2] = b;
        to[n - 1] = c;
    }
}

}  // namespace tamsel

#endif  // TAMSEL_RUNTIME_SHORT_COPY_HPP
