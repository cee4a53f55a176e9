// Diagnostics (see diagnostics.hpp).
#include "diagnostics.hpp"

namespace tamsel::tool::lsp {

// Both forms pass the checker's findings on unchanged; the second works through the caller's
// `checking`, which outlives the call.
std::vector<Finding> diagnostics(std::string_view bytes, const std::string& name, const Settings& settings) {
    return check(bytes, name, settings);
}

std::vector<Finding> diagnostics(IncrementalCheck& checking, std::string_view bytes) { return checking.check(bytes); }

}  // namespace tamsel::tool::lsp
