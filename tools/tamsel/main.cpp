// tamsel: the command-line host of the Tamsel library.
//
//   tamsel [SCRIPT]              the device command set of a script
//   tamsel check [SCRIPT]        every problem of a script, as diagnostics
//   tamsel macros [SCRIPT]       the tables as they stand after the walk
//   tamsel get KEYWORD [SCRIPT]  the raw bytes of one keyword's command
//   tamsel expand [TEXT]         the expansion of a text, raw bytes
//   tamsel fill TEXT K=V...      placeholders of a command text filled
//   tamsel lsp                   the language server, on standard input and output
//
// Each script is read once, as it streams, and commands are written as they
// are made, so memory stays bounded by the tables and the longest statement.
//
// Exit status: 0 done; 1 `check` reported something, or `get` found no line
// of the keyword; 2 a failure of the library, a file that cannot be read,
// output that cannot be written, or a usage error.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "check.hpp"
#include "diagnostics.hpp"
#include "fill.hpp"
#include "locate.hpp"
#include "lsp/server.hpp"
#include "output.hpp"
#include "render.hpp"
#include "stream.hpp"
#include "tamsel/tamsel.hpp"
#include "trace.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

using namespace tamsel;
using namespace tamsel::tool;

namespace {

constexpr const char* kUsage =
    "usage: tamsel [--json] [--fill KIND=VALUE]... [--system NAME]... [--lf] [SCRIPT]\n"
    "       tamsel check [--json] [--system NAME]... [--lf] [SCRIPT]\n"
    "       tamsel macros [--json] [--system NAME]... [--lf] [SCRIPT]\n"
    "       tamsel get KEYWORD [--fill KIND=VALUE]... [--system NAME]... [--lf] [SCRIPT]\n"
    "       tamsel expand [--script SCRIPT] [--system NAME]... [--lf] [--escaped] [--trace] [TEXT]\n"
    "       tamsel fill [--escaped] TEXT KIND=VALUE...\n"
    "       tamsel lsp [--system NAME]... [--lf]\n"
    "       tamsel -h | --help | -V | --version\n"
    "every subcommand also takes --color=auto|always|never\n";

constexpr const char* kHelp =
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
    "\n"
    "check   walks the script and reports every problem as a diagnostic on\n"
    "        standard output: a failing statement (then it goes on with the next\n"
    "        line, as a host that catches the failure would) and every line the\n"
    "        library passes over in silence; exit status 1 if any.  --json writes\n"
    "        them as JSON.\n"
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
    "        numbers.\n"
    "fill    puts each VALUE into the placeholder of its KIND in TEXT and writes\n"
    "        the raw bytes of the result.\n"
    "lsp     serves an editor as its language server on standard input and\n"
    "        output: the findings of check as the script is typed, what a macro\n"
    "        name or a keyword stands for, definitions, references, symbols and\n"
    "        completion.\n"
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
    "unclosed-block, undefined-macro, bad-char-code, byte-order-mark, eof-char,\n"
    "repeat-bound; errors invalid-number, io, out-of-memory, variant, failure,\n"
    "cannot-open, cannot-write.\n"
    "\n"
    "Exit status: 0 done, 1 check reported something or get found nothing,\n"
    "2 failure or usage error (output written before a failure stays written).\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Mode { Walk, Check, Macros, Get, Expand, Fill };

struct Options {
    Mode mode = Mode::Walk;
    bool json = false, escaped = false, lf = false, trace = false;
    ColorChoice color = ColorChoice::Auto;
    std::vector<std::string> system;
    std::vector<FillValue> fills;
    std::optional<std::string> script;  // expand --script
    std::vector<std::string> args;      // positional arguments
    std::vector<std::string> fill_args;
    std::string keyword;                // get
    bool help = false, version = false;
};

bool option_value(std::string_view arg, std::string_view name, int& i, int argc, char** argv, std::string& value) {
    if (arg == name) {
        if (++i >= argc) throw UsageError("option " + std::string(name) + " needs a value");
        value = argv[i];
        return true;
    }
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        value = std::string(arg.substr(name.size() + 1));
        return true;
    }
    return false;
}

