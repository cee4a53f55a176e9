// tamsel lsp: the language server (lsp/server.hpp) on the run's standard
// input and output.
#include "commands.hpp"

#include "failures.hpp"
#include "lsp/server.hpp"
#include "run.hpp"

namespace tamsel::tool {

int run_lsp(const Options& o) {
    const Streams& streams = current_run().streams;
    // The protocol is read and written as bytes on descriptors.
    if (streams.input_is_callback() || streams.output_is_callback())
        throw UsageError("lsp serves on descriptors of standard input and output, not on callbacks");
    lsp::ServerOptions options;
    options.settings.lf = o.lf;
    options.settings.system = o.system;
    options.max_message = static_cast<std::uint64_t>(o.max_message);
    return lsp::serve(streams.input_descriptor(), streams.output_descriptor(), options);
}

}  // namespace tamsel::tool
