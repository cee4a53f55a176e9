// tamsel expand [--trace]: the expansion of a text, and how it came about.
#include "commands.hpp"

#include <optional>

#include "failures.hpp"
#include "run.hpp"
#include "trace.hpp"
#include "walk.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace tamsel::tool {

namespace {

// Standard input, read whole: the text to expand is one value.
std::string read_stdin() {
    const Streams& streams = current_run().streams;
#if defined(_WIN32)
    // In text mode Windows would turn CRLF into LF and stop at a Ctrl-Z byte, changing the text to
    // expand. A callback has no descriptor to switch.
    if (!streams.input_is_callback()) _setmode(streams.input_descriptor(), _O_BINARY);
#endif
    std::string text;
    std::string chunk(65536, '\0');
    for (;;) {
        int error = 0;
        const std::ptrdiff_t n = streams.read(chunk.data(), chunk.size(), error);
        // The loop relies on fail_plain not returning: a negative count cast to size_t would be a
        // huge length for append.
        if (n < 0) fail_plain("<stdin>", "io", "cannot read standard input");
        if (n == 0) break;
        text.append(chunk.data(), static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace

// With a script, the whole of it is walked first and the text is expanded with the tables it
// leaves behind; otherwise only the system entries of the options apply.
int run_expand(const Options& o, Output& out) {
    std::optional<StreamWalk> walk;
    DefinitionLines defined;
    Tables plain(o.system);
    if (o.script) {
        walk.emplace(o, *o.script, nullptr);
        walk_definitions(*walk, defined);
    }
    // Refers into `walk` or `plain`, so both are declared outside the branch and live to the end
    // of the function.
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
        // The trace goes to descriptor 2 and the result to `out`, so the two can be redirected
        // separately.
        const std::string trace = trace_expansion(text, tables, [&](std::string_view name) { return defined.of(name); });
        current_run().streams.write(2, trace);
    }
    write_result(o, out, output.view());
    return 0;
}

}  // namespace tamsel::tool
