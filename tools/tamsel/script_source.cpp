// Opening a script (see script_source.hpp).
#include "script_source.hpp"

#include <cerrno>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace tamsel::tool {

// Reads scripts from a path or standard input, whose bytes the first open() keeps because a pipe
// cannot be read twice.
std::string read_all(std::FILE* stream) {
#if defined(_WIN32)
    _setmode(_fileno(stream), _O_BINARY);
#endif
    std::string out;
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stream)) > 0) out.append(chunk, n);
    // fread gives 0 at the end and on failure alike; ferror tells which.
    if (std::ferror(stream)) throw InOutError(errno != 0 ? errno : 5);
    return out;
}

ScriptFile ScriptSource::open() {
    if (path_ != "-") return ScriptFile::open(path_, line_ends_);
    // Empty input still fills the optional, so it is not read again.
    if (!stdin_bytes_) stdin_bytes_ = read_all(stdin);
    return ScriptFile::memory(*stdin_bytes_, line_ends_);
}

std::vector<std::string> ScriptSource::lines() {
    ScriptFile f = open();
    std::vector<std::string> out;
    while (!f.eof()) out.push_back(f.read_line());
    return out;
}

}  // namespace tamsel::tool
