// tamsel get: the raw bytes of one keyword's command.
#include "commands.hpp"

#include <optional>

#include "failures.hpp"
#include "walk.hpp"

namespace tamsel::tool {

namespace {

// Prints the command of one keyword, chosen by word or number, as raw bytes. The keyword is
// settled before the script is opened, so a bad one ends in a UsageError without a walk. The
// script is then walked to its end and the last matching line wins, after which the fill values
// are put into that command.
unsigned keyword_of(const std::string& word) {
    // At most two digits keeps stoul from overflowing. "07" gives 7, while "99" is out of range
    // and falls through to the word lookup.
    if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos && word.size() <= 2) {
        const unsigned n = static_cast<unsigned>(std::stoul(word));
        if (n >= 1 && n <= TAMSEL_KEYWORD_COUNT) return n;
    }
    std::string lower = word;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (const unsigned n = keyword_number(lower)) return n;
    throw UsageError("not a keyword: " + word + " (a keyword word, firstinit to setnr, or its number 1 to 15)");
}

}  // namespace

int run_get(const Options& o, const char* argv0, Output& out) {
    const unsigned number = keyword_of(o.keyword);
    StreamWalk walk(o, script_path(o, argv0), nullptr);
    Statement s;
    std::optional<Text> command;
    // The command is copied out because the next step reuses `s`.
    while (walk.step(s, [](const Diagnostic&) {}))
        if (s.kind == LineKind::Keyword && s.number == number) command = s.command;
    if (!command) {
        Diagnostic d;
        d.file = walk.name();
        d.severity = Severity::Error;
        d.code = "no-such-keyword";
        d.message = "no \"" + std::string(keyword_names[number]) + "\" line in the script";
        print_diagnostic(d);
        return 1;
    }
    std::string what;
    try {
        fill_all(o, *command, what);
    } catch (const std::exception& e) {
        Diagnostic d = fill_failure(e, what);
        d.file = walk.name();
        print_diagnostic(d);
        throw Failed{2};
    }
    // No newline is added, so the output is exactly the command.
    out.put(command->view());
    return 0;
}

}  // namespace tamsel::tool
