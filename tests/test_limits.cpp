// The limits of the boundary: full and over-full tables, texts beyond the
// 16-bit position count, deep nesting and very long lines.  Each test checks
// the outcome exactly; none may exhaust the stack, take quadratic time or read
// outside a block (the asan preset runs them all).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tamsel/host/variant.hpp"
#include "tamsel/tamsel.hpp"

using tamsel::ScriptFile;
using tamsel::Table;
using tamsel::Text;

namespace {

constexpr std::size_t kLongText = 70000;  // beyond the 16-bit position count

// A table of `n` entries named n0, n1, ... in that order, each valued by its index.
Table numbered_table(std::size_t n) {
    Table t;
    t.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string s = std::to_string(i);
        t[i].Name = Text("n" + s).release();
        t[i].Value = Text(s).release();
    }
    return t;
}

// ---- Tables of 32768 entries and more ----------------------------------------

TEST(Limits, OrderingFullAndOverFullTablesInReverse) {
    for (std::size_t n : {std::size_t{TAMSEL_MAX_TABLE}, std::size_t{TAMSEL_MAX_TABLE} + 7232}) {
        // Names grow in length towards the end: the worst order for the
        // insertion pass, which must hand over to the merge sort.
        Table t;
        t.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            t[i].Name = Text(std::string(1 + i / 1000, 'a')).release();
            t[i].Value = Text(std::to_string(i)).release();
        }
        SortDynamicMacroses(t.var());
        ASSERT_EQ(t.size(), n);
        for (std::size_t i = 1; i < n; ++i) ASSERT_GE(t.name(i - 1).size(), t.name(i).size()) << i;
        // Within one length the original order stands.
        EXPECT_EQ(t.value(0), std::to_string((n - 1) / 1000 * 1000));
        EXPECT_EQ(t.value(n - 1), "999");
    }
}

TEST(Limits, LookupInAnOverFullTableFindsOnlyTheFirst32768) {
    Table t = numbered_table(TAMSEL_MAX_TABLE + 100);
    Text last_findable("n32767"), beyond("n32768");
    EXPECT_EQ(FindMacroInStack(last_findable.get(), t.var()), 32767);
    EXPECT_EQ(FindMacroInStack(beyond.get(), t.var()), -1);
}

// ---- Texts beyond 65535 characters ---------------------------------------------

TEST(Limits, TextHelpersOnLongTexts) {
    Text t(std::string(kLongText, ' ') + "x" + std::string(kLongText, '\t'));
    DeleteSpacing(t.var());
    EXPECT_EQ(t.size(), kLongText + 1);
    EXPECT_EQ(t.view().front(), 'x');

    Text out("old");
    Symb(out.var(), '\0', 65535);
    EXPECT_EQ(out.size(), 65535u);
    EXPECT_EQ(out.view().find_first_not_of('\0'), std::string_view::npos);
}

TEST(Limits, LookupOfLongNames) {
    const std::string name(kLongText, 'n');
    Table t{{name + "x", "1"}, {name, "2"}};
    Text sought(name);
    EXPECT_EQ(FindMacroInStack(sought.get(), t.var()), 1);
}

TEST(Limits, KeywordRecognitionOnLongLines) {
    Text line("DEFINE" + std::string(kLongText, '\t') + "rest");
    EXPECT_EQ(ApplCommand(line.var()), 1);
    EXPECT_EQ(line, "rest");
    const std::string plain(kLongText, 'p');
    Text other(plain);
    EXPECT_EQ(Identifer(other.var()), 0);
    EXPECT_EQ(other, plain);
}

// ---- A line of 100 MiB ------------------------------------------------------------

