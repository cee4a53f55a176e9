// Where the command-line host reads a script from: a file, opened through the
// host kit as any host opens one, or standard input ("-"), read whole and
// handed to the library from memory.
#ifndef TAMSEL_TOOL_SCRIPT_SOURCE_HPP
#define TAMSEL_TOOL_SCRIPT_SOURCE_HPP

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tamsel/tamsel.hpp"

namespace tamsel::tool {

class ScriptSource {
public:
    ScriptSource(std::string path, LineEnds line_ends) : path_(std::move(path)), line_ends_(line_ends) {}

    // The name failures and warnings are reported under.
    std::string name() const { return path_ == "-" ? "<stdin>" : path_; }

    // Opens the script from its start; may be called again for a second pass
    // (standard input is read once and kept).  Throws InOutError.
    ScriptFile open();

    // The script's lines, cut as the library cuts them.  Throws InOutError.
    std::vector<std::string> lines();

private:
    std::string path_;
    LineEnds line_ends_;
    std::optional<std::string> stdin_bytes_;
};

// Every byte of an open stream, in binary mode; throws InOutError when a read
// fails.
std::string read_all(std::FILE* stream);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_SCRIPT_SOURCE_HPP
