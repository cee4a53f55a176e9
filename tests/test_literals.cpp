// GetStrValue through the shared library, with scripts from the host kit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tamsel/tamsel.hpp"

using tamsel::InOutError;
using tamsel::ScriptFile;
using tamsel::Text;

namespace {

struct Read {
    std::string value;
    std::string line;
};

// Reads a literal value from `line`; a block reads on in `f`.
Read get(std::string_view line, ScriptFile& f) {
    Text value("previous value");
    Text l(line);
    GetStrValue(value.var(), l.var(), f.get());
    return {value.str(), l.str()};
}

Read get(std::string_view line, std::string_view script = "") {
    ScriptFile f = ScriptFile::memory(script);
    return get(line, f);
}

struct LiteralCase {
    const char* name;
    std::string line;
    std::string value;
    std::string rest;
    std::string script = "";
};

void PrintTo(const LiteralCase& c, std::ostream* os) { *os << c.name; }

class GetStrValueCases : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(GetStrValueCases, ReadsTheValueAndLeavesTheRest) {
    const LiteralCase& c = GetParam();
    const Read r = get(c.line, c.script);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.line, c.rest);
}

const std::string kNul(1, '\0');

INSTANTIATE_TEST_SUITE_P(
    Lines, GetStrValueCases,
    ::testing::Values(
        LiteralCase{"empty", "", "", ""}, LiteralCase{"blanks_and_tabs", " \t  ", "", ""},
        LiteralCase{"comment", "  ;x \"a\"", "", ";x \"a\""}, LiteralCase{"letter", "\tabc", "", "abc"},
        LiteralCase{"closing_brace", " } \"a\"", "", "} \"a\""},
        LiteralCase{"empty_quoted", "\"\"", "", ""}, LiteralCase{"four_quotes", "\"\"\"\"", "\"", ""},
        LiteralCase{"adjacent_quoted_texts_keep_a_quote", "\"ab\"\"cd\"", "ab\"cd", ""},
        LiteralCase{"blank_joins", "\"ab\" \t\"cd\"", "abcd", ""},
        LiteralCase{"plus_joins", "\"ab\"+ \"cd\" + \"ef\"", "abcdef", ""},
        LiteralCase{"bar_stays", "\"ab\"   | \"v\"", "ab", "| \"v\""},
        LiteralCase{"remark_stays", "\"ab\"; remark", "ab", "; remark"},
        LiteralCase{"two_codes", "#41#42", "AB", ""},
        LiteralCase{"text_then_cr_lf", "\"ab\"#0D#0a", "ab\r\n", ""},
        LiteralCase{"code_high_byte", "#fF", "\xff", ""},
        LiteralCase{"code_then_more", "#141", "\x14", "1"},
        LiteralCase{"code_takes_any_two_characters", "#\"a|x", kNul, "|x"},
        LiteralCase{"hash_at_end_of_line", "\"a\" #", "a" + kNul, ""},
        LiteralCase{"hash_and_one_character", "#A", "\x0a", ""},
        LiteralCase{"plus_alone", "+", "", ""}, LiteralCase{"plus_before_bar", "+ |x", "", "|x"},
        LiteralCase{"unclosed_runs_to_end_of_line", "\"ab | c", "ab | c", ""},
        LiteralCase{"unclosed_after_pair", "\"a\"\"", "a\"", ""},
        LiteralCase{"nul_bytes_in_quotes", std::string("\"a\0b\"\0", 6), std::string("a\0b", 3), kNul},
        LiteralCase{"block", "{", "abc", "", "\"a\"\n\"b\" ; remark\n\n} \"c\"\n"},
        LiteralCase{"block_ignores_opening_line", "{ \"ignored\"", "a", "", "\"a\"\n}\n"},
        LiteralCase{"block_closing_line_with_bar", "\"<\" + {", "<ac", "| more", "\"a\"\n  } \"c\" | more\n"},
        LiteralCase{"brace_inside_a_line_does_not_close", "{", "xy", "", "\"x\" }\n\"y\"\n}\n"},
        LiteralCase{"block_lines_may_join", "{", "abAc", "", "\t\"a\" + \"b\" #41 \"c\"\n;\"no\"\n  \n}\n"},
        LiteralCase{"nested_blocks", "{", "abcd", "", "\"a\"\n{\n\"b\"\n} \"c\" | junk\n\"d\"\n}\n"},
        LiteralCase{"end_of_file_in_block", "\"<\"{", "<ab", "", "\"a\"\n\"b\""},
        LiteralCase{"end_of_file_in_nested_blocks", "{", "ab", "", "\"a\"\n{\n{\n\"b\"\n"},
        LiteralCase{"eof_char_in_block", "{", "a", "", "\"a\"\n\x1a\"b\"\n}\n"}));