// Read from a file on disk in the host kit's blocks, then read as one quoted
// text: every step is linear in the line's length.
TEST(Limits, LineOf100MiB) {
    constexpr std::size_t kLine = std::size_t{100} << 20;
    const std::string path = TAMSEL_BINARY_DIR "/limits_long_line.tms";
    {
        std::ofstream out(path, std::ios::binary);
        out << ";a comment first\n\"";
        const std::string block(std::size_t{1} << 20, 'L');
        for (std::size_t written = 2; written < kLine; written += block.size())
            out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), kLine - written)));
        out << "\"\r\nnext\n";
    }
    ScriptFile f = ScriptFile::open(path);
    Text line, value;
    LineRead(line.var(), f.get());
    ASSERT_EQ(line.size(), kLine);
    EXPECT_EQ(line.view().substr(0, 2), "\"L");
    EXPECT_EQ(Identifer(line.var()), 0);
    GetStrValue(value.var(), line.var(), f.get());
    EXPECT_EQ(value.size(), kLine - 2);
    EXPECT_EQ(value.view().find_first_not_of('L'), std::string_view::npos);
    EXPECT_TRUE(line.empty());
    LineRead(line.var(), f.get());
    EXPECT_EQ(line, "next");
    f.close();
    std::remove(path.c_str());
}

// A million comment and empty lines in front of a line, and inside a block.
TEST(Limits, AMillionLinesPassedOver) {
    std::string script;
    for (int i = 0; i < 500000; ++i) script += ";c\n\n";
    script += "setnr {\n";
    for (int i = 0; i < 500000; ++i) script += "\t;c\n\n";
    script += "} \"x\"\n";
    ScriptFile f = ScriptFile::memory(script);
    Text line, value;
    LineRead(line.var(), f.get());
    EXPECT_EQ(line, "setnr {");
    EXPECT_EQ(Identifer(line.var()), 15);
    GetStrValue(value.var(), line.var(), f.get());
    EXPECT_EQ(value, "x");
    LineRead(line.var(), f.get());
    EXPECT_EQ(line, ";");
    EXPECT_EQ(f.lines_read(), 2000002u);
}

// ---- Expansion: full tables, long inputs, deep and wide blocks --------------------

std::string expand(std::string_view input, Table& special, Table& system, Table& dynamic) {
    Text in(input), out;
    ProcessMacros(out.var(), in.get(), special.var(), system.var(), dynamic.var());
    return out.str();
}

TEST(Limits, ExpansionAgainstFullAndOverFullTables) {
    for (std::size_t n : {std::size_t{TAMSEL_MAX_TABLE}, std::size_t{TAMSEL_MAX_TABLE} + 7232}) {
        Table dynamic = numbered_table(n), special, system;
        SortDynamicMacroses(dynamic.var());  // longest first, as the library keeps it
        const std::string last = std::to_string(n - 1);
        EXPECT_EQ(expand("<n" + last + "|n0|n32767>", special, system, dynamic), "<" + last + "|0|32767>") << n;
    }
    // Every entry of an over-full system table is copied whole.
    Table system = numbered_table(TAMSEL_MAX_TABLE + 10), special, dynamic{{"n", "X"}};
    EXPECT_EQ(expand("n32777 n", special, system, dynamic), "n32777 X");
}

TEST(Limits, ExpansionOfInputsBeyond65535Characters) {
    Table special, system, dynamic{{"AB", "1"}, {"A", "2"}};
    std::string input, want;
    for (std::size_t i = 0; input.size() < 3 * kLongText; ++i) {
        input += "AAB.";
        want += "21.";
    }
    input += "%$%1..2$A%$%0%";  // a block behind position 65535
    want += "2122";
    EXPECT_EQ(expand(input, special, system, dynamic), want);
}

TEST(Limits, RepetitionBlocksOf65536Copies) {
    Table special, system, dynamic;
    const std::string all = expand("%$%0..65535$%$,%0%", special, system, dynamic);
    std::string want;
    for (int n = 0; n <= 65535; ++n) want += std::to_string(n) + ",";
    EXPECT_EQ(all, want);
    const std::string down = expand("%$%-1..1$%$%0%", special, system, dynamic);
    EXPECT_EQ(down.size(), 5u * (65535 - 9999) + 4u * 9000 + 3u * 900 + 2u * 90 + 2u * 9);
    EXPECT_EQ(down.substr(0, 10), "6553565534");
    EXPECT_EQ(down.substr(down.size() - 4), "0201");
    // A body beyond 65535 characters, number marks at both of its ends.
    const std::string body = "%$" + std::string(kLongText, 'b') + "%$";
    const std::string wide = expand("%$%1..3$" + body + "%0%", special, system, dynamic);
    ASSERT_EQ(wide.size(), 3 * (kLongText + 2));
    EXPECT_EQ(wide.substr(kLongText + 1, 3), "12b");
    EXPECT_EQ(wide.back(), '3');
}

