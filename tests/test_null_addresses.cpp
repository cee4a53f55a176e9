// The twelve routines with NULL addresses: a NULL text or table variable is
// one of the routine's own, empty at the start and dropped at the end; a NULL
// script file is a closed one.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tamsel/tamsel.hpp"

using tamsel::ScriptFile;
using tamsel::Table;
using tamsel::Text;

namespace {

// One row of the suite below. The call builds its own arguments and may hold EXPECTs, whose
// failures count against the running test; the name becomes part of the test's name.
struct NullCase {
    const char* name;
    std::function<void()> call;
};

// Each call must return without a failure and leave no block behind.
class NullAddresses : public ::testing::TestWithParam<NullCase> {};

TEST_P(NullAddresses, AreEmptyVariablesOfTheRoutinesOwn) {
    // The count is taken before the call, and the texts a case builds die inside it, so any
    // difference afterwards is a block the routine kept or freed too often.
    const auto live = TamselMMLiveBlocks();
    ASSERT_NO_THROW(GetParam().call());
    EXPECT_EQ(TamselMMLiveBlocks(), live);
}

NullCase make(const char* name, std::function<void()> call) { return {name, std::move(call)}; }

INSTANTIATE_TEST_SUITE_P(
    EveryRoutine, NullAddresses,
    ::testing::Values(
        make("FindSysMacro", [] {
            Text cmd("x%nn%");
            tamsel::Variant v = tamsel::Variant::i4(7);
            FindSysMacro(nullptr, 0, cmd.get(), v.get());
        }),
        make("Symb", [] { Symb(nullptr, 'a', 100); }),
        make("SortDynamicMacroses", [] { SortDynamicMacroses(nullptr); }),
        make("ProcessMacros", [] {
            Text in("abc");
            ProcessMacros(nullptr, in.get(), nullptr, nullptr, nullptr);
        }),
        make("Identifer", [] { EXPECT_EQ(Identifer(nullptr), 0); }),
        make("ApplCommand", [] { EXPECT_EQ(ApplCommand(nullptr), 0); }),
        make("DeleteSpacing", [] { DeleteSpacing(nullptr); }),
        make("FindMacroInStack", [] {
            // -1 means not found, since 0 is already the index of a first entry.
            Text name("a");
            EXPECT_EQ(FindMacroInStack(name.get(), nullptr), -1);
        }),
        make("GetStrValue of a NULL line", [] {
            // The variable starts as "old", so the empty result shows that it was cleared and not
            // merely left alone.
            Text value("old");
            ScriptFile f = ScriptFile::memory("");
            GetStrValue(value.var(), nullptr, f.get());
            EXPECT_EQ(value, "");
        }),
        make("DeleteDynamicMacros", [] {
            Text line("\"a\"");
            DeleteDynamicMacros(line.get(), nullptr, nullptr);
        }),
        make("AddDynamicMacros with every table NULL", [] {
            // The value stands whole on the line, so the NULL file is never read; a read would
            // raise InOutError and fail the case.
            Text line("\"a\" | \"b\"");
            AddDynamicMacros(line.get(), nullptr, nullptr, nullptr, nullptr);
        })),
    [](const ::testing::TestParamInfo<NullCase>& param) {
        // GoogleTest takes only letters, digits and underscores in these names, so the rest is
        // dropped: "GetStrValue of a NULL line" becomes "GetStrValueofaNULLline". Names must still
        // differ after that.
        std::string n;
        for (const char* p = param.param.name; *p; ++p)
            if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')) n += *p;
        return n;
    });

// What the routine does with a NULL output still happens: the line is read,
// a block value is consumed.
TEST(NullAddresses, LineReadWithoutALineStillConsumesIt) {
    ScriptFile f = ScriptFile::memory("first\nsecond\n");
    LineRead(nullptr, f.get());
    Text line;
    LineRead(line.var(), f.get());
    EXPECT_EQ(line, "second");
}

TEST(NullAddresses, ADefinitionWithoutItsTableConsumesItsBlock) {
    // The open brace on the definition's line carries the value into the file up to the closing
    // one. Reading "next" afterwards shows that the whole block was consumed.
    ScriptFile f = ScriptFile::memory("  \"v\"\n}\nnext\n");
    Table special, system;
    Text line("\"<A>\" | {");
    AddDynamicMacros(line.get(), nullptr, special.var(), system.var(), f.get());
    EXPECT_TRUE(special.empty());
    Text next;
    LineRead(next.var(), f.get());
    EXPECT_EQ(next, "next");
}

TEST(NullAddresses, ASpecialDefinitionWithoutItsTableLeavesTheDynamicOne) {
    Table dynamic;
    // A "%%" definition belongs to the special table; with that one NULL it must not land in the
    // dynamic table instead.
    Text line("\"%%\" | \"%\"");
    AddDynamicMacros(line.get(), dynamic.var(), nullptr, nullptr, nullptr);
    EXPECT_TRUE(dynamic.empty());
}

TEST(NullAddresses, ANullScriptFileIsAClosedOne) {
    Text line;
    try {
        LineRead(line.var(), nullptr);
        // FAIL returns from the test and does not throw, so the handler below cannot swallow it.
        FAIL() << "no failure";
    } catch (const tamsel::InOutError& e) {
        EXPECT_EQ(e.code(), 104);
    }
    // The brace opens a block, which forces a read from the file.
    Text value, rest("{");
    EXPECT_THROW(GetStrValue(value.var(), rest.var(), nullptr), tamsel::InOutError);
}

}  // namespace
