// The engines against the plain reference: random tables and inputs must
// expand identically through every engine, failures included.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "expansion_engine.hpp"
#include "internal/expansion_outcome.hpp"
#include "tamsel/tamsel.hpp"

using tamsel::Table;
namespace ex = tamsel::expansion;
using tamsel::reference::Outcome;
using tamsel::reference::through_engine;
using tamsel::reference::through_reference;

namespace {

// Random texts over a small alphabet rich in the characters that mean
// something, with block parts mixed in.
class Generator {
public:
    // A fixed seed makes a failing round repeatable with the same build.
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    // The length runs from 0 to max_length, so names and values may be empty. The NUL is added to
    // the alphabet separately, and lets names and inputs hold one in the middle.
    std::string piece(std::size_t max_length) {
        static const std::string alphabet = std::string("ab%$0.1x", 8) + std::string(1, '\0');
        std::string s;
        const std::size_t n = pick(max_length + 1);
        for (std::size_t i = 0; i < n; ++i) s += alphabet[pick(alphabet.size())];
        return s;
    }

    std::string bytes(std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(pick(256));
        return s;
    }

    std::string number() {
        // The valid forms stay between 0 and 3, so a block makes at most four copies. "00002"
        // tests the padding, since the copies' numbers are as wide as the start's text. "$1" works
        // as a start, but as an end its '$' closes the range at once, leaving an empty number that
        // fails.
        static const char* forms[] = {"1", "2", "3", " 2", "+1", "03", "x2", "$1", "0x3", "X1", "-0", "0",
                                      "a", "",  " ",  "1 ", "2\0z", "00002", "0x", "+2"};
        const std::size_t i = pick(std::size(forms));
        // As a plain C string this form would end at its NUL and become "2", so it is built with
        // its length. The test goes by position: an entry added in front of it in the list shifts
        // the index.
        if (i == 16) return std::string("2\0z", 3);
        return forms[i];
    }

    // Whole blocks come from one case only; the others add loose openers, ranges and terminators,
    // which may join into a block by chance or stay incomplete and be copied as text.
    std::string input() {
        std::string s;
        const std::size_t parts = pick(8);
        for (std::size_t i = 0; i < parts; ++i) {
            switch (pick(7)) {
            case 0: s += "%$%"; break;
            case 1: s += number() + ".." + number() + "$"; break;
            case 2: s += "%0%"; break;
            case 3: s += "%$%" + number() + ".." + number() + "$" + piece(6) + "%0%"; break;
            case 4: s += "%$"; break;
            default: s += piece(6); break;
            }
        }
        return s;
    }

    Table table(std::size_t max_entries, bool special) {
        Table t;
        const std::size_t n = pick(max_entries + 1);
        for (std::size_t i = 0; i < n; ++i) {
            std::string name = piece(4);
            // The first character of a "%0%" entry's value is taken into a block's body before the
            // terminator is looked for. If it is '%', the terminator can never be seen, so the
            // block stays incomplete and its opener is copied as text.
            if (special && pick(3) == 0) name = pick(2) ? "%0%" : "%%";
            // The first matching entry in table order wins, not the longest. Repeated names and
            // names that extend an earlier one are what show an engine that chooses otherwise. The
            // table holds i entries at this point, so pick(i) is a valid index.
            if (!special && i > 0 && pick(5) == 0) name = std::string(t.name(pick(i)));  // a duplicate
            if (!special && i > 0 && pick(5) == 0) name = std::string(t.name(pick(i))) + piece(2);  // a longer one
            // A value with "%$" matters inside a block: the body is expanded first and "%$"
            // replaced by the number afterwards, so the number also lands in text that came from a
            // value.
            t.push(name, pick(4) == 0 ? std::string("%$") + piece(2) : piece(4));
        }
        return t;
    }

