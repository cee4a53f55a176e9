// Results of the automation conversion that differ between Windows, where it
// is the system's own (VariantChangeTypeEx and the ANSI code page, tested
// under Wine with the user locale en-US and code page 1252), and the other
// platforms, where it is the library's stand-in.  docs/windows.md lists the
// differences; each one is pinned by the test that uses by_platform.
#ifndef TAMSEL_TESTS_PLATFORM_RESULTS_HPP
#define TAMSEL_TESTS_PLATFORM_RESULTS_HPP

namespace tamsel::test {

#if defined(_WIN32)
constexpr bool kSystemAutomation = true;
#else
constexpr bool kSystemAutomation = false;
#endif

// `windows` on Windows, `elsewhere` on the other platforms.
template <class T>
T by_platform(T windows, T elsewhere) {
    return kSystemAutomation ? windows : elsewhere;
}

}  // namespace tamsel::test

#endif  // TAMSEL_TESTS_PLATFORM_RESULTS_HPP
