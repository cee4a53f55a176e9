// The kept views of the tables against a fresh computation (kept_twins.hpp):
// every change a host may make between two calls must leave the outcome of
// every call as it is without the views.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "internal/kept_twins.hpp"
#include "kept/name_table.hpp"
#include "kept/part.hpp"

namespace {

namespace ex = tamsel::expansion;
using namespace tamsel::reference;

Changes seeded(std::uint32_t seed) {
    auto rng = std::make_shared<std::mt19937>(seed);
    return Changes([rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(*rng); });
}

// Without the host's word nothing is kept: no view is made or used.
TEST(KeptViews, EveryChangeBetweenCallsGivesTheFreshOutcome) {
    ex::drop_kept_views();
    const std::size_t served = ex::kept_view_expansions();
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        Changes g = seeded(seed);
        const std::size_t differing =
            differing_calls(g, 1500, [&](const std::string& what) { ADD_FAILURE() << "seed " << seed << ": " << what; });
        EXPECT_EQ(differing, 0u);
    }
    EXPECT_EQ(ex::kept_view_expansions() - served, 0u);
    EXPECT_EQ(ex::kept_views(), 0);
}

// The differential test of the word is only worth something if it sees a
// stale view: with the check of the views against the tables switched off
// (after a call without the word), it must.
TEST(KeptViews, AViewLeftStaleIsCaught) {
    ex::drop_kept_views();
    ex::check_kept_views(false);
    std::size_t differing = 0;
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        Changes g = seeded(seed);
        g.keep_dropped = true;  // the stale view still points to them
        differing += differing_calls(g, 1500, [](const std::string&) {}, Word::honest);
        ex::drop_kept_views();  // before this seed's dropped texts go with g
    }
    ex::check_kept_views(true);
    ex::drop_kept_views();
    EXPECT_GT(differing, 0u);
}

// A host's word for its tables (TamselMMVouch), given wherever it holds:
// after the library's own changes (definitions, sorts, undefinitions) and
// between calls the host changed nothing in, never on the first call after a
// change of the host's own.  Every outcome stays the fresh one.
TEST(KeptViews, TheHostsWordWhereItHoldsGivesTheFreshOutcome) {
    ex::drop_kept_views();
    const std::size_t served = ex::kept_view_expansions();
    for (std::uint32_t seed : {5u, 6u, 7u, 8u}) {
        Changes g = seeded(seed);
        g.undefines = true;
        const std::size_t differing = differing_calls(
            g, 1500, [&](const std::string& what) { ADD_FAILURE() << "seed " << seed << ": " << what; },
            Word::honest);
        EXPECT_EQ(differing, 0u);
    }
    EXPECT_GT(ex::kept_view_expansions() - served, 2000u);
    ex::drop_kept_views();
}

// The word does spare the comparison: given also where it is false (after
// the host's own changes in place), calls go wrong, which the test above
// would therefore have seen had the library trusted a word it may not.  The
// host releases every text it drops: a false word is never unsafe (run
// under AddressSanitizer, a read of a dropped text is reported).
TEST(KeptViews, AWordGivenFalselyIsTrusted) {
    ex::drop_kept_views();
    std::size_t differing = 0;
    for (std::uint32_t seed : {5u, 6u, 7u, 8u}) {
        Changes g = seeded(seed);
        g.undefines = true;
        differing += differing_calls(g, 1500, [](const std::string&) {}, Word::always);
        ex::drop_kept_views();
    }
    EXPECT_GT(differing, 0u);
}