TEST(GetStrValue, BlockLeavesTheReadPositionBehindItsClosingLine) {
    ScriptFile f = ScriptFile::memory("\"a\"\n}\n;c\nnext\n");
    EXPECT_EQ(get("{", f).value, "a");
    Text line;
    LineRead(line.var(), f.get());
    EXPECT_EQ(line, "next");
}

TEST(GetStrValue, QuotedTextsHaveNoLengthLimit) {
    const std::string body(70000, 'z');
    const Read r = get("\"" + body + "\"\"" + body + "\" |");
    EXPECT_EQ(r.value, body + "\"" + body);
    EXPECT_EQ(r.line, "|");
}

TEST(GetStrValue, ThousandsOfLiteralsOnOneLine) {
    std::string line, want;
    for (int i = 0; i < 20000; ++i) {
        line += "\"t" + std::to_string(i) + "\" + #41 ";
        want += "t" + std::to_string(i) + "A";
    }
    const Read r = get(line + "| rest");
    EXPECT_EQ(r.value, want);
    EXPECT_EQ(r.line, "| rest");
}

TEST(GetStrValue, AHundredThousandNestedBlocks) {
    constexpr int kDepth = 100000;
    std::string script;
    for (int i = 1; i < kDepth; ++i) script += "{\n";  // the first "{" is on the line
    script += "\"x\"\n";
    for (int i = 0; i < kDepth; ++i) script += "}\n";
    script += "after\n";
    ScriptFile f = ScriptFile::memory(script);
    const Read r = get("{", f);
    EXPECT_EQ(r.value, "x");
    EXPECT_EQ(r.line, "");
    EXPECT_EQ(f.read_line(), "after");

    std::string unclosed_script;
    for (int i = 0; i < kDepth; ++i) unclosed_script += "{\n";
    ScriptFile unclosed = ScriptFile::memory(unclosed_script + "\"y\"");
    EXPECT_EQ(get("{", unclosed).value, "y") << "the end of the input closes every open block";
}

TEST(GetStrValue, ValueAndLineMayBeOneVariable) {
    ScriptFile f = ScriptFile::memory("");
    Text both("\"abc\" | x");
    GetStrValue(both.var(), both.var(), f.get());
    EXPECT_EQ(both, "") << "the value is emptied first, and with it the line";
}

TEST(GetStrValue, SharedLineIsNotChangedForItsOtherHolder) {
    ScriptFile f = ScriptFile::memory("");
    Text original("  \"ab\" | rest");
    Text line = original;
    Text value;
    GetStrValue(value.var(), line.var(), f.get());
    EXPECT_EQ(value, "ab");
    EXPECT_EQ(line, "| rest");
    EXPECT_EQ(original, "  \"ab\" | rest");
}

TEST(GetStrValue, BlockReadFailuresReachTheCaller) {
    ScriptFile::MemoryOptions options;
    options.fail_code = 3;
    ScriptFile failing = ScriptFile::memory("\"a\"\n\"b", options);
    Text value, line("{");
    try {
        GetStrValue(value.var(), line.var(), failing.get());
        FAIL() << "no failure";
    } catch (const InOutError& e) {
        EXPECT_EQ(e.code(), 3);
        EXPECT_STREQ(e.what(), "Invalid filename");
    }

    ScriptFile closed = ScriptFile::memory("\"a\"\n}\n");
    closed.close();
    line = Text("{");
    EXPECT_THROW(GetStrValue(value.var(), line.var(), closed.get()), InOutError);
    line = Text("\"no block\" | x");
    GetStrValue(value.var(), line.var(), closed.get());
    EXPECT_EQ(value, "no block") << "the file is read only inside a block";
}

}  // namespace
