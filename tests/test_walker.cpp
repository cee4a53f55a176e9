// The host kit's walker and the public names of the language's words: the
// constants agree with what the routines recognise and replace, and the
// walker hands each statement to the right routine, goes on after a failure a
// host catches, and tells the line a failure belongs to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tamsel/tamsel.hpp"

using tamsel::LineKind;
using tamsel::ScriptFile;
using tamsel::Statement;
using tamsel::Tables;
using tamsel::Text;
using tamsel::Walker;

namespace {

// Each keyword name, alone and with a value behind it, is the keyword of its
// number for Identifer and no directive for ApplCommand; keyword_number finds
// it back.  Entry 0 is the empty word.
TEST(WordConstants, KeywordNamesAreWhatIdentiferRecognises) {
    ASSERT_EQ(tamsel::keyword_names.size(), 16u);
    EXPECT_EQ(tamsel::keyword_names[0], "");
    for (unsigned n = 1; n < tamsel::keyword_names.size(); ++n) {
        const std::string word(tamsel::keyword_names[n]);
        for (const std::string& line : {word, word + " \"x\""}) {
            Text a(line), b(line);
            EXPECT_EQ(Identifer(a.var()), n) << line;
            EXPECT_EQ(ApplCommand(b.var()), 0) << line;
            EXPECT_EQ(b, line) << "ApplCommand changed a keyword line";
        }
        EXPECT_EQ(tamsel::keyword_number(word), n);
        EXPECT_EQ(tamsel::keyword_name(n), word);
    }
    EXPECT_EQ(tamsel::keyword_name(0), "");
    EXPECT_EQ(tamsel::keyword_name(16), "");
    for (const char* other : {"", "setimeout", "DEVOK", "devok2", "define"}) EXPECT_EQ(tamsel::keyword_number(other), 0u) << other;
}

// A line that starts with no keyword, for instance a directive, is 0 for
// Identifer; the directive names are what ApplCommand returns 1 and 2 for.
TEST(WordConstants, DirectiveNamesAreWhatApplCommandRecognises) {
    ASSERT_EQ(tamsel::directive_names.size(), 3u);
    EXPECT_EQ(tamsel::directive_names[0], "");
    EXPECT_EQ(tamsel::directive_names[TAMSEL_DIRECTIVE_DEFINE], "define");
    EXPECT_EQ(tamsel::directive_names[TAMSEL_DIRECTIVE_UNDEFINE], "undefine");
    for (unsigned n = 1; n < tamsel::directive_names.size(); ++n) {
        const std::string line = std::string(tamsel::directive_names[n]) + " \"A\" | \"1\"";
        Text a(line), b(line);
        EXPECT_EQ(ApplCommand(a.var()), n) << line;
        EXPECT_EQ(a, "\"A\" | \"1\"") << "the word and the blank behind it are removed";
        EXPECT_EQ(Identifer(b.var()), 0) << line;
    }
}

// FindSysMacro with kind k replaces the placeholder named k, and only that:
// the other kinds leave it standing.
TEST(WordConstants, PlaceholderNamesAreWhatFindSysMacroReplaces) {
    ASSERT_EQ(tamsel::placeholder_names.size(), 3u);
    const tamsel::Variant number = tamsel::Variant::i4(7), text = tamsel::Variant::text("V");
    for (unsigned kind = 0; kind < tamsel::placeholder_names.size(); ++kind) {
        const std::string command = std::string("<").append(tamsel::placeholder_names[kind]).append(">");
        for (unsigned other = 0; other < 4; ++other) {
            Text in(command), out;
            const tamsel::Variant& value = other == TAMSEL_PLACEHOLDER_NUMBER ? number : text;
            FindSysMacro(out.var(), static_cast<std::uint8_t>(other), in.get(), value.get());
            if (other == kind) {
                EXPECT_EQ(out, kind == TAMSEL_PLACEHOLDER_NUMBER ? "<07>" : "<V>") << command;
            } else {
                EXPECT_TRUE(out.empty()) << "kind " << other << " replaced " << command;
            }
        }
    }
}

// The system table of Tables holds the three placeholders from index 2 on,
// so the expansion copies them whole, and a host's own names behind them.
TEST(Walker, TablesProtectThePlaceholdersAndTheHostsNames) {
    Tables t({"<ID>"});
    ASSERT_EQ(t.system.size(), 6u);
    EXPECT_EQ(t.system.name(0), "");
    EXPECT_EQ(t.system.name(1), "");
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(t.system.name(2 + k), tamsel::placeholder_names[k]);
    t.dynamic.push("nn", "NN");
    t.dynamic.push("ID", "x");
    Text in("%nn%<ID>nn"), out;
    ProcessMacros(out.var(), in.get(), t.special.var(), t.system.var(), t.dynamic.var());
    EXPECT_EQ(out, "%nn%<ID>NN");
}

struct Seen {
    std::uint32_t line;
    LineKind kind;
    unsigned number;
    std::string text;  // the command of a keyword, the line of an Other
    std::uint32_t last_line;
};

bool operator==(const Seen& a, const Seen& b) {
    return a.line == b.line && a.kind == b.kind && a.number == b.number && a.text == b.text && a.last_line == b.last_line;
}

// Statements one by one: their lines (the first and the last a block takes),
// kinds and commands; a failing statement is reported at its own line, and
// the walk goes on behind it; remark lines are passed over.
TEST(Walker, StatementsFailuresAndTheEnd) {
    const std::string script =
        "define \"<A>\" | {\n"
        "  \"a\"\n"
        "}\n"
        "devok \"<A>!\"\n"
        "hello\n"
        "setnr \"%$%x..2$.%0%\"\n"
        "undefine \"<A>\"\n"
        "profw {\n"
        "\"<A>\"\n"
        "}\n"
        "; a remark\n"
        "devok \"end\"\n";
    ScriptFile f = ScriptFile::memory(script);
    Tables tables;
    Walker walker(f, tables);
    Statement s;
    std::vector<Seen> seen;
    std::vector<std::uint32_t> failed;
    for (;;) {
        try {
            if (!walker.step(s)) break;
        } catch (const tamsel::ConvertError&) {
            failed.push_back(walker.failure_line());
            continue;
        }
        seen.push_back({s.line, s.kind, s.number, s.kind == LineKind::Other ? s.rest.str() : s.command.str(), s.last_line});
    }
    const std::vector<Seen> want = {
        {1, LineKind::Define, 0, "", 3},
        {4, LineKind::Keyword, TAMSEL_KEYWORD_DEVOK, "a!", 4},
        {5, LineKind::Other, 0, "hello", 5},
        {7, LineKind::Undefine, 0, "", 7},
        {8, LineKind::Keyword, TAMSEL_KEYWORD_PROFW, "<A>", 10},
        {12, LineKind::Keyword, TAMSEL_KEYWORD_DEVOK, "end", 12},
    };
    EXPECT_EQ(seen, want);
    EXPECT_EQ(failed, (std::vector<std::uint32_t>{6}));
    EXPECT_TRUE(tables.dynamic.empty());
}

// A walk that keeps its tables (the host's word given to the library at each
// statement) comes out statement for statement as one that does not: several
// hundred definitions, undefinitions among them, names that begin other
// names, a redefinition refused, a repetition block and a failing statement.
TEST(Walker, KeepingTheTablesChangesNoStatement) {
    std::string script;
    for (int i = 0; i < 700; ++i) {
        script += "define \"N" + std::to_string(i) + "\" | \"v" + std::to_string(i) + "\"";
        if (i % 50 == 7) script += " \"N" + std::to_string(i / 2) + "\"";  // a value naming an earlier name
        script += "\n";
        if (i % 97 == 13) script += "undefine \"N" + std::to_string(i - 5) + "\"\n";
        if (i % 31 == 0) script += "define \"N" + std::to_string(i / 3) + "\" | \"again\"\n";
        if (i % 23 == 0) script += "initdev \"<N" + std::to_string(i) + "|N1|N" + std::to_string(i / 7) + "0>\"\n";
    }
    for (int i = 0; i < 400; ++i) {
        script += "devok \"N" + std::to_string((i * 37) % 720) + " N" + std::to_string(i) + "5\"\n";
        if (i % 60 == 0) script += "setnr \"%$%1..3$N" + std::to_string(i) + "%0%\"\n";
        if (i % 90 == 1) script += "setnr \"%$%x..2$.%0%\"\n";
        if (i % 45 == 0) script += "undefine \"N" + std::to_string(i * 3) + "\"\n";
    }
    auto walk = [&](bool keep, Tables& tables) {
        ScriptFile f = ScriptFile::memory(script);
        Walker walker(f, tables);
        walker.keep_tables(keep);
        Statement s;
        std::vector<Seen> seen;
        for (;;) {
            try {
                if (!walker.step(s)) break;
            } catch (const tamsel::ConvertError&) {
                seen.push_back({walker.failure_line(), LineKind::Other, 0, "failed", 0});
                continue;
            }
            seen.push_back({s.line, s.kind, s.number, s.kind == LineKind::Keyword ? s.command.str() : "", s.last_line});
        }
        return seen;
    };
    Tables plain, kept;
    const std::vector<Seen> without = walk(false, plain), with = walk(true, kept);
    EXPECT_EQ(with, without);
    ASSERT_EQ(kept.dynamic.size(), plain.dynamic.size());
    EXPECT_GT(kept.dynamic.size(), 600u);
    for (std::size_t i = 0; i < kept.dynamic.size(); ++i) {
        EXPECT_EQ(kept.dynamic.name(i), plain.dynamic.name(i)) << i;
        EXPECT_EQ(kept.dynamic.value(i), plain.dynamic.value(i)) << i;
    }
}

// Where the rest of a statement's line begins: the column is that of the
// first byte behind the word and its spacing, so the line from that column
// on is the rest, whatever the word's length, case or spacing.
TEST(Walker, StatementsTellWhereTheirRestBegins) {
    struct Case {
        const char* line;
        LineKind kind;
        std::uint32_t column;
    } const cases[] = {
        {"devok \"x\"", LineKind::Keyword, 7},
        {"DEVOK\t \t\"x\"", LineKind::Keyword, 9},
        {"devok\"x\"", LineKind::Keyword, 6},        // the word run into its value
        {"settimeout    {", LineKind::Keyword, 15},  // a block: its opening brace
        {"define \"A\" | \"b\"", LineKind::Define, 8},
        {"undefine  \"A\"", LineKind::Undefine, 11},
        {"hello there", LineKind::Other, 1},
        {"  devok \"x\"", LineKind::Other, 1},        // the word must begin the line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string script = std::string(c.line) + "\n\"v\"\n}\n";
        ScriptFile f = ScriptFile::memory(script);
        Tables tables;
        Walker walker(f, tables);
        Statement s;
        ASSERT_TRUE(walker.read(s));
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.column, c.column);
        ASSERT_GE(s.column, 1u);
        EXPECT_EQ(s.rest.view(), std::string_view(c.line).substr(s.column - 1));
    }
}