    // Needs n of at least 1; for 0 the upper bound n - 1 would wrap to the largest size.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

private:
    std::mt19937 rng_;
};

TEST(ExpansionEngine, EveryEngineAgreesWithThePlainReference) {
    Generator g(20261222);
    const ex::Engine engines[] = {ex::Engine::automatic,      ex::Engine::plain,
                                  ex::Engine::index,          ex::Engine::filtered_index,
                                  ex::Engine::index_single_buckets, ex::Engine::index_no_buckets,
                                  ex::Engine::linear};
    std::size_t failures = 0, blocks = 0;
    for (int round = 0; round < 2000; ++round) {
        Table special = g.table(3, true), system = g.table(5, false), dynamic = g.table(8, false);
        // Every other round leaves the dynamic table in the order it was drawn, so the engines
        // must agree on unsorted tables too.
        if (round % 2 == 0) SortDynamicMacroses(dynamic.var());
        const ex::Tables t{special.get(), system.get(), dynamic.get()};
        const std::string in = g.input();
        // The comparison covers text and error together: after a failed conversion the engines
        // must also leave the same output from in front of the failing block.
        const Outcome expected = through_reference(in, t);
        failures += !expected.error.empty();
        // Counts inputs that contain a terminator, whether or not it completes a block.
        blocks += in.find("%0%") != std::string::npos;
        for (ex::Engine e : engines) {
            ASSERT_EQ(through_engine(in, t, e), expected)
                << "round " << round << " engine " << static_cast<int>(e) << " input \"" << in << "\"";
        }
    }
    // The generator reaches both outcomes often enough to mean something.
    EXPECT_GT(failures, 60u);
    EXPECT_GT(blocks, 600u);
}

constexpr ex::Engine kIndexEngines[] = {ex::Engine::plain, ex::Engine::index, ex::Engine::filtered_index,
                                        ex::Engine::index_single_buckets, ex::Engine::index_no_buckets,
                                  ex::Engine::linear};

TEST(ExpansionEngine, LargeTablesAndLongInputsAgree) {
    Generator g(7);
    for (int round = 0; round < 20; ++round) {
        Table special = g.table(3, true), system, dynamic;
        // The reference tries system entries from index 2 on, so two fillers keep the drawn names
        // from being skipped. A system match writes its own name, which is why the values are
        // empty.
        system.push("s0", "");
        system.push("s1", "");
        for (int i = 0; i < 300; ++i) system.push("%" + g.piece(5), "");
        for (int i = 0; i < 600; ++i) dynamic.push(g.piece(7), g.piece(3));
        // Names over every byte, so that nodes get many children.
        for (int i = 0; i < 600; ++i) dynamic.push("%" + g.bytes(1 + g.pick(3)), g.piece(3));
        SortDynamicMacroses(dynamic.var());
        std::string in;
        // Every third part gets '%' and three random bytes, to meet the names drawn over all byte
        // values.
        for (int i = 0; i < 200; ++i) in += g.input() + (i % 3 ? "" : "%" + g.bytes(3));
        const ex::Tables t{special.get(), system.get(), dynamic.get()};
        const Outcome expected = through_reference(in, t);
        for (ex::Engine e : kIndexEngines) ASSERT_EQ(through_engine(in, t, e), expected) << "round " << round;
    }
}

// Thousands of names behind one long common part, some of them prefixes of
// others or repeated, so that names end inside the trie above buckets, long
// chains of nodes form and later names can never win below earlier ones.
TEST(ExpansionEngine, NamesSharingALongPrefixAgree) {
    Generator g(11);
    const std::string common = "%" + std::string(40, 'q');
    for (int round = 0; round < 4; ++round) {
        Table special = g.table(3, true), system, dynamic;
        system.push("s0", "");
        system.push("s1", "");
        std::vector<std::string> names;
        for (int i = 0; i < 2000; ++i) {
            // No short names: one tried early would hide everything below it.
            std::string name = common.substr(0, 10 + g.pick(common.size() - 9)) + g.piece(3);
            if (!names.empty() && g.pick(4) == 0) name = names[g.pick(names.size())].substr(0, 10 + g.pick(30));
            names.push_back(name);
            (name.size() > 38 && g.pick(4) == 0 ? system : dynamic).push(name, g.piece(3));
        }
        // x
        if (round % 2 == 0) SortDynamicMacroses(dynamic.var());
        std::string in;
        // Each part starts with a whole name, so the search goes deep into the common prefix
        // instead of missing in the first bytes.
        for (int i = 0; i < 150; ++i) in += names[g.pick(names.size())] + g.piece(3) + g.input();
        const ex::Tables t{special.get(), system.get(), dynamic.get()};
        const Outcome expected = through_reference(in, t);
        for (ex::Engine e : kIndexEngines) ASSERT_EQ(through_engine(in, t, e), expected) << "round " << round;
    }
}

// Every name begins with "%", as the opener does, so that long inputs are
// searched a mask of 64 bytes at a time: inputs of every length around the
// masks' edges, a "%" at every place of them (runs of it too), names ending
// on the input's last byte, names of one byte ("%" itself) and names that are
// prefixes of one another.
TEST(ExpansionEngine, NamesThatAllBeginWithThePercentAgreeOverLongInputs) {
    {
        // One name of one byte at every place of inputs of 256 to 336 bytes.
        Table special, dynamic;
        special.push("%%", "!");
        dynamic.push("%", "<>");
        const ex::Tables t{special.get(), nullptr, dynamic.get()};
        for (std::size_t length = 256; length <= 336; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string in(length, 'z');
                in[at] = '%';
                const Outcome expected = through_reference(in, t);
                for (ex::Engine e : {ex::Engine::index, ex::Engine::plain})
                    ASSERT_EQ(through_engine(in, t, e), expected) << length << " " << at << " " << static_cast<int>(e);
            }
        }
    }
    Generator g(35);
    for (int round = 0; round < 60; ++round) {
        Table special, system, dynamic;
        special.push("%%", "!");
        if (round % 3 == 0) special.push("%0%", "#");
        system.push("s0", "");
        system.push("s1", "");
        for (int i = 0; i < 20; ++i) system.push("%" + g.piece(3), "");
        std::vector<std::string> names;
        for (int i = 0; i < 300; ++i) {
            std::string name = "%" + g.piece(1 + g.pick(6));
            if (!names.empty() && g.pick(4) == 0) name = names[g.pick(names.size())] + g.piece(2);
            names.push_back(name);
            dynamic.push(name, g.piece(5));
        }
        if (round % 4 == 1) dynamic.push("%", "<one>");
        if (round % 2 == 0) SortDynamicMacroses(dynamic.var());
        const ex::Tables t{special.get(), system.get(), dynamic.get()};
        std::string in;
        const std::size_t length = 250 + g.pick(400);
        while (in.size() < length) {
            switch (g.pick(5)) {
            case 0: in += names[g.pick(names.size())]; break;
            case 1: in += std::string(1 + g.pick(70), '%'); break;
            case 2: in += g.input(); break;
            default: in += std::string(g.pick(90), 'z') + g.piece(4); break;
            }
        }
        in.resize(length);
        if (round % 2 == 1) in.back() = '%';
        const Outcome expected = through_reference(in, t);
        for (ex::Engine e : kIndexEngines)
            ASSERT_EQ(through_engine(in, t, e), expected) << "round " << round << " engine " << static_cast<int>(e);
    }
}

