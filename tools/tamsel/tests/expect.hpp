// The few lines the tool's C++ test programs share: a check that reports a
// failure and goes on, the exit status that tells whether any failed, and a
// file read whole.
#ifndef TAMSEL_TOOL_TESTS_EXPECT_HPP
#define TAMSEL_TOOL_TESTS_EXPECT_HPP

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tamsel::tool::testing {

inline int failures = 0;

inline void expect(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "FAIL: %s\n", what.c_str());
        ++failures;
    }
}

// The bytes of the file at `path`; a failure, and no bytes, when it cannot
// be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        expect(false, "cannot read " + path.string());
        return {};
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 0 when every check held; else 1, after the count of those that did not.
inline int exit_status() {
    if (failures != 0) std::fprintf(stderr, "%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}

}  // namespace tamsel::tool::testing

#endif  // TAMSEL_TOOL_TESTS_EXPECT_HPP