// A refill that fails with `code` the first `failures` times it is called,
// then hands over the script.
struct FlakySource {
    std::string bytes;
    int failures;
    std::int32_t code;
    bool given = false;
};

std::int32_t TAMSEL_CALL flaky_refill(TamselScriptFile* file) {
    auto* src = static_cast<FlakySource*>(file->source);
    if (src->failures > 0) {
        --src->failures;
        return src->code;
    }
    if (src->given) {
        file->at_end = 1;
        return 0;
    }
    src->given = true;
    file->buffer = src->bytes.data();
    file->pos = 0;
    file->end = static_cast<std::uint32_t>(src->bytes.size());
    return 0;
}

// A script in memory whose every read behind its last byte fails with code 30.
ScriptFile failing_behind(std::string_view bytes) {
    ScriptFile::MemoryOptions o;
    o.fail_code = 30;
    return ScriptFile::memory(bytes, o);
}

// The end of a walk: a read that fails again exactly as the last failure
// did, with no line read since, ends the walk (the failure is told once);
// a read that fails once and then gets through goes on; after the end,
// nothing more is read.
TEST(Walker, AReadThatCannotGetPastAFailureEndsTheWalk) {
    // Every read behind the last byte fails: the failure once, then the end.
    {
        ScriptFile f = failing_behind("devok \"a\"\n");
        Tables tables;
        Walker walker(f, tables);
        Statement s;
        ASSERT_TRUE(walker.step(s));
        EXPECT_EQ(s.command.view(), "a");
        try {
            walker.step(s);
            ADD_FAILURE() << "the failing read was not told";
        } catch (const tamsel::InOutError& e) {
            EXPECT_EQ(e.code(), 30);
            EXPECT_EQ(walker.failure_line(), 2u);
        }
        EXPECT_FALSE(walker.ended());
        EXPECT_FALSE(walker.step(s));
        EXPECT_TRUE(walker.ended());
        EXPECT_FALSE(walker.step(s));
        EXPECT_EQ(walker.failure_line(), 2u);
    }
    // A block that runs into the failing read: the statement fails, and the
    // read behind it, failing the same way at the same place, is the end.
    {
        ScriptFile f = failing_behind("profw {\n\"a\"\n");
        Tables tables;
        Walker walker(f, tables);
        Statement s;
        EXPECT_THROW(walker.step(s), tamsel::InOutError);
        EXPECT_FALSE(walker.step(s));
    }
    // A read that fails twice but gets through the third time: each failure
    // is told (the second is a new try at the same place, which ends the
    // walk only when it fails as the first did: here with another code).
    {
        FlakySource src{"devok \"a\"\ndevok \"b\"\n", 2, 11};
        TamselScriptFile record{};
        record.refill = &flaky_refill;
        record.source = &src;
        record.mode = TAMSEL_FILE_INPUT;
        record.crlf = 1;
        Tables tables;
        Walker walker(record, tables);
        Statement s;
        EXPECT_THROW(walker.step(s), tamsel::InOutError);
        src.code = 12;
        EXPECT_THROW(walker.step(s), tamsel::InOutError);
        std::vector<std::string> got;
        while (walker.step(s)) got.push_back(s.command.str());
        EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));
    }
}

