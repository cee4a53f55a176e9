// What the library keeps of a host's tables between calls: nothing without
// the host's word, and on the word only what the host can give back
// (tamsel_mm.h, "The host's word for its tables").  A wrong word is never
// unsafe: under AddressSanitizer (the asan preset) a read of a text the host
// released is reported.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tamsel/tamsel.hpp"

namespace {

using tamsel::ScriptFile;
using tamsel::Table;
using tamsel::Text;

struct Host {
    Table special{{"%%", "%"}}, system{{"", ""}, {"", ""}, {"%nn%", ""}}, dynamic;

    void word() const { tamsel::vouch_for(special, system, dynamic); }
    std::string expand(std::string_view in) {
        const Text input(in);
        Text out;
        ProcessMacros(out.var(), input.get(), special.var(), system.var(), dynamic.var());
        return std::string(out.view());
    }
    void define(const std::string& line) {
        ScriptFile file = ScriptFile::memory("");
        const Text text(line);
        AddDynamicMacros(text.get(), dynamic.var(), special.var(), system.var(), file.get());
    }
    void give_back() const { tamsel::give_back(special, system, dynamic); }
    // Every text of the tables is held by the tables alone.
    bool sole_holder() const {
        for (const Table* t : {&special, &system, &dynamic})
            for (std::size_t i = 0; i < t->size(); ++i) {
                const TamselMacro& m = t->get()[i];
                if ((m.Name && tamsel::detail::ref_count(m.Name) != 1) || (m.Value && tamsel::detail::ref_count(m.Value) != 1))
                    return false;
            }
        return true;
    }
};

std::string name_of(int i) { return "<N" + std::to_string(i) + ">"; }

// A host that never gives its word: after every call it holds the only
// reference on each of its texts, and once it has released everything no
// block of it is live.
TEST(KeptWord, WithoutTheWordNothingIsKept) {
    const std::int64_t live = TamselMMLiveBlocks();
    {
        Host h;
        // Each value names an earlier definition, expanded as it is defined.
        std::vector<std::string> value;
        for (int i = 0; i < 1500; ++i) {
            h.define("\"" + name_of(i) + "\" | \"v" + std::to_string(i) + "\" \"" + name_of(i / 2) + "\"");
            value.push_back("v" + std::to_string(i) + (i == 0 ? name_of(0) : value[i / 2]));
            ASSERT_TRUE(h.sole_holder()) << "definition " << i;
            if (i % 10 == 9) {
                ASSERT_EQ(h.expand(name_of(i) + "=" + name_of(i / 3)), value[i] + "=" + value[i / 3]);
                ASSERT_TRUE(h.sole_holder()) << "expansion after definition " << i;
            }
        }
        ASSERT_EQ(h.dynamic.size(), 1500u);
    }
    EXPECT_EQ(TamselMMLiveBlocks(), live);
}

// The word given falsely after each kind of change a host may make in
// place: the call reads no text the host released, reads every value from
// the table as it stands, and reads a table whose address or size changed
// afresh (what tamsel_mm.h says of such a call).
TEST(KeptWord, AWrongWordIsNeverUnsafe) {
    enum Change { value_replaced, name_replaced, grown, cut_short, reordered, made_anew };
    struct Case {
        const char* what;
        Change change;
        std::string input, expected;
    };
    // Entries 20 and 21 have names of one length, so swapping them keeps
    // the table in order.
    const Case cases[] = {
        {"a value replaced and released", value_replaced, "<N20>", "NEW"},
        // The old name still matches (the view holds it), with the value
        // now at its place.
        {"a name replaced and released", name_replaced, "<N20>|<M20>", "v20|<M20>"},
        {"the table grown", grown, "<N20>|<G1>", "v20|g"},
        {"the table cut short", cut_short, "<N20>|<N0>", "v20|v0"},
        // Names as the library saw them, values where they now stand.
        {"the table reordered", reordered, "<N20>|<N21>", "v21|v20"},
        {"the table released and made anew at its address", made_anew, "<N20>|<N21>", "w20|w21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host h;
        for (int i = 0; i < 300; ++i) h.dynamic.push(name_of(i), "v" + std::to_string(i));
        SortDynamicMacroses(h.dynamic.var());
        // Calls enough for the library to keep the tables indexed.
        for (int k = 0; k < 40; ++k) {
            if (k > 0) h.word();
            ASSERT_EQ(h.expand("<N20>|<N21>"), "v20|v21");
        }
        auto at = [&](std::string_view name) {
            for (std::size_t i = 0; i < h.dynamic.size(); ++i)
                if (h.dynamic.name(i) == name) return i;
            ADD_FAILURE() << "no entry " << name;
            return std::size_t{0};
        };
        auto replace = [](TamselText& var, std::string_view s) {
            Text fresh(s);
            Text old = Text::adopt(std::exchange(var, fresh.release()));
        };
        switch (c.change) {
        case value_replaced: replace(h.dynamic[at("<N20>")].Value, "NEW"); break;
        case name_replaced: replace(h.dynamic[at("<N20>")].Name, "<M20>"); break;
        case grown:
            h.dynamic.push("<G1>", "g");
            SortDynamicMacroses(h.dynamic.var());
            h.word();  // the sort used up the word: given again
            break;
        case cut_short: h.dynamic.resize(h.dynamic.size() - 1); break;
        case reordered: std::swap(h.dynamic[at("<N20>")], h.dynamic[at("<N21>")]); break;
        case made_anew: {
            const TamselTable old = h.dynamic.get();
            std::vector<Text> names, values;
            for (std::size_t i = 0; i < h.dynamic.size(); ++i) {
                names.emplace_back(h.dynamic.name(i));
                std::string v(h.dynamic.value(i));
                v[0] = 'w';
                values.emplace_back(v);
            }
            const std::size_t n = h.dynamic.size();
            h.dynamic.clear();
            Table fresh;
            for (int tries = 0; tries < 16 && fresh.get() != old; ++tries) {
                fresh.clear();
                fresh.resize(n);
            }
            ASSERT_EQ(fresh.get(), old) << "the memory manager gave the table's block to another";
            for (std::size_t i = 0; i < n; ++i) {
                fresh[i].Name = names[i].release();
                fresh[i].Value = values[i].release();
            }
            h.dynamic = std::move(fresh);
            break;
        }
        }
        h.word();
        EXPECT_EQ(h.expand(c.input), c.expected);
        h.give_back();
    }
}

// A word serves exactly the next call that takes tables, whatever it does
// with the word: here an undefinition, then a call given no word sees a
// change the host made in between.
TEST(KeptWord, TheWordServesOneCall) {
    Host h;
    for (int i = 0; i < 100; ++i) h.dynamic.push(name_of(i), "v" + std::to_string(i));
    SortDynamicMacroses(h.dynamic.var());
    for (int k = 0; k < 40; ++k) {
        if (k > 0) h.word();
        ASSERT_EQ(h.expand("<N7>"), "v7");
    }
    // A call that takes other tables uses the word up.
    h.word();
    Table other;
    EXPECT_EQ(FindMacroInStack(Text("x").get(), other.var()), -1);
    // A change the host may make without a word, then a call without one.
    std::size_t seven = 0;
    while (h.dynamic.name(seven) != "<N7>") ++seven;
    Text fresh("<M7>");
    Text old = Text::adopt(std::exchange(h.dynamic[seven].Name, fresh.release()));
    old = Text();
    EXPECT_EQ(h.expand("<M7>|<N7>"), "v7|<N7>");
    // Calls that take no tables leave the word in place.
    h.word();
    Text line("  x");
    DeleteSpacing(line.var());
    const void* const tables[3] = {h.special.get(), h.system.get(), h.dynamic.get()};
    EXPECT_EQ(TamselMMTakeVouch(tables, 3), 1);
    h.give_back();
}

// Views of tables the host released are given up at a later call, and a
// host can give back what is kept for it: no name of theirs stays held.
TEST(KeptWord, ViewsOfReleasedTablesHoldNoName) {
    const std::int64_t live = TamselMMLiveBlocks();
    auto use = [](Host& h, int from) {
        for (int i = 0; i < 300; ++i) h.dynamic.push(name_of(from + i), "v");
        SortDynamicMacroses(h.dynamic.var());
        for (int k = 0; k < 30; ++k) {
            if (k > 0) h.word();
            h.expand(name_of(from + k));
        }
    };
    for (int round = 0; round < 25; ++round) {
        // Four hosts at a time, each with a view of its own, released
        // without giving back.
        std::vector<Host> hosts(4);
        for (int j = 0; j < 4; ++j) use(hosts[j], 1000 * j);
        EXPECT_FALSE(hosts[0].sole_holder());  // the views hold the names
    }
    // The next call, with or without a word, gives the four views up.
    {
        Host small;
        small.expand("x");
    }
    EXPECT_EQ(TamselMMLiveBlocks(), live);

    // Given back: nothing held at once.
    Host h;
    use(h, 0);
    EXPECT_FALSE(h.sole_holder());
    h.give_back();
    EXPECT_TRUE(h.sole_holder());
    // Of the tables given back alone.
    Host a, b;
    use(a, 0);
    use(b, 5000);
    a.give_back();
    EXPECT_TRUE(a.sole_holder());
    EXPECT_FALSE(b.sole_holder());
    TamselMMGiveBack(nullptr, 0);  // every view, for every host
    EXPECT_TRUE(b.sole_holder());
}

// The walker gives back what it kept when it is closed or destroyed.
TEST(KeptWord, TheWalkerGivesBack) {
    const std::int64_t live = TamselMMLiveBlocks();
    std::string script;
    for (int i = 0; i < 300; ++i) script += "define \"" + name_of(i) + "\" | \"v\"\n";
    for (int i = 0; i < 50; ++i) script += "devok \"" + name_of(i) + "\"\n";
    for (bool closed : {true, false}) {
        tamsel::Tables tables;
        {
            ScriptFile file = ScriptFile::memory(script);
            tamsel::Walker walker(file, tables);
            walker.keep_tables(true);
            tamsel::Statement s;
            while (walker.step(s)) {
            }
            EXPECT_FALSE(tables.dynamic.empty());
            EXPECT_NE(tamsel::detail::ref_count(tables.dynamic.get()[0].Name), 1);  // kept on the word
            if (closed) {
                walker.close();
                EXPECT_EQ(tamsel::detail::ref_count(tables.dynamic.get()[0].Name), 1);
            }
        }
        EXPECT_EQ(tamsel::detail::ref_count(tables.dynamic.get()[0].Name), 1);
    }
    EXPECT_EQ(TamselMMLiveBlocks(), live);
}

// A host that releases its tables during a keeping walk, walks one more
// statement and closes the walker: every view the walk made is given back,
// also the one of the tables as they stood before the release, so no block
// is live after.  One more statement of each kind.
TEST(KeptWord, ClosingGivesBackTheViewOfReleasedTables) {
    std::string script;
    for (int i = 0; i < 300; ++i) script += "define \"" + name_of(i) + "\" | \"v\"\n";
    for (int i = 0; i < 20; ++i) script += "devok \"" + name_of(i) + "\"\n";
    const char* const last[] = {"devok \"x\"\n", "define \"<M>\" | \"w\"\n", "undefine \"<N1>\"\n",
                                "  not a statement\n"};
    for (const char* one_more : last) {
        SCOPED_TRACE(one_more);
        const std::int64_t live = TamselMMLiveBlocks();
        {
            ScriptFile file = ScriptFile::memory(script + one_more);
            tamsel::Tables tables;
            tamsel::Walker walker(file, tables);
            walker.keep_tables(true);
            tamsel::Statement s;
            for (int i = 0; i < 320; ++i) ASSERT_TRUE(walker.step(s));
            ASSERT_GT(tamsel::detail::ref_count(tables.dynamic.get()[0].Name), 1);  // kept on the word
            tables.special = Table();
            tables.system = Table();
            tables.dynamic = Table();
            ASSERT_TRUE(walker.step(s));
            walker.close();
            s = tamsel::Statement();
            tables.special = Table();
            tables.system = Table();
            tables.dynamic = Table();
            EXPECT_EQ(TamselMMLiveBlocks() - live, 0) << "blocks live once the walker is closed";
        }
        EXPECT_EQ(TamselMMLiveBlocks(), live);
    }
}

}  // namespace
