// AddDynamicMacros and DeleteDynamicMacros through the shared library, with
// scripts from the host kit.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "table_entries.hpp"
#include "tamsel/tamsel.hpp"

using tamsel::ScriptFile;
using tamsel::Table;
using tamsel::Text;
using tamsel::test::Entries;
using tamsel::test::entries;
using tamsel::test::table_of;

namespace {

// The host's three tables and its script file, the file holding what follows
// the line handed to a routine.
struct Host {
    Table dynamic, special, system;
    ScriptFile file;

    // With no arguments the host gets three empty tables and an empty script. Braced lists of name
    // and value pairs stand for the tables, in the order an index would find them.
    explicit Host(std::string_view script = "", Entries d = {}, Entries s = {}, Entries y = {})
        : dynamic(table_of(d)), special(table_of(s)), system(table_of(y)), file(ScriptFile::memory(script)) {}

    // The line goes in by value, the tables by address, since a definition may have to put a
    // larger table in the place of the dynamic or special one. The script file is read only when
    // the line opens a block with a brace.
    void define(std::string_view line) {
        Text l(line);
        AddDynamicMacros(l.get(), dynamic.var(), special.var(), system.var(), file.get());
    }
    // Only the dynamic table is handed over, so an undefinition has no way to reach a special or
    // system entry.
    void undefine(std::string_view line) {
        Text l(line);
        DeleteDynamicMacros(l.get(), dynamic.var(), file.get());
    }
    // What the host's next LineRead gives.
    std::string next_line() {
        // The line shows how far the routine read into the script. Each call consumes one, and
        // once the script is used up the result is ";", as block_never_closes expects.
        Text l;
        LineRead(l.var(), file.get());
        return l.str();
    }
};

// The system table of a host: two entries the expansion does not protect, then
// a run-time placeholder.
const Entries kSystem = {{"sys0", ""}, {"sys1", ""}, {"%nn%", ""}};

// One row of the definition test. The system table has no field, because each row runs with
// kSystem and expects it back unchanged.
struct DefineCase {
    const char* name;
    Entries dynamic;  // before the call
    Entries special;
    std::string line;
    std::string script;  // the lines that follow the definition line
    Entries dynamic_after;
    Entries special_after;
    std::string next_line;  // what the host's next LineRead gives
};

// GoogleTest finds this overload by argument type and prints the row's name in its messages
// instead of a dump of the struct's bytes.
void PrintTo(const DefineCase& c, std::ostream* os) { *os << c.name; }

class DefineCases : public ::testing::TestWithParam<DefineCase> {};

// Checks the two tables a definition may change, then the one it must leave alone, then the read
// position. A refused definition shows itself only here, as tables that stayed the same and a
// block still waiting in the script.
TEST_P(DefineCases, TablesAndScriptAfterwards) {
    const DefineCase& c = GetParam();
    Host h(c.script, c.dynamic, c.special, kSystem);
    h.define(c.line);
    EXPECT_EQ(entries(h.dynamic), c.dynamic_after);
    EXPECT_EQ(entries(h.special), c.special_after);
    EXPECT_EQ(entries(h.system), kSystem);
    EXPECT_EQ(h.next_line(), c.next_line);
}

// Serves as the table before and, in the refusals, as the table after the call.
const Entries kAB = {{"AB", "1"}};
const std::string kRest = "next\n";

// In joined_name_and_value the literals "A" and "B" join to the name AB, and #41 adds the
// character with hexadecimal code 41, so the value is xA. The bar rows fix how much must follow
// the bar: one character, as in |x or |{, refuses the line, while a blank and a brace open a block
// and a blank and x define an empty value. In placeholder_of_system_table_kept, %nn% is copied
// whole but the bare nn after it becomes N.
INSTANTIATE_TEST_SUITE_P(
    Lines, DefineCases,
    ::testing::Values(
        DefineCase{"plain", {}, {}, "\"A\" | \"1\"", kRest, {{"A", "1"}}, {}, "next"},
        DefineCase{"leading_blanks_no_blank_at_bar", {}, {}, " \t\"A\"|\"12\"", kRest, {{"A", "12"}}, {}, "next"},
        DefineCase{"rest_of_line_ignored", {}, {}, "\"A\" | \"v\" ; remark \"w\"", kRest, {{"A", "v"}}, {}, "next"},
        DefineCase{"joined_name_and_value", {}, {}, "\"A\"+\"B\" | \"x\" #41", kRest, {{"AB", "xA"}}, {}, "next"},
        DefineCase{"longest_first", kAB, {}, "\"ABC\" | \"3\"", kRest, {{"ABC", "3"}, {"AB", "1"}}, {}, "next"},
        DefineCase{"uses_earlier_macro", kAB, {}, "\"X\" | \"<AB>\"", kRest, {{"AB", "1"}, {"X", "<1>"}}, {}, "next"},
        DefineCase{"self_reference_stays", {}, {}, "\"AB\" | \"xABy\"", kRest, {{"AB", "xABy"}}, {}, "next"},
        DefineCase{"placeholder_of_system_table_kept", {{"nn", "N"}}, {}, "\"C\" | \"%nn%-nn\"", kRest,
                   {{"nn", "N"}, {"C", "%nn%-N"}}, {}, "next"},
        DefineCase{"special_name_uses_dynamic", kAB, {}, "\"%%\" | \"AB%\"", kRest, kAB, {{"%%", "1%"}}, "next"},
        DefineCase{"block_value", {}, {}, "\"B\" | {", "  \"l1\" ; c\n\n\"l2\"\n} \"end\"\nnext\n", {{"B", "l1l2end"}},
                   {}, "next"},
        DefineCase{"block_never_closes", {}, {}, "\"B\" | {", "\"l1\"\n\"l2\"\n", {{"B", "l1l2"}}, {}, ";"},
        DefineCase{"empty_value", {}, {}, "\"E\" | x", kRest, {{"E", ""}}, {}, "next"},
        DefineCase{"no_name", {}, {}, "| \"v\"", kRest, {{"", "v"}}, {}, "next"},
        // Refusals: nothing changes and nothing beyond the name is read.
        DefineCase{"second_empty_name", {{"", "v"}}, {}, "  | \"w\"", kRest, {{"", "v"}}, {}, "next"},
        DefineCase{"defined_in_dynamic", kAB, {}, "\"AB\" | {", "\"in block\"\n}\n", kAB, {}, "\"in block\""},
        DefineCase{"defined_in_special", {}, {{"%%", "p"}}, "\"%%\" | {", "\"in block\"\n}\n", {}, {{"%%", "p"}},
                   "\"in block\""},
        DefineCase{"special_name_in_dynamic", {{"%0%", "d"}}, {}, "\"%0%\" | \"x\"", kRest, {{"%0%", "d"}}, {}, "next"},
        DefineCase{"defined_in_system_index_0", {}, {}, "\"sys0\" | \"x\"", kRest, {}, {}, "next"},
        DefineCase{"defined_in_system", {}, {}, "\"%nn%\" | {", "\"in block\"\n}\n", {}, {}, "\"in block\""},
        DefineCase{"no_bar", {}, {}, "\"A\" \"1\"", kRest, {}, {}, "next"},
        DefineCase{"something_else_before_bar", {}, {}, "\"A\" x | \"1\"", kRest, {}, {}, "next"},
        DefineCase{"name_not_a_literal", {}, {}, "abc | \"1\"", kRest, {}, {}, "next"},
        DefineCase{"name_only", {}, {}, "\"A\"", kRest, {}, {}, "next"},
        DefineCase{"empty_line", {}, {}, "", kRest, {}, {}, "next"},
        DefineCase{"bar_and_one_character", {}, {}, "\"A\" |x", kRest, {}, {}, "next"},
        DefineCase{"bar_alone", {}, {}, "\"A\" |", kRest, {}, {}, "next"},
        DefineCase{"bar_then_brace", {}, {}, "\"A\" |{", "\"in block\"\n}\n", {}, {}, "\"in block\""},
        DefineCase{"bar_blank_brace", {}, {}, "\"A\" | {", "\"in block\"\n}\nnext\n", {{"A", "in block"}}, {},
                   "next"}));

// The choice of table goes by the exact name: %0% and %% are special, while %0 without its closing
// percent sign is an ordinary dynamic name. A second definition of either special name is refused,
// so the first values # and % remain.
TEST(AddDynamicMacros, SpecialNamesGoToTheSpecialTableInTheirOrder) {
    Host h("", {}, {}, kSystem);
    h.define("\"%0%\" | \"#\"");
    h.define("\"%%\" | \"%\"");
    h.define("\"%%\" | \"second\"");
    h.define("\"%0%\" | \"second\"");
    h.define("\"%0\" | \"not special\"");
    EXPECT_EQ(entries(h.special), (Entries{{"%0%", "#"}, {"%%", "%"}}));
    EXPECT_EQ(entries(h.dynamic), (Entries{{"%0", "not special"}}));
}

// The special table is never reordered, the dynamic one after every change.
TEST(AddDynamicMacros, OnlyTheDynamicTableIsReordered) {
    // Both tables start out of length order on purpose, so that any sorting would show.
    Host h("", {{"x", "1"}, {"yyyy", "2"}}, {{"s", "1"}, {"longer", "2"}});
    h.define("\"%%\" | \"v\"");
    EXPECT_EQ(entries(h.special), (Entries{{"s", "1"}, {"longer", "2"}, {"%%", "v"}}));
    EXPECT_EQ(entries(h.dynamic), (Entries{{"x", "1"}, {"yyyy", "2"}})) << "no change, no reordering";
    // The new entry is the first change to the dynamic table, which is then ordered by falling
    // name length: yyyy with 4, zz with 2, x with 1.
    h.define("\"zz\" | \"3\"");
    EXPECT_EQ(entries(h.dynamic), (Entries{{"yyyy", "2"}, {"zz", "3"}, {"x", "1"}}));
}

// Longer names must come first, because the expansion takes the first entry that matches. Names of
// equal length keep the order of their definition, so cdef stays ahead of ghij.
TEST(AddDynamicMacros, NameLengthsTwoFourFourThree) {
    Host h;
    for (const char* line : {"\"ab\" | \"2\"", "\"cdef\" | \"4a\"", "\"ghij\" | \"4b\"", "\"klm\" | \"3\""})
        h.define(line);
    EXPECT_EQ(entries(h.dynamic), (Entries{{"cdef", "4a"}, {"ghij", "4b"}, {"klm", "3"}, {"ab", "2"}}));
}

TEST(AddDynamicMacros, StoredValueSurvivesRemovalOfTheMacroItUsed) {
    Host h;
    h.define("\"DEV\" | \"D1\"");
    // DEV is expanded now, and CMD stores the finished text D1:run. Removing or redefining DEV
    // later therefore cannot change CMD.
    h.define("\"CMD\" | \"DEV:run\"");
    h.undefine("\"DEV\"");
    h.define("\"DEV\" | \"D2\"");
    EXPECT_EQ(entries(h.dynamic), (Entries{{"CMD", "D1:run"}, {"DEV", "D2"}}));
}

TEST(AddDynamicMacros, LineIsTheCallersAndStaysUnchanged) {
    Host h;
    Text line("  \"A\" | \"v\"");
    AddDynamicMacros(line.get(), h.dynamic.var(), h.special.var(), h.system.var(), h.file.get());
    EXPECT_EQ(line, "  \"A\" | \"v\"");
    // A count of one means the routine kept no reference to the line after it returned.
    EXPECT_EQ(line.ref_count(), 1);
    EXPECT_EQ(entries(h.dynamic), (Entries{{"A", "v"}}));
}

TEST(AddDynamicMacros, SharedTableIsCopiedForTheOtherHolder) {
    Host h("", {{"A", "1"}});
    // Both variables now hold the same table. The definition must give h.dynamic a table of its
    // own before changing it, or the new entry and the new order would show in the other holder
    // too.
    Table other = h.dynamic.share();
    h.define("\"BB\" | \"2\"");
    EXPECT_EQ(entries(h.dynamic), (Entries{{"BB", "2"}, {"A", "1"}}));
    EXPECT_EQ(entries(other), (Entries{{"A", "1"}}));
}

// ---- Failures ---------------------------------------------------------------

// A failure while the value is read or expanded reaches the host unchanged and
// leaves every table exactly as it was: no stray empty entry stays behind, so
// a later definition of the empty name still takes effect.
TEST(AddDynamicMacros, BadRepetitionBlockLeavesEveryTableAsItWas) {
    // The two names take the two routes, A into the dynamic table and %% into the special one, so
    // both must undo a failed definition.
    for (const char* name : {"\"A\"", "\"%%\""}) {
        SCOPED_TRACE(name);
        Host h("", {{"XX", "1"}, {"Y", "2"}}, {{"%0%", "#"}}, kSystem);
        // The repetition block opens after "pre " and its first bound is the letter a, so the
        // failure comes in the middle of the expansion, when part of the value has already been
        // built.
        const std::string line = std::string(name) + " | \"pre %$%a..3$x%0%\"";
        try {
            h.define(line);
            FAIL() << "no failure";
        } catch (const tamsel::ConvertError& e) {
            EXPECT_STREQ(e.what(), "'a' is not a valid integer value");
        }
        EXPECT_EQ(entries(h.dynamic), (Entries{{"XX", "1"}, {"Y", "2"}}));
        EXPECT_EQ(entries(h.special), (Entries{{"%0%", "#"}}));
        EXPECT_EQ(entries(h.system), kSystem);
        h.define("| \"empty name\"");
        EXPECT_EQ(entries(h.dynamic), (Entries{{"XX", "1"}, {"Y", "2"}, {"", "empty name"}}));
    }
}

TEST(AddDynamicMacros, FailedDefinitionIntoEmptyTableLeavesItEmpty) {
    Host h;
    EXPECT_THROW(h.define("\"A\" | \"%$%1..b$x%0%\""), tamsel::ConvertError);
    // The variable must be back to null, not left holding an allocated table without entries.
    EXPECT_EQ(h.dynamic.get(), nullptr);
}

TEST(AddDynamicMacros, ReadFailureInsideABlockLeavesEveryTableAsItWas) {
    ScriptFile::MemoryOptions options;
    options.fail_code = 5;
    Host h("", {{"A", "1"}}, {}, kSystem);
    // The constructor takes no file options, so the failing file replaces the empty one here. The
    // definition line comes as an argument, which makes the first read of the file part of reading
    // the block.
    h.file = ScriptFile::memory("\"l1\"\n\"l2\"\n", options);
    try {
        h.define("\"B\" | {");
        FAIL() << "no failure";
    } catch (const tamsel::InOutError& e) {
        EXPECT_EQ(e.code(), 5);
        EXPECT_STREQ(e.what(), "File access denied");
    }
    EXPECT_EQ(entries(h.dynamic), (Entries{{"A", "1"}}));
    EXPECT_TRUE(h.special.empty());
}

// Every request to the memory manager that a definition makes is refused in
// turn, until a run makes fewer requests than the one refused.  Each run
// either defines the macro whole (a refused resize may be served by a fresh
// block) or fails with "Out of memory" and leaves the tables as they were;
// none leaks a block.
TEST(AddDynamicMacros, OutOfMemoryAtAnyRequestLeavesTablesWholeAndLeaksNothing) {
    const Entries before = {{"LONGER", "l"}, {"DEV", "D1"}, {"X", "x"}};
    // The block joins to DEV:%$%1..3$[%$]%0%, which expands to D1:[1][2][3]. CMD is as long as DEV
    // and newer, so it lands behind it and before the shorter X.
    const Entries after = {{"LONGER", "l"}, {"DEV", "D1"}, {"CMD", "D1:[1][2][3]"}, {"X", "x"}};
    int failures = 0;
    bool walked = false;
    // The bound of 500 only keeps the loop from running on if no run gets through; the check of
    // walked after the loop then fails.
    for (int n = 1; n < 500 && !walked; ++n) {
        SCOPED_TRACE(n);
        // Counted before the host exists and compared after its scope has closed, so the host's
        // own blocks must be gone as well.
        const std::int64_t live = TamselMMLiveBlocks();
        {
            // The host is built before a refusal is set, so that only requests of the definition
            // can be refused.
            Host h("  \"DEV:\" ; c\n \"%$%1..3$[%$]%0%\"\n}\nnext\n", before, {}, kSystem);
            const std::int64_t requests = TamselMMRequests();
            TamselMMFailRequest(n);
            try {
                h.define("\"CMD\" | {");
                // Fewer than n requests means the refusal was never reached. With a definition of
                // 30 requests, n = 31 would be the first run to end the walk. The count has to be
                // read here, before the checks below make requests of their own.
                walked = TamselMMRequests() - requests < n;
                // A refusal still pending must be cancelled before the checks, or it could strike
                // one of their allocations instead.
                TamselMMFailRequest(0);
                EXPECT_EQ(entries(h.dynamic), after);
                EXPECT_EQ(h.next_line(), "next");
            } catch (const tamsel::OutOfMemoryError& e) {
                // Cancelled on this path too, before the tables are read back.
                TamselMMFailRequest(0);
                ++failures;
                EXPECT_STREQ(e.what(), "Out of memory");
                EXPECT_EQ(entries(h.dynamic), before);
                EXPECT_TRUE(h.special.empty());
                EXPECT_EQ(entries(h.system), kSystem);
            }
        }
        EXPECT_EQ(TamselMMLiveBlocks(), live) << "blocks leaked";
    }
    EXPECT_TRUE(walked);
    // Guards against a walk that ends at once and so proves nothing about failures.
    EXPECT_GE(failures, 5) << "the walk reached the reading and the expansion";
}

// ---- The limit of 32768 entries ---------------------------------------------

// A table of `count` entries that all share one name text, built in one step.
Table table_of_shared_name(std::size_t count, std::string_view name) {
    Table t;
    t.resize(count);
    const Text shared(name);
    // Each copy adds a reference to the one text, and release hands that reference to the entry.
    // The table then owns one reference for each of its entries, and tens of thousands of names
    // need a single block of text.
    for (std::size_t i = 0; i < count; ++i) t[i].Name = Text(shared).release();
    return t;
}

// A definition that would grow a table beyond 32768 entries is refused as one
// of a name already defined: nothing is read beyond the name and the table
// keeps its count, which is how the host can tell.
TEST(AddDynamicMacros, FullTableRefusesTheDefinition) {
    Host h("\"in block\"\n}\nnext\n");
    // One entry short of the limit, so the next definition is the last that fits.
    h.dynamic = table_of_shared_name(32767, "macro");

    h.define("\"last\" | \"fits\"");
    ASSERT_EQ(h.dynamic.size(), 32768u);
    // "last" has four characters against the five of "macro", so ordering by length leaves it at
    // the final index.
    EXPECT_EQ(h.dynamic.name(32767), "last");

    h.define("\"over\" | {");
    EXPECT_EQ(h.dynamic.size(), 32768u);
    Text over("over");
    // The count alone would not show whether an entry had been overwritten, so the refused name is
    // also looked up; -1 means it is absent.
    EXPECT_EQ(FindMacroInStack(over.get(), h.dynamic.var()), -1);
    EXPECT_EQ(h.next_line(), "\"in block\"") << "the refused block stays in the script";

    // The special table is not full: a special name still goes there.
    h.define("\"%%\" | \"p\"");
    EXPECT_EQ(entries(h.special), (Entries{{"%%", "p"}}));
}

TEST(AddDynamicMacros, FullSpecialTableRefusesASpecialName) {
    Host h;
    h.special = table_of_shared_name(32768, "s");
    h.define("\"%%\" | \"p\"");
    EXPECT_EQ(h.special.size(), 32768u);
    // The last entry must still be the old one, not replaced by the refused name.
    EXPECT_EQ(h.special.name(32767), "s");
    h.define("\"A\" | \"a\"");
    EXPECT_EQ(entries(h.dynamic), (Entries{{"A", "a"}})) << "the dynamic table is not full";
}

// ---- Undefinition ----------------------------------------------------------

struct UndefineCase {
    const char* name;
    Entries dynamic;
    std::string line;
    std::string script;
    Entries dynamic_after;
    std::string next_line;
};

void PrintTo(const UndefineCase& c, std::ostream* os) { *os << c.name; }

class UndefineCases : public ::testing::TestWithParam<UndefineCase> {};

TEST_P(UndefineCases, TableAndScriptAfterwards) {
    const UndefineCase& c = GetParam();
    // The special table holds an entry in each row so that a removal there would be noticed.
    Host h(c.script, c.dynamic, {{"%%", "p"}});
    h.undefine(c.line);
    EXPECT_EQ(entries(h.dynamic), c.dynamic_after);
    EXPECT_EQ(entries(h.special), (Entries{{"%%", "p"}}));
    EXPECT_EQ(h.next_line(), c.next_line);
}

// Already in order, with ties of three and of two names, so the place of a moved entry among its
// equals can be seen.
const Entries kFive = {{"AAA", "1"}, {"BBB", "2"}, {"CCC", "3"}, {"DD", "4"}, {"EE", "5"}};

// A removal puts the last entry into the gap and then orders the table again. In first_entry, EE
// takes the place of AAA, giving EE, BBB, CCC, DD, and ordering by length turns that into BBB,
// CCC, EE, DD. With an empty table the name is not even read, so the block behind the brace stays
// in the script.
INSTANTIATE_TEST_SUITE_P(
    Lines, UndefineCases,
    ::testing::Values(
        UndefineCase{"empty_table_reads_no_name", {}, "{", "\"A\"\n}\nnext\n", {}, "\"A\""},
        UndefineCase{"absent_name_no_reordering", {{"A", "1"}, {"BB", "2"}}, "\"C\"", "next\n",
                     {{"A", "1"}, {"BB", "2"}}, "next"},
        UndefineCase{"case_matters", {{"A", "1"}}, "\"a\"", "next\n", {{"A", "1"}}, "next"},
        UndefineCase{"not_a_literal", {{"A", "1"}}, "A", "next\n", {{"A", "1"}}, "next"},
        UndefineCase{"special_name", {{"X", "1"}}, "\"%%\"", "next\n", {{"X", "1"}}, "next"},
        UndefineCase{"only_entry", {{"A", "1"}}, " \t\"A\" ; remark", "next\n", {}, "next"},
        UndefineCase{"last_entry", kFive, "\"EE\"", "next\n",
                     {{"AAA", "1"}, {"BBB", "2"}, {"CCC", "3"}, {"DD", "4"}}, "next"},
        UndefineCase{"first_entry", kFive, "\"AAA\"", "next\n",
                     {{"BBB", "2"}, {"CCC", "3"}, {"EE", "5"}, {"DD", "4"}}, "next"},
        UndefineCase{"middle_entry", kFive, "\"BBB\"", "next\n",
                     {{"AAA", "1"}, {"CCC", "3"}, {"EE", "5"}, {"DD", "4"}}, "next"},
        UndefineCase{"entry_before_the_last", kFive, "\"DD\"", "next\n",
                     {{"AAA", "1"}, {"BBB", "2"}, {"CCC", "3"}, {"EE", "5"}}, "next"},
        UndefineCase{"name_in_a_block", kFive, "{", "\"C\"\n\"CC\"\n}\nnext\n",
                     {{"AAA", "1"}, {"BBB", "2"}, {"EE", "5"}, {"DD", "4"}}, "next"},
        UndefineCase{"empty_name", {{"A", "1"}, {"", "e"}}, "| x", "next\n", {{"A", "1"}}, "next"}));

TEST(DeleteDynamicMacros, MiddleEntryOfAnUnorderedTableIsReplacedByTheLastThenOrdered) {
    // A table the host left out of order is put in order once it changes.
    Host h("", {{"B", "1"}, {"CCCC", "2"}, {"DD", "3"}, {"EEE", "4"}});
    // EEE moves into the gap, giving B, EEE, DD, and the ordering makes it EEE, DD, B.
    h.undefine("\"CCCC\"");
    EXPECT_EQ(entries(h.dynamic), (Entries{{"EEE", "4"}, {"DD", "3"}, {"B", "1"}}));
}

TEST(DeleteDynamicMacros, SharedTableIsCopiedForTheOtherHolder) {
    Host h("", {{"A", "1"}, {"B", "2"}});
    Table other = h.dynamic.share();
    // The removal must work on a copy, since the other holder still expects both entries.
    h.undefine("\"A\"");
    EXPECT_EQ(entries(h.dynamic), (Entries{{"B", "2"}}));
    EXPECT_EQ(entries(other), (Entries{{"A", "1"}, {"B", "2"}}));
}

TEST(DeleteDynamicMacros, ReadFailureOfTheNameChangesNothing) {
    ScriptFile::MemoryOptions options;
    options.fail_code = 104;
    Host h("", {{"A", "1"}});
    h.file = ScriptFile::memory("\"A\"\n", options);
    // The brace puts the name in the script, so the failing read comes before any entry has been
    // looked up.
    EXPECT_THROW(h.undefine("{"), tamsel::InOutError);
    EXPECT_EQ(entries(h.dynamic), (Entries{{"A", "1"}}));
}

TEST(DeleteDynamicMacros, DefineAndUndefineManyLeaksNothing) {
    const std::int64_t live = TamselMMLiveBlocks();
    {
        Host h;
        // The values begin with v and the names with n, so no earlier macro matches inside a later
        // value and each is stored as written.
        for (int i = 0; i < 200; ++i) h.define("\"n" + std::to_string(i) + "\" | \"v" + std::to_string(i) + "\"");
        for (int i = 0; i < 200; i += 2) h.undefine("\"n" + std::to_string(i) + "\"");
        ASSERT_EQ(h.dynamic.size(), 100u);
        for (std::size_t i = 0; i < h.dynamic.size(); ++i) {
            const std::string name(h.dynamic.name(i));
            EXPECT_EQ(std::stoi(name.substr(1)) % 2, 1) << name;
            EXPECT_EQ(h.dynamic.value(i), "v" + name.substr(1));
            if (i > 0) {
                // Lengths may only stay equal or fall along the table: names such as n101 come
                // first, then n11, then n1.
                EXPECT_GE(h.dynamic.name(i - 1).size(), name.size());
            }
        }
        for (int i = 1; i < 200; i += 2) h.undefine("\"n" + std::to_string(i) + "\"");
        // Removing the last entry leaves a null variable, as in a host that never defined
        // anything.
        EXPECT_EQ(h.dynamic.get(), nullptr);
    }
    EXPECT_EQ(TamselMMLiveBlocks(), live);
}

}  // namespace
