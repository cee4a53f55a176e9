// The library's failures told the same through every door: a C++ host of the
// host kit catches the failure's kind and message, a host of the C surface
// gets the status of that kind and the same message, and the command names
// the failure by the code of that kind (and `check` ends with the status the
// docs give).  One table of failures, each provoked through the three doors.
//
//   failure_codes_test
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "expect.hpp"
#include "memory_budget.hpp"
#include "tamsel/tamsel.hpp"
#include "tamsel/tamsel_host.h"
#include "tamsel/tool/diagnostics.hpp"
#include "tamsel/tool/tamsel_tool.h"

using tamsel::ErrorKind;
using tamsel::test::Budget;
using tamsel::test::doubling_script;
using tamsel::tool::testing::expect;

namespace {

// The code the command gives each kind (docs/tamsel.md, DIAGNOSTICS).
std::string command_code(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::OutOfMemory: return "out-of-memory";
    case ErrorKind::InOut: return "io";
    case ErrorKind::Convert: return "invalid-number";
    case ErrorKind::VariantTypeCast:
    case ErrorKind::VariantInvalidOp:
    case ErrorKind::VariantUnsupported: return "variant";
    default: return "failure";
    }
}

// What one door told of a failure.
struct Told {
    bool failed = false;
    std::int32_t kind = 0;  // ErrorKind, or the C surface's status
    std::string message;
};

// ---- The host kit ------------------------------------------------------------

// Walks `script` (its reads failing with `fail_code` at its end when not 0)
// under `budget` (0: none), the tables made under it too.
Told kit_walk(const std::string& script, std::int64_t budget, std::int32_t fail_code) {
    Told t;
    tamsel::ScriptFile::MemoryOptions options;
    options.fail_code = fail_code;
    tamsel::ScriptFile file = tamsel::ScriptFile::memory(script, options);
    const Budget scope(budget);
    try {
        tamsel::Tables tables;
        tamsel::Walker walker(file, tables);
        tamsel::Statement s;
        while (walker.step(s)) {
        }
    } catch (const tamsel::Error& e) {
        t.failed = true;
        t.kind = static_cast<std::int32_t>(e.kind());
        t.message = e.what();
    }
    return t;
}

Told kit_fill(const std::string& command, const std::string& value) {
    Told t;
    try {
        tamsel::Text out, text(command);
        const tamsel::Variant v = tamsel::Variant::text(value);
        FindSysMacro(out.var(), TAMSEL_PLACEHOLDER_NUMBER, text.get(), v.get());
    } catch (const tamsel::Error& e) {
        t.failed = true;
        t.kind = static_cast<std::int32_t>(e.kind());
        t.message = e.what();
    }
    return t;
}

// ---- The C surface -----------------------------------------------------------

Told told_by_surface(TamselStatus s) {
    Told t;
    t.failed = s != TAMSEL_OK;
    t.kind = s;
    t.message = tamsel_last_message();
    return t;
}

Told surface_walk(const std::string& script, std::int64_t budget, std::int32_t fail_code) {
    TamselScriptFile* file = nullptr;
    if (tamsel_script_open_memory(script.data(), script.size(), TAMSEL_LINE_ENDS_CRLF, fail_code, &file) != TAMSEL_OK)
        return told_by_surface(TAMSEL_E_UNKNOWN);
    TamselTable special = nullptr, system = nullptr, dynamic = nullptr;
    TamselStatus s = TAMSEL_OK;
    {
        const Budget scope(budget);
        s = tamsel_table_standard_system(&system, nullptr, nullptr, 0);
        TamselWalker* w = nullptr;
        if (s == TAMSEL_OK) s = tamsel_walker_open(file, &special, &system, &dynamic, &w);
        std::int32_t kind = TAMSEL_STATEMENT_OTHER;
        while (s == TAMSEL_OK && kind != TAMSEL_STATEMENT_END)
            s = tamsel_walker_next(w, &kind, nullptr, nullptr, nullptr, nullptr);
        const Told t = told_by_surface(s);
        (void)tamsel_walker_close(&w);
        (void)tamsel_table_release(&special);
        (void)tamsel_table_release(&system);
        (void)tamsel_table_release(&dynamic);
        (void)tamsel_script_close(&file);
        return t;
    }
}

Told surface_fill(const std::string& command, const std::string& value) {
    TamselText out = nullptr, text = nullptr, v = nullptr;
    (void)tamsel_text_make(&text, command.data(), command.size());
    (void)tamsel_text_make(&v, value.data(), value.size());
    TamselVariant variant{};
    variant.tag = TAMSEL_VT_TEXT;
    variant.payload.text = v;
    const Told t = told_by_surface(tamsel_find_sys_macro(&out, TAMSEL_PLACEHOLDER_NUMBER, text, &variant));
    (void)tamsel_text_release(&out);
    (void)tamsel_text_release(&text);
    (void)tamsel_text_release(&v);
    return t;
}

// ---- The command ---------------------------------------------------------------

struct Run {
    std::string input;  // standard input, read in one piece
    std::size_t taken = 0;
    std::int32_t fail_code = 0;  // a read behind the input fails with it
    std::string out, err;
};

std::ptrdiff_t TAMSEL_CALL run_read(void* context, char* buffer, std::size_t size) {
    auto* r = static_cast<Run*>(context);
    if (r->taken == r->input.size()) return r->fail_code != 0 ? -r->fail_code : 0;
    const std::size_t n = std::min(size, r->input.size() - r->taken);
    std::memcpy(buffer, r->input.data() + r->taken, n);
    r->taken += n;
    return static_cast<std::ptrdiff_t>(n);
}

