// The table of tamsel's subcommands, and the usage and help made from it
// (see subcommands.hpp).
#include "subcommands.hpp"

#include <array>

#include "suggestions.hpp"

namespace tamsel::tool {

namespace {

// Each line of the .def file becomes one row here, pointing at an object named after its id with
// `_parts` behind it. Row order is the order of the usage and help lists, and it settles ties in
// nearest_subcommand.
constexpr Subcommand kSubcommands[] = {
#define TAMSEL_SUBCOMMAND(id, word, summary) {word, &id##_parts, summary},
#include "subcommands.def"
#undef TAMSEL_SUBCOMMAND
};

constexpr const char* kEveryOne = "every subcommand also takes --color=auto|always|never and --max-memory SIZE\n";

constexpr const char* kCommonHelp =
    "  --color=WHEN      colour diagnostics: auto (on a terminal, unless NO_COLOR\n"
    "                    is set), always or never\n"
    "  --max-memory SIZE bound what the script's texts and tables may take (bytes,\n"
    "                    or with K, M or G; 0 for no bound); beyond it the\n"
    "                    statement fails with \"Out of memory\".  By default a\n"
    "                    quarter of the machine's memory\n"
    "\n"
    "Exit status: 0 done, 1 check reported something, get found nothing or fmt\n"
    "--check found a script that would change, 2 failure or usage error (output\n"
    "written before a failure stays written).\n";

// The usage lines of `usage`, each after `first` (the first) or as many
// blanks.
void append_usage(std::string& out, std::string_view usage, bool& first) {
    // `first` is the caller's and lives over several calls, so one "usage: " heads the whole list
    // and later lines get seven blanks to align. A line end at the very end of `usage` adds no
    // blank line.
    while (!usage.empty()) {
        const std::size_t end = usage.find('\n');
        out += first ? "usage: " : "       ";
        first = false;
        out += usage.substr(0, end);
        out += '\n';
        // Without the npos case, `end + 1` would wrap to 0 and the loop would take the same line
        // for ever.
        usage = end == std::string_view::npos ? std::string_view() : usage.substr(end + 1);
    }
}

}  // namespace

std::span<const Subcommand> subcommands() noexcept { return kSubcommands; }

const Subcommand* find_subcommand(std::string_view word) noexcept {
    // An empty word must not match a row whose name is empty, which stands for the command without
    // a subcommand.
    if (word.empty()) return nullptr;
    for (const Subcommand& s : kSubcommands)
        if (s.name == word) return &s;
    return nullptr;
}

std::string_view nearest_subcommand(std::string_view word) {
    std::string_view best;
    // Only distances 0 to 2 can win. The comparison is strict, so with distances 2, 1, 1 the
    // second row is kept; with none near enough the result is empty.
    std::size_t best_distance = 3;
    for (const Subcommand& s : kSubcommands) {
        if (s.name.empty()) continue;
        const std::size_t d = distance(word, s.name, 2);
        if (d < best_distance) best_distance = d, best = s.name;
    }
    return best;
}

std::string usage_of(const Subcommand& sub) {
    std::string out;
    bool first = true;
    if (!sub.name.empty()) {
        append_usage(out, sub.parts->usage, first);
    } else {
        // The row with the empty name is not skipped here, so its own usage is listed too.
        for (const Subcommand& s : kSubcommands) append_usage(out, s.parts->usage, first);
        append_usage(out, "tamsel -h | --help | -V | --version", first);
    }
    out += kEveryOne;
    return out;
}

std::string help_of(const Subcommand& sub) {
    std::string out = usage_of(sub);
    out += '\n';
    out += sub.parts->help;
    if (sub.parts->more_help != nullptr) out += sub.parts->more_help();
    if (sub.name.empty()) {
        out += "\nSubcommands (tamsel SUBCOMMAND --help tells of one):\n";
        for (const Subcommand& s : kSubcommands) {
            if (s.name.empty()) continue;
            out += "  ";
            out += s.name;
            // Pads names to eight columns: three letters get five blanks, while eight or more
            // still get one, so name and summary never touch.
            out.append(s.name.size() < 8 ? 8 - s.name.size() : 1, ' ');
            out += s.summary;
            out += '\n';
        }
    }
    out += "\nEvery subcommand:\n";
    out += kCommonHelp;
    return out;
}

}  // namespace tamsel::tool
