// The command as a library: tamsel_tool_run (see tamsel/tool/tamsel_tool.h).
#include "tamsel/tool/tamsel_tool.h"

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "diagnostics.hpp"
#include "failures.hpp"
#include "memory_budget.hpp"
#include "output.hpp"
#include "render.hpp"
#include "run.hpp"
#include "subcommands.hpp"
#include "windows_filter.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

using namespace tamsel::tool;

namespace {

void usage_failure(const Subcommand& sub, const UsageError& e) {
    write_errors("tamsel: " + shown(e.what()) + "\n" + (e.usage ? usage_of(sub) : std::string()));
}

// The command, its failures reported: what the tamsel program did in main.
int run_command(int argc, const char* const* argv) {
    int status = 2;
    Output out(1);
    // The subcommand its word names; none names the listing.  The options
    // every subcommand takes may stand before the word ("tamsel
    // --max-memory 64M fmt x.tsl"): the word is then moved to the front, so
    // that the options are read as the subcommand's own.
    std::vector<const char*> moved;
    {
        const int i = past_leading_common_options(argc, argv);
        if (i > 1 && i < argc && find_subcommand(argv[i]) != nullptr) {
            moved.assign(argv, argv + argc);
            moved.erase(moved.begin() + i);
            moved.insert(moved.begin() + 1, argv[i]);
            argv = moved.data();
        }
    }
    const Subcommand* sub = argc > 1 ? find_subcommand(argv[1]) : nullptr;
    const int first = sub != nullptr ? 2 : 1;
    if (sub == nullptr) sub = &subcommands().front();
    try {
        CommandLine line;
        try {
            line = read_command_line(*sub, first, argc, argv);
        } catch (const UsageError& e) {
            usage_failure(*sub, e);
            return 2;
        }
        if (line.help) {
            out.put(help_of(*sub));
            out.flush();
            return 0;
        }
        if (line.version) {
            out.put("tamsel " TAMSEL_VERSION "\n");
            out.flush();
            return 0;
        }
        set_failure_form({false, use_color(line.color, 2)});
        const BudgetScope budget(line.max_memory >= 0 ? line.max_memory : default_budget());
        try {
            status = sub->parts->run(line, out);
            out.flush();
        } catch (const Failed& f) {
            status = f.status;
            out.flush();
        }
    } catch (const UsageError& e) {
        usage_failure(*sub, e);
        status = 2;
    } catch (const WriteError& e) {
        Diagnostic d;
        d.severity = Severity::Error;
        d.code = code_name(Code::CannotWrite);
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

// Each call has a Run of its own, so calls on several threads keep their streams apart. Every
// exception is caught before it could cross the C interface.
extern "C" int TAMSEL_CALL tamsel_tool_run(int argc, const char* const* argv, const TamselToolStreams* streams) {
    try {
        Run run;
        // Without streams the Run keeps those it was constructed with.
        if (streams != nullptr) run.streams = Streams(*streams);
        // Must come before the first use of current_run(), which the argument checks below already
        // need for their messages.
        RunScope scope(run);
        // A count of 0 passes even with a NULL argv; run_command then hands on no program name.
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
            // Done only when no write callback is given, as only then do the descriptors matter.
            _setmode(streams == nullptr ? 1 : streams->output, _O_BINARY);
            _setmode(streams == nullptr ? 2 : streams->errors, _O_BINARY);
        }
#endif
        const WindowsFilter filter;
        return run_command(argc, argv);
    } catch (...) {
        // Also covers a failure while a message is being built or written, so the caller gets the
        // status alone.
        return 2;
    }
}
