// Entry point of Tamsel.dll: process attach and detach.
//
// The compiler's run-time is linked into the library statically.  At process
// attach it first starts itself and runs the constructors of the library's
// static objects, the units' start-up; then the system calls DllMain.  At
// process detach the system calls DllMain first; then the run-time runs the
// static objects' destructors in reverse order of construction, the units'
// shutdown, among them the main unit's release of the two keyword tables
// (keywords.cpp).  The shared allocator is not uninstalled: texts stored into
// the host's variables stay valid after the library is gone.
#include <windows.h>

#include "os/failure.hpp"
#include "tamsel/tamsel_mm.h"

namespace {

// The memory manager is bound by name at load: the system loads TamselMM.dll
// with the library (the library does not load without it) and binds the
// three operations from its exports.  This confirms that those are the
// operations the module loaded under that name exports.
template <class F>
bool bound_to(HMODULE mm, const char* name, F* operation) {
    return reinterpret_cast<void*>(GetProcAddress(mm, name)) == reinterpret_cast<void*>(operation);
}

bool memory_manager_bound() {
    HMODULE mm = GetModuleHandleW(L"TamselMM.dll");
    return mm != nullptr && bound_to(mm, "TamselGetMem", &TamselGetMem) &&
           bound_to(mm, "TamselFreeMem", &TamselFreeMem) && bound_to(mm, "TamselReallocMem", &TamselReallocMem);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        // Nothing else happens at load: no file, no setting, no thread.
        return memory_manager_bound() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
        // The units shut down in the run-time's destructors, after this.
        // The message of this thread's last failure goes with the library.
        tamsel::os::release_failure_storage();
        return TRUE;
    case DLL_THREAD_DETACH:
        // Per-thread storage only: the message of the thread's last failure.
        tamsel::os::release_failure_storage();
        return TRUE;
    default:
        return TRUE;
    }
}
