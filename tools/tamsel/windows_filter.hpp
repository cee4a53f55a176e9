// The last word on Windows: a failure that leaves the library as a
// structured exception nobody handles is reported at the line the walk
// stands at, and the command ends with status 2.  Elsewhere nothing.
#ifndef TAMSEL_TOOL_WINDOWS_FILTER_HPP
#define TAMSEL_TOOL_WINDOWS_FILTER_HPP

namespace tamsel::tool {

// Puts the filter in place (on Windows; a no-op elsewhere).
void install_windows_filter() noexcept;

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_WINDOWS_FILTER_HPP