void allow(bool ok, std::string_view option, const Options& o) {
    static constexpr const char* names[] = {"tamsel", "tamsel check", "tamsel macros", "tamsel get", "tamsel expand",
                                            "tamsel fill"};
    if (!ok) throw UsageError(std::string(option) + " does not apply to " + names[static_cast<int>(o.mode)]);
}

// Takes the option `arg` (and its value from the next argument where it
// needs one); false when `arg` is no option.
bool take_option(Options& o, std::string_view arg, int& i, int argc, char** argv) {
    const Mode m = o.mode;
    std::string value;
    if (arg == "-" || arg.empty() || arg.front() != '-') return false;
    if (arg == "--help" || arg == "-h") {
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
        allow(m == Mode::Expand, arg, o);
        o.trace = true;
    } else if (arg == "--lf") {
        allow(m != Mode::Fill, arg, o);
        o.lf = true;
    } else if (arg == "--color") {
        o.color = ColorChoice::Always;
    } else if (arg.substr(0, 8) == "--color=") {
        const std::string_view when = arg.substr(8);
        if (when == "auto") o.color = ColorChoice::Auto;
        else if (when == "always") o.color = ColorChoice::Always;
        else if (when == "never") o.color = ColorChoice::Never;
        else throw UsageError("--color takes auto, always or never, not " + std::string(when));
    } else if (option_value(arg, "--fill", i, argc, argv, value)) {
        allow(m == Mode::Walk || m == Mode::Get, "--fill", o);
        o.fill_args.push_back(value);
    } else if (option_value(arg, "--system", i, argc, argv, value)) {
        allow(m != Mode::Fill, "--system", o);
        o.system.push_back(value);
    } else if (option_value(arg, "--script", i, argc, argv, value)) {
        allow(m == Mode::Expand, "--script", o);
        o.script = value;
    } else {
        throw UsageError("unknown option " + std::string(arg));
    }
    return true;
}

Options parse(int argc, char** argv) {
    Options o;
    int i = 1;
    if (argc > 1) {
        const std::string_view first = argv[1];
        if (first == "check") o.mode = Mode::Check;
        else if (first == "macros") o.mode = Mode::Macros;
        else if (first == "get") o.mode = Mode::Get;
        else if (first == "expand") o.mode = Mode::Expand;
        else if (first == "fill") o.mode = Mode::Fill;
        if (o.mode != Mode::Walk) i = 2;
    }
    bool options_end = false;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!options_end && arg == "--") options_end = true;
        else if (options_end || !take_option(o, arg, i, argc, argv)) o.args.emplace_back(arg);
    }
    if (o.help || o.version) return o;
    if (o.mode == Mode::Fill) {
        if (o.args.empty()) throw UsageError("fill needs a command text");
        if (o.args.size() < 2) throw UsageError("fill needs at least one KIND=VALUE");
        o.fill_args.assign(o.args.begin() + 1, o.args.end());
        o.args.resize(1);
    } else if (o.mode == Mode::Get) {
        if (o.args.empty()) throw UsageError("get needs a keyword");
        o.keyword = o.args.front();
        o.args.erase(o.args.begin());
        if (o.args.size() > 1) throw UsageError("too many arguments");
    } else if (o.args.size() > 1) {
        throw UsageError("too many arguments");
    }
    for (const std::string& arg : o.fill_args) {
        if (integer_out_of_range(arg)) throw UsageError("number outside the 32-bit range: " + arg);
        auto v = parse_fill(arg, o.escaped);
        if (!v) throw UsageError("not a KIND=VALUE: " + arg);
        o.fills.push_back(std::move(*v));
    }
    return o;
}

// ---- Failures ---------------------------------------------------------------

// What a failure is reported with: the options' form and the place the
// walk stands at (for the Windows filter, which has only the message).
struct FailureForm {
    bool json = false;
    bool color = false;
};
FailureForm g_form;
std::string g_file;
const Walker* g_walker = nullptr;

