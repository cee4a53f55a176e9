// What AddressSanitizer says of an address, for the tests of the memory
// manager's poisoning: the tests' one test of that compiler feature.  Without
// the sanitizer kPoisoning is false and nothing is poisoned.
#ifndef TAMSEL_TESTS_SANITIZER_POISON_HPP
#define TAMSEL_TESTS_SANITIZER_POISON_HPP

#if defined(__SANITIZE_ADDRESS__)
#define TAMSEL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMSEL_TEST_ASAN 1
#endif
#endif
#if defined(TAMSEL_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace tamsel::test {

#if defined(TAMSEL_TEST_ASAN)
constexpr bool kPoisoning = true;
inline bool poisoned(const void* p) { return __asan_address_is_poisoned(p) != 0; }
#else
constexpr bool kPoisoning = false;
inline bool poisoned(const void*) { return false; }
#endif

}  // namespace tamsel::test

#endif  // TAMSEL_TESTS_SANITIZER_POISON_HPP
