// The language server's features as functions of a document and a place,
// without JSON: each a table of small documents, a place marked in them by
// a backquote (no script below holds one), and what the feature gives
// there.  Spans are written line:begin-end (bytes, lines from 1).
//   lsp_features_test SOURCE_DIR
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../lsp/analysis.hpp"
#include "../lsp/code_actions.hpp"
#include "../lsp/completion.hpp"
#include "../lsp/definition.hpp"
#include "../lsp/diagnostics.hpp"
#include "../lsp/folding.hpp"
#include "../lsp/highlight.hpp"
#include "../lsp/hover.hpp"
#include "../lsp/prose.hpp"
#include "../lsp/rename.hpp"
#include "../lsp/semantic_tokens.hpp"
#include "../lsp/symbols.hpp"
#include "expect.hpp"

using namespace tamsel::tool::lsp;
using tamsel::tool::testing::expect;

namespace {

// A document with its place: the backquote taken out.
struct Marked {
    std::string script;
    Place place;
};

Marked marked(const std::string& text) {
    Marked m;
    const std::size_t at = text.find('`');
    m.script = text;
    if (at == std::string::npos) return m;
    m.script.erase(at, 1);
    m.place.line = 1 + static_cast<std::uint32_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    const std::size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
    m.place.offset = at == 0 || start == std::string::npos ? at : at - start - 1;
    return m;
}

std::string shown(const Span& s) {
    return std::to_string(s.line) + ":" + std::to_string(s.begin) + "-" + std::to_string(s.end);
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

// The script with the replacements made (none overlap; any order).
std::string applied(const std::string& script, std::vector<Replacement> edits) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < script.size(); ++i)
        if (script[i] == '\n') starts.push_back(i + 1);
    std::sort(edits.begin(), edits.end(), [](const Replacement& a, const Replacement& b) {
        return a.where.line != b.where.line ? a.where.line > b.where.line : a.where.begin > b.where.begin;
    });
    std::string out = script;
    for (const Replacement& r : edits) {
        const std::size_t at = starts[r.where.line - 1] + r.where.begin;
        out.replace(at, r.where.end - r.where.begin, r.text);
    }
    return out;
}

