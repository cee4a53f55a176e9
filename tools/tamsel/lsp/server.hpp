// tamsel lsp: the language server of device scripts, over standard input and
// output (the Language Server Protocol, JSON-RPC messages framed by a
// Content-Length header).  Its findings are those of `tamsel check`, its
// hovers, definitions, references, symbols and completions come from the
// library's own walk of the script (see analysis.hpp); positions map to the
// script's bytes as document.hpp describes.
//
// Messages are read on a thread of their own and handled in order on the
// calling thread.  A document is checked again once no message is waiting:
// changes that arrive while a check runs, or together, cost one check.
#ifndef TAMSEL_TOOL_LSP_SERVER_HPP
#define TAMSEL_TOOL_LSP_SERVER_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "analysis.hpp"

namespace tamsel::tool::lsp {

struct ServerOptions {
    Settings settings;
    // The longest message taken; a longer one is read past and refused.
    std::uint64_t max_message = std::uint64_t{1} << 30;
};

// Serves the client on `in` and `out` until it says exit or goes away.
// Returns the exit status: 0 after shutdown then exit, 1 otherwise.  (On
// systems with SIGPIPE it is ignored from then on: a client gone away shows
// as a failed write, and the server ends.)
int serve(int in, int out, const ServerOptions& options);

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_SERVER_HPP
