// LineRead and the host kit's script file through the shared library.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tamsel/tamsel.hpp"

using tamsel::InOutError;
using tamsel::LineEnds;
using tamsel::ScriptFile;
using tamsel::Text;

namespace {

// Scripts in memory or on disk are read to their end, and the lines compared with written-out
// lists or with a plain model of the rules. line_read makes one LineRead call into a variable that
// already holds text, so leftovers would show, and all_lines repeats it until the input has ended.
// reference_lines splits a script and reference_line_reads skips its empty and comment lines,
// which gives the model for the random test. The file record carries the read position for both
// LineRead and the host's read_line, so the order of calls on one file matters.
std::string line_read(ScriptFile& f) {
    Text line("previous content");
    LineRead(line.var(), f.get());
    return line.str();
}

// Every line LineRead gives until the input has ended, the ending one included.
std::vector<std::string> all_lines(ScriptFile& f) {
    std::vector<std::string> out;
    for (;;) {
        out.push_back(line_read(f));
        // LineRead skips empty lines and lines starting with ; while input remains, so getting one
        // back means nothing followed it. A file already at its end gives ; as well, which stops
        // the loop after a significant last line.
        if (out.back().empty() || out.back()[0] == ';') return out;
    }
}

using Lines = std::vector<std::string>;

struct ReadCase {
    const char* name;
    std::string script;
    Lines lines;  // what successive LineRead calls give
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class LineReadCases : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LineReadCases, GivesTheSignificantLines) {
    // Whole, and in chunks of one byte, so that every line end and every CR
    // also falls on a refill boundary.
    for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        ScriptFile::MemoryOptions options;
        options.chunk = chunk;
        // A new file for each chunk size, because the previous round has read its file to the end.
        ScriptFile f = ScriptFile::memory(GetParam().script, options);
        EXPECT_EQ(all_lines(f), GetParam().lines) << "chunk " << chunk;
    }
}

const std::string k300(300, 'x');

// CR is removed before a line is judged, so "\r;x" is a comment and "\r\r" is empty. A single
// blank or tab already makes a line significant. In the default mode character 26 ends the input
// wherever it stands: ab is delivered and the cd behind it is not. Literals are split after \x1a
// because a hex escape takes all hex digits that follow, so an adjoining b or c would become part
// of it.
INSTANTIATE_TEST_SUITE_P(
    Scripts, LineReadCases,
    ::testing::Values(
        ReadCase{"empty_file_gives_semicolon", "", Lines{";"}},
        ReadCase{"comments_at_the_end_give_the_last", "\n;one\n;two\n", Lines{";two"}},
        ReadCase{"last_line_empty", "a\n\n", Lines{"a", ""}},
        ReadCase{"last_line_without_line_end", "a\n;c\nb", Lines{"a", "b", ";"}},
        ReadCase{"blanks_before_semicolon_are_significant", "  ;x\n", Lines{"  ;x", ";"}},
        ReadCase{"blanks_and_tabs_line_is_significant", "\n \t \n", Lines{" \t ", ";"}},
        ReadCase{"lf_and_crlf_end_lines", "a\r\nb\nc\r\n", Lines{"a", "b", "c", ";"}},
        ReadCase{"lone_cr_is_dropped", "ab\rcd\n", Lines{"abcd", ";"}},
        ReadCase{"cr_only_line_is_empty", "\r\n\r\r\nx", Lines{"x", ";"}},
        ReadCase{"cr_before_semicolon_makes_a_comment", "\r;x\ny", Lines{"y", ";"}},
        ReadCase{"line_of_300", k300 + "\n", Lines{k300, ";"}},
        ReadCase{"nul_bytes_are_characters", std::string("\0a\0\n;\0", 6), Lines{std::string("\0a\0", 3), std::string(";\0", 2)}},
        ReadCase{"eof_char_at_line_start_ends_input", "a\n\x1a" "b\nc\n", Lines{"a", ";"}},
        ReadCase{"eof_char_inside_a_line_stops_it", "ab\x1a" "cd\ne\n", Lines{"ab", ";"}},
        ReadCase{"eof_char_after_comments", ";x\n\x1a" "y\n", Lines{";x"}}));