void hover_cases() {
    struct Case {
        std::string doc;
        std::string span;  // "" for no hover
        std::vector<std::string> says;  // in the text, in this order
    };
    const std::string def = "define \"<CR>\" | #0D\n";
    const std::vector<Case> cases = {
        {def + "dev`ok \"OK<CR>\"\n", "2:0-5", {"devok: keyword 2", "command \"OK\\r\""}},
        {"def`ine \"<CR>\" | #0D\n", "1:0-6", {"define: directive 1"}},
        {def + "devok \"OK<C`R>\"\n", "2:9-13", {"\"<CR>\" = \"\\r\"", "dynamic table, defined at line 1"}},
        {def + "undefine \"<CR>\"\ndevok \"<C`R>\"\n", "", {}},  // no longer stands
        {"devok \"AT%n`n%\"\n", "1:9-13", {"\"%nn%\": the number placeholder (kind 0)", "a number, written in decimal",
                                           "Three placeholders stand", "A placeholder must be written exactly so"}},
        {"devok \"%@p1,p2,p3,p4,p5,p6,p7,p`8%\"\n", "1:7-33", {"a list placeholder (kind 2)", "a text, put in its place"}},
        // The special names, defined or not.
        {"devok \"100%`%\"\n", "1:10-12", {"\"%%\": a special name, not defined here", "writes a single `%`"}},
        {"define \"%%\" | \"%\"\ndevok \"100%`%\"\n", "2:10-12", {"\"%%\" = \"%\"", "special table", "writes a single `%`"}},
        {"devok \"x%0`%\"\n", "1:8-11", {"\"%0%\": a special name", "ends a repetition block's body"}},
        // A repetition block: its numbers and what it expands to, with the
        // names that stand in front of it.
        {def + "devok \"%$%1..3$x%$<C`R>%0%\"\n", "2:18-22", {"\"<CR>\" = \"\\r\""}},
        {def + "devok \"%$%1..`3$x%$<CR>%0%\"\n", "2:7-25",
         {"repetition block \"%$%1..3$x%$<CR>%0%\"", "writes BODY once for every number",
          "from \"1\" (1) to \"3\" (3): 3 copies, width 1", "expands to \"x1\\rx2\\rx3\\r\""}},
        {"devok \"%$%08..10$%$,%0`%\"\n", "1:7-23", {"3 copies, width 2", "expands to \"08,09,10,\""}},
        {"devok \"%`$%1..3$x%$%0%\"\n", "1:7-21", {"from \"1\" (1) to \"3\" (3): 3 copies, width 1", "expands to \"x1x2x3\""}},
        {"devok \"%$%1..q$x%`0%\"\n", "1:7-19", {"the expansion fails here: 'q' is not a valid integer value"}},
        // A block's braces: its lines and the value they join to.
        {"initdev `{\n  \"AT\"\n  \"Z\"\n}\n", "1:8-9",
         {"block open (lines 1 to 4)", "A `{` begins a block", "the command: \"ATZ\""}},
        {"initdev {\n  \"AT\"\n  \"Z\"\n`}\n", "4:0-1", {"block close (lines 1 to 4)", "the command: \"ATZ\""}},
        {"define \"<I>\" | {\n  \"AT\"\n  `}\n", "3:2-3", {"block close (lines 1 to 3)", "the value: \"AT\""}},
        {"initdev {\n  \"A{`}\"\n}\n", "", {}},  // braces inside a text are text
        // Places a hover must not read past: a statement's word longer than
        // the block's line under the place, a line's end, past the script.
        {"settimeout                    {\n\"`a\"\n", "", {}},
        {"initdev" + std::string(200, ' ') + "{\n\n`\"a\"\n}\n", "", {}},
        {"devok \"x\"`\n", "", {}},
        {"`", "", {}},
    };
    for (const Case& c : cases) {
        const Marked m = marked(c.doc);
        const Index ix = walk(m.script, Settings{});
        const std::optional<HoverResult> h = hover(ix, m.place);
        const std::string what = "hover of " + c.doc;
        if (c.span.empty()) {
            expect(!h, what + ": none, got " + (h ? h->text : ""));
            continue;
        }
        if (!h) {
            expect(false, what + ": none");
            continue;
        }
        expect(shown(h->span) == c.span, what + ": span " + shown(h->span));
        std::size_t from = 0;
        for (const std::string& s : c.says) {
            const std::size_t at = h->text.find(s, from);
            expect(at != std::string::npos, what + ": says " + s + " in\n" + h->text);
            if (at != std::string::npos) from = at + s.size();
        }
    }
    // Past the last line and on line 0: none.
    const Index ix = walk("devok \"x\"\n", Settings{});
    for (const Place p : {Place{0, 0}, Place{3, 0}, Place{99, 5}})
        expect(!hover(ix, p), "no hover at line " + std::to_string(p.line));
}

void definition_cases() {
    struct Case {
        std::string doc;
        std::string definition;  // "" for none
        std::string references;  // with the declaration
    };
    const std::vector<Case> cases = {
        {"define \"<A>\" | \"1\"\ndevok \"<`A><A>\"\nundefine \"<A>\"\ndevok \"<A>\"\n", "1:8-11", "1:8-11 2:7-10 2:10-13 3:10-13"},
        {"define \"<`A>\" | \"1\"\ndefine \"<B>\" | \"<A>\"\n", "1:8-11", "1:8-11 2:16-19"},
        // Defined again after an undefine: each definition its own uses.
        {"define \"<A>\" | \"1\"\nundefine \"<A>\"\ndefine \"<A>\" | \"2\"\ndevok \"<`A>\"\n", "3:8-11", "3:8-11 4:7-10"},
        {"devok \"<`A>\"\n", "", ""},
    };
    for (const Case& c : cases) {
        const Marked m = marked(c.doc);
        const Index ix = walk(m.script, Settings{});
        const std::optional<Span> d = definition(ix, m.place);
        expect((d ? shown(*d) : "") == c.definition, "definition in " + c.doc + ": " + (d ? shown(*d) : "none"));
        std::vector<std::string> refs;
        for (const Span& s : references(ix, m.place, true)) refs.push_back(shown(s));
        expect(joined(refs) == c.references, "references in " + c.doc + ": " + joined(refs));
        const std::size_t without = references(ix, m.place, false).size();
        expect(refs.empty() ? without == 0 : without == refs.size() - 1, "references without the declaration");
    }
}

