// Finding the bundled example script (see locate.hpp).
#include "locate.hpp"

#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tamsel::tool {

namespace fs = std::filesystem;

namespace {

// The program's own file; argv[0] when the system does not tell.
fs::path program_file(const char* argv0) {
#if defined(_WIN32)
    wchar_t buffer[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    if (n > 0 && n < std::size(buffer)) return fs::path(std::wstring(buffer, n));
#else
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer) return fs::path(std::string(buffer, static_cast<std::size_t>(n)));
#endif
    return fs::path(argv0 != nullptr ? argv0 : "");
}

}  // namespace

std::optional<std::string> bundled_example(const char* argv0) {
    const fs::path dir = program_file(argv0).parent_path();
    const std::vector<fs::path> candidates = {
        dir / TAMSEL_EXAMPLES_FROM_BINDIR / TAMSEL_EXAMPLE_NAME,
        dir / "examples" / TAMSEL_EXAMPLE_NAME,
        fs::path(TAMSEL_SOURCE_EXAMPLES) / TAMSEL_EXAMPLE_NAME,
    };
    for (const fs::path& p : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return p.lexically_normal().string();
    }
    return std::nullopt;
}

}  // namespace tamsel::tool
