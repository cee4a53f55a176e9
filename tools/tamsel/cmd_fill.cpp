// tamsel fill, and the values of --fill: placeholders of a command text filled.
#include "commands.hpp"

#include "failures.hpp"
#include "render.hpp"

namespace tamsel::tool {

// Fills every value of the options into `command`; a failure names the
// value in `message` and is thrown on.
void fill_all(const Options& o, Text& command, std::string& message) {
    for (const FillValue& v : o.fills) {
        message = "cannot put " + describe_fill(v) + " into the command";
        fill_command(command, v);
    }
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

}  // namespace tamsel::tool
