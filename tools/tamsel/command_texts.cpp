// The texts of the command line (see command_texts.hpp).
#include "command_texts.hpp"

#include <algorithm>

#include "command_line.hpp"
#include "render.hpp"

namespace tamsel::tool {

// Turns KIND=VALUE arguments into fill values, puts them into a command, and reads or writes text
// raw or escaped. fill_values checks every argument before it returns, so a wrong one is reported
// before fill_all has any value to apply. fill_all then applies the values in order and keeps its
// message current, so that a caller catching an exception can name the value.
std::vector<FillValue> fill_values(const std::vector<std::string>& args, bool escaped) {
    std::vector<FillValue> out;
    for (const std::string& arg : args) {
        if (integer_out_of_range(arg)) throw UsageError("number outside the 32-bit range: " + arg);
        auto v = parse_fill(arg, escaped);
        if (!v) {
            // A kind written in capitals, or with its letter once too often
            // or too seldom: named instead of the usage.
            const std::string_view kind = std::string_view(arg).substr(0, arg.find('='));
            if (arg.find('=') != std::string::npos && !kind.empty()) {
                for (const std::string_view k : {"nn", "b", "p"}) {
                    const bool same_letters = std::all_of(kind.begin(), kind.end(), [&](char c) {
                        // Setting bit 0x20 makes an ASCII capital small: "N=5" and "NNN=5" both
                        // suggest "nn=5".
                        return (c | 0x20) == k[0];
                    });
                    // A kind spelt right means the fault is elsewhere, so the general message
                    // below is given.
                    if (same_letters && kind != k)
                        throw UsageError("not a KIND=VALUE: " + arg + "; did you mean " + std::string(k) +
                                             arg.substr(kind.size()) + "?",
                                         false);
                }
            }
        }
        if (!v)
            throw UsageError("not a KIND=VALUE: " + arg +
                             " (KIND is nn, b, p or a kind number 0 to 255; VALUE is int:N, real:X, text:S or a plain value)");
        out.push_back(std::move(*v));
    }
    return out;
}

void fill_all(const std::vector<FillValue>& fills, Text& command, std::string& message) {
    for (const FillValue& v : fills) {
        // Set before the attempt, so that it is there if fill_command throws; nothing here undoes
        // the values filled before.
        message = "cannot put " + describe_fill(v) + " into the command";
        fill_command(command, v);
    }
}

std::string argument_text(bool escaped, const std::string& arg) {
    if (!escaped) return arg;
    auto bytes = unescape(arg);
    if (!bytes) throw UsageError("not in the escaped form: " + arg);
    return *bytes;
}

void write_result(bool escaped, Output& out, std::string_view result) {
    if (escaped) {
        out.put_escaped(result);
        out.put('\n');
    } else {
        out.put(result);
    }
}

}  // namespace tamsel::tool
