// The command line of tamsel (see options.hpp).
#include "options.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <string_view>

#include "memory_budget.hpp"
#include "suggestions.hpp"

namespace tamsel::tool {

// Turns the arguments into an Options value, or throws UsageError with the message to show, and
// holds the usage and help texts. parse_options() settles the mode from the first argument,
// because take_option() checks each option against it as it is met. What take_option() declines is
// gathered in o.args, and the number and meaning of those arguments are judged once the loop is
// over. Fill values from either source meet in o.fill_args and are parsed last, when --escaped is
// known wherever it stood.
const char* const usage_text =
    "usage: tamsel [--json] [--trace] [--fill KIND=VALUE]... [--system NAME]... [--lf] [SCRIPT]\n"
    "       tamsel check [--json] [--format=text|json|sarif] [-W WHAT]... [--system NAME]... [--lf] SCRIPT...\n"
    "       tamsel macros [--json] [--system NAME]... [--lf] [SCRIPT]\n"
    "       tamsel get KEYWORD [--trace] [--fill KIND=VALUE]... [--system NAME]... [--lf] [SCRIPT]\n"
    "       tamsel expand [--script SCRIPT] [--system NAME]... [--lf] [--escaped] [--trace] [TEXT]\n"
    "       tamsel fill [--escaped] TEXT KIND=VALUE...\n"
    "       tamsel lsp [--system NAME]... [--lf] [--max-message SIZE] [--stdio]\n"
    "       tamsel fmt [--check] [--diff] [-w] [--align=none] [--system NAME]... [--lf] [SCRIPT...]\n"
    "       tamsel -h | --help | -V | --version\n"
    "every subcommand also takes --color=auto|always|never and --max-memory SIZE\n";

// Nothing ties this text to the code: a change to the options in take_option(), to their values or
// to the modes they apply to needs the matching change here and in usage_text. Backslashes are
// doubled for the literal, so four of them print as two.
const char* const help_text =
    "\n"
    "Walks a device script as a host of the Tamsel library does and prints its\n"
    "device command set: for each keyword line, in script order, the line number,\n"
    "the keyword's number and word, and the command text.  Without SCRIPT it runs\n"
    "the bundled example script; SCRIPT - reads standard input.  Every script is\n"
    "read once, as it streams (a pipe or a FIFO like a file), and each command is\n"
    "written as soon as it is made.\n"
    "\n"
    "  --json            print the command set as JSON\n"
    "  --fill KIND=VALUE put a run-time value into every command text, as a host\n"
    "                    does with FindSysMacro (repeatable, applied in order)\n"
    "  --system NAME     add NAME to the system table behind the three placeholders,\n"
    "                    so that it too is copied whole into the command texts\n"
    "  --lf              read the script in LF mode, where a character 26 is an\n"
    "                    ordinary character; by default it ends the input, as in\n"
    "                    the text files of the library's home platform\n"
    "  --color=WHEN      colour diagnostics: auto (on a terminal, unless NO_COLOR\n"
    "                    is set), always or never\n"
    "  --max-memory SIZE bound what the script's texts and tables may take (bytes,\n"
    "                    or with K, M or G; 0 for no bound); beyond it the\n"
    "                    statement fails with \"Out of memory\".  By default a\n"
    "                    quarter of the machine's memory\n"
    "\n"
    "check   walks each script and reports every problem as a diagnostic on\n"
    "        standard output: a failing statement (then it goes on with the next\n"
    "        line, as a host that catches the failure would) and every line the\n"
    "        library passes over in silence; exit status 1 if any.  The text form\n"
    "        ends with a line that counts them.  --json (--format=json) writes\n"
    "        them as JSON, --format=sarif as a SARIF 2.1.0 log.  -W no-CODE\n"
    "        leaves out the warnings of CODE, -W error reports warnings as\n"
    "        errors; a remark \"; tamsel: ignore CODE...\" leaves out those of\n"
    "        the next statement.\n"
    "macros  walks the script and prints the special and the dynamic table as they\n"
    "        stand at the end, each entry with the line that defined it.\n"
    "get     walks the script and writes the raw bytes of the command of KEYWORD\n"
    "        (a keyword word or its number 1 to 15; the last such line counts), so\n"
    "        that it can go straight to a device; exit status 1 if none.\n"
    "expand  walks SCRIPT (given with --script) for its definitions, or none, then\n"
    "        expands TEXT (or standard input when TEXT is absent or -) and writes\n"
    "        the raw bytes of the expansion.  --trace tells on standard error, for\n"
    "        each replacement, where in TEXT it happened, which table and name\n"
    "        matched and the line that defined it, and each repetition block's\n"
    "        numbers; with --trace the listing and get tell the same for the\n"
    "        value of each keyword line (of KEYWORD for get) as the script has it.\n"
    "fill    puts each VALUE into the placeholder of its KIND in TEXT and writes\n"
    "        the raw bytes of the result.\n"
    "lsp     serves an editor as its language server on standard input and\n"
    "        output: the findings of check as the script is typed, with quick\n"
    "        fixes, what any part of a statement stands for, definitions,\n"
    "        references, highlights, rename, symbols, folding, completion\n"
    "        and formatting as tamsel fmt writes it\n"
    "        (--stdio, the only transport, changes nothing).\n"
    "        --max-message SIZE: the longest message taken (bytes, or with K, M\n"
    "        or G; default 1G); a longer one is read past and answered with an\n"
    "        error, without its bytes being kept.\n"
    "fmt     writes each script in its canonical form, proven by a walk to\n"
    "        read the same (tamsel fmt --help tells its options).\n"
    "  --escaped         TEXT and text values are read in the escaped form below,\n"
    "                    and the result is written in it, followed by a newline\n"
    "\n"
    "KIND is nn (\"%nn%\"), b (\"%@b1,b2,b3,b4,b5,b6,b7,b8%\"), p\n"
    "(\"%@p1,p2,p3,p4,p5,p6,p7,p8%\") or a kind number 0 to 255.  VALUE is int:N,\n"
    "real:X or text:S; without a prefix an integer if it is one, else a real if\n"
    "it is one, else a text.  An integer outside the 32-bit range is refused.\n"
    "\n"
    "Command texts are printed in double quotes, with \\\\, \\\", \\t, \\n, \\r and\n"
    "\\xHH for a backslash, a double quote and every byte a terminal would not\n"
    "show (below 32, 127, and 128 on).  In JSON each character U+0000 to U+00FF\n"
    "of a command stands for the byte of that value (ISO 8859-1), written as\n"
    "\\u00XX where it is not printable ASCII, so every byte is kept.\n"
    "\n"
    "Diagnostics take the form FILE:LINE:COLUMN: SEVERITY: MESSAGE [CODE], then\n"
    "the source line and a caret under the column (bytes counted from 1).  A\n"
    "failure belongs to the directive or keyword line being handled (the first\n"
    "line of a statement that spans a block) or to the text it names.  With\n"
    "--json a failure of the main command is written as JSON, to standard error\n"
    "and as \"error\" at the end of the document.  Codes: warnings not-a-statement,\n"
    "indented-word, blank-line, near-miss, definition-refused, undefine-nothing,\n"
    "ignored-text, text-behind-brace, swallowed-line, unclosed-quote,\n"
    "unclosed-block, undefined-macro, used-before-defined, refused-name-used,\n"
    "unterminated-block, nested-block, placeholder-near-miss, keyword-no-value,\n"
    "bad-char-code, byte-order-mark, eof-char, repeat-bound; errors\n"
    "invalid-number, io, out-of-memory, variant, failure, cannot-open,\n"
    "cannot-write, no-such-keyword.\n"
    "\n"
    "Exit status: 0 done, 1 check reported something or get found nothing,\n"
    "2 failure or usage error (output written before a failure stays written).\n";

namespace {

// A word of letters alone, as a subcommand is.
bool is_word(const std::string& s) {
    // The test for empty is needed because all_of is true of an empty range. The ranges are plain
    // ASCII, so the locale plays no part: "chek" is a word, while "x.tsl", "a/b" and "-" are not.
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// The subcommand within two edits of the word, if any (the closest).
std::string_view nearest_subcommand(const std::string& word) {
    // Stays empty when no name is near enough, which the caller tests for. Otherwise it views a
    // string literal, so the result outlives the call.
    std::string_view best;
    // One more than the two edits allowed, so that only a distance of 0, 1 or 2 can replace it.
    std::size_t best_distance = 3;
    for (const std::string_view name : {"check", "macros", "get", "expand", "fill", "lsp", "fmt"}) {
        const std::size_t d = distance(word, name, 2);
        // The comparison is strict, so of two names equally close the one earlier in the list
        // wins.
        if (d < best_distance) best_distance = d, best = name;
    }
    return best;
}

// Matches an option that takes a value in either spelling. "--fill nn=5" takes the next argument
// and moves i onto it, so the caller's loop goes on behind it; "--fill=nn=5" is cut at the first
// equals sign, giving "nn=5". A longer name such as "--fillx" does not match, and on false both i
// and value are as they were.
bool option_value(std::string_view arg, std::string_view name, int& i, int argc, const char* const* argv, std::string& value) {
    if (arg == name) {
        // The next argument is taken whatever it looks like, even with a dash in front; only the
        // end of the list is an error.
        if (++i >= argc) throw UsageError("option " + std::string(name) + " needs a value");
        value = argv[i];
        return true;
    }
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        // Nothing behind the equals sign gives an empty value, which still counts as given; the
        // caller judges it.
        value = std::string(arg.substr(name.size() + 1));
        return true;
    }
    return false;
}

// Throws unless the option fits the mode. The names are indexed by the number of the mode, so
// their order must follow that of Mode, and a mode added there that can reach this call needs its
// name here.
void allow(bool ok, std::string_view option, const Options& o) {
    static constexpr const char* names[] = {"tamsel", "tamsel check", "tamsel macros", "tamsel get", "tamsel expand",
                                            "tamsel fill", "tamsel lsp"};
    if (!ok) throw UsageError(std::string(option) + " does not apply to " + names[static_cast<int>(o.mode)]);
}

// Takes the option `arg` (and its value from the next argument where it
// needs one); false when `arg` is no option.
bool take_option(Options& o, std::string_view arg, int& i, int argc, const char* const* argv) {
    const Mode m = o.mode;
    std::string value;
    // A lone "-" is left to the arguments, where it stands for standard input. The test for empty
    // must come before front(), which needs a character to look at.
    if (arg == "-" || arg.empty() || arg.front() != '-') return false;
    if (arg == "--help" || arg == "-h") {
        // Help and version fit every mode and only set a flag. The loop goes on, so an unknown
        // option behind them is still an error.
        o.help = true;
    } else if (arg == "--version" || arg == "-V") {
        o.version = true;
    } else if (arg == "--json") {
        allow(m == Mode::Walk || m == Mode::Check || m == Mode::Macros, arg, o);
        o.json = true;
    } else if (arg == "--escaped") {
        allow(m == Mode::Expand || m == Mode::Fill, arg, o);
        o.escaped = true;
    } else if (arg == "--trace") {
        allow(m == Mode::Expand || m == Mode::Walk || m == Mode::Get, arg, o);
        o.trace = true;
    } else if (arg == "-W" || (arg.size() > 2 && arg.substr(0, 2) == "-W")) {
        // The value may be joined or separate: "-Werror" and "-W error" mean the same. The message
        // names the bare option, not the argument with its value.
        allow(m == Mode::Check, "-W", o);
        if (arg == "-W") {
            if (++i >= argc) throw UsageError("option -W needs a value (no-CODE or error)");
            value = argv[i];
        } else {
            value = std::string(arg.substr(2));
        }
        // The length test refuses a bare "no-", which names no code; "no-blank-line" adds
        // "blank-line" to the list.
        if (value == "error") o.werror = true;
        else if (value.size() > 3 && value.substr(0, 3) == "no-") o.no_codes.push_back(value.substr(3));
        else throw UsageError("-W takes no-CODE or error, not " + value);
    } else if (option_value(arg, "--format", i, argc, argv, value)) {
        allow(m == Mode::Check, "--format", o);
        // Sets the same flag as --json, so the two are one choice to the code that follows; "text"
        // leaves both flags as they are.
        if (value == "json") o.json = true;
        else if (value == "sarif") o.sarif = true;
        else if (value != "text") throw UsageError("--format takes text, json or sarif, not " + value);
    } else if (arg == "--stdio") {
        allow(m == Mode::Lsp, arg, o);  // the server's only transport: clients pass it by habit
    } else if (arg == "--lf") {
        // Fill is the one mode left out, as it takes its text from the arguments and reads no
        // script.
        allow(m != Mode::Fill, arg, o);
        o.lf = true;
    } else if (arg == "--color") {
        // The bare form means always and never takes the next argument: in "--color never", the
        // word "never" is left as an argument of its own.
        o.color = ColorChoice::Always;
    } else if (arg.substr(0, 8) == "--color=") {
        // 8 is the length of "--color=", the same as in the test above; the two must change
        // together.
        const std::string_view when = arg.substr(8);
        if (when == "auto") o.color = ColorChoice::Auto;
        else if (when == "always") o.color = ColorChoice::Always;
        else if (when == "never") o.color = ColorChoice::Never;
        else throw UsageError("--color takes auto, always or never, not " + std::string(when));
    } else if (option_value(arg, "--fill", i, argc, argv, value)) {
        allow(m == Mode::Walk || m == Mode::Get, "--fill", o);
        // Kept as text and in the order given; parse_options() parses the whole list at its end.
        o.fill_args.push_back(value);
    } else if (option_value(arg, "--system", i, argc, argv, value)) {
        allow(m != Mode::Fill, "--system", o);
        o.system.push_back(value);
    } else if (option_value(arg, "--max-memory", i, argc, argv, value)) {
        const auto bytes = parse_size(value);
        // Tests whether there is a size, not its value, since 0 is a valid answer here and means
        // no bound.
        if (!bytes) throw UsageError("--max-memory takes a size (bytes, or with K, M or G), not " + value);
        o.max_memory = *bytes;
    } else if (option_value(arg, "--max-message", i, argc, argv, value)) {
        allow(m == Mode::Lsp, "--max-message", o);
        const auto bytes = parse_size(value);
        // Unlike --max-memory, a size of 0 is refused here.
        if (!bytes || *bytes <= 0) throw UsageError("--max-message takes a size (bytes, or with K, M or G), not " + value);
        o.max_message = *bytes;
    } else if (option_value(arg, "--script", i, argc, argv, value)) {
        allow(m == Mode::Expand, "--script", o);
        // A script given twice is no error: the last one stands.
        o.script = value;
    } else {
        // Throws instead of returning false, so a misspelt option is not taken for a script's
        // name. A script whose name begins with a dash has to come behind "--".
        throw UsageError("unknown option " + std::string(arg));
    }
    return true;
}

}  // namespace

// Works in a fixed order: mode, options, the arguments each mode allows, then the fill values. The
// first problem met ends it with a UsageError, so one call reports one problem.
Options parse_options(int argc, const char* const* argv) {
    Options o;
    int i = 1;
    if (argc > 1) {
        // Only the first argument can name a subcommand; behind an option the same word is an
        // ordinary argument.
        const std::string_view first = argv[1];
        if (first == "check") o.mode = Mode::Check;
        else if (first == "macros") o.mode = Mode::Macros;
        else if (first == "get") o.mode = Mode::Get;
        else if (first == "expand") o.mode = Mode::Expand;
        else if (first == "fill") o.mode = Mode::Fill;
        else if (first == "lsp") o.mode = Mode::Lsp;
        // A mode still at Walk means no subcommand was named, so the first argument is left for
        // the loop to read as an option or a script.
        if (o.mode != Mode::Walk) i = 2;
    }
    bool options_end = false;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The first "--" is dropped and ends the options; everything behind it, a second "--"
        // included, is an argument. Until then options and arguments may be mixed: "check a.tsl
        // --json" reads like "check --json a.tsl".
        if (!options_end && arg == "--") options_end = true;
        else if (options_end || !take_option(o, arg, i, argc, argv)) o.args.emplace_back(arg);
    }
    // Comes before the counts below, so that "fill --help" is not refused for its missing text.
    if (o.help || o.version) return o;
    if (o.mode == Mode::Fill) {
        if (o.args.empty()) throw UsageError("fill needs a command text");
        if (o.args.size() < 2) throw UsageError("fill needs at least one KIND=VALUE");
        // The first argument is the text and the rest are its values: "fill T nn=5 b=1" leaves T
        // in args and the other two in fill_args. The values must be copied before args is cut to
        // one.
        o.fill_args.assign(o.args.begin() + 1, o.args.end());
        o.args.resize(1);
    } else if (o.mode == Mode::Get) {
        if (o.args.empty()) throw UsageError("get needs a keyword");
        // The keyword is copied before it is erased from the list; what remains is at most one
        // script.
        o.keyword = o.args.front();
        o.args.erase(o.args.begin());
        if (o.args.size() > 1) throw UsageError("too many arguments");
    } else if (o.mode == Mode::Check) {
        if (o.args.empty()) throw UsageError("check needs a script (SCRIPT, or - for standard input)");
        // Catches "--format=json" together with "--format=sarif" as well, since both spellings of
        // JSON set the one flag.
        if (o.json && o.sarif) throw UsageError("--json and --format=sarif do not go together");
    } else if (o.mode == Mode::Lsp) {
        if (!o.args.empty()) throw UsageError("lsp takes no arguments: the scripts come from the editor");
    } else if (o.mode == Mode::Walk && !o.args.empty() && is_word(o.args.front())) {
        // "tamsel chek x.tsl": a word where a subcommand goes.  Alone
        // ("tamsel chek"), the word is taken for a misspelt subcommand only
        // when it is close to one and names no file: a script may be called
        // so.
        const std::string& first = o.args.front();
        const std::string_view closest = nearest_subcommand(first);
        // With an error code given, exists() reports a failed lookup as false instead of throwing,
        // so a name that cannot be looked up counts as no file.
        std::error_code ignored;
        // With a second argument the word is refused even when nothing is close to it, and the
        // message then makes no suggestion. Alone, "chek" is one edit from "check" and refused
        // unless a file has that name, while a word close to nothing is taken as a script.
        if (o.args.size() > 1 || (!closest.empty() && !std::filesystem::exists(first, ignored))) {
            std::string message = "unknown subcommand " + first;
            if (!closest.empty()) message += "; did you mean " + std::string(closest) + "?";
            throw UsageError(message);
        }
    } else if (o.args.size() > 1) {
        // Reached by the modes that take at most one argument: macros, expand, and the plain walk
        // when its first argument is no word of letters.
        throw UsageError("too many arguments");
    }
    for (const std::string& arg : o.fill_args) {
        // Tested before parsing, so that a number too large gets a message of its own and not the
        // general one about the form.
        if (integer_out_of_range(arg)) throw UsageError("number outside the 32-bit range: " + arg);
        // By now every option has been read, so in fill --escaped applies to all values, even
        // those written before it.
        auto v = parse_fill(arg, o.escaped);
        if (!v)
            throw UsageError("not a KIND=VALUE: " + arg +
                             " (KIND is nn, b, p or a kind number 0 to 255; VALUE is int:N, real:X, text:S or a plain value)");
        // The order of the arguments is kept, which matters because the values are applied in that
        // order.
        o.fills.push_back(std::move(*v));
    }
    return o;
}

}  // namespace tamsel::tool
