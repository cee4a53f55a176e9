// The command as a library: tamsel_tool_run (see tamsel/tool/tamsel_tool.h).
#include "tamsel/tool/tamsel_tool.h"

#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "commands.hpp"
#include "diagnostics.hpp"
#include "failures.hpp"
#include "memory_budget.hpp"
#include "options.hpp"
#include "output.hpp"
#include "render.hpp"
#include "run.hpp"
#include "windows_filter.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

using namespace tamsel::tool;

namespace {

// The subcommand the options name.
int dispatch(const Options& o, const char* argv0, Output& out) {
    if (o.help) {
        out.put(usage_text);
        out.put(help_text);
        return 0;
    }
    if (o.version) {
        out.put("tamsel " TAMSEL_VERSION "\n");
        return 0;
    }
    switch (o.mode) {
    case Mode::Walk: return run_walk(o, argv0, out);
    case Mode::Check: return run_check(o, argv0, out);
    case Mode::Macros: return run_macros(o, argv0, out);
    case Mode::Get: return run_get(o, argv0, out);
    case Mode::Expand: return run_expand(o, out);
    case Mode::Fill: return run_fill(o, out);
    case Mode::Lsp: return run_lsp(o);
    }
    return 2;
}

void usage_failure(const char* message) {
    write_errors("tamsel: " + shown(message) + "\n" + usage_text);
}

// The command, its failures reported: what the tamsel program did in main.
int run_command(int argc, const char* const* argv) {
    int status = 2;
    Output out(1);
    try {
        if (argc > 1 && std::string_view(argv[1]) == "fmt") {  // its own command line (cmd_fmt.cpp)
            status = run_fmt_command(argc, argv, out);
            out.flush();
            return current_run().errors_lost && status < 2 ? 2 : status;
        }
        Options o;
        try {
            o = parse_options(argc, argv);
        } catch (const UsageError& e) {
            usage_failure(e.what());
            return 2;
        }
        set_failure_form({o.json && o.mode == Mode::Walk, use_color(o.color, 2)});
        const BudgetScope budget(o.max_memory >= 0 ? o.max_memory : default_budget());
        try {
            status = dispatch(o, argc > 0 ? argv[0] : nullptr, out);
            out.flush();
        } catch (const Failed& f) {
            status = f.status;
            out.flush();
        }
    } catch (const UsageError& e) {
        usage_failure(e.what());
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
        current_run().streams.write(2, std::string("tamsel: error: Out of memory [out-of-memory]\n"));
        status = 2;
    } catch (const std::exception& e) {
        // A failure of the library outside a statement (the tables made
        // before the walk, say) keeps its code.
        std::string code, message;
        describe_failure(e, code, message);
        if (dynamic_cast<const tamsel::Error*>(&e) == nullptr) message = escape(e.what());
        current_run().streams.write(2, "tamsel: error: " + message + " [" + code + "]\n");
        status = 2;
    }
    // Diagnostics or a trace that could not be written: a failure, as a
    // failed write of the output is.
    if (current_run().errors_lost && status < 2) status = 2;
    return status;
}

}  // namespace

extern "C" int TAMSEL_CALL tamsel_tool_run(int argc, const char* const* argv, const TamselToolStreams* streams) {
    try {
        Run run;
        if (streams != nullptr) run.streams = Streams(*streams);
        RunScope scope(run);
        if (argc < 0 || (argc > 0 && argv == nullptr)) {
            current_run().streams.write(2, std::string("tamsel: error: no arguments to run the command with [failure]\n"));
            return 2;
        }
        for (int i = 0; i < argc; ++i) {
            if (argv[i] == nullptr) {
                current_run().streams.write(2, "tamsel: error: argument " + std::to_string(i) + " is NULL [failure]\n");
                return 2;
            }
        }
#if defined(_WIN32)
        // The same bytes as on every other system: no CR put in front of LF.
        if (streams == nullptr || streams->write == nullptr) {
            _setmode(streams == nullptr ? 1 : streams->output, _O_BINARY);
            _setmode(streams == nullptr ? 2 : streams->errors, _O_BINARY);
        }
#endif
        const WindowsFilter filter;
        return run_command(argc, argv);
    } catch (...) {
        return 2;
    }
}