void highlight_cases() {
    struct Case {
        std::string doc;
        std::string highlights;  // span and W (define, undefine) or R (use)
    };
    const std::vector<Case> cases = {
        {"define \"<A>\" | \"1\"\ndevok \"<`A>x<A>\"\nundefine \"<A>\"\n", "1:8-11W 2:7-10R 2:11-14R 3:10-13W"},
        {"define \"<`A>\" | \"1\"\n", "1:8-11W"},
        {"devok \"<A`>\"\n", ""},
        {"de`vok \"<A>\"\n", ""},
    };
    for (const Case& c : cases) {
        const Marked m = marked(c.doc);
        const Index ix = walk(m.script, Settings{});
        std::vector<std::string> got;
        for (const Highlight& h : highlights(ix, m.place))
            got.push_back(shown(h.span) + (h.kind == Highlight::Write ? "W" : "R"));
        expect(joined(got) == c.highlights, "highlights in " + c.doc + ": " + joined(got));
    }
}

void rename_cases() {
    struct Case {
        std::string doc;
        std::string new_name;
        std::string result;   // the script renamed, or the start of the refusal
        bool refused = false;
        bool bad_name = false;
    };
    const std::string uses = "define \"<A>\" | \"1\"\ndevok \"<A><`A>\"\nundefine \"<A>\"\ndevok \"<A>\"\n";
    const std::vector<Case> cases = {
        {uses, "<Bee>", "define \"<Bee>\" | \"1\"\ndevok \"<Bee><Bee>\"\nundefine \"<Bee>\"\ndevok \"<A>\"\n"},
        {"define \"<`A>\" | \"1\"\ndefine \"<B>\" | \"x<A>\"\ndevok \"<B>\"\n", "<Z>",
         "define \"<Z>\" | \"1\"\ndefine \"<B>\" | \"x<Z>\"\ndevok \"<B>\"\n"},
        {uses, "<A>", uses.substr(0, uses.find('`')) + uses.substr(uses.find('`') + 1)},  // the same name: nothing changes
        // Refused: the form of the new name.
        {uses, "", "the new name is empty", true, true},
        {uses, "<\"q>", "the new name \"<\\\"q>\" holds a quote", true, true},
        {uses, "<\n>", "the new name \"<\\n>\" holds a quote or a control character", true, true},
        // Refused: what the new name would collide with.
        {"define \"<B>\" | \"2\"\n" + uses, "<B>", "\"<B>\" is already defined at line 1", true},
        {uses, "%nn%", "\"%nn%\" is a placeholder", true},
        {uses, "%%", "\"%%\" is a special name", true},
        {"define \"%%\" | \"%\"\n" + uses, "%%x", "the new name begins with \"%%\"", true},
        {"define \"<AB>\" | \"2\"\n" + uses, "<", "the new name begins the name \"<AB>\"", true},
        {"define \"<A>\" | \"1\"\ndevok \"<`A> and the word x\"\n", "x", "\"x\" would stand in the text of line 2", true},
        // Refused: names the define does not write as one text.
        {"define #3C \"A>\" | \"1\"\ndevok \"<`A>\"\n", "<B>", "the define of \"<A>\" at line 1 does not write", true},
        {"define \"<A\" + \">\" | \"1\"\ndevok \"<`A>\"\n", "<B>", "the define of \"<A>\" at line 1 does not write", true},
        {"define \"%%\" | \"%\"\ndevok \"1%`%\"\n", "<P>", "\"%%\" is a special name: its name is fixed", true},
        {"devok \"<`A>\"\n", "<B>", "no macro name stands here", true},
        // Refused: places where the expansion would not take the old name, or
        // not the new one (each once found by the fuzz target's rename check).
        {"define \"<A>\" | \"1\"\ndevok \"<`A>%\"\n", "%nn", "the new name begins the name \"%nn%\"", true},
        {"define \"`<\" | \"1\"\ndefine \"<A\" | \"2\"\ndevok \"<A\"\n", "<Q>",
         "at line 3 the expansion takes \"<A\" where \"<\" stands", true},
        {"define \"%`nn\" | \"1\"\ndevok \"%$%nn\"\n", "<Q>", "at line 2 the name \"%$%\" runs into the place of \"%nn\"", true},
        {"define \"`1\" | \"x\"\ndevok \"%$%1..2$y%0%\"\n", "<Q>", "at line 2 \"1\" may stand in a repetition block's numbers", true},
        {uses, "<$>", "the new name holds \"$\", which a repetition block reads", true},
        // Kept: a use inside a repetition block's body.
        {"define \"<`A>\" | \"x\"\ndevok \"%$%1..2$<A>%0%\"\n", "<B>", "define \"<B>\" | \"x\"\ndevok \"%$%1..2$<B>%0%\"\n"},
    };
    for (const Case& c : cases) {
        const Marked m = marked(c.doc);
        const Index ix = walk(m.script, Settings{});
        const RenameResult r = rename(ix, m.place, c.new_name);
        const std::string what = "rename to " + c.new_name + " in " + c.doc;
        if (c.refused) {
            expect(r.edits.empty() && r.refusal.rfind(c.result, 0) == 0, what + ": refused with " + r.refusal);
            expect(r.bad_name == c.bad_name, what + ": refused for the name's form");
        } else {
            expect(r.refusal.empty(), what + ": refused with " + r.refusal);
            expect(applied(m.script, r.edits) == c.result, what + ": gives\n" + applied(m.script, r.edits));
        }
    }
    // prepare: the name at the place, or nothing.
    const Marked m = marked(uses);
    const RenameTarget t = prepare_rename(walk(m.script, Settings{}), m.place);
    expect(t.definition == 0 && t.refusal.empty() && shown(t.span) == "2:10-13", "prepare: the use under the place");
    const Marked none = marked("dev`ok\n");
    expect(prepare_rename(walk(none.script, Settings{}), none.place).definition == SIZE_MAX, "prepare: no name");
}

