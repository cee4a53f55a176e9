// The command's bound on the memory the library's blocks may take
// (--max-memory; TamselMMSetLimit in tamsel_mm.h).
#ifndef TAMSEL_TOOL_MEMORY_BUDGET_HPP
#define TAMSEL_TOOL_MEMORY_BUDGET_HPP

#include <cstdint>
#include <optional>
#include <string_view>

namespace tamsel::tool {

// A size: a number of bytes, with K, M or G (KiB, MiB, GiB) behind it, or 0
// for no bound; nothing when the text is no size.
std::optional<std::int64_t> parse_size(std::string_view text);

// The bound when none is given: a quarter of the machine's memory (0, none,
// where it cannot be told).
std::int64_t default_budget();

// Sets the bound for one run of the command and puts back the one before.
class BudgetScope {
public:
    explicit BudgetScope(std::int64_t bytes);
    ~BudgetScope();
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

private:
    std::int64_t before_;
};

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_MEMORY_BUDGET_HPP