// The lines of a script by the plain rules: cut at the first character 26 in
// CR LF mode, split at LF, every CR dropped; a last line needs no line end.
Lines reference_lines(std::string s, bool crlf) {
    // Without a character 26, find returns npos and substr keeps the whole script.
    if (crlf) s = s.substr(0, s.find('\x1a'));
    Lines out;
    std::size_t start = 0;
    // A script ending in LF leaves start at its size, so no extra empty line follows: "a\n" is one
    // line and "a\n\n" is two.
    while (start < s.size()) {
        const std::size_t lf = s.find('\n', start);
        std::string line = s.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        std::erase(line, '\r');
        out.push_back(line);
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return out;
}

// What successive LineRead calls give for those lines.
Lines reference_line_reads(const Lines& lines) {
    Lines out;
    std::size_t i = 0;
    for (;;) {
        if (i == lines.size()) {
            // Reached with an empty script or after a significant last line; this ; stands for the
            // end and comes from no line of the script.
            out.push_back(";");
            return out;
        }
        std::string line;
        // Takes at least one line and goes on past insignificant ones only while more follow, so
        // the last line is given whatever it is. From a, ;c, b the calls give a, then b; from
        // ;one, ;two the first call gives ;two.
        do line = lines[i++];
        while ((line.empty() || line[0] == ';') && i < lines.size());
        out.push_back(line);
        if (line.empty() || line[0] == ';') return out;
    }
}

TEST(LineRead, RandomScriptsInRandomChunksMatchThePlainRules) {
    // The fixed seed yields the same scripts in each run, so a reported round can be repeated.
    std::mt19937 rng(20261222);
    // LF is listed twice, giving it two chances in eight and many short or empty lines.
    const char alphabet[] = {'a', ';', ' ', '\r', '\n', '\n', '\x1a', '\0'};
    for (int round = 0; round < 400; ++round) {
        std::string script(rng() % 40, 'a');
        for (char& c : script) c = alphabet[rng() % sizeof alphabet];
        const bool crlf = round % 2 == 0;
        ScriptFile::MemoryOptions options;
        options.line_ends = crlf ? LineEnds::CrLf : LineEnds::Lf;
        options.chunk = rng() % 6;
        ScriptFile by_library = ScriptFile::memory(script, options);
        ASSERT_EQ(all_lines(by_library), reference_line_reads(reference_lines(script, crlf))) << round;

        ScriptFile by_host = ScriptFile::memory(script, options);
        // read_line skips nothing, so the host is held against the plain lines and not against
        // what LineRead gives. Past the end it returns an empty string where LineRead gives ;.
        Lines host;
        while (!by_host.eof()) host.push_back(by_host.read_line());
        ASSERT_EQ(host, reference_lines(script, crlf)) << round;
        EXPECT_EQ(by_host.read_line(), "");
    }
}

// The quick path looks at a line several bytes a step: a CR or a character
// 26 is found wherever it stands, in lines of every length around a step's
// (8 and 16 bytes), the last step overlapping the one before it.
TEST(LineRead, ACrOrCharacter26IsFoundAtEveryPlaceOfALine) {
    for (std::size_t length = 1; length <= 40; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            std::string line(length, 'a');
            line[at] = '\r';
            std::string without = line;
            without.erase(at, 1);
            // A line that is only a CR comes back empty: the end of the input.
            const Lines cr_dropped = without.empty() ? Lines{""} : Lines{without, ";"};
            for (const LineEnds ends : {LineEnds::CrLf, LineEnds::Lf}) {
                ScriptFile f = ScriptFile::memory(line + "\n", ends);
                EXPECT_EQ(all_lines(f), cr_dropped) << "CR at " << at << " of " << length;
            }
            line[at] = '\x1a';
            const std::string before = line.substr(0, at);
            ScriptFile crlf = ScriptFile::memory(line + "\n", LineEnds::CrLf);
            // In front of a character 26 the input ends: ";" when nothing stands there.
            EXPECT_EQ(all_lines(crlf), before.empty() ? Lines{";"} : (Lines{before, ";"}))
                << "character 26 at " << at << " of " << length;
        }
    }
}

TEST(LineRead, LfModeReadsCharacter26AsAnyOther) {
    ScriptFile f = ScriptFile::memory("a\x1a" "b\n\x1a\n", LineEnds::Lf);
    EXPECT_EQ(all_lines(f), (Lines{"a\x1a" "b", "\x1a", ";"}));
}