void completion_cases() {
    struct Case {
        std::string doc;
        std::string labels;   // sorted, "" for none
        std::string replaces;  // of every item
    };
    const std::string defs = "define \"<CR>\" | #0D\ndefine \"<CRLF>\" | #0D #0A\ndefine \"<AT>\" | \"AT\"\n";
    const std::string placeholders = "%@b1,b2,b3,b4,b5,b6,b7,b8% %@p1,p2,p3,p4,p5,p6,p7,p8% %nn%";
    const std::vector<Case> cases = {
        {defs + "devok \"OK<C`\"\n", "<CR> <CRLF>", "4:9-11"},
        {defs + "devok \"OK<C`R>\"\n", "<CR> <CRLF>", "4:9-11"},
        {defs + "devok \"`\"\n", placeholders + " <AT> <CR> <CRLF>", "4:7-7"},
        {defs + "devok \"%n`\"\n", "%nn%", "4:7-9"},
        {defs + "devok \"x\" \"<A`\n", "<AT>", "4:11-13"},  // a text left open
        {"devok \"<X>`\"\ndefine \"<X>\" | \"1\"\n", placeholders, "1:10-10"},  // <X> defined below the place
        {"define \"<CR>\" | \"`\"\n", placeholders, "1:17-17"},  // not in its own value
        // Words at a line's start only.
        {"set`\n", "setinchan setinprior setnr settimeout", "1:0-3"},
        {"  und`\n", "undefine", "1:2-5"},
        {"devok `\"x\"\n", "", ""},
        {"devok \"x\" `\n", "", ""},
        {"initdev {\n  dev`\n}\n", "", ""},  // inside a block
        {"qq`\n", "", ""},
    };
    for (const Case& c : cases) {
        const Marked m = marked(c.doc);
        const std::vector<Completion> items = complete(walk(m.script, Settings{}), m.place);
        std::vector<std::string> labels;
        std::string replaces;
        bool same = true;
        for (const Completion& i : items) {
            labels.push_back(i.label);
            if (replaces.empty()) replaces = shown(i.replaces);
            same = same && shown(i.replaces) == replaces;
        }
        std::sort(labels.begin(), labels.end());
        expect(joined(labels) == c.labels, "completion in " + c.doc + ": " + joined(labels));
        expect(same && replaces == c.replaces, "completion in " + c.doc + " replaces " + replaces);
    }
    // A name's value is its detail; a keyword its number.
    const Marked m = marked(defs + "devok \"<A`\"\n");
    const std::vector<Completion> items = complete(walk(m.script, Settings{}), m.place);
    expect(items.size() == 1 && items[0].detail == "\"AT\"" && items[0].kind == Completion::Macro,
           "the value of <AT> as its detail");
    const Marked k = marked("profinfoa`\n");
    const std::vector<Completion> words = complete(walk(k.script, Settings{}), k.place);
    expect(words.size() == 1 && words[0].label == "profinfoansw" && words[0].detail.rfind("keyword ", 0) == 0,
           "a keyword's number as its detail");
}

