// The language server's transport: JSON-RPC messages framed by a
// "Content-Length: N" header (other header fields are read and ignored), a
// blank line, then N bytes of JSON.
//
// The reader is fed bytes as they arrive, in pieces of any size, and hands
// out each frame once its last byte came: a body grows only as its bytes
// come, so an announced length costs nothing until it is sent, and a body
// over the limit is read past without being kept.  It does no reading of its
// own: the serve loop reads the descriptor (serve.cpp), a test or the fuzz
// target feeds it bytes of their own.
#ifndef TAMSEL_TOOL_LSP_TRANSPORT_HPP
#define TAMSEL_TOOL_LSP_TRANSPORT_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::tool::lsp {

struct Frame {
    enum class Kind {
        Message,   // `body` holds one message
        BadFrame,  // a header that gives no usable length; `error` says why
        TooLarge,  // a body over the limit, read past; `error` says how large
    } kind = Kind::Message;
    std::string body;
    std::string error;
};

class FrameReader {
public:
    // The longest header line taken; a longer one makes its header bad.
    static constexpr std::size_t kLongestHeaderLine = 4096;
    // The most header lines in front of one body.
    static constexpr std::size_t kMostHeaderLines = 64;

    // Bodies longer than `max_body` bytes are read past and reported.
    explicit FrameReader(std::uint64_t max_body);

    // Takes the next bytes of the input and appends the frames they
    // complete to `out`.
    void feed(std::string_view bytes, std::vector<Frame>& out);

    // Whether the input so far ends inside a frame (a header begun, or a
    // body short of its length).
    bool inside_frame() const noexcept;

    // What the body being read holds so far, for tests of its growth.
    const std::string& pending_body() const noexcept { return body_; }

private:
    void header_line(std::vector<Frame>& out);
    void end_of_header(std::vector<Frame>& out);

    std::uint64_t max_body_;
    enum class State { Header, Body } state_ = State::Header;
    // The header being read.
    std::string line_;
    bool line_too_long_ = false;
    std::size_t lines_ = 0;
    bool have_length_ = false;
    std::string problem_;  // why the header is bad; empty while it is good
    std::uint64_t length_ = 0;
    // The body being read.
    std::uint64_t left_ = 0;
    bool keep_ = true;
    std::string body_;
};

// One message with its header, as it goes out.
std::string frame(std::string_view body);

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_TRANSPORT_HPP