// The first bytes and name lengths a view keeps for its matcher must take in
// every name added while the view is kept, and give up those it drops: names
// whose first byte and length no other name has, entered through the library,
// by the host (the view made again), and then renamed by the host.
TEST(KeptViews, NewFirstBytesAndLengthsAreMatched) {
    struct Case {
        const char* what;
        int how;  // 0: a definition through the library, 1: the host inserts and sorts, 2: the host renames
        std::string name;
    };
    const Case cases[] = {
        {"library, new first byte", 0, "zq"},
        {"library, new length", 0, "a" + std::string(40, 'b')},
        {"host insertion, new first byte", 1, "yq"},
        {"host insertion, new length", 1, "a" + std::string(50, 'c')},
        {"host rename, new first byte and length", 2, "x" + std::string(30, 'd')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ex::drop_kept_views();
        Host with{Tables{}, true}, without{Tables{}, false};
        with.vouch = true;
        for (Host* h : {&with, &without}) {
            h->t.system = Table{{"s0", ""}};
            h->t.special = Table{{"%%", "%"}};
            for (int i = 0; i < 300; ++i) h->t.dynamic.push("a" + std::to_string(i), "v" + std::to_string(i));
            SortDynamicMacroses(h->t.dynamic.var());
        }
        const std::string in = "<" + c.name + "|a7|" + c.name + ">";
        // Enough unchanged calls for the view to index the tables.
        for (int k = 0; k < 40; ++k) ASSERT_EQ(with.expand(in), without.expand(in));
        const std::size_t served = ex::kept_view_expansions();
        for (Host* h : {&with, &without}) {
            if (c.how == 0) {
                h->define("\"" + c.name + "\" | \"NEW\"");
            } else if (c.how == 1) {
                h->t.dynamic.push(c.name, "NEW");
                SortDynamicMacroses(h->t.dynamic.var());
            } else {
                Table& d = h->t.dynamic;
                d.resize(d.size());  // its own block before changing it
                for (auto [var, text] : {std::pair{&d[5].Name, c.name}, std::pair{&d[5].Value, std::string("NEW")}}) {
                    tamsel::Text fresh(text);
                    tamsel::Text old = tamsel::Text::adopt(std::exchange(*var, fresh.release()));
                }
                SortDynamicMacroses(h->t.dynamic.var());
            }
        }
        for (int k = 0; k < 40; ++k) {
            with.vouch = k > 0 || c.how == 0;  // no word on the first call after a change of the host's
            const Outcome a = with.expand(in), b = without.expand(in);
            ASSERT_EQ(a.text, b.text) << "call " << k;
            ASSERT_NE(a.text.find("NEW"), std::string::npos) << "call " << k;
        }
        if (c.how != 2) {
            EXPECT_GT(ex::kept_view_expansions(), served);  // the view served them
        }
    }
    ex::drop_kept_views();
}

// A large walk of definitions: through the views, the tables come out as
// without them, in the same order.
TEST(KeptViews, DefinitionsGiveTheSameTables) {
    Changes g = seeded(9);
    Host with{Tables{}, true}, without{Tables{}, false};
    with.vouch = true;
    const std::size_t served = ex::kept_view_expansions();
    with.t.system = Table{{"s0", ""}, {"s1", ""}, {"%nn%", ""}};
    without.t.system = Table{{"s0", ""}, {"s1", ""}, {"%nn%", ""}};
    for (int i = 0; i < 3000; ++i) {
        const std::string line = "\"<" + g.word(1 + i % 9) + std::to_string(i % 700) + ">\" | \"v" +
                                 std::to_string(i) + "\" \"<" + g.word(3) + std::to_string((i * 7) % 700) + ">\"";
        with.define(line);
        without.define(line);
    }
    EXPECT_EQ(entries(with.t.dynamic), entries(without.t.dynamic));
    EXPECT_GT(with.t.dynamic.size(), 1000u);
    EXPECT_GT(ex::kept_view_expansions() - served, 1000u);  // the values were expanded through the view
    ex::drop_kept_views();
}

}  // namespace