TEST(LineRead, CharacterTwentySixStaysTheEndForHostAndLibrary) {
    ScriptFile f = ScriptFile::memory("ab\x1a" "cd\n");
    EXPECT_EQ(line_read(f), "ab");
    EXPECT_TRUE(f.eof());
    EXPECT_EQ(f.read_line(), "");
    EXPECT_EQ(line_read(f), ";");
    // Since nothing moves past this character, each later end test meets it again and gives the
    // same answer.
    EXPECT_EQ(f.get()->buffer[f.get()->pos], '\x1a') << "the position stays on the character 26";
}

TEST(LineRead, AtEndOnEntryReadsNothingAndDiscardsThePreviousLine) {
    ScriptFile f = ScriptFile::memory("x\n");
    EXPECT_EQ(line_read(f), "x");
    const std::uint32_t pos = f.get()->pos;
    Text line("kept?");
    LineRead(line.var(), f.get());
    EXPECT_EQ(line, ";");
    EXPECT_EQ(f.get()->pos, pos);
    // The ; given at the end was not read from the script, so it is not counted.
    EXPECT_EQ(f.lines_read(), 1u);
}

TEST(LineRead, HostAndLibraryShareOneReadPosition) {
    ScriptFile f = ScriptFile::memory("one\r\n;c\ntwo\nthree\n\nfour\n");
    EXPECT_EQ(line_read(f), "one");
    EXPECT_EQ(f.read_line(), ";c");  // the host reads a line of its own
    EXPECT_EQ(line_read(f), "two");
    EXPECT_EQ(f.read_line(), "three");
    EXPECT_EQ(line_read(f), "four");
    EXPECT_TRUE(f.eof());
    // LineRead took one, two, the skipped empty line and four; the host took ;c and three. Skipped
    // lines count like delivered ones.
    EXPECT_EQ(f.lines_read(), 6u);
}

TEST(LineRead, OneVariableOverLinesOfEveryLengthAndASharedHolder) {
    // Lengths fall from 8 to 1, jump to 40 and drop again, so one variable has to both shrink and
    // grow.
    const Lines want = {"abcdefgh", "abcdefg", "abcd", "abc", "a", std::string(40, 'x'), "yy", "abcdefgh"};
    std::string script;
    for (const auto& l : want) script += l + "\r\n;c\n";
    ScriptFile f = ScriptFile::memory(script);
    Text line;
    Text held;
    for (const auto& expected : want) {
        LineRead(line.var(), f.get());
        ASSERT_EQ(line, expected);
        EXPECT_EQ(line.data()[line.size()], '\0');
        // Happens in the first round only, as no expected line is empty. The next call must then
        // store 7 characters without disturbing the 8 held here.
        if (held.empty()) held = line;  // a second reference: the library must not write into it
    }
    EXPECT_EQ(held, "abcdefgh");
}

TEST(LineRead, LongLinesAcrossManyRefillsAreReadWhole) {
    std::string big(200000, 'q');
    big[1000] = '\r';  // dropped
    std::string want = big;
    want.erase(1000, 1);
    ScriptFile::MemoryOptions options;
    // At 4093 bytes a chunk, each long line spans about 49 refills; the second one ends with the
    // data and not with a line end.
    options.chunk = 4093;
    ScriptFile f = ScriptFile::memory(";c\n" + big + "\r\n" + big, options);
    EXPECT_EQ(line_read(f), want);
    EXPECT_EQ(line_read(f), want);
    EXPECT_EQ(line_read(f), ";");
}

TEST(LineRead, FileNotOpenForReadingFailsWith104) {
    ScriptFile f = ScriptFile::memory("a\n");
    f.close();
    Text line("before");
    try {
        LineRead(line.var(), f.get());
        FAIL() << "no failure";
    } catch (const InOutError& e) {
        EXPECT_EQ(e.code(), 104);
        EXPECT_STREQ(e.what(), "I/O error 104");
        EXPECT_EQ(e.kind(), tamsel::ErrorKind::InOut);
    }
    EXPECT_EQ(line, ";") << "the failed end test leaves the line set in step one";

    TamselScriptFile writing{};  // a record open for writing, as a host may hand it
    // The other fields stay zero, so the call has to fail on the mode alone.
    writing.mode = TAMSEL_FILE_OUTPUT;
    EXPECT_THROW(LineRead(line.var(), &writing), InOutError);
    EXPECT_EQ(writing.last_error, 0) << "a raised failure counts as reported";
}

