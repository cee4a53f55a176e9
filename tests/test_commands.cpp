// ApplCommand and Identifer through the exported routines.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tamsel/tamsel.hpp"

using tamsel::Text;

namespace {

// Names the routine that a row drives, so one test body and one printer serve both the directive
// and the keyword tables.
enum class Routine { Command, Keyword };

// One row of input and expected outcome. A number of 0 means that no word was recognised, and in
// those rows out repeats in. Both strings are std::string because some rows hold a NUL byte.
struct WordCase {
    Routine routine;
    std::string in;
    int number;
    std::string out;  // the line afterwards
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of WordCase. Bytes outside printable ASCII appear as hex: 0xc5 gives index 12, then 5, and
// prints as \xc5.
void PrintTo(const WordCase& c, std::ostream* os) {
    *os << (c.routine == Routine::Command ? "ApplCommand(\"" : "Identifer(\"");
    // The unsigned type matters: where plain char is signed, 0xc5 would be negative and ch >> 4
    // would index before the digit string.
    for (unsigned char ch : c.in) {
        if (ch >= 0x20 && ch < 0x7f) *os << ch;
        else *os << "\\x" << "0123456789abcdef"[ch >> 4] << "0123456789abcdef"[ch & 15];
    }
    *os << "\")";
}

// Both routines take the address of the caller's text and edit the line in place, so the caller
// must look at the line after the call.
int run(Routine r, Text& line) { return r == Routine::Command ? ApplCommand(line.var()) : Identifer(line.var()); }

class WordCases : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordCases, NumberAndRestOfLine) {
    const WordCase& c = GetParam();
    // The row is const and the routine changes its argument, so each run works on a text built
    // from the row.
    Text line(c.in);
    EXPECT_EQ(run(c.routine, line), c.number);
    EXPECT_EQ(line.str(), c.out);
}

// The length is given because construction from a bare literal would stop at the leading NUL and
// yield an empty string. The count is one NUL plus the six letters of define.
const std::string kNul("\0define", 7);

// A word needs no boundary after it, so "undefineabc d" gives 2 and leaves "abc d". Blanks and
// tabs after the word go with it, but a carriage return stays, and a blank before the word
// prevents the match. The last literal is split because f is a hex digit and would otherwise
// extend the \xc5 escape; that byte is 'E' with bit 7 set.
INSTANTIATE_TEST_SUITE_P(
    Directives, WordCases,
    ::testing::Values(WordCase{Routine::Command, "", 0, ""},                                    //
                      WordCase{Routine::Command, "define", 1, ""},                              //
                      WordCase{Routine::Command, "undefine \t \t", 2, ""},                      //
                      WordCase{Routine::Command, "DEFINE  \t\"name\" | \"v\"", 1, "\"name\" | \"v\""},
                      WordCase{Routine::Command, "DeFiNe x", 1, "x"},                           //
                      WordCase{Routine::Command, "undefineabc d", 2, "abc d"},                  //
                      WordCase{Routine::Command, "definex", 1, "x"},                            //
                      WordCase{Routine::Command, "define\r", 1, "\r"},                          //
                      WordCase{Routine::Command, "undefin", 0, "undefin"},                      //
                      WordCase{Routine::Command, "defin", 0, "defin"},                          //
                      WordCase{Routine::Command, " define x", 0, " define x"},                  //
                      WordCase{Routine::Command, "\tdefine x", 0, "\tdefine x"},                //
                      WordCase{Routine::Command, kNul, 0, kNul},                                //
                      WordCase{Routine::Command, "d", 0, "d"},                                  //
                      WordCase{Routine::Command, "devok \"x\"", 0, "devok \"x\""},              //
                      WordCase{Routine::Command, "d\xc5" "fine", 0, "d\xc5" "fine"}));

// Where one keyword begins another, the longer one wins: "profinfoansw" gives 7, while
// "profinfoans" falls back to 6 and leaves "ans". Directives are not keywords, so a define line
// gives 0 and stays whole.
INSTANTIATE_TEST_SUITE_P(
    Keywords, WordCases,
    ::testing::Values(WordCase{Routine::Keyword, "", 0, ""},                                    //
                      WordCase{Routine::Keyword, "firstinit", 1, ""},                           //
                      WordCase{Routine::Keyword, "devok \"ok\"", 2, "\"ok\""},                  //
                      WordCase{Routine::Keyword, "deverror x", 3, "x"},                         //
                      WordCase{Routine::Keyword, "initdev x", 4, "x"},                          //
                      WordCase{Routine::Keyword, "initansw x", 5, "x"},                         //
                      WordCase{Routine::Keyword, "profinfo \"q\"", 6, "\"q\""},                 //
                      WordCase{Routine::Keyword, "profinfoansw \"a\"", 7, "\"a\""},             //
                      WordCase{Routine::Keyword, "PROFINFOANSW", 7, ""},                        //
                      WordCase{Routine::Keyword, "profinfoans", 6, "ans"},                      //
                      WordCase{Routine::Keyword, "profw x", 8, "x"},                            //
                      WordCase{Routine::Keyword, "profr x", 9, "x"},                            //
                      WordCase{Routine::Keyword, "settimeout 10", 10, "10"},                    //
                      WordCase{Routine::Keyword, "setinchan 1", 11, "1"},                       //
                      WordCase{Routine::Keyword, "setinprior 1", 12, "1"},                      //
                      WordCase{Routine::Keyword, "messigon", 13, ""},                           //
                      WordCase{Routine::Keyword, "messigoff", 14, ""},                          //
                      WordCase{Routine::Keyword, "MessigOff x", 14, "x"},                       //
                      WordCase{Routine::Keyword, "setnr\t12", 15, "12"},                        //
                      WordCase{Routine::Keyword, "SetNR  \t \"a\" ;c ", 15, "\"a\" ;c "},       //
                      WordCase{Routine::Keyword, "define \"x\"|\"y\"", 0, "define \"x\"|\"y\""},
                      WordCase{Routine::Keyword, " devok", 0, " devok"},                        //
                      WordCase{Routine::Keyword, std::string("\0devok", 6), 0, std::string("\0devok", 6)},
                      WordCase{Routine::Keyword, "p", 0, "p"},                                  //
                      WordCase{Routine::Keyword, "prof", 0, "prof"}));

// A recognised word leaves the line through copy-on-write: another holder of
// the same text keeps it whole, and the unrecognised line is not even copied.
TEST(ApplCommand, SharedLineIsCopiedForTheOtherHolder) {
    Text line("define \"a\"|\"b\"");
    Text other = line;
    EXPECT_EQ(ApplCommand(line.var()), 1);
    EXPECT_EQ(line, "\"a\"|\"b\"");
    EXPECT_EQ(other, "define \"a\"|\"b\"");

    Text keep("nothing here");
    // Comparing handles proves more than comparing bytes, since an equal copy would also have the
    // same bytes.
    const TamselText before = keep.get();
    EXPECT_EQ(Identifer(keep.var()), 0);
    EXPECT_EQ(keep.get(), before) << "an unrecognised line keeps its very text";
}

// Case is folded for A to Z alone: a keyword with any one of its letters
// replaced by a byte that differs from it in bit 5 or bit 7, or by a byte
// next to the ranges A to Z and a to z, is recognised exactly when the
// letter-by-letter comparison of a reference says so, whatever the word's
// length and wherever the byte stands.
TEST(Identifer, FoldsExactlyTheLettersAToZ) {
    static const char* const words[] = TAMSEL_KEYWORD_NAMES;
    // Only the line is folded, so the reference relies on the table's names being in lower case.
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
    // The reference: the highest-numbered keyword the line begins with.
    const auto reference = [&](const std::string& line) {
        // Counting down tries profinfoansw (7) before profinfo (6), which begins it.
        for (int number = 15; number >= 1; --number) {
            const std::string w = words[number];
            // The size test comes first so that the loop never reads past a short line.
            bool begins = line.size() >= w.size();
            for (std::size_t i = 0; begins && i < w.size(); ++i)
                begins = lower(static_cast<unsigned char>(line[i])) == static_cast<unsigned char>(w[i]);
            if (begins) return number;
        }
        return 0;
    };
    int cases = 0, recognised = 0;
    for (int number = 1; number <= 15; ++number) {
        const std::string w = words[number];
        for (std::size_t at = 0; at < w.size(); ++at) {
            const auto c = static_cast<unsigned char>(w[at]);
            // For 'd' (0x64) the flips give 'D' (0x44), 0xE4 and 0xC4, of which only 'D' still
            // matches. The original letter ends the list as a control.
            for (const unsigned char by : {static_cast<unsigned char>(c ^ 0x20), static_cast<unsigned char>(c ^ 0x80),
                                           static_cast<unsigned char>(c ^ 0xA0), static_cast<unsigned char>('@'),
                                           static_cast<unsigned char>('['), static_cast<unsigned char>('`'),
                                           static_cast<unsigned char>('{'), c}) {
                for (const char* tail : {"", " \"x\"", "x"}) {
                    std::string in = w;
                    in[at] = static_cast<char>(by);
                    in += tail;
                    Text line(in);
                    // The expected number is worked out afresh because a damaged word can still
                    // match a shorter one: "profinfoa@sw" gives 6, not 0.
                    const int want = reference(in);
                    EXPECT_EQ(Identifer(line.var()), want) << number << " at " << at << " by " << int(by) << " + " << tail;
                    ++cases;
                    recognised += want != 0;
                }
            }
        }
    }
    // Two of the eight bytes, the letter and its other case, always match, which makes exactly a
    // quarter. The strict excess comes from profinfoansw damaged in its last four letters, which
    // still reads as profinfo.
    EXPECT_GT(recognised, cases / 4);  // the table holds matches and misses alike
    EXPECT_LT(recognised, cases);
}

}  // namespace
