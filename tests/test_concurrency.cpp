// Routines that may run at the same time, called from many threads at once.
// Run by every preset; the tsan preset runs only these (the suite name starts
// with "Concurrency"), under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tamsel/host/variant.hpp"
#include "tamsel/tamsel.hpp"

using tamsel::Table;
using tamsel::Text;

namespace {

constexpr int kThreads = 8;

// Runs body(thread_index) on kThreads threads started together.
void on_threads(const std::function<void(int)>& body) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            body(t);
        });
    for (auto& th : threads) th.join();
}

// One text handed by value to calls on many threads, and copies of it
// changed on each thread: every change lands on a copy of the thread's own,
// and the shared text keeps its bytes and its count.
TEST(ConcurrencyTextSharing, SharedTextsAcrossThreads) {
    const int64_t live = TamselMMLiveBlocks();
    {
        const Text shared("  \tname");
        Table table{{"other", "1"}, {"  \tname", "2"}};
        on_threads([&](int t) {
            Table mine{{"x" + std::to_string(t), "v"}, {"  \tname", "w"}};
            for (int i = 0; i < 300; ++i) {
                Text copy = shared;  // a reference of this thread's own
                EXPECT_EQ(FindMacroInStack(shared.get(), mine.var()), 1);
                EXPECT_EQ(FindMacroInStack(copy.get(), table.var()), 1);
                DeleteSpacing(copy.var());
                EXPECT_EQ(copy, "name");
                Symb(copy.var(), static_cast<char>('a' + t), 3);
                EXPECT_EQ(copy, std::string(3, static_cast<char>('a' + t)));
            }
        });
        EXPECT_EQ(shared, "  \tname");
        EXPECT_EQ(shared.ref_count(), 1);
    }
    EXPECT_EQ(TamselMMLiveBlocks(), live);
}

// Each thread holds its own variable for one shared table block and orders
// it: the shared block is copied, never reordered under the other holders.
TEST(ConcurrencyTextSharing, SharedTableOrderedThroughSeparateVariables) {
    const int64_t live = TamselMMLiveBlocks();
    {
        Table original{{"D", "d"}, {"BB", "b"}, {"A", "a"}, {"CC", "c"}};
        on_threads([&](int) {
            for (int i = 0; i < 200; ++i) {
                Table mine = original.share();
                SortDynamicMacroses(mine.var());
                ASSERT_EQ(mine.size(), 4u);
                EXPECT_EQ(mine.name(0), "BB");
                EXPECT_EQ(mine.value(3), "a");
            }
        });
        EXPECT_EQ(original.name(0), "D") << "the shared block kept its order";
    }
    EXPECT_EQ(TamselMMLiveBlocks(), live);
}

// Keyword recognition reads only the constant keyword tables: lines of every
// kind recognised on many threads at once, some of them shared texts.
TEST(ConcurrencyKeywords, RecognitionOnManyThreads) {
    struct Case {
        const char* line;
        uint8_t command, keyword;
        const char* rest;
    };
    static const Case cases[] = {{"define \"a\"|\"1\"", 1, 0, "\"a\"|\"1\""}, {"UNDEFINE x", 2, 0, "x"},
                                 {"profinfoansw 1", 0, 7, "1"},                    {"ProfInfo 2", 0, 6, "2"},
                                 {"setnr\t5", 0, 15, "5"},                          {"messigoff", 0, 14, ""},
                                 {" define", 0, 0, " define"},                     {"devok", 0, 2, ""}};
    const Text shared("firstinit  go");
    on_threads([&](int t) {
        for (int i = 0; i < 400; ++i) {
            const Case& c = cases[(i + t) % std::size(cases)];
            Text a(c.line), b(c.line);
            EXPECT_EQ(ApplCommand(a.var()), c.command);
            EXPECT_EQ(Identifer(b.var()), c.keyword);
            EXPECT_EQ(c.command ? a : b, c.rest);
            Text mine = shared;
            EXPECT_EQ(Identifer(mine.var()), 1);
            EXPECT_EQ(mine, "go");
        }
    });
    EXPECT_EQ(shared, "firstinit  go");
}

