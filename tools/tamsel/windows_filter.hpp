// The last word on Windows: a failure that leaves the library as a
// structured exception nobody handles is reported at the line the walk
// stands at, to the run's standard error, and the process ends with status
// 2.  Elsewhere nothing.
#ifndef TAMSEL_TOOL_WINDOWS_FILTER_HPP
#define TAMSEL_TOOL_WINDOWS_FILTER_HPP

namespace tamsel::tool {

// Puts the filter in place for as long as it lives, and the one before back
// after (on Windows; nothing elsewhere).
class WindowsFilter {
public:
    WindowsFilter() noexcept;
    ~WindowsFilter();
    WindowsFilter(const WindowsFilter&) = delete;
    WindowsFilter& operator=(const WindowsFilter&) = delete;

private:
    [[maybe_unused]] void* before_ = nullptr;
};

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_WINDOWS_FILTER_HPP