void folding_cases() {
    struct Case {
        std::string doc;
        std::string folds;  // first-last and R (region) or C (comment)
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"devok \"x\"\n", ""},
        {"initdev {\n  \"A\"\n}\ndevok \"x\"\n", "1-3R"},
        {"; one\n; two\n; three\ndevok \"x\"\n; alone\n", "1-3C"},
        {"define \"<A>\" | \"1\"\ndefine \"<B>\" | \"2\"\n\ndefine \"<C>\" | \"3\"\ndevok \"x\"\ndefine \"<D>\" | \"4\"\n", "1-4R"},
        // A repetition block over a block's lines, inside the block's fold.
        {"initdev {\n  \"%$%1..2$\"\n  \"x\"\n  \"%0%\"\n}\n", "1-5R 2-4R"},
        // One fold a first line: the longest.
        {"define \"<A>\" | {\n  \"1\"\n}\ndefine \"<B>\" | \"2\"\n", "1-4R"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const Fold& f : folding_ranges(walk(c.doc, Settings{})))
            got.push_back(std::to_string(f.lines.first) + "-" + std::to_string(f.lines.last) +
                          (f.kind == Fold::Comment ? "C" : "R"));
        expect(joined(got) == c.folds, "folds of " + c.doc + ": " + joined(got));
    }
}

void diagnostics_cases() {
    struct Case {
        std::string doc;
        std::string code;
        std::string span;    // of the finding of `code`
        std::string action;  // its action's title, "" for none
        std::string mended;  // the script with the action's edits made
    };
    const std::vector<Case> cases = {
        // The name alone, not the rest of its text; its suggestion offered.
        {"define \"<CR>\" | #0D\ndevok \"<VOLT>12.0<CRX>\"\n", "undefined-macro", "2:7-13", "", ""},
        {"define \"<CR>\" | #0D\ndevok \"12.0<CRL>\"\n", "undefined-macro", "2:11-16", "Replace with \"<CR>\"",
         "define \"<CR>\" | #0D\ndevok \"12.0<CR>\"\n"},
        {"setimeout \"AT\"\n", "near-miss", "1:0-9", "Replace with \"settimeout\"", "settimeout \"AT\"\n"},
        // The text each finding names, as the checker marks it.
        {"devok \"<Q>x\"\ndefine \"<A>\" | \"1\"\n", "undefined-macro", "1:7-10", "", ""},
        {"define \"<A>\" | \"1\"\ndevok \"x<Z>y\"\ndefine \"<Z>\" | \"2\"\n", "used-before-defined", "2:8-11", "", ""},
        {"devok \"<Z>y\"\ndefine \"<Z>\" | \"2\"\n", "used-before-defined", "1:7-10", "", ""},
        {"define \"<LF>\" = #0A\ndevok \"x<LF>y\"\n", "refused-name-used", "2:8-12", "", ""},
        {"  devok;x\n", "indented-word", "1:2-7", "", ""},
        {"initdev {\n  \"A\"\n  devok;x\n}\n", "swallowed-line", "3:2-7", "", ""},
        // The checker's own replacement, titled by its text.
        {"devok \"AT%NN%\"\n", "placeholder-near-miss", "1:9-13", "Replace with \"%nn%\"", "devok \"AT%nn%\"\n"},
    };
    for (const Case& c : cases) {
        const std::vector<Finding> findings = diagnostics(c.doc, "t.tsl", Settings{});
        const auto f = std::find_if(findings.begin(), findings.end(), [&](const Finding& x) { return x.code == c.code; });
        if (f == findings.end()) {
            expect(false, "no " + c.code + " in " + c.doc);
            continue;
        }
        expect(shown(f->where) == c.span, c.code + " in " + c.doc + ": " + shown(f->where));
        const std::vector<Action> actions = code_actions(findings, Lines{1, 99});
        const auto a = std::find_if(actions.begin(), actions.end(), [&](const Action& x) {
            return x.finding == static_cast<std::size_t>(f - findings.begin());
        });
        expect((a == actions.end() ? "" : a->title) == c.action, c.code + ": action " + (a == actions.end() ? "none" : a->title));
        if (a != actions.end()) expect(applied(c.doc, a->edits) == c.mended, c.code + ": mended to " + applied(c.doc, a->edits));
    }
    // Actions only for the lines asked about.
    const std::vector<Finding> two = diagnostics("setimeout \"AT\"\nsetimeout \"AT\"\n", "t.tsl", Settings{});
    expect(code_actions(two, Lines{2, 2}).size() == 1 && code_actions(two, Lines{3, 9}).empty(), "actions by line");
}

