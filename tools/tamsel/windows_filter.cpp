// The Windows filter of the command (see windows_filter.hpp).
#include "windows_filter.hpp"

#if defined(_WIN32)
#include <cstdio>

#include <windows.h>

#include "failures.hpp"
#include "render.hpp"
#include "tamsel/tamsel.hpp"
#endif

namespace tamsel::tool {

#if defined(_WIN32)
namespace {

// On Windows a failure leaves the library as a structured exception; the
// command-line host reports it at the line the walk stands at and ends.
LONG WINAPI report_structured(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    if (r->ExceptionCode != TAMSEL_EXCEPTION_CODE || r->NumberParameters < 3) return EXCEPTION_CONTINUE_SEARCH;
    const WalkPlace& place = walk_place();
    Diagnostic d;
    d.file = place.file;
    d.line = place.walker != nullptr ? place.walker->failure_line() : 0;
    d.severity = Severity::Error;
    d.code = code_of(static_cast<ErrorKind>(r->ExceptionInformation[TAMSEL_EXCEPTION_KIND]));
    d.message = escape(reinterpret_cast<const char*>(r->ExceptionInformation[2]));
    std::fflush(stdout);
    print_diagnostic(d);
    ExitProcess(2);
}

}  // namespace

WindowsFilter::WindowsFilter() noexcept
    : before_(reinterpret_cast<void*>(SetUnhandledExceptionFilter(report_structured))) {}
WindowsFilter::~WindowsFilter() {
    SetUnhandledExceptionFilter(reinterpret_cast<LPTOP_LEVEL_EXCEPTION_FILTER>(before_));
}
#else
WindowsFilter::WindowsFilter() noexcept {}
WindowsFilter::~WindowsFilter() = default;
#endif

}  // namespace tamsel::tool
