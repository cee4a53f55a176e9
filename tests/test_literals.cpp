// GetStrValue through the shared library, with scripts from the host kit.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tamsel/kervproc.h"
#include "tamsel/tamsel.hpp"

using tamsel::InOutError;
using tamsel::ScriptFile;
using tamsel::Text;

namespace {

// Holds both outputs of one GetStrValue call, since the call writes the value and also cuts what
// it consumed off the front of the line. Tests compare both, so a right value with a wrongly cut
// line still fails.
struct Read {
    std::string value;
    std::string line;
};

// Reads a literal value from `line`; a block reads on in `f`.
Read get(std::string_view line, ScriptFile& f) {
    // The output starts out non-empty, so a case that expects "" passes only if the call really
    // emptied it.
    Text value("previous value");
    Text l(line);
    GetStrValue(value.var(), l.var(), f.get());
    return {value.str(), l.str()};
}

// With the default empty script, a "{" meets the end of input at once. The file is gone when this
// returns, so a test that checks the read position afterwards must use the overload that takes its
// own file.
Read get(std::string_view line, std::string_view script = "") {
    ScriptFile f = ScriptFile::memory(script);
    return get(line, f);
}

struct LiteralCase {
    const char* name;
    std::string line;
    std::string value;
    // What must remain in the line variable, byte for byte: blanks before it are consumed, while a
    // bar, remark or other stopping character stays.
    std::string rest;
    std::string script = "";
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in failures instead
// of its raw bytes.
void PrintTo(const LiteralCase& c, std::ostream* os) { *os << c.name; }

class GetStrValueCases : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(GetStrValueCases, ReadsTheValueAndLeavesTheRest) {
    const LiteralCase& c = GetParam();
    const Read r = get(c.line, c.script);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.line, c.rest);
}

// Built from a count and a character, because a std::string made from the literal "\0" would stop
// at the NUL and be empty.
const std::string kNul(1, '\0');

// In "nested_blocks" the inner block yields "b", its closing line adds "c" and stops at the bar.
// The outer block then reads its next line over "| junk", adds "d" and closes, which gives "abcd".
// "nul_bytes_in_quotes" passes explicit lengths because its texts hold NUL bytes.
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

// The reading of a literal value as a nesting of readings, step by step as
// the rules tell it, over a script given as its lines.
class ReferenceReader {
public:
    explicit ReferenceReader(std::vector<std::string> script) : script_(std::move(script)) {}