void symbol_and_token_cases() {
    const std::string doc = "define \"<A>\" | {\n  \"1\"\n}\ndevok \"<A>\"\n";
    std::vector<std::string> got;
    for (const Symbol& s : symbols(walk(doc, Settings{})))
        got.push_back(s.name + "=" + s.detail + "@" + std::to_string(s.lines.first) + "-" + std::to_string(s.lines.last) +
                      "/" + shown(s.selection));
    expect(joined(got) == "\"<A>\"=\"1\"@1-3/1:8-11 devok=\"1\"@4-4/4:0-6", "symbols: " + joined(got));
    got.clear();
    for (const Token& t : semantic_tokens(walk(doc, Settings{})))
        got.push_back(shown(Span{t.line, t.begin, t.end}) + (t.type == Token::Keyword ? "K" : t.type == Token::Macro ? "M" : "P") +
                      (t.declaration ? "d" : ""));
    expect(joined(got) == "1:0-6K 1:8-11Md 4:0-5K 4:7-10M", "tokens: " + joined(got));
    got.clear();
    for (const Token& t : semantic_tokens(walk("define \"<A>\" | \"1\"\ndevok \"<A><B>\"\n", Settings{})))
        got.push_back(shown(Span{t.line, t.begin, t.end}) + (t.type == Token::Macro ? "M" : ""));
    expect(joined(got) == "1:0-6 1:8-11M 2:0-5 2:7-10M", "tokens: <B> is no macro: " + joined(got));
}

// The hovers' prose stands word for word in the language's manual (blanks
// and line ends aside), so the two say the same.
void prose_cases(const std::string& source) {
    std::ifstream in(source + "/docs/language.md", std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string manual;
    for (const char c : buffer.str()) {
        const bool space = c == ' ' || c == '\n' || c == '\t';
        if (space && (manual.empty() || manual.back() == ' ')) continue;
        manual += space ? ' ' : c;
    }
    expect(manual.size() > 1000, "the manual read from " + source);
    for (const std::string_view s : prose::all()) {
        std::string one;
        for (const char c : s) {
            if (c == ' ' && !one.empty() && one.back() == ' ') continue;
            one += c;
        }
        expect(manual.find(one) != std::string::npos, "in docs/language.md: " + one);
    }
}

}  // namespace

int main(int argc, char** argv) {
    hover_cases();
    definition_cases();
    highlight_cases();
    rename_cases();
    completion_cases();
    folding_cases();
    diagnostics_cases();
    symbol_and_token_cases();
    prose_cases(argc > 1 ? argv[1] : ".");
    if (tamsel::tool::testing::failures != 0) return tamsel::tool::testing::exit_status();
    std::puts("lsp features: all cases hold");
    return 0;
}
