// The language server's incremental check against a whole check: the input
// is four bytes that seed the changes, one byte that says how many lines
// apart the states are kept (1 to 32), and a script; sixteen random changes
// of the script follow (tests/lsp_incremental_compare.hpp), each of whose
// diagnostics must be, byte for byte, those of the same text checked whole.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tests/lsp_incremental_compare.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5 || size > 64 * 1024) return 0;
    const std::uint32_t seed = data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    const std::uint32_t every = 1 + data[4] % 32;
    const std::string_view script(reinterpret_cast<const char*>(data + 5), size - 5);
    tamsel::tool::testing::IncrementalSession session(script, every, seed);
    for (int i = 0; i < 16; ++i)
        if (!session.step()) std::abort();
    return 0;
}