    // Consumes one literal from the front of `line` and recurses for whatever follows, so on
    // return `line` is the expected rest. Each joined literal and each nested block costs stack
    // frames, so it suits short inputs only.
    std::string value(std::string& line) {
        strip(line);
        if (line.empty()) return "";
        switch (line[0]) {
        case '"': {
            std::string v;
            std::size_t i = 1;
            for (;;) {
                if (i >= line.size()) {  // no closing double quote: the rest of the line
                    line.clear();
                    break;
                }
                if (line[i] == '"') {
                    // A doubled quote stands for one quote and does not close the text. For "a""
                    // the pair at index 2 adds a quote and moves to index 4, the end of the line,
                    // so the value is a" and nothing remains.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        v += '"';
                        i += 2;
                        continue;
                    }
                    line.erase(0, i + 1);
                    break;
                }
                v += line[i++];
            }
            return v + go_on(line);
        }
        case '#': {
            // Takes whatever is there, up to two characters: "#141" takes "14" and leaves "1", and
            // a lone "#" takes none, as substr allows a start equal to the length.
            const std::string chars = line.substr(1, 2);
            // HexToInt is given a length byte followed by the characters, so "#41" is passed as
            // the bytes 2, '4', '1'.
            std::string short_text(1, static_cast<char>(chars.size()));
            short_text += chars;
            const auto code = HexToInt(reinterpret_cast<const unsigned char*>(short_text.data()));
            line.erase(0, 1 + chars.size());
            return std::string(1, static_cast<char>(code & 0xFF)) + go_on(line);
        }
        // A plus is merely skipped, so a leading, repeated or trailing one adds nothing to the
        // value.
        case '+': line.erase(0, 1); return value(line);
        case '{': {
            std::string v;
            // Reading overwrites `line`, which drops anything after the "{" on the opening line.
            bool got = read_line(line);
            strip(line);
            // Only a brace that is first on its line closes the block. In "x" } the inner reading
            // stops at the brace, and the next read discards it along with the rest of that line.
            while (got && (line.empty() || line[0] != '}')) {
                v += value(line);
                got = read_line(line);
                strip(line);
            }
            // At the end of input `line` is already empty, so there is no brace to remove and
            // go_on adds nothing.
            if (got) line.erase(0, 1);
            return v + go_on(line);
        }
        // Any other character ends the literal and is left in `line`; this is also what ends the
        // recursion.
        default: return "";
        }
    }

private:
    static void strip(std::string& line) {
        const std::size_t n = line.find_first_not_of(" \t");
        line.erase(0, n == std::string::npos ? line.size() : n);
    }
    std::string go_on(std::string& line) {
        strip(line);
        return line.empty() ? std::string() : value(line);
    }
    // Past the last line it empties `line` and returns false, however often it is called, so every
    // open block ends in turn.
    bool read_line(std::string& line) {
        line = next_ < script_.size() ? script_[next_] : "";
        return next_++ < script_.size();
    }
    std::vector<std::string> script_;
    // Shared by all nesting levels: lines read by an inner block are not seen again by the outer
    // one.
    std::size_t next_ = 0;
};

TEST(GetStrValue, RandomLinesAndBlocksMatchTheNestedReading) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(4242);
    // The quote is listed twice to double its share. There is no line break here, so each random
    // text stays one line of the joined script.
    const char alphabet[] = {'"', '"', '#', '+', '{', '}', 'a', '4', '1', ' ', '\t', ';', '|'};
    auto random_text = [&] {
        std::string t(rng() % 10, ' ');
        for (char& c : t) c = alphabet[rng() % sizeof alphabet];
        return t;
    };
    for (int round = 0; round < 2000; ++round) {
        std::string line = random_text();
        std::vector<std::string> script(rng() % 6);
        std::string joined;
        for (auto& l : script) {
            l = random_text();
            joined += l + "\n";
        }
        ScriptFile f = ScriptFile::memory(joined);
        const Read got = get(line, f);
        ReferenceReader reference(script);
        // This consumes `line`, so it must come after the real call; from here on `line` holds the
        // expected rest.
        const std::string want = reference.value(line);
        ASSERT_EQ(got.value, want) << "round " << round;
        ASSERT_EQ(got.line, line) << "round " << round;
    }
}

TEST(GetStrValue, BlockLeavesTheReadPositionBehindItsClosingLine) {
    ScriptFile f = ScriptFile::memory("\"a\"\n}\n;c\nnext\n");
    EXPECT_EQ(get("{", f).value, "a");
    Text line;
    // The remark line ";c" is passed over, so the first line delivered after the block is "next".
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
        // Round 0 appends "t0" + #41 and a blank, which reads as t0A; the blank alone joins it to
        // the next round.
        line += "\"t" + std::to_string(i) + "\" + #41 ";
        want += 't';
        want += std::to_string(i);
        want += 'A';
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
    // With the "{" on the line itself, 100001 blocks are open when the input ends, and the last
    // text has no line break after it.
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
    // The call must cut only this variable's text; `original` is checked below with its leading
    // blanks and literal intact.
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
    // The line is set anew because the failed call may already have changed it.
    line = Text("{");
    EXPECT_THROW(GetStrValue(value.var(), line.var(), closed.get()), InOutError);
    line = Text("\"no block\" | x");
    GetStrValue(value.var(), line.var(), closed.get());
    EXPECT_EQ(value, "no block") << "the file is read only inside a block";
}

}  // namespace
