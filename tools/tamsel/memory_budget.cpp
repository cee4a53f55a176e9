// The command's bound on the library's memory (see memory_budget.hpp).
#include "memory_budget.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "tamsel/tamsel_mm.h"

namespace tamsel::tool {

// Reads a size text into bytes, takes a default from physical memory, and holds a limit for the
// lifetime of a scope object, with 0 meaning no bound.
std::optional<std::int64_t> parse_size(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::int64_t n = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Tested before the multiplication, so that ten times n plus a digit up to 9 cannot
        // overflow.
        if (n > (INT64_MAX - 9) / 10) return std::nullopt;
        n = n * 10 + (text[i] - '0');
    }
    if (i == 0) return std::nullopt;
    int shift = 0;
    if (i + 1 == text.size()) {
        switch (text[i]) {
        case 'K': case 'k': shift = 10; break;
        case 'M': case 'm': shift = 20; break;
        case 'G': case 'g': shift = 30; break;
        default: return std::nullopt;
        }
    } else if (i != text.size()) {
        return std::nullopt;
    }
    // With G the shift is 30, so n may be at most 8589934591.
    if (n > (INT64_MAX >> shift)) return std::nullopt;
    return n << shift;
}

std::int64_t default_budget() {
#if defined(_WIN32)
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return static_cast<std::int64_t>(status.ullTotalPhys / 4);
#else
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return 0;
    // Dividing first keeps the product small: 7 pages of 4096 give 4096, not 7168.
    return static_cast<std::int64_t>(pages) / 4 * page;
#endif
}

// The limit to restore is what TamselMMSetLimit returned, so nested scopes must end in reverse
// order.
BudgetScope::BudgetScope(std::int64_t bytes) : before_(TamselMMSetLimit(bytes)) {}
BudgetScope::~BudgetScope() { TamselMMSetLimit(before_); }

}  // namespace tamsel::tool
