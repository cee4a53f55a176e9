// tamsel: the command-line host of the Tamsel library.
//
//   tamsel [SCRIPT]           the device command set of a script
//   tamsel check [SCRIPT]     lines the library passes over in silence
//   tamsel expand [TEXT]      the expansion of a text, raw bytes
//   tamsel fill TEXT K=V...   placeholders of a command text filled
//
// Exit status: 0 done; 1 `check` reported something; 2 a failure of the
// library, a file that cannot be read, or a usage error.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "fill.hpp"
#include "locate.hpp"
#include "render.hpp"
#include "script_source.hpp"
#include "tamsel/tamsel.hpp"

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
    "       tamsel check [--system NAME]... [--lf] [SCRIPT]\n"
    "       tamsel expand [--script SCRIPT] [--system NAME]... [--lf] [--escaped] [TEXT]\n"
    "       tamsel fill [--escaped] TEXT KIND=VALUE...\n"
    "       tamsel --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "Walks a device script as a host of the Tamsel library does and prints its\n"
    "device command set: for each keyword line, in script order, the line number,\n"
    "the keyword's number and word, and the command text.  Without SCRIPT it runs\n"
    "the bundled example script; SCRIPT - reads standard input.\n"
    "\n"
    "  --json            print the command set as JSON\n"
    "  --fill KIND=VALUE put a run-time value into every command text, as a host\n"
    "                    does with FindSysMacro (repeatable, applied in order)\n"
    "  --system NAME     add NAME to the system table behind the three placeholders,\n"
    "                    so that it too is copied whole into the command texts\n"
    "  --lf              read the script in LF mode, where a character 26 is an\n"
    "                    ordinary character; by default it ends the input, as in\n"
    "                    the text files of the library's home platform\n"
    "\n"
    "check   walks the script and reports, as FILE:LINE: warning: MESSAGE, every\n"
    "        line the library passes over in silence; exit status 1 if any.\n"
    "expand  walks SCRIPT (given with --script) for its definitions, or none, then\n"
    "        expands TEXT (or standard input when TEXT is absent or -) and writes\n"
    "        the raw bytes of the expansion.\n"
    "fill    puts each VALUE into the placeholder of its KIND in TEXT and writes\n"
    "        the raw bytes of the result.\n"
    "  --escaped         TEXT and text values are read in the escaped form below,\n"
    "                    and the result is written in it, followed by a newline\n"
    "\n"
    "KIND is nn (\"%nn%\"), b (\"%@b1,b2,b3,b4,b5,b6,b7,b8%\"), p\n"
    "(\"%@p1,p2,p3,p4,p5,p6,p7,p8%\") or a kind number 0 to 255.  VALUE is int:N,\n"
    "real:X or text:S; without a prefix an integer if it is one, else a real if\n"
    "it is one, else a text.\n"
    "\n"
    "Command texts are printed in double quotes, with \\\\, \\\", \\t, \\n, \\r and\n"
    "\\xHH for a backslash, a double quote and every byte a terminal would not\n"
    "show (below 32, 127, and 128 on).  In JSON each character U+0000 to U+00FF\n"
    "of a command stands for the byte of that value (ISO 8859-1), written as\n"
    "\\u00XX where it is not printable ASCII, so every byte is kept.\n"
    "\n"
    "A failure is reported as tamsel: FILE:LINE: MESSAGE with the library's\n"
    "message; LINE is that of the directive or keyword line being handled (the\n"
    "first line of a statement that spans a block).\n"
    "\n"
    "Exit status: 0 done, 1 check reported something, 2 failure or usage error.\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Mode { Walk, Check, Expand, Fill };

struct Options {
    Mode mode = Mode::Walk;
    bool json = false, escaped = false, lf = false;
    std::vector<std::string> system;
    std::vector<FillValue> fills;
    std::optional<std::string> script;  // expand --script
    std::vector<std::string> args;      // positional arguments
    std::vector<std::string> fill_args;
    bool help = false, version = false;
};

// Where a failure is reported: the file and, while a script is walked, the
// walker that knows the line (or, once a failure has left the walk, the line
// it took along).
struct Place {
    std::string file;
    const Walker* walker = nullptr;
    std::uint32_t line = 0;
};
Place g_place;