// The name hash of a view's part: names that agree in their first eight
// bytes, in their length or in both are told apart, whatever their length
// (the probed slot holds the length only up to 255), across every growth.
TEST(KeptViews, TheNameHashTellsNamesApart) {
    using tamsel::expansion::kept::hash_of;
    using tamsel::expansion::kept::NameTable;
    std::vector<std::string> names;
    for (std::size_t length : {1u, 7u, 8u, 9u, 16u, 17u, 254u, 255u, 256u, 300u}) {
        names.push_back(std::string(length, 'a'));
        names.push_back(std::string(length - 1, 'a') + 'b');  // differs in the last byte only
        if (length > 8) names.push_back("aaaaaaaa" + std::string(length - 8, 'c'));  // same first eight bytes
    }
    for (int i = 0; i < 3000; ++i) names.push_back("CH" + std::to_string(i));  // several growths
    NameTable table;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto [slot, added] = table.try_emplace(names[i], hash_of(names[i]), static_cast<std::uint32_t>(i), 7);
        EXPECT_TRUE(added) << names[i].size() << " bytes: " << names[i].substr(0, 12);
        EXPECT_FALSE(table.try_emplace(names[i], hash_of(names[i]), 0, 0).second);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& n = names[i];
        const std::uint32_t slot = table.find(n.data(), n.size(), hash_of(n), tamsel::expansion::kept::head_of(n.data(), n.size()));
        ASSERT_NE(slot, NameTable::kNoSlot) << n.substr(0, 12) << " of " << n.size() << " bytes";
        EXPECT_EQ(table.probed(slot).first, i);
        EXPECT_EQ(table.rest(slot).first_tried, 7u);
        EXPECT_EQ(std::string_view(table.rest(slot).name, table.rest(slot).length), n);
    }
    for (const std::string& absent : {std::string("CH3000"), std::string("C"), std::string(""), std::string(301, 'a'),
                                      std::string(255, 'a') + 'c', "aaaaaaaa" + std::string(9, 'd')})
        EXPECT_FALSE(table.contains(absent)) << absent.size() << " bytes";
    table.clear();
    EXPECT_FALSE(table.contains("CH1"));
}

// The dynamic part's pending entries (those a definition put in their place
// in the table but not yet in the part's copies): the table's order, which
// every check of the view against the table compares with, is the stable
// sort by descending name length, of one length first the entries in front
// and then the pending ones in the order they came; the shortest name and
// the count of names of a length or longer are the table's.  Cases of few
// and many distinct lengths (many ties), and of no entry in front.
TEST(KeptViews, PendingEntriesSettleInTheTablesOrder) {
    using tamsel::expansion::kept::Part;
    struct Case {
        std::size_t front, pending;
        std::uint32_t longest;
    };
    const Case cases[] = {{0, 1, 5}, {0, Part::kMostPending, 3}, {1, 1, 2}, {40, 7, 2},
                          {300, Part::kMostPending, 9}, {300, 33, 300}, {5, Part::kMostPending, 1}};
    std::mt19937 rng(11);
    static char names[1000];  // the records' names: only their addresses are compared
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.front) + " in front, " + std::to_string(c.pending) + " pending");
        std::vector<std::pair<std::uint32_t, TamselMacro>> all;  // length, record
        std::uniform_int_distribution<std::uint32_t> length(0, c.longest);
        for (std::size_t i = 0; i < c.front + c.pending; ++i) all.push_back({length(rng), TamselMacro{names + i, nullptr}});
        const auto longer_first = [](const auto& a, const auto& b) { return a.first > b.first; };
        std::stable_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.front), longer_first);
        Part part;
        for (const auto& [l, r] : all) {
            part.records.push_back(r);
            part.lengths.push_back(l);
        }
        for (std::size_t i = c.front; i < all.size(); ++i) part.add_pending(i);
        std::vector<std::pair<std::uint32_t, TamselMacro>> table = all;
        std::stable_sort(table.begin(), table.end(), longer_first);
        EXPECT_EQ(part.shortest_of(all.size()), table.back().first);
        for (std::uint32_t l = 0; l <= c.longest + 1; ++l)
            EXPECT_EQ(part.longer_or_equal(all.size(), l),
                      static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const auto& e) { return e.first >= l; })))
                << "length " << l;
        part.settle(all.size());
        EXPECT_EQ(part.pending, 0u);
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(part.lengths[i], table[i].first) << "entry " << i;
            EXPECT_EQ(part.records[i].Name, table[i].second.Name) << "entry " << i;
        }
    }
}