// A directory is no script: opening one fails at once, with a message that
// says so, not with the read failure of the first line.
TEST(ScriptFileOpen, ADirectoryIsRefusedAtOpen) {
    const std::string dir = std::filesystem::temp_directory_path().string();
    try {
        ScriptFile::open(dir);
        ADD_FAILURE() << "a directory was opened as a script";
    } catch (const tamsel::InOutError& e) {
        EXPECT_EQ(e.code(), ScriptFile::kDirectoryCode);
        EXPECT_STREQ(e.what(), "is a directory, not a script");
    }
}

// The walker over table variables of the host's own: NULL ones are empty
// tables (a definition bound for the dynamic table is dropped), and the
// standard system table keeps the placeholders whole, as the command does:
// "%nn%" is then no name a script can define.
TEST(Walker, WalksOverTheHostsTableVariables) {
    const std::string script = "define \"%nn%\" | \"05\"\ndefine \"<A>\" | \"a\"\nsettimeout \"TO=%nn%<A>\"\n";
    std::vector<std::string> got;
    for (const bool standard : {false, true}) {
        TamselTable system = nullptr, dynamic = nullptr;
        if (standard) {
            ASSERT_EQ(tamsel::standard_system_table(&system, nullptr, 0), tamsel::detail::Outcome::Done);
        }
        ScriptFile f = ScriptFile::memory(script);
        Walker walker(*f.get(), nullptr, &system, &dynamic);
        Statement s;
        while (walker.step(s))
            if (s.kind == LineKind::Keyword) got.push_back(s.command.str());
        // A name of the system table is not defined again.
        EXPECT_EQ(tamsel::detail::table_count(dynamic), standard ? 1u : 2u);
        EXPECT_TRUE(tamsel::detail::release_table(dynamic));
        EXPECT_TRUE(tamsel::detail::release_table(system));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"TO=05a", "TO=%nn%a"}));
    // Without any table the definitions are dropped.
    ScriptFile f = ScriptFile::memory(script);
    Walker walker(*f.get(), nullptr, nullptr, nullptr);
    Statement s;
    std::string last;
    while (walker.step(s)) last = s.command.str();
    EXPECT_EQ(last, "TO=%nn%<A>");
}

}  // namespace