void print_diagnostic(const Diagnostic& d) {
    const std::string text = g_form.json ? format_json(d) + "\n" : format_text(d, g_form.color);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// A failure of no statement: FILE: error: MESSAGE, or tamsel: error: MESSAGE.
[[noreturn]] void fail_plain(const std::string& file, const std::string& code, const std::string& message);

struct Failed {
    int status;
};

void fail_plain(const std::string& file, const std::string& code, const std::string& message) {
    Diagnostic d;
    d.file = file;
    d.severity = Severity::Error;
    d.code = code;
    d.message = message;
    print_diagnostic(d);
    throw Failed{2};
}

#if defined(_WIN32)
// On Windows a failure leaves the library as a structured exception; the
// command-line host reports it at the line the walk stands at and ends.
LONG WINAPI report_structured(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    if (r->ExceptionCode != TAMSEL_EXCEPTION_CODE || r->NumberParameters < 3) return EXCEPTION_CONTINUE_SEARCH;
    Diagnostic d;
    d.file = g_file;
    d.line = g_walker != nullptr ? g_walker->failure_line() : 0;
    d.severity = Severity::Error;
    d.code = "failure";
    d.message = escape(reinterpret_cast<const char*>(r->ExceptionInformation[2]));
    std::fflush(stdout);
    print_diagnostic(d);
    ExitProcess(2);
}
#endif

// ---- The walk -------------------------------------------------------------------

// A walk of a script as it streams, reporting a failure of a statement as a
// diagnostic at its line and column.
class StreamWalk {
public:
    StreamWalk(const Options& o, const std::string& path, Output* out)
        : stream_(open(path, o.lf)), tables_(o.system), walker_(stream_->record(), tables_) {
        g_file = stream_->name();
        g_walker = &walker_;
        walker_.keep_tables(true);  // the tables change through the walk alone
        if (out != nullptr) stream_->on_wait([out] { out->try_flush(); });
    }
    ~StreamWalk() { g_walker = nullptr; }

    // The next statement performed; false at the end.  A failure is
    // reported (diagnostic) and leaves as Failed, after `on_failure` ran
    // with the diagnostic.
    template <class OnFailure>
    bool step(Statement& s, OnFailure&& on_failure) {
        stream_->keep_from(UINT32_MAX);
        bool reading = true;
        try {
            if (!walker_.read(s)) return false;
            reading = false;
            stream_->keep_from(s.line);
            walker_.perform(s);
            return true;
        } catch (const WriteError&) {
            throw;
        } catch (const std::exception& e) {
            Diagnostic d = diagnose(s, e, reading);
            on_failure(d);
            print_diagnostic(d);
            throw Failed{2};
        }
    }

    Tables& tables() noexcept { return tables_; }
    ScriptStream& stream() noexcept { return *stream_; }
    const std::string& name() const { return stream_->name(); }

private:
    static std::unique_ptr<ScriptStream> open(const std::string& path, bool lf) {
        try {
            return std::make_unique<ScriptStream>(path, lf ? LineEnds::Lf : LineEnds::CrLf);
        } catch (const OpenError& e) {
            fail_plain(path == "-" ? "<stdin>" : path, "cannot-open", std::string("cannot open the script: ") + e.what());
        }
    }

    Diagnostic diagnose(const Statement& s, const std::exception& e, bool reading) {
        Diagnostic d;
        d.file = stream_->name();
        d.severity = Severity::Error;
        describe_failure(e, d.code, d.message);
        d.line = walker_.failure_line();
        if (!reading) {
            const StatementLines lines = statement_lines(*stream_, s.line, std::max(s.line, walker_.file().lines_read));
            const auto* error = dynamic_cast<const Error*>(&e);
            locate_failure(s, lines, error ? std::string_view(error->message()) : std::string_view(e.what()), d.line,
                           d.column);
            if (lines.has(d.line)) {
                d.source = lines.at(d.line);
                d.has_source = true;
            }
        }
        return d;
    }

    std::unique_ptr<ScriptStream> stream_;
    Tables tables_;
    Walker walker_;
};

std::string script_path(const Options& o, const char* argv0) {
    if (!o.args.empty()) return o.args.front();
    if (auto example = bundled_example(argv0)) return *example;
    fail_plain("", "cannot-open", "cannot find the bundled example script " TAMSEL_EXAMPLE_NAME);
}

// Fills every value of the options into `command`; a failure names the
// value in `message` and is thrown on.
void fill_all(const Options& o, Text& command, std::string& message) {
    for (const FillValue& v : o.fills) {
        message = "cannot put " + describe_fill(v) + " into the command";
        fill_command(command, v);
    }
}

// A failure of filling in, as a diagnostic.
Diagnostic fill_failure(const std::exception& e, const std::string& what) {
    Diagnostic d;
    d.severity = Severity::Error;
    std::string message;
    describe_failure(e, d.code, message);
    d.message = what + ": " + message;
    return d;
}

int run_walk(const Options& o, const char* argv0, Output& out) {
    StreamWalk walk(o, script_path(o, argv0), &out);
    Statement s;
    std::size_t count = 0;
    if (o.json) out.put("{\n  \"encoding\": \"iso-8859-1\",\n  \"commands\": [");
    else out.put(" line  no keyword       command\n");
    auto end_json = [&](const Diagnostic& d) {
        if (!o.json) return;
        out.put(count == 0 ? "],\n  \"error\": " : "\n  ],\n  \"error\": ");
        out.put(format_json(d));
        out.put("\n}\n");
        out.flush();
    };
    while (walk.step(s, end_json)) {
        if (s.kind != LineKind::Keyword) continue;
        std::string what;
        try {
            fill_all(o, s.command, what);
        } catch (const std::exception& e) {
            Diagnostic d = fill_failure(e, what);
            d.file = walk.name();
            d.line = s.line;
            end_json(d);
            print_diagnostic(d);
            throw Failed{2};
        }
        if (o.json) {
            out.put(count == 0 ? "\n    {\"line\": " : ",\n    {\"line\": ");
            out.put_number(s.line);
            out.put(", \"number\": ");
            out.put_number(s.number);
            out.put(", \"keyword\": \"");
            out.put(keyword_names[s.number]);
            out.put("\", \"command\": ");
            out.put_json(s.command.view());
            out.put('}');
        } else {
            out.put_number(s.line, 5);
            out.put(' ');
            out.put_number(s.number, 3);
            out.put(' ');
            out.put_padded(keyword_names[s.number], 13);
            out.put(" \"");
            out.put_escaped(s.command.view());
            out.put("\"\n");
        }
        ++count;
    }
    if (o.json) out.put(count == 0 ? "]\n}\n" : "\n  ]\n}\n");
    return 0;
}

int run_check(const Options& o, const char* argv0, Output& out) {
    const std::string path = script_path(o, argv0);
    std::unique_ptr<ScriptStream> stream;
    try {
        stream = std::make_unique<ScriptStream>(path, o.lf ? LineEnds::Lf : LineEnds::CrLf);
    } catch (const OpenError& e) {
        fail_plain(path == "-" ? "<stdin>" : path, "cannot-open", std::string("cannot open the script: ") + e.what());
    }
    stream->on_wait([&out] { out.try_flush(); });
    Tables tables(o.system);
    const bool color = use_color(o.color, out.fd());
    bool first = true;
    if (o.json) out.put("{\"diagnostics\": [");
    std::string text;
    const CheckCounts counts = check_script(*stream, tables, [&](const Diagnostic& d) {
        text.clear();
        if (o.json) {
            text += first ? "\n" : ",\n";
            append_json(text, d);
        } else {
            append_text(text, d, color);
        }
        out.put(text);
        first = false;
    });
    if (o.json) out.put(first ? "]}\n" : "\n]}\n");
    if (counts.stopped) return 2;
    return counts.warnings + counts.errors == 0 ? 0 : 1;
}

// The line that defined each name of the tables, kept up to date through a
// walk: a definition that grew a table, an undefinition that shrank one.
class DefinitionLines {
public:
    void after(const Statement& s, const Tables& t, std::size_t dynamic, std::size_t special, ScriptStream& stream) {
        if (s.kind != LineKind::Define && s.kind != LineKind::Undefine) return;
        const bool grew = t.dynamic.size() > dynamic || t.special.size() > special;
        const bool shrank = t.dynamic.size() < dynamic;
        if (!grew && !shrank) return;
        const StatementLines lines = statement_lines(stream, s.line, s.last_line);
        Text after;
        const Text name = statement_name(s, lines, after);
        if (grew) lines_[name.str()] = s.line;
        else lines_.erase(name.str());
    }
    std::uint32_t of(std::string_view name) const {
        const auto i = lines_.find(std::string(name));
        return i == lines_.end() ? 0 : i->second;
    }

private:
    std::unordered_map<std::string, std::uint32_t> lines_;
};

// Walks the script to its end, keeping the defining lines.
void walk_definitions(StreamWalk& walk, DefinitionLines& defined) {
    Statement s;
    auto none = [](const Diagnostic&) {};
    for (;;) {
        const std::size_t dynamic = walk.tables().dynamic.size(), special = walk.tables().special.size();
        if (!walk.step(s, none)) break;
        defined.after(s, walk.tables(), dynamic, special, walk.stream());
    }
}

int run_macros(const Options& o, const char* argv0, Output& out) {
    StreamWalk walk(o, script_path(o, argv0), &out);
    DefinitionLines defined;
    walk_definitions(walk, defined);
    const Table* tables[] = {&walk.tables().special, &walk.tables().dynamic};
    const char* names[] = {"special", "dynamic"};
    if (o.json) out.put("{\n  \"encoding\": \"iso-8859-1\"");
    else out.put("table    line name value\n");
    for (int k = 0; k < 2; ++k) {
        const Table& t = *tables[k];
        if (o.json) {
            out.put(",\n  \"");
            out.put(names[k]);
            out.put("\": [");
        }
        for (std::size_t i = 0; i < t.size(); ++i) {
            const std::uint32_t line = defined.of(t.name(i));
            if (o.json) {
                out.put(i == 0 ? "\n    {\"name\": " : ",\n    {\"name\": ");
                out.put_json(t.name(i));
                out.put(", \"value\": ");
                out.put_json(t.value(i));
                out.put(", \"line\": ");
                if (line == 0) out.put("null");
                else out.put_number(line);
                out.put('}');
            } else {
                out.put_padded(names[k], 8);
                if (line == 0) out.put("     -");
                else out.put_number(line, 6);
                out.put(" \"");
                out.put_escaped(t.name(i));
                out.put("\" \"");
                out.put_escaped(t.value(i));
                out.put("\"\n");
            }
        }
        if (o.json) out.put(t.size() == 0 ? "]" : "\n  ]");
    }
    if (o.json) out.put("\n}\n");
    return 0;
}

unsigned keyword_of(const std::string& word) {
    if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos && word.size() <= 2) {
        const unsigned n = static_cast<unsigned>(std::stoul(word));
        if (n >= 1 && n <= TAMSEL_KEYWORD_COUNT) return n;
    }
    std::string lower = word;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (const unsigned n = keyword_number(lower)) return n;
    throw UsageError("not a keyword: " + word + " (a keyword word, firstinit to setnr, or its number 1 to 15)");
}

