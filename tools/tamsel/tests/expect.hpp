// The few lines the tool's C++ test programs share: a check that reports a
// failure and goes on, and the exit status that tells whether any failed.
#ifndef TAMSEL_TOOL_TESTS_EXPECT_HPP
#define TAMSEL_TOOL_TESTS_EXPECT_HPP

#include <cstdio>
#include <string>

namespace tamsel::tool::testing {

inline int failures = 0;

inline void expect(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "FAIL: %s\n", what.c_str());
        ++failures;
    }
}

// 0 when every check held; else 1, after the count of those that did not.
inline int exit_status() {
    if (failures != 0) std::fprintf(stderr, "%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}

}  // namespace tamsel::tool::testing

#endif  // TAMSEL_TOOL_TESTS_EXPECT_HPP
