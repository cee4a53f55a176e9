// The version resources of the Windows modules and of tamsel.exe: each file
// lying beside this program carries the project's version as its file and
// product version, numbers and texts, and its own name.
//   version_info VERSION FILE...     exit 0 when every file's resource agrees
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Raised by check and read by main for the exit code. A failed check does not stop the run, so one
// run can report several disagreements.
int failures = 0;

void check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "version_info: %s\n", what.c_str());
        ++failures;
    }
}

// Turns each byte into one wide character without a code page conversion, which suits ASCII file
// names.
std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Keeps the low byte of each character up to the terminator; a null pointer gives an empty string.
std::string narrow(const wchar_t* s) {
    std::string out;
    for (; s != nullptr && *s != 0; ++s) out += static_cast<char>(*s);
    return out;
}

// Builds the path from the program's own location, so the current directory does not matter. The +
// 1 keeps the separator: C:\t\version_info.exe and Tamsel.dll give C:\t\Tamsel.dll.
std::wstring beside_program(const std::string& name) {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + widen(name);
}

void check_file(const std::string& name, const std::string& version, unsigned major, unsigned minor, unsigned patch) {
    const std::wstring path = beside_program(name);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    check(size != 0, name + ": no version resource");
    // Without a size there is nothing to read, so the file counts as one failure and the later
    // checks are skipped.
    if (size == 0) return;
    std::vector<char> data(size);
    check(GetFileVersionInfoW(path.c_str(), 0, size, data.data()) != 0, name + ": the resource does not read");

    // VerQueryValueW points this into data rather than allocating, so it is valid only while data
    // lives and is not freed.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    check(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) != 0 && fixed != nullptr,
          name + ": no fixed file information");
    if (fixed == nullptr) return;
    check(fixed->dwSignature == 0xFEEF04BDu, name + ": bad signature");
    // Each 32-bit half packs two 16-bit numbers: 1.2.3 gives 0x00010002 and 0x00030000. The low
    // word of the second must be 0, so a fourth version number other than 0 fails.
    check(fixed->dwFileVersionMS == ((major << 16) | minor) && fixed->dwFileVersionLS == (patch << 16),
          name + ": file version numbers differ from " + version);
    check(fixed->dwProductVersionMS == fixed->dwFileVersionMS && fixed->dwProductVersionLS == fixed->dwFileVersionLS,
          name + ": product version numbers differ from the file's");

    // A string that is not found under this language and code page key comes back empty, so it
    // fails the comparisons below instead of needing a check of its own.
    const auto text = [&](const wchar_t* key) {
        wchar_t* value = nullptr;
        UINT chars = 0;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
        if (VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &chars) == 0) return std::string();
        return narrow(value);
    };
    check(text(L"FileVersion") == version, name + ": FileVersion \"" + text(L"FileVersion") + "\"");
    check(text(L"ProductVersion") == version, name + ": ProductVersion \"" + text(L"ProductVersion") + "\"");
    check(text(L"OriginalFilename") == name, name + ": OriginalFilename \"" + text(L"OriginalFilename") + "\"");
    check(text(L"ProductName") == "Tamsel", name + ": ProductName \"" + text(L"ProductName") + "\"");
    check(text(L"LegalCopyright").find("MIT") != std::string::npos, name + ": the licence is not named");
}

}  // namespace

int main(int argc, char** argv) {
    // At least one file is required, since a run without files would succeed having checked
    // nothing.
    if (argc < 3) {
        std::fprintf(stderr, "usage: version_info VERSION FILE...\n");
        return 2;
    }
    const std::string version = argv[1];
    unsigned major = 0, minor = 0, patch = 0;
    // Text behind the third number is accepted here: 1.2.3-rc1 reads as 1, 2 and 3, while
    // check_file compares the version strings with the whole argument.
    if (std::sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &patch) != 3) {
        std::fprintf(stderr, "version_info: %s is not MAJOR.MINOR.PATCH\n", version.c_str());
        return 2;
    }
    for (int i = 2; i < argc; ++i) check_file(argv[i], version, major, minor, patch);
    if (failures == 0) std::printf("version_info: %d files carry version %s\n", argc - 2, version.c_str());
    return failures == 0 ? 0 : 1;
}