TEST(LineRead, RefillFailureCarriesItsCodeAndMessage) {
    // Codes 2 to 5 have messages of their own. 1 and 6 lie just outside that range and, like the
    // negative code, get the general form with the number.
    const std::vector<std::pair<std::int32_t, std::string>> codes = {
        {2, "File not found"}, {3, "Invalid filename"},     {4, "Too many open files"},
        {5, "File access denied"}, {6, "I/O error 6"}, {1, "I/O error 1"}, {-7, "I/O error -7"}};
    for (const auto& [code, message] : codes) {
        ScriptFile::MemoryOptions options;
        options.fail_code = code;
        // The refill after the last byte fails. As ab has no line end, LineRead has to ask for
        // more and meets the failure with ab already read.
        ScriptFile f = ScriptFile::memory(";c\nab", options);
        Text line;
        try {
            LineRead(line.var(), f.get());
            // ADD_FAILURE lets the loop go on to the remaining codes, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no failure for " << code;
        } catch (const InOutError& e) {
            EXPECT_EQ(e.code(), code);
            EXPECT_EQ(e.message(), message);
        }
        EXPECT_EQ(line, "ab") << "the characters read before the failure";
        EXPECT_EQ(f.get()->last_error, 0);
    }
}

TEST(LineRead, FailedEndTestBehindACommentKeepsTheComment) {
    ScriptFile::MemoryOptions options;
    options.fail_code = 5;
    ScriptFile f = ScriptFile::memory("x\n;c\n", options);
    EXPECT_EQ(line_read(f), "x");
    Text line;
    // The comment itself is complete, but whether it may be skipped depends on more input, and
    // finding that out needs the refill that fails.
    EXPECT_THROW(LineRead(line.var(), f.get()), InOutError);
    EXPECT_EQ(line, ";c");
}

class ScriptFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name is part of the path, so tests of this fixture do not share a
        // file when run at the same time.
        path_ = testing::TempDir() + "tamsel_reading_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".tms";
    }
    // Runs after a failed assertion too. The result of remove is ignored, as a test need not have
    // written the file.
    void TearDown() override { std::remove(path_.c_str()); }
    void write(const std::string& bytes) {
        // Binary mode keeps CR LF and character 26 as given on every platform. The stream closes
        // on return, so the bytes are written out before the test opens the file.
        std::ofstream out(path_, std::ios::binary);
        out << bytes;
    }
    std::string path_;
};

TEST_F(ScriptFileOnDisk, ReadsAFileInCrLfModeByDefault) {
    std::string body;
    for (int i = 0; i < 3000; ++i) body += "; remark\r\n\r\nline " + std::to_string(i) + "\r\n";
    write(body + "\x1a" "after\r\n");
    ScriptFile f = ScriptFile::open(path_);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(line_read(f), "line " + std::to_string(i));
    EXPECT_EQ(line_read(f), ";") << "nothing behind the character 26 is read";
}

TEST_F(ScriptFileOnDisk, LfModeOnRequest) {
    write("a\x1a\n");
    ScriptFile f = ScriptFile::open(path_, LineEnds::Lf);
    EXPECT_EQ(line_read(f), "a\x1a");
}

TEST_F(ScriptFileOnDisk, OpeningAMissingFileFailsWithFileNotFound) {
    try {
        ScriptFile f = ScriptFile::open(path_ + ".missing");
        FAIL() << "opened";
    } catch (const InOutError& e) {
        EXPECT_EQ(e.code(), 2);
        EXPECT_STREQ(e.what(), "File not found");
    }
}

TEST_F(ScriptFileOnDisk, ClosedFileFailsAndMovedFileKeepsItsRecord) {
    write("a\nb\n");
    ScriptFile f = ScriptFile::open(path_);
    // LineRead works on this raw record, so a move has to leave it at the same address with its
    // position: b, read through g, directly follows the a read through f.
    TamselScriptFile* record = f.get();
    EXPECT_EQ(line_read(f), "a");
    ScriptFile g = std::move(f);
    EXPECT_EQ(g.get(), record);
    EXPECT_EQ(line_read(g), "b");
    g.close();
    EXPECT_THROW(g.read_line(), InOutError);
    EXPECT_THROW(g.eof(), InOutError);
}

}  // namespace