int TAMSEL_CALL run_write(void* context, int stream, const char* data, std::size_t size) {
    auto* r = static_cast<Run*>(context);
    (stream == 1 ? r->out : r->err).append(data, size);
    return 0;
}

// Runs the command with `args` behind "tamsel", `input` on standard input.
int command(std::vector<std::string> args, Run& r) {
    args.insert(args.begin(), "tamsel");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    TamselToolStreams s{-1, -1, -1, &r, run_read, run_write, 0, 0};
    return tamsel_tool_run(static_cast<int>(argv.size()), argv.data(), &s);
}

// The code and message of the command's first error on standard error
// ("...: error: MESSAGE [CODE]").
void first_error(const std::string& err, std::string& code, std::string& message) {
    const std::size_t end = err.find('\n');
    const std::string line = err.substr(0, end);
    const std::size_t at = line.find("error: ");
    const std::size_t open = line.rfind(" [");
    if (at == std::string::npos || open == std::string::npos || open < at || line.back() != ']') return;
    message = line.substr(at + 7, open - at - 7);
    code = line.substr(open + 2, line.size() - open - 3);
}

// ---- The table -----------------------------------------------------------------

struct Case {
    const char* what;
    ErrorKind kind;
    std::function<Told()> kit, surface;
    std::vector<std::string> args;  // of the command; "-" reads `input`
    std::string input;
    std::int32_t fail_code = 0;
    int status = 2;           // the command's exit status
    int check_status = -1;    // `check`'s over the same input, -1 when not tried
    std::int64_t budget = 0;  // the budget of the command's --max-memory, for the checker as a library
};

}  // namespace

int main() {
    const std::string grows = doubling_script(16), bad_number = "devok \"a\"\ndevok \"%$%1..x$.%0%\"\n",
                      reads = "devok \"a\"\n";
    const std::vector<Case> cases = {
        {"out of memory in a statement", ErrorKind::OutOfMemory, [&] { return kit_walk(grows, 64 << 10, 0); },
         [&] { return surface_walk(grows, 64 << 10, 0); }, {"--max-memory", "64K", "-"}, grows, 0, 2, 2, 64 << 10},
        {"out of memory before the first statement", ErrorKind::OutOfMemory, [&] { return kit_walk(grows, 1, 0); },
         [&] { return surface_walk(grows, 1, 0); }, {"--max-memory", "1", "-"}, grows, 0, 2, 2, 1},
        {"a number that does not convert", ErrorKind::Convert, [&] { return kit_walk(bad_number, 0, 0); },
         [&] { return surface_walk(bad_number, 0, 0); }, {"-"}, bad_number, 0, 2, 1},
        {"a read that fails", ErrorKind::InOut, [&] { return kit_walk(reads, 0, 5); },
         [&] { return surface_walk(reads, 0, 5); }, {"-"}, reads, 5, 2, 2},
        {"a text that is no number", ErrorKind::VariantTypeCast, [] { return kit_fill("%nn%", "abc"); },
         [] { return surface_fill("%nn%", "abc"); }, {"fill", "%nn%", "nn=text:abc"}, "", 0, 2, -1},
    };
    for (const Case& c : cases) {
        const std::string what = c.what;
        const Told kit = c.kit(), surface = c.surface();
        expect(kit.failed && kit.kind == static_cast<std::int32_t>(c.kind),
               what + ": the host kit's kind " + std::to_string(kit.kind));
        // The C surface's statuses 1 to 7 are the kinds (tamsel_host.h).
        expect(surface.failed && surface.kind == static_cast<std::int32_t>(c.kind),
               what + ": the C surface's status " + std::to_string(surface.kind));
        expect(surface.message == kit.message, what + ": the C surface's message \"" + surface.message + "\", the kit's \"" +
                                                   kit.message + "\"");
        Run r;
        r.input = c.input;
        r.fail_code = c.fail_code;
        const int status = command(c.args, r);
        std::string code, message;
        first_error(r.err, code, message);
        expect(status == c.status, what + ": the command's status " + std::to_string(status));
        expect(code == command_code(c.kind), what + ": the command's code \"" + code + "\" in " + r.err);
        expect(message.find(kit.message) != std::string::npos,
               what + ": the command's message \"" + message + "\", the kit's \"" + kit.message + "\"");
        if (c.check_status >= 0) {
            Run k;
            k.input = c.input;
            k.fail_code = c.fail_code;
            std::vector<std::string> args = c.args;
            args.insert(args.begin(), "check");
            const int check = command(args, k);
            expect(check == c.check_status, what + ": check's status " + std::to_string(check));
            expect(k.out.find("[" + command_code(c.kind) + "]") != std::string::npos ||
                       k.err.find("[" + command_code(c.kind) + "]") != std::string::npos,
                   what + ": check names the code: " + k.out.substr(0, 300) + k.err.substr(0, 300));
            // The checker as a library: the same outcome, the same code.
            if (c.fail_code == 0) {
                const Budget scope(c.budget);
                tamsel::tool::CheckResult found;
                try {
                    found = tamsel::tool::check_memory(c.input);
                    bool named = false;
                    for (const tamsel::tool::Diagnostic& d : found.diagnostics)
                        named = named || d.code == command_code(c.kind);
                    expect(found.outcome == c.check_status,
                           what + ": the checker's outcome " + std::to_string(found.outcome));
                    expect(named, what + ": the checker names the code");
                } catch (const std::bad_alloc&) {
                    // Its interface's status TAMSEL_TOOL_E_OUT_OF_MEMORY:
                    // no room even to begin (its tables).
                    expect(c.kind == ErrorKind::OutOfMemory, what + ": the checker ran out of memory");
                }
            }
        }
    }
    return tamsel::tool::testing::exit_status();
}