void print_failure(const char* message) {
    const std::uint32_t line = g_place.walker != nullptr ? g_place.walker->failure_line() : g_place.line;
    if (g_place.file.empty())
        std::fprintf(stderr, "tamsel: %s\n", message);
    else if (line == 0)
        std::fprintf(stderr, "tamsel: %s: %s\n", g_place.file.c_str(), message);
    else
        std::fprintf(stderr, "tamsel: %s:%u: %s\n", g_place.file.c_str(), static_cast<unsigned>(line), message);
}

// Runs `body`, which walks with `walker`; a failure that leaves it takes the
// walker's line along, since the walker is gone once the failure is caught.
template <class F>
void walking(const Walker& walker, F&& body) {
    g_place.walker = &walker;
    try {
        body();
    } catch (...) {
        g_place.line = walker.failure_line();
        g_place.walker = nullptr;
        throw;
    }
    g_place.walker = nullptr;
}

#if defined(_WIN32)
// On Windows a failure leaves the library as a structured exception; the
// command-line host reports it like any other failure and ends.
LONG WINAPI report_structured(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    if (r->ExceptionCode != TAMSEL_EXCEPTION_CODE || r->NumberParameters < 3) return EXCEPTION_CONTINUE_SEARCH;
    print_failure(reinterpret_cast<const char*>(r->ExceptionInformation[2]));
    std::fflush(stdout);
    ExitProcess(2);
}
#endif

void write_out(std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
        throw std::runtime_error("cannot write the output");
}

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
    static constexpr const char* names[] = {"tamsel", "tamsel check", "tamsel expand", "tamsel fill"};
    if (!ok) throw UsageError(std::string(option) + " does not apply to " + names[static_cast<int>(o.mode)]);
}

// Takes the option `arg` (and its value from the next argument where it
// needs one); false when `arg` is no option.
bool take_option(Options& o, std::string_view arg, int& i, int argc, char** argv) {
    const bool walk = o.mode == Mode::Walk, expand = o.mode == Mode::Expand, fill = o.mode == Mode::Fill;
    std::string value;
    if (arg == "-" || arg.empty() || arg.front() != '-') return false;
    if (arg == "--help" || arg == "-h") {
        o.help = true;
    } else if (arg == "--version") {
        o.version = true;
    } else if (arg == "--json") {
        allow(walk, arg, o);
        o.json = true;
    } else if (arg == "--escaped") {
        allow(expand || fill, arg, o);
        o.escaped = true;
    } else if (arg == "--lf") {
        allow(!fill, arg, o);
        o.lf = true;
    } else if (option_value(arg, "--fill", i, argc, argv, value)) {
        allow(walk, "--fill", o);
        o.fill_args.push_back(value);
    } else if (option_value(arg, "--system", i, argc, argv, value)) {
        allow(!fill, "--system", o);
        o.system.push_back(value);
    } else if (option_value(arg, "--script", i, argc, argv, value)) {
        allow(expand, "--script", o);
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
    } else if (o.args.size() > 1) {
        throw UsageError("too many arguments");
    }
    for (const std::string& arg : o.fill_args) {
        auto v = parse_fill(arg, o.escaped);
        if (!v) throw UsageError("not a KIND=VALUE: " + arg);
        o.fills.push_back(std::move(*v));
    }
    return o;
}

ScriptSource script_source(const Options& o, const char* argv0) {
    const LineEnds ends = o.lf ? LineEnds::Lf : LineEnds::CrLf;
    if (!o.args.empty()) return ScriptSource(o.args.front(), ends);
    if (auto example = bundled_example(argv0)) return ScriptSource(*example, ends);
    throw std::runtime_error("cannot find the bundled example script " TAMSEL_EXAMPLE_NAME);
}

// One line of the device command set.
struct Command {
    std::uint32_t line;
    std::uint8_t number;
    Text text;
};

std::string text_listing(const std::vector<Command>& commands) {
    std::string out;
    char head[96];
    std::snprintf(head, sizeof head, "%5s %3s %-13s %s\n", "line", "no", "keyword", "command");
    out += head;
    for (const Command& c : commands) {
        std::snprintf(head, sizeof head, "%5u %3u %-13s ", static_cast<unsigned>(c.line),
                      static_cast<unsigned>(c.number), std::string(keyword_names[c.number]).c_str());
        out += head;
        out += '"';
        out += escape(c.text.view());
        out += "\"\n";
    }
    return out;
}