// A block whose copies would pass the longest text a counted text can hold
// (2 GiB) fails at once with "Out of memory", without trying to build it.
TEST(Limits, ExpansionBeyondTheLongestText) {
    Table special, system, dynamic{{"A", std::string(40000, 'v')}};
    Text input("front %$%0..65535$" + std::string(40000, 'b') + "%0%"), out("kept");
    EXPECT_THROW(ProcessMacros(out.var(), input.get(), special.var(), system.var(), dynamic.var()),
                 tamsel::OutOfMemoryError);
    EXPECT_EQ(out, "kept");
    Text through_a_value("%$%0..65535$" + std::string(100, 'A') + "%0%");
    EXPECT_THROW(ProcessMacros(out.var(), through_a_value.get(), special.var(), system.var(), dynamic.var()),
                 tamsel::OutOfMemoryError);
}

// A body ends at the first terminator, so blocks written inside one another
// are read as one block whose body holds the inner openers, which stand for
// themselves: no recursion however deep the writing goes.
TEST(Limits, RepetitionBlocksNested100000Deep) {
    constexpr std::size_t kDepth = 100000;
    std::string openers, terminators;
    for (std::size_t i = 0; i < kDepth; ++i) openers += "%$%1..2$";
    for (std::size_t i = 0; i < kDepth; ++i) terminators += "%0%";
    Table special, system, dynamic;
    const std::string body = openers.substr(8) + "x%$";
    auto copy = [&](char number) {  // every number mark "%$" of the body replaced
        std::string c;
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (body.compare(i, 2, "%$") == 0) c += number, ++i;
            else c += body[i];
        }
        return c;
    };
    const std::string got = expand(openers + "x%$" + terminators, special, system, dynamic);
    EXPECT_EQ(got, copy('1') + copy('2') + terminators.substr(3));
}

// ---- Definitions, placeholders and a script of deep blocks -------------------------

TEST(Limits, DefinitionsWithNamesAndValuesBeyond65535Characters) {
    const std::string name(kLongText, 'N'), value(kLongText, 'v');
    Table dynamic, special, system;
    ScriptFile f = ScriptFile::memory("");
    Text line("\"" + name + "\"" + std::string(kLongText, ' ') + "| \"" + value + "\" \"" + name + "\"");
    AddDynamicMacros(line.get(), dynamic.var(), special.var(), system.var(), f.get());
    ASSERT_EQ(dynamic.size(), 1u);
    EXPECT_EQ(dynamic.name(0), name);
    EXPECT_EQ(dynamic.value(0), value + name) << "its own name stays unexpanded in its value";
    Text undefine("\t\"" + name + "\"");
    DeleteDynamicMacros(undefine.get(), dynamic.var(), f.get());
    EXPECT_EQ(dynamic.size(), 0u);
}

TEST(Limits, DefinitionsIntoOverFullHostTables) {
    // A host may hand in tables beyond the limit: nothing is added to them,
    // and an undefinition of a name beyond index 32767 still finds it.
    Table dynamic = numbered_table(TAMSEL_MAX_TABLE + 7232), special, system;
    SortDynamicMacroses(dynamic.var());
    ScriptFile f = ScriptFile::memory("");
    Text define("\"new\" | \"v\"");
    AddDynamicMacros(define.get(), dynamic.var(), special.var(), system.var(), f.get());
    EXPECT_EQ(dynamic.size(), TAMSEL_MAX_TABLE + 7232u);
    Text undefine("\"n39999\"");
    DeleteDynamicMacros(undefine.get(), dynamic.var(), f.get());
    ASSERT_EQ(dynamic.size(), TAMSEL_MAX_TABLE + 7231u);
    Text gone("n39999");
    EXPECT_EQ(FindMacroInStack(gone.get(), dynamic.var()), -1);
    for (std::size_t i = 1; i < dynamic.size(); ++i) ASSERT_GE(dynamic.name(i - 1).size(), dynamic.name(i).size());
}

