// Loads Tamsel.dll from a directory that lacks one of the modules it imports
// from, where the load must fail, and from one that has them all, where it
// must succeed.  Links nothing of the library's, so that no module is already
// loaded in the process under the name being looked for.
//
//   lonely_load    exit 0 when every check holds; the modules lie beside it
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int failures = 0;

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
    const std::wstring dir = from + L"lonely_" + name + L"\\";
    CreateDirectoryW((from + L"lonely_" + name).c_str(), nullptr);
    for (const wchar_t* m : modules) {
        if (!CopyFileW((from + m).c_str(), (dir + m).c_str(), FALSE)) {
            std::fwprintf(stderr, L"lonely_load: cannot copy %ls\n", m);
            ++failures;
        }
    }
    return LoadLibraryExW((dir + L"Tamsel.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void expect_refused(const wchar_t* name, const std::vector<const wchar_t*>& modules) {
    HMODULE m = load_with(name, modules);
    const DWORD error = GetLastError();
    if (m != nullptr) {
        std::fwprintf(stderr, L"lonely_load: Tamsel.dll loaded %ls\n", name);
        ++failures;
        FreeLibrary(m);
    } else if (error != ERROR_MOD_NOT_FOUND) {
        std::fwprintf(stderr, L"lonely_load: %ls: error %lu, not a missing module\n", name, error);
        ++failures;
    }
}

}  // namespace

int main() {
#if TAMSEL_HAVE_KERVPROC
    expect_refused(L"without_memory_manager", {L"Tamsel.dll", L"KervProc.dll"});
    expect_refused(L"without_companion", {L"Tamsel.dll", L"TamselMM.dll"});
    HMODULE m = load_with(L"complete", {L"Tamsel.dll", L"TamselMM.dll", L"KervProc.dll"});
#else
    expect_refused(L"without_memory_manager", {L"Tamsel.dll"});
    HMODULE m = load_with(L"complete", {L"Tamsel.dll", L"TamselMM.dll"});
#endif
    if (m == nullptr) {
        std::fprintf(stderr, "lonely_load: Tamsel.dll does not load with its companions (error %lu)\n", GetLastError());
        ++failures;
    } else {
        FreeLibrary(m);
    }
    if (failures == 0) std::printf("lonely_load: all checks hold\n");
    return failures == 0 ? 0 : 1;
}