std::string json_listing(const std::vector<Command>& commands) {
    std::string out = "{\n  \"encoding\": \"iso-8859-1\",\n  \"commands\": [";
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const Command& c = commands[i];
        out += i == 0 ? "\n" : ",\n";
        out += "    {\"line\": " + std::to_string(c.line) + ", \"number\": " + std::to_string(c.number) +
               ", \"keyword\": \"" + std::string(keyword_names[c.number]) + "\", \"command\": " +
               json_string(c.text.view()) + "}";
    }
    out += commands.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

int run_walk(const Options& o, const char* argv0) {
    ScriptSource source = script_source(o, argv0);
    g_place.file = source.name();
    ScriptFile file = source.open();
    Tables tables(o.system);
    Walker walker(*file.get(), tables);
    std::vector<Command> commands;
    walking(walker, [&] {
        Statement s;
        while (walker.step(s)) {
            if (s.kind != LineKind::Keyword) continue;
            for (const FillValue& v : o.fills) fill_command(s.command, v);
            commands.push_back({s.line, s.number, s.command});
        }
    });
    write_out(o.json ? json_listing(commands) : text_listing(commands));
    return 0;
}

int run_check(const Options& o, const char* argv0) {
    ScriptSource source = script_source(o, argv0);
    g_place.file = source.name();
    const std::vector<std::string> lines = source.lines();
    ScriptFile file = source.open();
    Tables tables(o.system);
    Walker walker(*file.get(), tables);
    std::size_t warnings = 0;
    walking(walker, [&] { warnings = check_script(lines, tables, walker, g_place.file, stdout); });
    return warnings == 0 ? 0 : 1;
}

std::string argument_text(const Options& o, const std::string& arg) {
    if (!o.escaped) return arg;
    auto bytes = unescape(arg);
    if (!bytes) throw UsageError("not in the escaped form: " + arg);
    return *bytes;
}

void write_result(const Options& o, const Text& result) {
    if (o.escaped) write_out(escape(result.view()) + "\n");
    else write_out(result.view());
}

int run_expand(const Options& o) {
    Tables tables(o.system);
    if (o.script) {
        ScriptSource source(*o.script, o.lf ? LineEnds::Lf : LineEnds::CrLf);
        g_place.file = source.name();
        ScriptFile file = source.open();
        Walker walker(*file.get(), tables);
        walking(walker, [&] {
            Statement s;
            while (walker.step(s)) {
            }
        });
    }
    std::string text;
    if (o.args.empty() || o.args.front() == "-") {
        g_place = Place{"<stdin>"};
        text = read_all(stdin);
        if (o.escaped) text = argument_text(o, text);
    } else {
        g_place = Place{};
        text = argument_text(o, o.args.front());
    }
    Text input(text), output;
    ProcessMacros(output.var(), input.get(), tables.special.var(), tables.system.var(), tables.dynamic.var());
    write_result(o, output);
    return 0;
}

int run_fill(const Options& o) {
    Text command(argument_text(o, o.args.front()));
    for (const FillValue& v : o.fills) fill_command(command, v);
    write_result(o, command);
    return 0;
}

int run(int argc, char** argv) {
    const Options o = parse(argc, argv);
    if (o.help) {
        write_out(kUsage);
        write_out(kHelp);
        return 0;
    }
    if (o.version) {
        write_out("tamsel " TAMSEL_VERSION "\n");
        return 0;
    }
    switch (o.mode) {
    case Mode::Walk: return run_walk(o, argv[0]);
    case Mode::Check: return run_check(o, argv[0]);
    case Mode::Expand: return run_expand(o);
    case Mode::Fill: return run_fill(o);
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
    int status = 2;
    try {
        status = run(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "tamsel: %s\n%s", e.what(), kUsage);
        status = 2;
    } catch (const std::bad_alloc&) {
        print_failure("Out of memory");
    } catch (const std::exception& e) {
        print_failure(e.what());
    } catch (...) {
        print_failure("unknown failure");
    }
    if (std::fflush(stdout) != 0 && status == 0) {
        std::fprintf(stderr, "tamsel: cannot write the output\n");
        status = 2;
    }
    return status;
}