int run_get(const Options& o, const char* argv0, Output& out) {
    const unsigned number = keyword_of(o.keyword);
    StreamWalk walk(o, script_path(o, argv0), nullptr);
    Statement s;
    std::optional<Text> command;
    while (walk.step(s, [](const Diagnostic&) {}))
        if (s.kind == LineKind::Keyword && s.number == number) command = s.command;
    if (!command) {
        Diagnostic d;
        d.file = walk.name();
        d.severity = Severity::Error;
        d.code = "no-such-keyword";
        d.message = "no \"" + std::string(keyword_names[number]) + "\" line in the script";
        print_diagnostic(d);
        return 1;
    }
    std::string what;
    try {
        fill_all(o, *command, what);
    } catch (const std::exception& e) {
        Diagnostic d = fill_failure(e, what);
        d.file = walk.name();
        print_diagnostic(d);
        throw Failed{2};
    }
    out.put(command->view());
    return 0;
}

std::string argument_text(const Options& o, const std::string& arg) {
    if (!o.escaped) return arg;
    auto bytes = unescape(arg);
    if (!bytes) throw UsageError("not in the escaped form: " + arg);
    return *bytes;
}

void write_result(const Options& o, Output& out, std::string_view result) {
    if (o.escaped) {
        out.put_escaped(result);
        out.put('\n');
    } else {
        out.put(result);
    }
}