// Reading is allowed on different script files at the same time.
TEST(ConcurrencyReading, DifferentScriptFilesOnManyThreads) {
    on_threads([](int t) {
        std::string script;
        for (int i = 0; i < 50; ++i) script += ";c\n\"v" + std::to_string(t) + "\" {\n #41\n}\n";
        tamsel::ScriptFile file = tamsel::ScriptFile::memory(script);
        Text line, value;
        for (int i = 0; i < 50; ++i) {
            LineRead(line.var(), file.get());
            GetStrValue(value.var(), line.var(), file.get());
            EXPECT_EQ(value, "v" + std::to_string(t) + "A");
        }
        LineRead(line.var(), file.get());
        EXPECT_EQ(line, ";") << "already at the end";
    });
}

// Expansion on many threads: each thread passes table variables of its own,
// some holding the same table blocks as the other threads' variables, and an
// input text shared by all.
TEST(ConcurrencyExpansion, ProcessMacrosOnManyThreads) {
    Table dynamic{{"AB", "1"}, {"A", "2"}}, special{{"%%", "P"}}, system{{"s0", ""}, {"s1", ""}, {"%nn%", ""}};
    const Text input("AAB %% %nn% %$%1..3$A%$,%0% BA");
    on_threads([&](int t) {
        Table my_dynamic = dynamic.share(), my_special = special.share(), my_system = system.share();
        Table own{{"B", std::to_string(t)}};
        for (int i = 0; i < 200; ++i) {
            Text out;
            ProcessMacros(out.var(), input.get(), my_special.var(), my_system.var(), my_dynamic.var());
            EXPECT_EQ(out, "21 P %nn% 21,22,23, B2");
            Table none;
            ProcessMacros(out.var(), input.get(), none.var(), none.var(), own.var());
            EXPECT_EQ(out, "AA" + std::to_string(t) + " %% %nn% A1,A2,A3, " + std::to_string(t) + "A");
        }
    });
    EXPECT_EQ(input.ref_count(), 1);
}

// Placeholders filled in on many threads: one command text and one text value
// shared by all, each thread with its own output.
TEST(ConcurrencyPlaceholders, FindSysMacroOnManyThreads) {
    const Text command("AT %nn% %@b1,b2,b3,b4,b5,b6,b7,b8% %@p1,p2,p3,p4,p5,p6,p7,p8%");
    const tamsel::Variant text = tamsel::Variant::text("list");
    const tamsel::Variant wide = tamsel::Variant::wide(u"w\u00e9");
    on_threads([&](int t) {
        const tamsel::Variant number = tamsel::Variant::r8(t + 0.5);
        for (int i = 0; i < 200; ++i) {
            Text out;
            FindSysMacro(out.var(), 0, command.get(), number.get());
            FindSysMacro(out.var(), 1, out.get(), text.get());
            FindSysMacro(out.var(), 2, out.get(), wide.get());
            const int rounded = (t % 2 == 0) ? t : t + 1;  // a half to the even neighbour
            EXPECT_EQ(out, "AT " + std::string(rounded > 9 || t + 0.5 > 9 ? "" : "0") + std::to_string(rounded) +
                               " list w\xe9");
        }
    });
    EXPECT_EQ(command.ref_count(), 1);
}