// A name that ends where twenty or more longer ones go on (a node with a
// table of children), tried before or after them, and inputs that follow the
// longer ones partly and then leave them: the walk must fall back on the
// name that ended above.  Names of one byte ("%", "a") too.
TEST(ExpansionEngine, ANameEndingAboveManyLongerOnesStillWins) {
    Generator g(3535);
    const std::string kids = "abcdefghijklmnopqrstuvwxyz";
    for (int round = 0; round < 40; ++round) {
        Table special, system, dynamic;
        special.push("%%", "!");
        system.push("s0", "");
        system.push("s1", "");
        std::vector<std::string> names;
        const std::string stem = round % 4 == 0 ? "" : "%" + g.piece(2);
        for (std::size_t depth = 0; depth < 3; ++depth) {
            std::string at = stem;
            for (std::size_t i = 0; i < depth; ++i) at += kids[g.pick(kids.size())];
            if (!at.empty()) names.push_back(at);
            for (std::size_t k = 0; k < 20 + g.pick(6); ++k) names.push_back(at + kids[k] + g.piece(2));
        }
        if (round % 3 == 0) std::reverse(names.begin(), names.end());  // the short ones tried last
        for (const std::string& n : names) (g.pick(8) == 0 ? system : dynamic).push(n, "<" + n + ">");
        if (round % 2 == 0) SortDynamicMacroses(dynamic.var());
        std::string in;
        while (in.size() < 300 + g.pick(200)) {
            const std::string& n = names[g.pick(names.size())];
            in += g.pick(2) ? n : n.substr(0, 1 + g.pick(n.size()));
            in += g.pick(3) ? std::string(1, kids[g.pick(kids.size())]) : g.piece(2);
        }
        const ex::Tables t{special.get(), system.get(), dynamic.get()};
        const Outcome expected = through_reference(in, t);
        for (ex::Engine e : kIndexEngines)
            ASSERT_EQ(through_engine(in, t, e), expected) << "round " << round << " engine " << static_cast<int>(e);
    }
}

