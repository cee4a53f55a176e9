// Outputs written over the text they replace: LineRead, GetStrValue and
// ProcessMacros put a new text into the block of the variable's old one
// where the variable holds it alone and the block has room, and leave every
// text that someone else holds as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tamsel/tamsel.hpp"
#include "tamsel/tamsel_mm.h"

using tamsel::LineKind;
using tamsel::ScriptFile;
using tamsel::Statement;
using tamsel::Table;
using tamsel::Tables;
using tamsel::Text;
using tamsel::Walker;

namespace {

TEST(InPlace, TheRoutinesWriteOverAnOutputTheHostHoldsAlone) {
    // For each routine: a fresh variable holding a text of the old length,
    // the new text's length, and whether the old block has room for it (a
    // block of the memory manager holds at least what was asked, in slots of
    // 16 bytes up to 128).
    struct Case {
        const char* routine;
        std::size_t old_length, new_length;
        bool same_block;
    } cases[] = {
        {"LineRead", 20, 20, true},  {"LineRead", 20, 23, true},  {"LineRead", 20, 60, false},
        {"LineRead", 100, 10, false}, {"GetStrValue", 12, 14, true}, {"GetStrValue", 12, 40, false},
        {"ProcessMacros", 30, 34, true}, {"ProcessMacros", 30, 90, false}, {"ProcessMacros", 90, 8, false},
    };
    // Under AddressSanitizer a block's room is only what was asked for (the
    // rest of its slot is out of bounds): a longer text then never fits.
    void* probe = TamselGetMem(17);
    const bool whole_slots = TamselMMBlockRoom(probe) > 17;
    TamselFreeMem(probe);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.routine) + " " + std::to_string(c.old_length) + " -> " + std::to_string(c.new_length));
        const std::string fresh(c.new_length, 'n');
        Text var(std::string(c.old_length, 'o'));
        const char* before = var.get();
        const std::int64_t live = TamselMMLiveBlocks();
        if (std::string(c.routine) == "LineRead") {
            ScriptFile f = ScriptFile::memory(fresh + "\n");
            LineRead(var.var(), f.get());
        } else if (std::string(c.routine) == "GetStrValue") {
            Text line("\"" + fresh + "\"");
            GetStrValue(var.var(), line.var(), nullptr);
        } else {
            Tables t;
            Text input(fresh);
            ProcessMacros(var.var(), input.get(), t.special.var(), t.system.var(), t.dynamic.var());
        }
        EXPECT_EQ(var, fresh);
        EXPECT_EQ(var.ref_count(), 1);
        EXPECT_EQ(var.get() == before, c.same_block && (c.new_length <= c.old_length || whole_slots));
        EXPECT_EQ(TamselMMLiveBlocks(), live) << "one block for one text, before and after";
    }
}

TEST(InPlace, ATextSomeoneElseHoldsIsNeverWrittenOver) {
    Tables t;
    t.dynamic = Table{{"A", "value"}};
    Text held("an old text of some length");
    const std::string old = held.str();

    Text line = held;  // shared: the routine must leave the host's copy alone
    ScriptFile f = ScriptFile::memory("short line\n");
    LineRead(line.var(), f.get());
    EXPECT_EQ(line, "short line");

    Text value = held;
    Text rest("\"x\"");
    GetStrValue(value.var(), rest.var(), nullptr);
    EXPECT_EQ(value, "x");

    Text command = held;
    Text input("A!");
    ProcessMacros(command.var(), input.get(), t.special.var(), t.system.var(), t.dynamic.var());
    EXPECT_EQ(command, "value!");

    EXPECT_EQ(held, old);
    EXPECT_EQ(held.ref_count(), 1);

    // The output that is also the input: the expansion is made from the input
    // as it was.
    Text same("A A");
    ProcessMacros(same.var(), same.get(), t.special.var(), t.system.var(), t.dynamic.var());
    EXPECT_EQ(same, "value value");
}

TEST(InPlace, AFailedExpansionLeavesAnOutputItCouldHaveWrittenOver) {
    // The old output has room for the front of the expansion, which fails at
    // its block: the output holds that front (as documented for a failing
    // block), written over the old text or not.  An expansion that runs out
    // of memory leaves the old text as it was.
    Tables t;
    Text out("a previous output");
    Text input("front %$%x..2$b%0%");
    EXPECT_THROW(ProcessMacros(out.var(), input.get(), t.special.var(), t.system.var(), t.dynamic.var()),
                 tamsel::ConvertError);
    EXPECT_EQ(out, "front ");
    Text kept("kept, with room to spare for more");
    Text big("%$%0..65535$" + std::string(40000, 'b') + "%0%");
    EXPECT_THROW(ProcessMacros(kept.var(), big.get(), t.special.var(), t.system.var(), t.dynamic.var()),
                 tamsel::OutOfMemoryError);
    EXPECT_EQ(kept, "kept, with room to spare for more");
}

// The walker keeps the last statement's texts to write the next ones over:
// what a host copies out of a statement stays as it was, and once the walker
// is closed it holds no block.
TEST(InPlace, TheWalkerWritesOverOnlyWhatItHoldsAlone) {
    std::string script = "define \"A\" | \"[a]\"\n";
    for (int i = 0; i < 50; ++i) script += "devok \"A" + std::string(static_cast<std::size_t>(i % 7), '-') + "\"\nhello\n";
    const std::int64_t live = TamselMMLiveBlocks();
    {
        ScriptFile f = ScriptFile::memory(script);
        Tables tables;
        const std::int64_t with_tables = TamselMMLiveBlocks();
        Walker walker(f, tables);
        Statement s;
        std::vector<Text> copies;
        std::vector<std::string> want;
        int i = 0;
        while (walker.step(s)) {
            if (s.kind == LineKind::Other) {
                EXPECT_TRUE(s.value.empty());
                EXPECT_TRUE(s.command.empty());
                EXPECT_EQ(s.rest, "hello");
                continue;
            }
            if (s.kind != LineKind::Keyword) continue;
            const std::string dashes(static_cast<std::size_t>(i % 7), '-');
            EXPECT_EQ(s.command, "[a]" + dashes);
            EXPECT_EQ(s.value, "A" + dashes);
            if (i % 3 == 0) {
                for (const Text* t : {&s.rest, &s.value, &s.command}) {
                    copies.push_back(*t);
                    want.push_back(t->str());
                }
            }
            ++i;
        }
        EXPECT_EQ(i, 50);
        for (std::size_t k = 0; k < copies.size(); ++k) EXPECT_EQ(copies[k], want[k]) << "copy " << k;
        copies.clear();
        s = Statement();
        walker.close();
        tables.dynamic = Table();
        EXPECT_EQ(TamselMMLiveBlocks(), with_tables) << "the closed walker holds no block";
    }
    EXPECT_EQ(TamselMMLiveBlocks(), live);
}

}  // namespace
