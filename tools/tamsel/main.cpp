// tamsel: the command-line host of the Tamsel library.
//
//   tamsel [SCRIPT]              the device command set of a script
//   tamsel check [SCRIPT]        every problem of a script, as diagnostics
//   tamsel macros [SCRIPT]       the tables as they stand after the walk
//   tamsel get KEYWORD [SCRIPT]  the raw bytes of one keyword's command
//   tamsel expand [TEXT]         the expansion of a text, raw bytes
//   tamsel fill TEXT K=V...      placeholders of a command text filled
//
// Each script is read once, as it streams, and commands are written as they
// are made, so memory stays bounded by the tables and the longest statement.
//
// Exit status: 0 done; 1 `check` reported something, or `get` found no line
// of the keyword; 2 a failure of the library, a file that cannot be read,
// output that cannot be written, or a usage error.
#include <cstdio>
#include <exception>
#include <new>

#include "commands.hpp"
#include "diagnostics.hpp"
#include "failures.hpp"
#include "options.hpp"
#include "output.hpp"
#include "render.hpp"
#include "windows_filter.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

using namespace tamsel::tool;

namespace {

// The subcommand the options name.
int run(const Options& o, char** argv, Output& out) {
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
#endif
    install_windows_filter();
    int status = 2;
    Output out(1);
    try {
        Options o;
        try {
            o = parse_options(argc, argv);
        } catch (const UsageError& e) {
            std::fprintf(stderr, "tamsel: %s\n%s", e.what(), usage_text);
            return 2;
        }
        set_failure_form({o.json && o.mode == Mode::Walk, use_color(o.color, 2)});
        try {
            status = run(o, argv, out);
            out.flush();
        } catch (const Failed& f) {
            status = f.status;
            out.flush();
        }
    } catch (const UsageError& e) {
        std::fprintf(stderr, "tamsel: %s\n%s", e.what(), usage_text);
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
