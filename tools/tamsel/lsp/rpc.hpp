// The language server's transport: JSON-RPC messages framed by a
// "Content-Length: N" header (other header fields are read and ignored),
// a blank line, then N bytes of JSON, over a pair of file descriptors.
#ifndef TAMSEL_TOOL_LSP_RPC_HPP
#define TAMSEL_TOOL_LSP_RPC_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace tamsel::tool::lsp {

class FrameReader {
public:
    // Reads from `fd`; a body longer than `max_body` bytes is read past and
    // reported as TooLarge, so one hostile message costs no memory.
    explicit FrameReader(int fd, std::uint64_t max_body);

    enum class Result {
        Message,   // `body` holds one message
        BadFrame,  // a header without a usable Content-Length: read past, `error` says why
        TooLarge,  // a body over the limit: read past
        End,       // the input ended (the client went away)
        Failed,    // the input cannot be read
    };
    Result next(std::string& body, std::string& error);

private:
    // The next byte, or -1 at the end or on a failure of the read.
    int byte();
    bool fill();

    int fd_;
    std::uint64_t max_body_;
    std::unique_ptr<char[]> buffer_;
    std::size_t pos_ = 0, end_ = 0;
    bool failed_ = false;
};

class FrameWriter {
public:
    explicit FrameWriter(int fd) : fd_(fd) {}
    // Writes one message whole; false once a write failed (the client went
    // away), after which nothing more is written.
    bool write(const std::string& body);
    bool failed() const noexcept { return failed_; }

private:
    bool write_all(const char* p, std::size_t n);
    int fd_;
    bool failed_ = false;
    std::mutex mutex_;
};

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_RPC_HPP
