// A host of the installed library: walks a small script held in memory and
// prints each device keyword's number and command text, then fills the
// number placeholder of the last command.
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
    Table special, dynamic, system{{"", ""}, {"", ""}, {"%nn%", ""}};
    Text line, value, command;
    try {
        for (LineRead(line.var(), file.get()); !line.empty() && line.data()[0] != ';';
             LineRead(line.var(), file.get())) {
            if (ApplCommand(line.var()) == 1) {
                AddDynamicMacros(line.get(), dynamic.var(), special.var(), system.var(), file.get());
            } else if (const std::uint8_t k = Identifer(line.var())) {
                GetStrValue(value.var(), line.var(), file.get());
                ProcessMacros(command.var(), value.get(), special.var(), system.var(), dynamic.var());
                std::string shown;
                for (char c : command.view()) shown += c == '\r' ? std::string("\\r") : std::string(1, c);
                std::printf("%u %s\n", static_cast<unsigned>(k), shown.c_str());
            }
        }
        FindSysMacro(command.var(), 0, command.get(), Variant::i4(7).get());
        std::printf("filled %.*s\n", static_cast<int>(command.size() - 1), command.data());
    } catch (const Error& e) {
        std::fprintf(stderr, "install_host: %s\n", e.what());
        return 1;
    }
    return 0;
}
