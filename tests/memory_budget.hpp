// What the tests of the memory budget share: a budget set for a scope, and
// a script whose every line doubles the value of the line before.
#ifndef TAMSEL_TESTS_MEMORY_BUDGET_HPP
#define TAMSEL_TESTS_MEMORY_BUDGET_HPP

#include <cstdint>
#include <string>

#include "tamsel/tamsel_mm.h"

namespace tamsel::test {

// Sets the memory manager's budget (TamselMMSetLimit) and puts the one
// before back at the end of the scope.
class Budget {
public:
    explicit Budget(std::int64_t bytes) : before_(TamselMMSetLimit(bytes)) {}
    ~Budget() { TamselMMSetLimit(before_); }
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;

private:
    std::int64_t before_;
};

// `lines` definitions: the first of 64 bytes, each later one the one before
// twice (line N defines 64 << (N - 1) bytes).
inline std::string doubling_script(int lines) {
    std::string script = "define \"<A0>\" | \"" + std::string(64, 'x') + "\"\n";
    for (int i = 1; i < lines; ++i)
        script += "define \"<A" + std::to_string(i) + "\" | \"<A" + std::to_string(i - 1) + ">\" + \"<A" +
                  std::to_string(i - 1) + ">\"\n";
    return script;
}

}  // namespace tamsel::test

#endif  // TAMSEL_TESTS_MEMORY_BUDGET_HPP