// Standard input, read whole: the text to expand is one value.
std::string read_stdin() {
#if defined(_WIN32)
    _setmode(0, _O_BINARY);
#endif
    std::string text;
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) text.append(chunk, n);
    if (std::ferror(stdin)) fail_plain("<stdin>", "io", "cannot read standard input");
    return text;
}

int run_expand(const Options& o, Output& out) {
    std::optional<StreamWalk> walk;
    DefinitionLines defined;
    Tables plain(o.system);
    if (o.script) {
        walk.emplace(o, *o.script, nullptr);
        walk_definitions(*walk, defined);
    }
    Tables& tables = walk ? walk->tables() : plain;
    std::string text;
    std::string where;
    if (o.args.empty() || o.args.front() == "-") {
        where = "<stdin>";
        text = argument_text(o, read_stdin());
    } else {
        text = argument_text(o, o.args.front());
    }
    Text input(text), output;
    try {
        ProcessMacros(output.var(), input.get(), tables.special.var(), tables.system.var(), tables.dynamic.var());
    } catch (const std::exception& e) {
        std::string code, message;
        describe_failure(e, code, message);
        fail_plain(where, code, message);
    }
    if (o.trace) {
        const std::string trace = trace_expansion(text, tables, [&](std::string_view name) { return defined.of(name); });
        std::fwrite(trace.data(), 1, trace.size(), stderr);
    }
    write_result(o, out, output.view());
    return 0;
}

