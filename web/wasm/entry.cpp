// The command for a page: one call of tamsel_tool_run (tamsel/tool/tamsel_tool.h)
// on descriptors of the module's own file system, so that every subcommand,
// the language server included, reads and writes bytes as it does on a
// system's descriptors.
//
//   tamsel_web_run(argc, argv)   runs the command and returns its exit status
//
// Before the call the caller puts the bytes of standard input in the file
// kInput; after it, standard output and standard error are the files
// kOutput and kErrors (tamsel-core.mjs does both).  Nothing else is kept
// between runs.
#include <fcntl.h>
#include <unistd.h>

#include "tamsel/tool/tamsel_tool.h"

namespace {

constexpr const char* kInput = "/tmp/tamsel-stdin";
constexpr const char* kOutput = "/tmp/tamsel-stdout";
constexpr const char* kErrors = "/tmp/tamsel-stderr";

// The descriptor of a file opened for the run, closed when the run ends.
class Descriptor {
public:
    Descriptor(const char* path, int flags) : fd_(::open(path, flags, 0644)) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

extern "C" int tamsel_web_run(int argc, const char* const* argv) {
    const Descriptor input(kInput, O_RDONLY | O_CREAT);
    const Descriptor output(kOutput, O_WRONLY | O_CREAT | O_TRUNC);
    const Descriptor errors(kErrors, O_WRONLY | O_CREAT | O_TRUNC);
    if (input.get() < 0 || output.get() < 0 || errors.get() < 0) return 2;
    TamselToolStreams streams{};
    streams.input = input.get();
    streams.output = output.get();
    streams.errors = errors.get();
    return tamsel_tool_run(argc, argv, &streams);
}
