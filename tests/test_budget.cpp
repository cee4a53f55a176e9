// The memory manager's budget (TamselMMSetLimit): it counts the blocks handed
// out and the free slots a thread keeps at hand, not the chunks the slabs
// take from the system, so a script fails for want of memory where its data
// outgrow the budget, and a larger budget never makes it fail sooner.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "memory_budget.hpp"
#include "tamsel/tamsel.hpp"

namespace {

using tamsel::test::Budget;
using tamsel::test::doubling_script;

// The line at which a walk of `script` under `budget` fails with "Out of
// memory"; 0 when the walk ends without a failure.  Any other failure fails
// the test.
std::uint32_t out_of_memory_at(const std::string& script, std::int64_t budget) {
    tamsel::ScriptFile file = tamsel::ScriptFile::memory(script);
    tamsel::Tables tables;
    tamsel::Walker walker(file, tables);
    tamsel::Statement s;
    const Budget scope(budget);
    try {
        while (walker.step(s)) {
        }
    } catch (const tamsel::Error& e) {
        EXPECT_EQ(e.kind(), tamsel::ErrorKind::OutOfMemory) << e.what();
        return walker.failure_line();
    }
    return 0;
}

TEST(Budget, ALargerBudgetNeverFailsSooner) {
    const std::string script = doubling_script(26);  // line 26 would hold 2 GiB
    std::uint32_t before = 0;
    std::int64_t before_budget = 0;
    for (const std::int64_t budget : {64LL << 10, 128LL << 10, 200LL << 10, 256LL << 10, 768LL << 10, 1LL << 20,
                                      4LL << 20, 16LL << 20}) {
        SCOPED_TRACE("budget " + std::to_string(budget));
        const std::uint32_t line = out_of_memory_at(script, budget);
        ASSERT_NE(line, 0u);
        EXPECT_GE(line, before) << "failed sooner than under " << before_budget << " bytes";
        // The budget bounds the data, not a fraction of it: line N would
        // make a value of 64 << (N - 1) bytes, beside those before it
        // (as much again) and the expansion's copy.
        EXPECT_GT(std::int64_t{64} << (line - 1), budget / 8) << "failed at line " << line;
        before = line;
        before_budget = budget;
    }
}

TEST(Budget, AThousandDefinitionsTakeWhatTheyHold) {
    std::string script;
    for (int i = 0; i < 1000; ++i)
        script += "define \"<NAME" + std::to_string(i) + ">\" | \"value number " + std::to_string(i) + "\"\n";
    EXPECT_EQ(out_of_memory_at(script, 8LL << 20), 0u);
    // About 100 KB of names, values and table: within a budget a few times
    // that, not one of the slabs of every size class they passed through.
    EXPECT_EQ(out_of_memory_at(script, 512LL << 10), 0u);
}

}  // namespace