TEST(Limits, PlaceholdersBeyond65535Characters) {
    const std::string before(kLongText, 'b'), after(kLongText, 'a');
    Text command(before + "%nn%" + after + "%nn%"), out;
    tamsel::Variant seven = tamsel::Variant::i4(7);
    FindSysMacro(out.var(), 0, command.get(), seven.get());
    EXPECT_EQ(out, before + "07" + after + "%nn%");
    Text list(before + "%@b1,b2,b3,b4,b5,b6,b7,b8%"), value(std::string(kLongText, 'v'));
    tamsel::Variant text = tamsel::Variant::text(value);
    FindSysMacro(out.var(), 1, list.get(), text.get());
    EXPECT_EQ(out, before + value.str());
}

// A script whose definition holds a block nested 100,000 deep, walked as a
// host walks it; the name of the undefinition is such a block as well.
TEST(Limits, AScriptOf100000NestedBlocks) {
    constexpr std::size_t kDepth = 100000;
    std::string opening, closing;
    for (std::size_t i = 1; i < kDepth; ++i) opening += "{\n";
    for (std::size_t i = 0; i < kDepth; ++i) closing += "}\n";
    const std::string script = "define \"deep\" | {\n" + opening + "\"x\" #41\n" + closing + "setnr \"deep\"\n" +
                               "undefine {\n" + opening + "\"deep\"\n" + closing + "devok \"deep\"\n";
    ScriptFile f = ScriptFile::memory(script);
    Table dynamic, special, system;
    tamsel::Walker walker(*f.get(), special, system, dynamic);
    tamsel::Statement s;
    std::vector<std::string> commands;
    while (walker.step(s)) {
        ASSERT_NE(s.kind, tamsel::LineKind::Other) << "line " << s.line;
        if (s.kind == tamsel::LineKind::Keyword) commands.push_back(s.command.str());
    }
    EXPECT_EQ(commands, (std::vector<std::string>{"xA", "deep"}));
    EXPECT_TRUE(dynamic.empty());
}

// ---- Hostile hosts ---------------------------------------------------------------

// One table variable handed in all three roles, and a definition whose value
// reads a block: the library must never read a table block it has just
// grown or moved through another role.
TEST(HostileHosts, OneTableInEveryRole) {
    Table t{{"a", "1"}, {"%%", "p"}};
    ScriptFile f = ScriptFile::memory("  \"x\" \"a\"\n}\n");
    for (int i = 0; i < 50; ++i) {
        Text line("\"name" + std::to_string(i) + "\" | \"a%%\" \"%$%1..3$a%0%\"");
        AddDynamicMacros(line.get(), t.var(), t.var(), t.var(), f.get());
    }
    Text block("\"b\" | {");
    AddDynamicMacros(block.get(), t.var(), t.var(), t.var(), f.get());
    ASSERT_EQ(t.size(), 53u);
    Text out, in("a %% name3 b");
    ProcessMacros(out.var(), in.get(), t.var(), t.var(), t.var());
    EXPECT_EQ(out, "a %% name3 b") << "every name from index 2 on is copied whole";
    Text undefine("\"name3\"");
    DeleteDynamicMacros(undefine.get(), t.var(), f.get());
    EXPECT_EQ(t.size(), 52u);
}

// The text a variant value refers to is the output variable's own text.
TEST(HostileHosts, ValueSharingTheOutputsText) {
    Text out("x%@b1,b2,b3,b4,b5,b6,b7,b8%y");
    tamsel::Variant same = tamsel::Variant::text(out);
    FindSysMacro(out.var(), 1, out.get(), same.get());
    EXPECT_EQ(out, "xx%@b1,b2,b3,b4,b5,b6,b7,b8%yy");
}

}  // namespace