// Only the low 16 bits are kept: "65537" gives 1 and "-1" gives 65535. Decimals must fit a signed
// 32-bit integer, while hexadecimal may reach 0xFFFFFFFF, so "2147483648" fails and "xFFFFFFFF"
// converts. A sign and a base prefix exclude each other, and reading stops at a NUL.
TEST(ExpansionEngine, NumberConversion) {
    struct Case {
        std::string_view text;
        // A result has 16 unsigned bits, so -1 cannot be mistaken for a converted value.
        int value;  // -1: fails
    } cases[] = {
        {"0", 0},         {"7", 7},          {"  12", 12},     {"+5", 5},         {"-1", 65535},
        {"65536", 0},     {"65537", 1},      {"x0A", 10},      {"X0a", 10},       {"$ff", 255},
        {"0x10", 16},     {"0XfFfF", 65535}, {"FFFFFFFF", -1}, {"xFFFFFFFF", 65535},
        {"x000000000001", 1},                {"2147483647", 65535},               {"-2147483648", 0},
        {"2147483648", -1},                  {"-2147483649", -1},                 {"x100000000", -1},
        {"000000000000000000012", 12},       {"", -1},         {" ", -1},         {"\t1", -1},
        {"1 ", -1},       {"a", -1},         {"+", -1},        {"-x1", -1},       {"+0x1", -1},
        {"0x", -1},       {"x", -1},         {"$", -1},        {"1.5", -1},       {".5", -1},
        {"- 1", -1},      {"++1", -1},       {std::string_view("3\0junk", 6), 3},
        {std::string_view("\0", 1), -1},     {std::string_view(" \0 1", 4), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        if (c.value < 0) {
            // A try block is used because the message is checked too: it must quote the whole
            // text, including what follows a NUL.
            try {
                ex::convert_number(c.text);
                ADD_FAILURE() << "converted";
            } catch (const tamsel::ConvertError& e) {
                EXPECT_EQ(e.message(), "'" + std::string(c.text) + "' is not a valid integer value");
            }
            EXPECT_THROW(tamsel::reference::number(c.text), tamsel::ConvertError);
        } else {
            EXPECT_EQ(ex::convert_number(c.text), c.value);
            EXPECT_EQ(tamsel::reference::number(c.text), c.value);
        }
    }
}

// Names that share a long beginning with the input: a matcher that reads a
// name's length at each position would take input x name length.  The
// automatic choice must take the linear matcher for them, and its steps stay
// within a small multiple of the input and the names.
struct Hostile {
    const char* what;
    std::vector<std::string> names;
    std::string input;
};

// Name and input lengths both grow with the scale, so work proportional to their product grows
// with its square, while work proportional to their sum only grows with the scale.
std::vector<Hostile> hostile_cases(std::size_t scale) {
    std::vector<Hostile> cases;
    const std::size_t name_length = 64 * scale, input_length = 200 * scale;
    {
        Hostile h{"ten long names differing in their last byte", {}, std::string(input_length, 'a')};
        // The last bytes run from 'b' to 'k', none of them in the input, so a name compared at a
        // position with enough input left agrees up to its last byte and then misses.
        for (char c = 'b'; c < 'b' + 10; ++c) h.names.push_back(std::string(name_length, 'a') + c);
        cases.push_back(h);
    }
    {
        // Every length up to 2,048 and then the longest (more would take
        // gigabytes of names).
        Hostile h{"names that are prefixes of one another at every length", {std::string(name_length, 'a')},
                  std::string(input_length, 'a') + "b"};
        // Lengths go downwards because the first match in table order wins: with "a" in front, no
        // longer name could ever be chosen. Each seventh length ends in 'b' instead and can match
        // only at the input's end.
        for (std::size_t k = std::min<std::size_t>(name_length - 1, 2048); k >= 1; --k)
            h.names.push_back(std::string(k, 'a') + (k % 7 ? "" : "b"));
        cases.push_back(h);
    }
    {
        // Each name is the one before with a byte more; the input holds all
        // of them but the last, over and over, with a miss at each end.
        Hostile h{"a chain of names, each one longer", {}, ""};
        std::string name;
        // The cap bounds the total size, which grows with the square of the count: 3000 names
        // already take about 4.5 million bytes.
        for (std::size_t k = 0; k < std::min<std::size_t>(name_length, 3000); ++k)
            h.names.push_back(name += static_cast<char>('a' + k % 3));
        while (h.input.size() < input_length) h.input += name.substr(0, name.size() - 1) + "z";
        cases.push_back(h);
    }
    {
        Hostile h{"short names first, then a long one that hides nothing", {"aa", "a"}, ""};
        // This name begins with "aa", which stands before it in the table, so it can never win;
        // each "aab" of the input becomes "<0>b".
        h.names.push_back(std::string(name_length, 'a') + "b");
        for (std::size_t i = 0; i < input_length; i += 3) h.input += "aab";
        cases.push_back(h);
    }
    return cases;
}

// The result borrows the table's pointer, so the Table must outlive it; the tests keep it in a
// named local.
ex::Tables dynamic_only(const Table& dynamic) { return {nullptr, nullptr, dynamic.get()}; }

Table table_of(const std::vector<std::string>& names) {
    Table t;
    // Each value carries its entry's position, so choosing the wrong one of several matching names
    // changes the text.
    for (std::size_t i = 0; i < names.size(); ++i) t.push(names[i], "<" + std::to_string(i) + ">");
    return t;
}

TEST(ExpansionEngine, HostileNamesAgreeWithTheReference) {
    // A small scale is enough here, with names of about 128 bytes and inputs of about 400, because
    // the reference compares names afresh at each position.
    for (const Hostile& h : hostile_cases(2)) {
        SCOPED_TRACE(h.what);
        const Table dynamic = table_of(h.names);
        const ex::Tables t = dynamic_only(dynamic);
        const Outcome expected = through_reference(h.input, t);
        EXPECT_EQ(ex::chosen_engine(h.input, t), ex::Engine::linear);
        for (ex::Engine e : {ex::Engine::automatic, ex::Engine::linear, ex::Engine::index})
            EXPECT_EQ(through_engine(h.input, t, e), expected) << static_cast<int>(e);
    }
}

TEST(ExpansionEngine, HostileNamesCostLinearSteps) {
    for (std::size_t scale : {4, 64, 1024}) {
        for (const Hostile& h : hostile_cases(scale)) {
            SCOPED_TRACE(std::string(h.what) + " at scale " + std::to_string(scale));
            const Table dynamic = table_of(h.names);
            const ex::Tables t = dynamic_only(dynamic);
            std::size_t name_bytes = 0;
            for (const std::string& n : h.names) name_bytes += n.size();
            tamsel::TextBuilder out;
            std::size_t steps = 0;
            ex::expand(out, h.input, t, ex::Engine::automatic, &steps);
            EXPECT_GT(steps, h.input.size());  // the linear matcher did the work
            // At scale 1024 the first case has 204,800 input bytes and 655,370 name bytes, which
            // allows about 3.4 million steps; one name's length times the input would be over 13
            // billion.
            EXPECT_LE(steps, 4 * (h.input.size() + name_bytes));
        }
    }
}

TEST(ExpansionEngine, IndexOfTenThousandNamesIsSmall) {
    Table dynamic;
    Generator g(3);
    for (int i = 0; i < 10000; ++i) dynamic.push("%" + std::to_string(i * 7919) + g.piece(10), "v");
    // The limit is 16 MiB, about 1,677 bytes for each name.
    EXPECT_LT(ex::index_bytes({nullptr, nullptr, dynamic.get()}), std::size_t{16} << 20);
}

}  // namespace
