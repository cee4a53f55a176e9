// The formatter (fmt.hpp): the canonical form of each construct, the cases
// left as written, the walk comparison that guards it (it must find each kind
// of difference), the edits, and over every script named on the command
// line (the golden scripts, the bundled example, the fuzz seeds) that the
// walk of the formatted text is the walk of the script and that a second
// formatting changes nothing.
//   tamsel_fmt_test [--canonical MARKDOWN]... [SCRIPT]...
// With --canonical, every ```tsl block of MARKDOWN must already be in the
// canonical form.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "expect.hpp"
#include "fmt.hpp"
#include "render.hpp"

using namespace tamsel::tool;
using tamsel::tool::testing::expect;
using tamsel::tool::testing::read_file;

namespace {

// Scripts under test hold line ends, tabs and control characters, so the failure messages that
// compare two texts pass both through here and show them in the same quoted form.
std::string shown_text(const std::string& s) { return quote(s, 400); }

// Formats `script` and checks what every formatting must give: proven, the
// same walk, a fixed point, and edits that make the formatted text.
FormatResult format_checked(const std::string& what, const std::string& script, const FormatOptions& o) {
    // The options given here must be the ones used in the checks below. A formatting proven under
    // one set of options says nothing about another, because both the reading and the layout
    // depend on them.
    const FormatResult r = format_script(script, o);
    expect(r.verified, what + ": the formatter's own walk comparison failed: " + r.mismatch.message);
    // The comparison is made again from outside, so the formatter's own verdict is not the only
    // evidence. It takes lf and system because both change what a script means: a character 26 is
    // a byte of a value in LF mode but cuts the reading short otherwise, and a define of a name in
    // the system table is refused. The alignment is layout alone and is not passed.
    if (const auto m = compare_walks(script, r.text, o.lf, o.system))
        expect(false, what + ": the formatted text walks otherwise: " + m->message);
    // The second run starts from the first run's output. Both the flag and the bytes are checked,
    // so a result that reports a change while giving the same text fails as well.
    const FormatResult again = format_script(r.text, o);
    expect(!again.changed() && again.text == r.text,
           what + ": a second formatting changed " + shown_text(r.text) + " into " + shown_text(again.text));
    // The edits are placed in the original script, not in the formatted text, so they are applied
    // to the script as it came in. Together they must give the formatted text byte for byte,
    // whatever their number or size.
    const std::string edited = apply_edits(script, format_edits(script, r.changes));
    expect(edited == r.text, what + ": the edits give " + shown_text(edited) + ", not " + shown_text(r.text));
    return r;
}

// The rows fill this struct by position, so the order of the members is part of the table. A new
// member belongs at the end with a default, or the existing rows shift.
struct Case {
    const char* name;
    std::string in;
    std::string out;  // the canonical form
    // A row that sets a later option must write out the ones before it: the LF mode row ends in
    // true, true, and the row with a system table gives true, false and then its names.
    bool align = true;
    bool lf = false;
    std::vector<std::string> system = {};
};

// The canonical form of each construct, and the cases left exactly as
// written.
void canonical_forms() {
    // A row whose two texts are equal states that nothing may be touched. Remarks go by column: in
    // the second remark row, 5 + 2 + 4 + 8 bytes put the ; at column 19, and after one blank is
    // dropped behind the keyword, nine blanks before the ; keep it there. Bars go by the widest
    // name of the run: "<LONGER>" takes 10 columns with its quotes, so "<CR>" with 6 gets five
    // blanks. The byte-order mark is a literal of its own because the d of devok would otherwise
    // be read as part of the hex escape.
    std::vector<Case> cases = {
        {"keyword in small letters, one blank before its value", "DevOK    \"OK\"   \n", "devok \"OK\"\n"},
        {"a blank put between keyword and value", "devok\"x\"\nPROFINFO\"y\"\nprofinfoansw+\"z\"\n",
         "devok \"x\"\nprofinfo \"y\"\nprofinfoansw +\"z\"\n"},
        {"literals: runs of blanks become one, none stays none",
         "devok \"AT\"  \t\"Z\"#0D#0a  +   #41\n", "devok \"AT\" \"Z\"#0D#0a + #41\n"},
        {"a keyword without value", "setnr   \t\n", "setnr\n"},
        {"a remark keeps its column where there is room", "devok  \"OK\"        ; a remark  \n",
         "devok \"OK\"         ; a remark\n"},
        {"a remark one blank behind a line that grew", "devok\"a long value\";r\n", "devok \"a long value\" ;r\n"},
        {"definitions of a run aligned on the bar",
         "DEFINE \"<CR>\"|#0D\ndefine   \"<LONGER>\"   |  \"x\"\ndefine \"<E>\" | \"<CR>\"\n\ndefine \"<X>\"   | \"y\"\n",
         "define \"<CR>\"     | #0D\ndefine \"<LONGER>\" | \"x\"\ndefine \"<E>\"      | \"<CR>\"\n\ndefine \"<X>\" | \"y\"\n"},
        {"--align=none", "define \"<CR>\"|#0D\ndefine   \"<LONGER>\"   |  \"x\"\n",
         "define \"<CR>\" | #0D\ndefine \"<LONGER>\" | \"x\"\n", false},
        {"a run of definitions broken by a remark line", "define \"a\" | \"1\"\n; r\ndefine \"bbb\" | \"2\"\n",
         "define \"a\" | \"1\"\n; r\ndefine \"bbb\" | \"2\"\n"},
        {"names of several characters aligned by their columns",
         "define \"\xc3\xa9t\xc3\xa9\" | \"1\"\ndefine \"abcd\" | \"2\"\n",
         "define \"\xc3\xa9t\xc3\xa9\"  | \"1\"\ndefine \"abcd\" | \"2\"\n"},
        {"a name wider than the alignment takes stands alone",
         "define \"a\" | \"1\"\ndefine \"<a name of more than forty characters, not aligned>\" | \"2\"\n"
         "define \"bb\" | \"3\"\ndefine \"c\" | \"4\"\n",
         "define \"a\" | \"1\"\ndefine \"<a name of more than forty characters, not aligned>\" | \"2\"\n"
         "define \"bb\" | \"3\"\ndefine \"c\"  | \"4\"\n"},
        {"a name of two literals", "define \"a\"  \"b\"|\"x\"\n", "define \"a\" \"b\" | \"x\"\n"},
        {"the special names", "define \"%%\"|\"%\"\ndefine \"%0%\"   |   #00\n",
         "define \"%%\"  | \"%\"\ndefine \"%0%\" | #00\n"},
        {"undefinition", "define \"<A>\" | \"1\"\nUNDEFINE   \"<A>\"   ; gone  \n",
         "define \"<A>\" | \"1\"\nundefine \"<A>\"     ; gone\n"},
        {"a block's lines indented by two blanks a block",
         "initdev {   ; opening\n        \"AT&F\"  ; factory\n\"E0\"   \"V1\"\n\n\n; inside\n    {\n \"n\"\n       }   +   \"x\"\n}   \"end\"\n",
         "initdev {   ; opening\n  \"AT&F\"        ; factory\n  \"E0\" \"V1\"\n\n  ; inside\n  {\n    \"n\"\n  } + \"x\"\n} \"end\"\n"},
        {"a definition's block", "define \"<I>\" | {\n\"ATZ\"\n     \"E0\"\n}\ndevok \"<I>\"\n",
         "define \"<I>\" | {\n  \"ATZ\"\n  \"E0\"\n}\ndevok \"<I>\"\n"},
        {"repetition blocks and placeholders are bytes of a quoted text",
         "profr    \"%$%1..3$AT%$ %0%\"\nsetnr  \"NR=%nn%\"\n", "profr \"%$%1..3$AT%$ %0%\"\nsetnr \"NR=%nn%\"\n"},
        {"empty lines: none at the start and end, at most one between", "\n\n \ndevok \"a\"\n\n\n\ndevok \"b\"\n\n  \n\n",
         "devok \"a\"\n\ndevok \"b\"\n"},
        {"a line of blanks becomes empty", "devok \"a\"\n   \t\ndevok \"b\"\n", "devok \"a\"\n\ndevok \"b\"\n"},
        {"a remark line loses its trailing blanks", "; note \t \ndevok \"a\"\n", "; note\ndevok \"a\"\n"},
        {"each line keeps its line end", "DEVOK \"a\"\r\ndevok  \"b\"\ndevok  \"c\"", "devok \"a\"\r\ndevok \"b\"\ndevok \"c\""},
        {"a last line of blanks without a line end", "devok \"a\"\n  ", "devok \"a\"\n"},
        {"LF mode: a character 26 is a byte of the value", "devok  \"a\x1a\"\ndevok  \"b\"\n", "devok \"a\x1a\"\ndevok \"b\"\n",
         true, true},
        {"a region left as written",
         "devok  \"a\"\n; tamsel: fmt off\ndevok    \"left\"   \n\n\n;  tamsel:  fmt on \ndevok    \"b\"\n",
         "devok \"a\"\n; tamsel: fmt off\ndevok    \"left\"   \n\n\n;  tamsel:  fmt on \ndevok \"b\"\n"},
        // Left exactly as written: where another form could read otherwise.
        {"a refused definition (|{)", "define \"<I>\" |{\n  \"ATZ\"\n}\n", "define \"<I>\" |{\n  \"ATZ\"\n}\n"},
        {"a refused definition (|+, two characters from the bar)", "define \"a\" |+\ndevok \"a\"\n",
         "define \"a\" |+\ndevok \"a\"\n"},
        {"a definition of a name already defined", "define \"a\" | \"1\"\ndefine  \"a\"   |   \"2\"\n",
         "define \"a\" | \"1\"\ndefine  \"a\"   |   \"2\"\n"},
        {"a definition of a name of the host's system table", "define  \"<HOST>\"  |  \"x\"\ndevok  \"<HOST>\"\n",
         "define  \"<HOST>\"  |  \"x\"\ndevok \"<HOST>\"\n", true, false, {"<HOST>"}},
        {"the same definition for a host without that name", "define  \"<HOST>\"  |  \"x\"\ndevok  \"<HOST>\"\n",
         "define \"<HOST>\" | \"x\"\ndevok \"<HOST>\"\n"},
        {"a definition without a bar", "define  \"a\"  =  \"1\"\n", "define  \"a\"  =  \"1\"\n"},
        {"a definition whose value is nothing", "define \"a\" |   \n", "define \"a\" |   \n"},
        {"text behind a value", "devok  \"kept\"   | rest  \n", "devok  \"kept\"   | rest  \n"},
        {"a keyword run into letters", "devokay  \"x\"\n", "devokay  \"x\"\n"},
        {"text behind a {", "initdev {  \"not read\"\n    \"a\"\n}\n", "initdev {  \"not read\"\n    \"a\"\n}\n"},
        {"a block line with text behind its value", "initdev {\n    \"a\"  junk\n}\n", "initdev {\n    \"a\"  junk\n}\n"},
        {"a } that is not first on its line", "initdev {\n    \"a\" }\n}\n", "initdev {\n    \"a\" }\n}\n"},
        {"an unclosed quote (its blanks are its value)", "devok  \"open  \n", "devok  \"open  \n"},
        {"a block open at the end", "initdev {\n     \"a\"\n", "initdev {\n     \"a\"\n"},
        {"an indented statement", "  devok  \"x\"  \n", "  devok  \"x\"  \n"},
        {"an indented ; line", "devok \"a\"\n   ; not a remark  \n", "devok \"a\"\n   ; not a remark  \n"},
        {"a line that is no statement", "setimeout  \"x\"  \n", "setimeout  \"x\"  \n"},
        {"a character code of one character", "devok  #4", "devok  #4"},
        {"a character code holding a blank", "devok  #4 \"x\"\n", "devok  #4 \"x\"\n"},
        {"a lone CR", "devok  \"a\rb\"\n", "devok  \"a\rb\"\n"},
        {"a remark with a lone CR before its trailing blanks", "; r \r \ndevok \"a\"\n", "; r \r \ndevok \"a\"\n"},
        {"CR LF mode: from the character 26 on", "devok  \"a\"\ndevok  \"b\x1a\"\ndevok  \"c\"\n",
         "devok \"a\"\ndevok  \"b\x1a\"\ndevok  \"c\"\n"},
        {"a name over lines", "undefine {\n\"a\"\n}\n", "undefine {\n\"a\"\n}\n"},
        {"a byte-order mark", "\xef\xbb\xbf" "devok  \"a\"\n", "\xef\xbb\xbf" "devok  \"a\"\n"},
    };
    // Blocks nested deeper than the indentation goes: as written.
    const auto nested = [](std::size_t depth, std::size_t indent) {
        // The statement's own brace counts as the first block. For example, nested(2, 1) gives the
        // lines "initdev {", " {", "  \"x\"", " }" and "}".
        std::string s = "initdev {\n";
        // Starts at 1 because the initdev line has already opened block 0, so depth - 1 braces are
        // added here.
        for (std::size_t k = 1; k < depth; ++k) s += std::string(indent * k, ' ') + "{\n";
        s += std::string(indent * depth, ' ') + "\"x\"\n";
        // The test compares before it decrements, so the body sees depth - 1 down to 0 and the
        // unsigned counter ends the loop without a comparison against a negative value. Each
        // closing brace gets the indentation of the line that opened its block.
        for (std::size_t k = depth; k-- > 0;) s += std::string(indent * k, ' ') + "}\n";
        return s;
    };
    // These two rows stand on both sides of the nesting limit. With 32 blocks the value moves from
    // column 32 to column 64; with one block more the single-blank indentation must come back
    // unchanged. They are pushed here because they are computed, which is why the table is not
    // const.
    cases.push_back({"32 blocks nested, indented", nested(32, 1), nested(32, 2)});
    cases.push_back({"33 blocks nested, as written", nested(33, 1), nested(33, 1)});
    for (const Case& c : cases) {
        // Built anew for each row, so no option of one case carries over into the next.
        FormatOptions o;
        o.align = c.align;
        o.lf = c.lf;
        o.system = c.system;
        // The general checks run for every row, also for those left as written, before the exact
        // text is compared. A wrong expectation in the table therefore cannot hide a change of
        // meaning.
        const FormatResult r = format_checked(c.name, c.in, o);
        expect(r.text == c.out, std::string(c.name) + ": " + shown_text(r.text) + ", expected " + shown_text(c.out));
    }
}

// The walk comparison finds each kind of difference, at its place, and no
// difference where only the layout differs.
void walk_comparison() {
    struct Pair {
        const char* name;
        std::string a, b;
        std::uint32_t line, formatted_line;  // 0: no difference expected (both 0)
        // An empty text also serves as the mark that no difference is expected, so a row that
        // expects one must name some part of its message.
        const char* says;                    // a part of the message
        bool lf = false;
    };
    const std::vector<Pair> pairs = {
        {"a command", "devok \"a\"\ndevok \"x\"\n", "devok \"a\"\ndevok \"y\"\n", 2, 2, "the value differs"},
        {"a keyword", "devok \"a\"\n", "deverror \"a\"\n", 1, 1, "reads a \"deverror\" statement"},
        {"a statement less", "devok \"a\"\n\ndevok \"b\"\n", "devok \"a\"\n", 3, 0, "ends before"},
        {"a statement more", "devok \"a\"\n", "devok \"a\"\n  \ndevok \"b\"\n", 0, 3, "behind the script's end"},
        {"a definition refused", "define \"a\" | \"x\"\n", "define \"a\" |x\n", 1, 1, "refused"},
        {"the value a definition enters", "define \"a\" | \"x\"\n", "define \"a\" | \"y\"\n", 1, 1,
         "the definition enters \"a\" | \"x\" in the script, \"a\" | \"y\" formatted"},
        {"a value entered and removed again, never used", "define \"a\" | \"x\"\nundefine \"a\"\n",
         "define \"a\" | \"y\"\nundefine \"a\"\n", 1, 1, "the definition enters"},
        {"the name a definition enters", "define \"ab\" | \"x\"\n", "define \"a\" \"b\" | \"x\"\n", 0, 0, ""},
        {"the special table", "define \"%%\" | \"%\"\n", "define \"%%\" | \"$\"\n", 1, 1, "enters \"%%\" | \"%\""},
        {"the name an undefinition removes", "define \"a\" | \"1\"\ndefine \"b\" | \"2\"\nundefine \"a\"\n",
         "define \"a\" | \"1\"\ndefine \"b\" | \"2\"\nundefine \"b\"\n", 3, 3,
         "the undefinition removes \"a\" in the script, \"b\" formatted"},
        {"a line that is no statement", "junk\n", "junk \n", 1, 1, "the line differs"},
        {"a failure", "devok \"%$%1..x$y%0%\"\n", "devok \"%$%1..z$y%0%\"\n", 1, 1, "the failure differs"},
        {"a remark", "; one\ndevok \"a\"\n", "; two\ndevok \"a\"\n", 1, 1, "remark 1 differs"},
        {"a remark lost", "devok \"a\"\n; one\n", "devok \"a\"\n", 2, 0, "remark 1 differs"},
        {"the bytes behind a character 26", "devok \"a\"\n\x1a" "x\n", "devok \"a\"\n\x1a" "y\n", 2, 2, "character 26"},
        {"layout alone", "DEVOK   \"a\"  \n\n\n   \ndefine \"b\"|\"c\"\n", "devok \"a\"\n\ndefine \"b\" | \"c\"\n", 0, 0, ""},
        {"a character 26 in LF mode is a byte", "devok \"a\x1a" "b\"\n", "devok \"a\x1a" "c\"\n", 1, 1, "the value differs",
         true},
    };
    for (const Pair& p : pairs) {
        // The formatter is not involved here: the second text is written by hand, since a correct
        // formatter would never produce most of these differences.
        const auto m = compare_walks(p.a, p.b, p.lf);
        const bool want = std::string_view(p.says).size() != 0;
        // The message is built whether or not the check holds, so it may read m only when there is
        // a difference.
        expect(m.has_value() == want,
               std::string(p.name) + (want ? ": no difference found" : ": " + (m ? m->message : std::string())));
        // What follows reads the difference itself, so a row without one, or one already reported
        // as unexpected, ends here.
        if (!m || !want) continue;
        expect(m->line == p.line && m->formatted_line == p.formatted_line,
               std::string(p.name) + ": placed at lines " + std::to_string(m->line) + " and " +
                   std::to_string(m->formatted_line) + ": " + m->message);
        expect(m->message.find(p.says) != std::string::npos, std::string(p.name) + ": message " + m->message);
    }
}

// Edits are as small as the change: a blank run or a word, never the rest
// of the line.
void small_edits() {
    struct EditCase {
        const char* name;
        std::string in;
        // Written as line, byte, end line, end byte and new text. Both count from 0, unlike the
        // lines of the walk comparison, and the end is not included. Equal begin and end mean a
        // pure insertion, an empty text a pure removal.
        std::vector<FormatEdit> edits;
    };
    const std::vector<EditCase> cases = {
        {"blanks between keyword and value", "devok    \"OK\"\n", {{0, 6, 0, 9, ""}}},
        {"a word's case", "DEVOK \"OK\"\n", {{0, 0, 0, 5, "devok"}}},
        {"a blank put in", "devok\"OK\"\n", {{0, 5, 0, 5, " "}}},
        {"trailing blanks", "devok \"OK\"  \t\n", {{0, 10, 0, 13, ""}}},
        {"empty lines dropped", "devok \"a\"\n\n\n\ndevok \"b\"\n", {{2, 0, 4, 0, ""}}},
        {"a last line without its end", "devok \"a\"\n  ", {{1, 0, 1, 2, ""}}},
        {"the alignment pad", "define \"a\" | \"1\"\ndefine \"bb\" | \"2\"\n", {{0, 11, 0, 11, " "}}},
    };
    for (const EditCase& c : cases) {
        const FormatResult r = format_checked(c.name, c.in, {});
        const std::vector<FormatEdit> got = format_edits(c.in, r.changes);
        // The sizes are compared first, and the loop runs only while everything has matched, so
        // the index stays within both lists.
        bool same = got.size() == c.edits.size();
        for (std::size_t i = 0; same && i < got.size(); ++i)
            same = got[i].line == c.edits[i].line && got[i].byte == c.edits[i].byte &&
                   got[i].end_line == c.edits[i].end_line && got[i].end_byte == c.edits[i].end_byte &&
                   got[i].text == c.edits[i].text;
        // Shows every edit, not just the first that differs, so that a change split into more
        // pieces than expected can be seen from the message.
        std::string shown;
        for (const FormatEdit& e : got)
            shown += " [" + std::to_string(e.line) + ":" + std::to_string(e.byte) + "-" + std::to_string(e.end_line) + ":" +
                     std::to_string(e.end_byte) + " " + quote(e.text) + "]";
        expect(same, std::string(c.name) + ": edits" + shown);
    }
}

// The unified diff: hunks with their context, a line without its end marked.
void unified_diffs() {
    const std::string script = "devok \"a\"\ndevok \"b\"\ndevok \"c\"\ndevok \"d\"\nDEVOK  \"e\"\ndevok \"f\"\n\n\n";
    const FormatResult r = format_script(script, {});
    const std::string want =
        "--- old\n+++ new\n@@ -2,7 +2,5 @@\n devok \"b\"\n devok \"c\"\n devok \"d\"\n-DEVOK  \"e\"\n+devok \"e\"\n"
        " devok \"f\"\n-\n-\n";
    const std::string got = unified_diff(script, r, "old", "new");
    expect(got == want, "unified diff: " + shown_text(got));
    // The formatter adds no line end where the script has none, so the marker must follow the
    // removed line and the added one alike.
    const std::string no_end = "devok  \"a\"";
    const std::string got2 = unified_diff(no_end, format_script(no_end, {}), "a", "b");
    expect(got2 == "--- a\n+++ b\n@@ -1,1 +1,1 @@\n-devok  \"a\"\n\\ No newline at end of file\n+devok \"a\"\n"
                   "\\ No newline at end of file\n",
           "diff of a line without its end: " + shown_text(got2));
    // Without a change the whole text is empty, the two file header lines included.
    expect(unified_diff("devok \"a\"\n", format_script("devok \"a\"\n", {}), "a", "b").empty(), "diff of no change");
}

// Every ```tsl block of a Markdown file is in the canonical form already.
void canonical_markdown(const std::string& path) {
    const std::string md = read_file(path);
    std::size_t at = 0, blocks = 0;
    while ((at = md.find("```tsl\n", at)) != std::string::npos) {
        // The 7 is the length of the opening fence with its line end, so begin is the first byte
        // of the example.
        const std::size_t begin = at + 7, end = md.find("\n```", begin);
        // An opening fence that is never closed ends the search. The blocks before it have been
        // checked and still count.
        if (end == std::string::npos) break;
        // The one byte more takes in the line end before the closing fence, so the example ends
        // like a script file and its last line is a complete one.
        const std::string block = md.substr(begin, end + 1 - begin);
        const std::size_t line = static_cast<std::size_t>(std::count(md.begin(), md.begin() + static_cast<long>(begin), '\n')) + 1;
        const std::string what = path + ":" + std::to_string(line);
        const FormatResult r = format_checked(what, block, {});
        expect(!r.changed(), what + ": the example is not in the canonical form; formatted:\n" + r.text);
        ++blocks;
        // The search goes on from the closing fence, which does not match the opening pattern
        // because no tsl follows it.
        at = end;
    }
    // A document in which no example is found fails, since otherwise it would pass with nothing
    // checked.
    expect(blocks != 0, path + ": no ```tsl block");
}

}  // namespace

int main(int argc, char** argv) {
    canonical_forms();
    walk_comparison();
    small_edits();
    unified_diffs();
    // The tables above have run by now, so they are tested even when no argument is given.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--canonical" && i + 1 < argc) {
            // Takes the next argument as the document's path and steps over it, so that it is not
            // formatted as a script as well.
            canonical_markdown(argv[++i]);
            continue;
        }
        const std::string script = read_file(arg);
        // Each script is formatted in all four combinations of line mode and alignment. No
        // expected text exists for these, so only the general properties are checked, and with an
        // empty system table. The suffixes in the name tell which combination failed.
        for (const bool lf : {false, true})
            for (const bool align : {true, false}) {
                FormatOptions o;
                o.lf = lf;
                o.align = align;
                format_checked(arg + (lf ? " (LF mode)" : "") + (align ? "" : " (unaligned)"), script, o);
            }
    }
    return tamsel::tool::testing::exit_status();
}