// Definitions on many threads, each with its own tables and script file, the
// system table's block shared by all of them.
TEST(ConcurrencyDefinitions, EachThreadItsOwnTables) {
    Table system{{"", ""}, {"", ""}, {"%nn%", ""}};
    on_threads([&](int t) {
        Table dynamic, special, my_system = system.share();
        tamsel::ScriptFile file = tamsel::ScriptFile::memory("  \"b\" #41\n}\n");
        const std::string own = "T" + std::to_string(t);
        for (int i = 0; i < 100; ++i) {
            Text define("\"" + own + std::to_string(i) + "\" | \"" + own + "\" \"%nn%\"");
            AddDynamicMacros(define.get(), dynamic.var(), special.var(), my_system.var(), file.get());
        }
        Text block("\"blk\" | {");
        AddDynamicMacros(block.get(), dynamic.var(), special.var(), my_system.var(), file.get());
        ASSERT_EQ(dynamic.size(), 101u);
        Text name("blk");
        const int16_t at = FindMacroInStack(name.get(), dynamic.var());
        ASSERT_GE(at, 0);
        EXPECT_EQ(dynamic.value(static_cast<std::size_t>(at)), "bA");
        for (int i = 0; i < 100; i += 2) {
            Text undefine("\"" + own + std::to_string(i) + "\"");
            DeleteDynamicMacros(undefine.get(), dynamic.var(), file.get());
        }
        EXPECT_EQ(dynamic.size(), 51u);
        EXPECT_EQ(dynamic.value(0), own + "%nn%");
    });
    EXPECT_EQ(system.size(), 3u);
}

// The same with work large enough for the name index, whose emptied working
// memory one call leaves for the next: the threads take it and give it back
// at the same time.
TEST(ConcurrencyExpansion, NameIndexOnManyThreads) {
    Table dynamic, special, system;
    std::string input, want;
    for (int i = 0; i < 3000; ++i) dynamic.push("name" + std::to_string(i) + ";", "<" + std::to_string(i) + ">");
    SortDynamicMacroses(dynamic.var());
    for (int i = 0; i < 3000; i += 7) {
        input += "name" + std::to_string(i) + "; ";
        want += "<" + std::to_string(i) + "> ";
    }
    const Text in(input);
    on_threads([&](int) {
        Table mine = dynamic.share(), none;
        for (int i = 0; i < 20; ++i) {
            Text out;
            ProcessMacros(out.var(), in.get(), none.var(), none.var(), mine.var());
            EXPECT_EQ(out, want);
        }
    });
}

// Tables large enough for the kept views of the tables (more threads than
// views): each thread defines into tables of its own and expands short texts
// between the definitions, while the views are taken, checked, rebuilt and
// given back by all of them at once.
// Threads each with tables of their own give their word for them (more
// threads than there are views), one of them now and then gives back every
// view while the others use theirs, and each host changes an entry in place
// (then calls without the word).
TEST(ConcurrencyExpansion, KeptViewsOnManyThreads) {
    on_threads([&](int t) {
        Table dynamic, special, system{{"", ""}, {"", ""}, {"%nn%", ""}};
        tamsel::ScriptFile file = tamsel::ScriptFile::memory("");
        const std::string own = "<" + std::to_string(t) + ":";
        bool word = false;  // none for the first call
        for (int i = 0; i < 600; ++i) {
            Text define("\"" + own + std::to_string(i) + ">\" | \"v" + std::to_string(i) + "\" \"%nn%\"");
            if (word) tamsel::vouch_for(special, system, dynamic);
            AddDynamicMacros(define.get(), dynamic.var(), special.var(), system.var(), file.get());
            word = true;
            if (t == 0 && i % 100 == 0) TamselMMGiveBack(nullptr, 0);
            if (i < 300 || i % 10 != 0) continue;
            const Text in(own + std::to_string(i / 2) + "> and " + own + std::to_string(i) + ">");
            Text out;
            tamsel::vouch_for(special, system, dynamic);
            ProcessMacros(out.var(), in.get(), special.var(), system.var(), dynamic.var());
            EXPECT_EQ(out, "v" + std::to_string(i / 2) + "%nn% and v" + std::to_string(i) + "%nn%");
            // The host changes an entry in place between calls.
            if (i % 50 == 0) {
                Text fresh("w");
                Text old = Text::adopt(std::exchange(dynamic[0].Value, fresh.release()));
                ProcessMacros(out.var(), Text(std::string(dynamic.name(0))).get(), special.var(), system.var(),
                              dynamic.var());
                EXPECT_EQ(out, "w");
            }
        }
        EXPECT_EQ(dynamic.size(), 600u);
        tamsel::give_back(special, system, dynamic);
    });
}

}  // namespace
