// Finding the bundled example script (see locate.hpp).
#include "locate.hpp"

#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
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
    // A return equal to the buffer's size means the path was cut, so it counts as a failure like 0
    // does and argv[0] is used.
    if (n > 0 && n < std::size(buffer)) return fs::path(std::wstring(buffer, n));
#else
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink() writes no terminating NUL, so the string is built from the returned length. It
    // also cuts long targets silently: a result that fills the buffer may be incomplete and is
    // refused, as is the -1 of a system without /proc.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer) return fs::path(std::string(buffer, static_cast<std::size_t>(n)));
#endif
    return fs::path(argv0 != nullptr ? argv0 : "");
}

// The file of this module, the tool library; empty when the system does not
// tell.
fs::path module_file() {
#if defined(_WIN32)
    HMODULE self = nullptr;
    // The address of a function in this code names the module that holds it. The reference count
    // stays unchanged, so the handle needs no release.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&module_file), &self))
        return {};
    wchar_t buffer[32768];
    const DWORD n = GetModuleFileNameW(self, buffer, static_cast<DWORD>(std::size(buffer)));
    if (n > 0 && n < std::size(buffer)) return fs::path(std::wstring(buffer, n));
    return {};
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&module_file), &info) == 0 || info.dli_fname == nullptr) return {};
    std::error_code ec;
    // Links are resolved so that parent_path() gives the directory of the real file, not that of a
    // link to it.
    fs::path p = fs::canonical(info.dli_fname, ec);
    return ec ? fs::path(info.dli_fname) : p;
#endif
}

}  // namespace

std::optional<std::string> bundled_example(const char* argv0) {
    std::vector<fs::path> candidates;
    const fs::path module = module_file();
    // An empty module path would turn these two candidates into paths relative to the current
    // directory.
    if (!module.empty()) {
        candidates.push_back(module.parent_path() / TAMSEL_EXAMPLES_FROM_MODULEDIR / TAMSEL_EXAMPLE_NAME);
        candidates.push_back(module.parent_path() / "examples" / TAMSEL_EXAMPLE_NAME);
    }
    const fs::path program = program_file(argv0).parent_path();
    candidates.push_back(program / TAMSEL_EXAMPLES_FROM_BINDIR / TAMSEL_EXAMPLE_NAME);
    candidates.push_back(program / "examples" / TAMSEL_EXAMPLE_NAME);
    candidates.push_back(fs::path(TAMSEL_SOURCE_EXAMPLES) / TAMSEL_EXAMPLE_NAME);
    for (const fs::path& p : candidates) {
        // With an error code, a candidate that is missing or cannot be examined counts as no match
        // instead of throwing, and the next one is tried.
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return p.lexically_normal().string();
    }
    return std::nullopt;
}

}  // namespace tamsel::tool