int run_fill(const Options& o, Output& out) {
    Text command(argument_text(o, o.args.front()));
    std::string what;
    try {
        fill_all(o, command, what);
    } catch (const std::exception& e) {
        print_diagnostic(fill_failure(e, what));
        throw Failed{2};
    }
    write_result(o, out, command.view());
    return 0;
}

int run(const Options& o, char** argv, Output& out) {
    if (o.help) {
        out.put(kUsage);
        out.put(kHelp);
        return 0;
    }
    if (o.version) {
        out.put("tamsel " TAMSEL_VERSION "\n");
        return 0;
    }
    switch (o.mode) {
    case Mode::Walk: return run_walk(o, argv[0], out);
    case Mode::Check: return run_check(o, argv[0], out);
    case Mode::Macros: return run_macros(o, argv[0], out);
    case Mode::Get: return run_get(o, argv[0], out);
    case Mode::Expand: return run_expand(o, out);
    case Mode::Fill: return run_fill(o, out);
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    // The same bytes as on every other system: no CR put in front of LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetUnhandledExceptionFilter(report_structured);
#endif
    if (argc > 1 && std::string_view(argv[1]) == "lsp") {
        // The server owns standard input and output: a protocol of its own.
        std::vector<std::string> args(argv + 2, argv + argc);
        if (std::find(args.begin(), args.end(), "--help") != args.end() ||
            std::find(args.begin(), args.end(), "-h") != args.end()) {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        }
        try {
            return lsp::run_lsp(args);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tamsel: error: %s [failure]\n", escape(e.what()).c_str());
            return 2;
        }
    }
    int status = 2;
    Output out(1);
    try {
        Options o;
        try {
            o = parse(argc, argv);
        } catch (const UsageError& e) {
            std::fprintf(stderr, "tamsel: %s\n%s", e.what(), kUsage);
            return 2;
        }
        g_form.json = o.json && o.mode == Mode::Walk;
        g_form.color = use_color(o.color, 2);
        try {
            status = run(o, argv, out);
            out.flush();
        } catch (const Failed& f) {
            status = f.status;
            out.flush();
        }
    } catch (const UsageError& e) {
        std::fprintf(stderr, "tamsel: %s\n%s", e.what(), kUsage);
        status = 2;
    } catch (const WriteError& e) {
        Diagnostic d;
        d.severity = Severity::Error;
        d.code = "cannot-write";
        d.message = e.what();
        print_diagnostic(d);
        status = 2;
    } catch (const Failed& f) {
        status = f.status;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "tamsel: error: Out of memory [out-of-memory]\n");
        status = 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tamsel: error: %s [failure]\n", escape(e.what()).c_str());
        status = 2;
    }
    return status;
}
