// tamsel expand [--trace]: the expansion of a text, and how it came about.
#include "commands.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "failures.hpp"
#include "render.hpp"
#include "run.hpp"
#include "trace.hpp"
#include "walk.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace tamsel::tool {

namespace {

// Standard input, read whole into a text of the memory manager: the text to
// expand is one value, and so it counts against the budget (--max-memory)
// as it grows, chunk by chunk.  Where the next chunk does not fit, the
// command fails at once with "Out of memory", placed at the line and column
// of standard input where the bytes that did not fit begin.
Text read_stdin() {
    const Streams& streams = current_run().streams;
#if defined(_WIN32)
    if (!streams.input_is_callback()) _setmode(streams.input_descriptor(), _O_BINARY);
#endif
    constexpr std::size_t kChunk = 65536, kHeader = sizeof(TamselBlockHeader);
    struct Block {
        void* p = nullptr;
        ~Block() {
            if (p != nullptr) (void)TamselFreeMem(p);
        }
    } block;
    std::size_t size = 0, room = 0;
    std::uint32_t line = 1, column = 1;  // where the bytes read next stand
    for (;;) {
        if (room - size < kChunk + 1) {
            // Half as much again, or where that does not fit, one chunk more.
            const std::size_t least = size + kChunk + 1, more = std::max(least, room + room / 2);
            void* grown = nullptr;
            for (const std::size_t want : {more, least}) {
                if (want > tamsel::detail::kMaxTextLength + 1) continue;
                grown = block.p == nullptr ? TamselGetMem(static_cast<intptr_t>(kHeader + want))
                                           : TamselReallocMem(block.p, static_cast<intptr_t>(kHeader + want));
                if (grown != nullptr) {
                    room = want;
                    break;
                }
            }
            if (grown == nullptr) {
                Diagnostic d;
                d.file = "<stdin>";
                d.line = line;
                d.column = column;
                d.severity = Severity::Error;
                d.code = "out-of-memory";
                d.message = "Out of memory";
                print_diagnostic(d);
                throw Failed{2};
            }
            block.p = grown;
        }
        char* bytes = static_cast<char*>(block.p) + kHeader;
        int error = 0;
        const std::ptrdiff_t n = streams.read(bytes + size, kChunk, error);
        if (n < 0) fail_plain("<stdin>", "io", "cannot read standard input");
        if (n == 0) break;
        for (const char* at = bytes + size; at != bytes + size + n; ++at) {
            if (*at == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        size += static_cast<std::size_t>(n);
    }
    if (size == 0) return Text();
    auto* header = static_cast<TamselBlockHeader*>(block.p);
    header->refcount = 1;
    header->length = static_cast<std::int32_t>(size);
    static_cast<char*>(block.p)[kHeader + size] = '\0';
    block.p = nullptr;
    return Text::adopt(reinterpret_cast<char*>(header) + kHeader);
}

}  // namespace

int run_expand(const Options& o, Output& out) {
    std::optional<StreamWalk> walk;
    DefinitionLines defined;
    Tables plain(o.system);
    if (o.script) {
        walk.emplace(o, *o.script, nullptr);
        walk_definitions(*walk, defined);
    }
    Tables& tables = walk ? walk->tables() : plain;
    std::string where;
    Text input, output;
    if (o.args.empty() || o.args.front() == "-") {
        where = "<stdin>";
        input = read_stdin();
        if (o.escaped && !input.empty()) {
            // In place: the bytes of an escaped form are never more than it.
            char* const bytes = input.get();
            const std::optional<std::size_t> n = unescape_into(input.view(), bytes);
            if (!n) throw UsageError("not in the escaped form: " + std::string(input.view()));
            if (*n == 0) {
                input = Text();
            } else {
                tamsel::detail::header_of(bytes)->length = static_cast<std::int32_t>(*n);
                bytes[*n] = '\0';
            }
        }
    } else {
        input = Text(argument_text(o, o.args.front()));
    }
    try {
        ProcessMacros(output.var(), input.get(), tables.special.var(), tables.system.var(), tables.dynamic.var());
    } catch (const std::exception& e) {
        std::string code, message;
        describe_failure(e, code, message);
        fail_plain(where, code, message);
    }
    if (o.trace) {
        const std::string trace = trace_expansion(input.view(), tables, [&](std::string_view name) { return defined.of(name); });
        write_errors(trace);
    }
    write_result(o, out, output.view());
    return 0;
}

}  // namespace tamsel::tool
