// Loads Tamsel.dll from a directory that lacks one of the modules it imports
// from, where the load must fail, or from one that has them all, where it
// must succeed.  Links nothing of the library's, so that no module is already
// loaded in the process under the name being looked for, and tries one case
// per run (a failed load may leave the modules it did find loaded).
//
//   lonely_load without_memory_manager|without_companion|complete
//                  exit 0 when the check holds; the modules lie beside it
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::wstring program_dir() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// Copies the modules into a directory of their own under the program's and
// loads Tamsel.dll from there, its imports looked up in that directory.
// Returns the module or nullptr, leaving the system's error code.
HMODULE load_with(const std::wstring& name, const std::vector<const wchar_t*>& modules) {
    const std::wstring from = program_dir();
    const std::wstring dir = from + L"lonely_" + name;
    CreateDirectoryW(dir.c_str(), nullptr);
    for (const wchar_t* m : modules) {
        if (!CopyFileW((from + m).c_str(), (dir + L"\\" + m).c_str(), FALSE)) {
            std::fwprintf(stderr, L"lonely_load: cannot copy %ls\n", m);
            std::exit(2);
        }
    }
    return LoadLibraryExW((dir + L"\\Tamsel.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

int expect_refused(const wchar_t* name, const std::vector<const wchar_t*>& modules) {
    HMODULE m = load_with(name, modules);
    const DWORD error = GetLastError();
    if (m != nullptr) {
        std::fwprintf(stderr, L"lonely_load: Tamsel.dll loaded %ls\n", name);
        return 1;
    }
    if (error != ERROR_MOD_NOT_FOUND) {
        std::fwprintf(stderr, L"lonely_load: %ls: error %lu, not a missing module\n", name, error);
        return 1;
    }
    return 0;
}

int expect_loaded(const std::vector<const wchar_t*>& modules) {
    HMODULE m = load_with(L"complete", modules);
    if (m == nullptr) {
        std::fprintf(stderr, "lonely_load: Tamsel.dll does not load with its companions (error %lu)\n", GetLastError());
        return 1;
    }
    FreeLibrary(m);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* which = argc == 2 ? argv[1] : "";
    if (std::strcmp(which, "without_memory_manager") == 0)
        return expect_refused(L"without_memory_manager", {L"Tamsel.dll", L"KervProc.dll"});
    if (std::strcmp(which, "without_companion") == 0)
        return expect_refused(L"without_companion", {L"Tamsel.dll", L"TamselMM.dll"});
    if (std::strcmp(which, "complete") == 0) return expect_loaded({L"Tamsel.dll", L"TamselMM.dll", L"KervProc.dll"});
    std::fprintf(stderr, "usage: lonely_load without_memory_manager|without_companion|complete\n");
    return 2;
}
