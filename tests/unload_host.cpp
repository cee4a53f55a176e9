// A host that loads the library at run time, has it store texts into its
// variables, unloads it, and then checks that the texts are still valid and
// are its own to free through the shared memory manager.
//
//   unload_host LIBRARY   exit 0 when every check holds
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "tamsel/tamsel.h"

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "unload_host: %s\n", what);
        ++failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: unload_host LIBRARY\n");
        return 2;
    }
    const int64_t live_before = TamselMMLiveBlocks();
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "unload_host: %s\n", dlerror());
        return 1;
    }
    using SymbFn = void(TAMSEL_CALL*)(TamselText*, char, uint16_t);
    auto symb = reinterpret_cast<SymbFn>(dlsym(lib, "Symb"));
    check(symb != nullptr, "Symb is not exported");
    TamselText stored = nullptr;
    if (symb != nullptr) symb(&stored, 'q', 5);
    // LineRead on a script file at its end stores the line ";".
    using LineReadFn = void(TAMSEL_CALL*)(TamselText*, TamselScriptFile*);
    auto line_read = reinterpret_cast<LineReadFn>(dlsym(lib, "LineRead"));
    check(line_read != nullptr, "LineRead is not exported");
    TamselScriptFile at_end{};
    at_end.mode = TAMSEL_FILE_INPUT;
    at_end.at_end = 1;
    TamselText line = nullptr;
    if (line_read != nullptr) line_read(&line, &at_end);
    check(dlclose(lib) == 0, "the library did not unload");

    check(line != nullptr && std::memcmp(line, ";", 2) == 0, "the line stored by LineRead changed after unloading");
    check(line != nullptr && TamselFreeMem(line - 8) == 0, "the line is not a block of the memory manager");

    check(stored != nullptr && std::memcmp(stored, "qqqqq", 6) == 0, "the stored text changed after unloading");
    check(stored != nullptr && TamselFreeMem(stored - 8) == 0, "the stored text is not a block of the memory manager");
    check(TamselMMLiveBlocks() == live_before, "blocks were left behind");
    return failures == 0 ? 0 : 1;
}
