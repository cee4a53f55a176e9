// tamsel expand [--trace]: the expansion of a text, and how it came about.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "command_texts.hpp"
#include "failures.hpp"
#include "render.hpp"
#include "run.hpp"
#include "subcommands.hpp"
#include "trace.hpp"
#include "walk.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace tamsel::tool {

namespace {

// Standard input, read whole into a text of the memory manager: the text to
// expand is one value, and so it counts against the budget (--max-memory)
// as it grows, chunk by chunk.  Where the next chunk does not fit, the
// command fails at once with "Out of memory", placed at the line and column
// of standard input where the bytes that did not fit begin.
Text read_stdin() {
    const Streams& streams = current_run().streams;
#if defined(_WIN32)
    if (!streams.input_is_callback()) _setmode(streams.input_descriptor(), _O_BINARY);
#endif
    constexpr std::size_t kChunk = 65536, kHeader = sizeof(TamselBlockHeader);
    struct Block {
        void* p = nullptr;
        ~Block() {
            if (p != nullptr) (void)TamselFreeMem(p);
        }
    } block;
    std::size_t size = 0, room = 0;
    std::uint32_t line = 1, column = 1;  // where the bytes read next stand
    for (;;) {
        if (room - size < kChunk + 1) {
            // Half as much again, or where that does not fit, one chunk more.
            const std::size_t least = size + kChunk + 1, more = std::max(least, room + room / 2);
            void* grown = nullptr;
            for (const std::size_t want : {more, least}) {
                if (want > tamsel::detail::kMaxTextLength + 1) continue;
                grown = block.p == nullptr ? TamselGetMem(static_cast<intptr_t>(kHeader + want))
                                           : TamselReallocMem(block.p, static_cast<intptr_t>(kHeader + want));
                if (grown != nullptr) {
                    room = want;
                    break;
                }
            }
            if (grown == nullptr) {
                Diagnostic d;
                d.file = "<stdin>";
                d.line = line;
                d.column = column;
                d.severity = Severity::Error;
                d.code = code_name(Code::OutOfMemory);
                d.message = "Out of memory";
                print_diagnostic(d);
                throw Failed{2};
            }
            block.p = grown;
        }
        char* bytes = static_cast<char*>(block.p) + kHeader;
        int error = 0;
        const std::ptrdiff_t n = streams.read(bytes + size, kChunk, error);
        if (n < 0) fail_plain("<stdin>", Code::Io, "cannot read standard input");
        if (n == 0) break;
        for (const char* at = bytes + size; at != bytes + size + n; ++at) {
            if (*at == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        size += static_cast<std::size_t>(n);
    }
    if (size == 0) return Text();
    auto* header = static_cast<TamselBlockHeader*>(block.p);
    header->refcount = 1;
    header->length = static_cast<std::int32_t>(size);
    static_cast<char*>(block.p)[kHeader + size] = '\0';
    block.p = nullptr;
    return Text::adopt(reinterpret_cast<char*>(header) + kHeader);
}

constexpr OptionSpec kOptions[] = {{"--script", OptionSpec::Value::Separate},
                                   {"--escaped"},
                                   {"--trace"},
                                   ScriptOptions::lf_option,
                                   ScriptOptions::system_option};

int run(const CommandLine& line, Output& out) {
    struct {
        ScriptOptions script;
        std::optional<std::string> path;
        bool escaped = false, trace = false;
    } o;
    for (const auto& [name, value] : line.options) {
        if (name == "--script") o.path = value;
        else if (name == "--escaped") o.escaped = true;
        else if (name == "--trace") o.trace = true;
        else o.script.take(name, value);
    }
    at_most(line, 1);
    std::optional<StreamWalk> walk;
    DefinitionLines defined;
    Tables plain(o.script.system);
    if (o.path) {
        walk.emplace(o.script, *o.path, nullptr);
        walk_definitions(*walk, defined);
    }
    Tables& tables = walk ? walk->tables() : plain;
    std::string where;
    Text input, output;
    if (line.args.empty() || line.args.front() == "-") {
        where = "<stdin>";
        input = read_stdin();
        if (o.escaped && !input.empty()) {
            // In place: the bytes of an escaped form are never more than it.
            char* const bytes = input.get();
            const std::optional<std::size_t> n = unescape_into(input.view(), bytes);
            if (!n) throw UsageError("not in the escaped form: " + std::string(input.view()));
            if (*n == 0) {
                input = Text();
            } else {
                tamsel::detail::header_of(bytes)->length = static_cast<std::int32_t>(*n);
                bytes[*n] = '\0';
            }
        }
    } else {
        input = Text(argument_text(o.escaped, line.args.front()));
    }
    try {
        ProcessMacros(output.var(), input.get(), tables.special.var(), tables.system.var(), tables.dynamic.var());
    } catch (const std::exception& e) {
        std::string code, message;
        describe_failure(e, code, message);
        fail_plain(where, code, message);
    }
    if (o.trace) {
        const std::string trace = trace_expansion(input.view(), tables, [&](std::string_view name) { return defined.of(name); });
        write_errors(trace);
    }
    write_result(o.escaped, out, output.view());
    return 0;
}

}  // namespace

extern const SubcommandParts expand_parts = {
    "tamsel expand [--script SCRIPT] [--system NAME]... [--lf] [--escaped] [--trace] [TEXT]",
    "Walks SCRIPT (given with --script) for its definitions, or none, then\n"
    "expands TEXT (or standard input when TEXT is absent or -) and writes the\n"
    "raw bytes of the expansion.\n"
    "\n"
    "  --script SCRIPT   the script whose definitions the expansion uses\n"
    "  --trace           tell on standard error, for each replacement, where in\n"
    "                    TEXT it happened, which table and name matched and the\n"
    "                    line that defined it, and each repetition block's\n"
    "                    numbers\n" TAMSEL_HELP_ESCAPED_OPTION TAMSEL_HELP_SCRIPT_OPTIONS TAMSEL_HELP_ESCAPES,
    kOptions, run};

}  // namespace tamsel::tool
