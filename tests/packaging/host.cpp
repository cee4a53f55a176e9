// A host of the installed library: walks a small script held in memory with
// the host kit's walker and prints each device keyword's number and command
// text, then fills the number placeholder of the last command.
#include <cstdio>
#include <string>

#include "tamsel/tamsel.hpp"

int main() {
    using namespace tamsel;
    const std::string script =
        "; a two-line device\n"
        "define \"<CR>\" | #0D\n"
        "devok \"OK\" \"<CR>\"\n"
        "settimeout {\n"
        "    \"AT#TO=%nn%\"   ; seconds\n"
        "} + \"<CR>\"\n";
    ScriptFile file = ScriptFile::memory(script);
    Tables tables;
    Walker walker(file, tables);
    Statement s;
    Text command;
    try {
        while (walker.step(s)) {
            if (s.kind != LineKind::Keyword) continue;
            command = s.command;
            std::string shown;
            for (char c : command.view()) shown += c == '\r' ? std::string("\\r") : std::string(1, c);
            std::printf("%u %s\n", static_cast<unsigned>(s.number), shown.c_str());
        }
        FindSysMacro(command.var(), 0, command.get(), Variant::i4(7).get());
        std::printf("filled %.*s\n", static_cast<int>(command.size() - 1), command.data());
    } catch (const Error& e) {
        std::fprintf(stderr, "install_host: %s\n", e.what());
        return 1;
    }
    return 0;
}
