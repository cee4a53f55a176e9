// tamsel lsp: the language server of device scripts (the Language Server
// Protocol, JSON-RPC messages framed by a Content-Length header).  Its
// findings are those of `tamsel check`; what it tells of a place in a script
// comes from the library's own walk (analysis.hpp); positions map to the
// script's bytes as document.hpp describes.
//
// The Server handles one framed message at a time and gives its replies and
// notifications to the sink it was made with; it reads and writes nothing
// itself.  serve() is the one place that meets the operating system: it
// reads messages on a thread of their own, hands them to the Server in
// order on the calling thread, and writes what comes back.  A document is
// checked again once no message is waiting: changes that arrive while a
// check runs, or together, cost one check.
#ifndef TAMSEL_TOOL_LSP_SERVER_HPP
#define TAMSEL_TOOL_LSP_SERVER_HPP

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis.hpp"
#include "transport.hpp"

namespace tamsel::tool::lsp {

struct ServerOptions {
    Settings settings;
    // The longest message taken (lsp --max-message); a longer one is read
    // past and refused.
    std::uint64_t max_message = std::uint64_t{1} << 30;
    // How many lines apart at least the incremental check keeps the walk's
    // states (incremental.hpp); the tests keep them close.
    std::uint32_t check_every = 4096;
};

class Server {
public:
    // Takes the body of each message the server sends.
    using Send = std::function<void(std::string body)>;

    Server(const ServerOptions& options, Send send);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Handles one frame; false once the client said exit.
    bool handle(Frame& frame);
    // Checks and publishes every document changed since its last check.
    void publish_stale();
    // Whether the client asked for shutdown.
    bool shut_down() const noexcept;
    // The documents open.
    std::size_t open_documents() const noexcept;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// Serves the client on the descriptors `in` and `out` until it says exit or
// goes away.  Returns the exit status: 0 after shutdown then exit, 1
// otherwise.  (On systems with SIGPIPE it is ignored from then on: a client
// gone away shows as a failed write, and the server ends.)
int serve(int in, int out, const ServerOptions& options);

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_SERVER_HPP
