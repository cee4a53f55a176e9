// One run of the command: the streams it reads and writes, how it reports a
// failure, and where its walk stands.  The run is the calling thread's own
// (tamsel_tool_run puts it in place for the call and takes it away after),
// so that nothing is kept between calls and two threads' runs do not meet.
// Outside a run (the check of tamsel_tool_check) the process's descriptors
// 0, 1 and 2 serve.
#ifndef TAMSEL_TOOL_RUN_HPP
#define TAMSEL_TOOL_RUN_HPP

#include <cstddef>
#include <string>

#include "tamsel/tamsel.hpp"
#include "tamsel/tool/tamsel_tool.h"

namespace tamsel::tool {

// Standard input, output and error, as descriptors or as the callbacks of
// TamselToolStreams.
class Streams {
public:
    // The process's descriptors 0, 1 and 2.
    Streams() noexcept;
    explicit Streams(const TamselToolStreams& s) noexcept : s_(s) {}

    // Reads up to `size` bytes of standard input: the count, 0 at the end,
    // or -1 with an operating system code (5 when there is none) in `error`.
    std::ptrdiff_t read(char* buffer, std::size_t size, int& error) const;
    // True when standard input is a callback: it may wait at every read.
    bool input_is_callback() const noexcept { return s_.read != nullptr; }
    int input_descriptor() const noexcept { return s_.input; }
    // True when standard output is a callback; else its descriptor.
    bool output_is_callback() const noexcept { return s_.write != nullptr; }
    int output_descriptor() const noexcept { return s_.output; }

    // Writes all of `size` bytes to stream 1 or 2: 0, an errno value, or -1
    // when nothing could be written and the system said no more.
    int write(int stream, const char* data, std::size_t size) const;
    void write(int stream, const std::string& text) const { write(stream, text.data(), text.size()); }

    // Whether stream 1 or 2 goes to a terminal.
    bool terminal(int stream) const noexcept;

private:
    TamselToolStreams s_{};
};

// How failures are written during a run: in JSON (the listing's --json) or
// as text, coloured or not.
struct FailureForm {
    bool json = false;
    bool color = false;
};

// Where the walk of the run stands: the script's name and its walker (null
// between walks), for a failure that only the Windows filter sees.
struct WalkPlace {
    std::string file;
    const Walker* walker = nullptr;
};

struct Run {
    Streams streams;
    FailureForm form;
    WalkPlace place;
};

// The calling thread's run, or the process's own outside one.
Run& current_run() noexcept;

// Makes `run` the calling thread's for as long as this lives.
class RunScope {
public:
    explicit RunScope(Run& run) noexcept;
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    Run* before_;
};

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_RUN_HPP
