// Content-Length framing (see rpc.hpp).
#include "rpc.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tamsel::tool::lsp {

namespace {

// Moves JSON-RPC messages over file descriptors. On the way in, next() takes header bytes through
// byte() and body blocks straight from the buffer, and both call fill() when that is used up; pos_
// and end_ bound what is still unread, so bytes read ahead serve the following message. On the way
// out, write() sends header and body under one lock. Either side stays failed after its first
// failure.
constexpr std::size_t kBuffer = std::size_t{1} << 16;
// A header line longer than this is no header a client sends.
constexpr std::size_t kLongestHeader = 4096;

bool ascii_equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

FrameReader::FrameReader(int fd, std::uint64_t max_body)
    : fd_(fd), max_body_(max_body), buffer_(std::make_unique<char[]>(kBuffer)) {}

bool FrameReader::fill() {
    // Also set at the end of the input, so no further read is tried. fill() overwrites the buffer,
    // so it may be called only when pos_ equals end_.
    if (failed_) return false;
    for (;;) {
#if defined(_WIN32)
        const int n = _read(fd_, buffer_.get(), static_cast<unsigned>(kBuffer));
#else
        const ssize_t n = ::read(fd_, buffer_.get(), kBuffer);
#endif
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            return false;
        }
        pos_ = 0;
        end_ = static_cast<std::size_t>(n);
        return true;
    }
}

int FrameReader::byte() {
    if (pos_ == end_ && !fill()) return -1;
    // Through unsigned char, so that byte 0xFF is 255 and not the -1 that means no byte.
    return static_cast<unsigned char>(buffer_[pos_++]);
}

FrameReader::Result FrameReader::next(std::string& body, std::string& error) {
    body.clear();
    error.clear();
    bool have_length = false, bad_length = false, any = false;
    std::uint64_t length = 0;
    std::string line;
    for (;;) {
        // One header line, up to its CR LF (a bare LF is taken too).
        line.clear();
        bool too_long = false;
        int c;
        while ((c = byte()) >= 0 && c != '\n') {
            if (line.size() < kLongestHeader) line += static_cast<char>(c);
            else too_long = true;
        }
        // An input that stops between messages is a normal end; inside a header it is a failure.
        if (c < 0) return any || !line.empty() ? Result::Failed : Result::End;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) {
            if (!any) continue;  // blank lines between messages
            break;
        }
        any = true;
        if (too_long) {
            bad_length = true;
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            bad_length = true;
            continue;
        }
        if (!ascii_equal_nocase(std::string_view(line).substr(0, colon), "content-length")) continue;
        std::size_t i = colon + 1;
        while (i < line.size() && line[i] == ' ') ++i;
        std::uint64_t n = 0;
        std::size_t digits = 0;
        // At most 19 digits are taken, and the largest such number, 9999999999999999999, fits 64
        // bits. A 20th digit stays behind, i stops short of the line's end and the field counts as
        // malformed.
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 19; ++i, ++digits)
            n = n * 10 + static_cast<unsigned>(line[i] - '0');
        while (i < line.size() && line[i] == ' ') ++i;
        if (digits == 0 || i != line.size()) {
            bad_length = true;
            continue;
        }
        have_length = true;
        length = n;
    }
    if (!have_length || bad_length) {
        error = have_length ? "a malformed header field" : "a message without a Content-Length header";
        return Result::BadFrame;
    }
    // A body over the limit is still read to its end, only not stored, so that the next call
    // starts at the next header.
    const bool keep = length <= max_body_;
    if (keep) body.reserve(static_cast<std::size_t>(length));
    while (length > 0) {
        if (pos_ == end_ && !fill()) return Result::Failed;
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(length, end_ - pos_));
        if (keep) body.append(buffer_.get() + pos_, take);
        pos_ += take;
        length -= take;
    }
    if (!keep) {
        error = "a message longer than the server takes";
        return Result::TooLarge;
    }
    return Result::Message;
}

bool FrameWriter::write_all(const char* p, std::size_t n) {
    // One call may take just a part, say 60 of 100 bytes; the loop then goes on with the other 40.
    // A result of 0 counts as a failure, or the loop might never end.
    while (n > 0) {
#if defined(_WIN32)
        const int w = _write(fd_, p, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
#else
        const ssize_t w = ::write(fd_, p, n);
#endif
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool FrameWriter::write(const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return false;
    const std::string head = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    // After a failure the client may hold part of a frame and would take anything sent later for
    // its rest; hence failed_ is never cleared.
    if (!write_all(head.data(), head.size()) || !write_all(body.data(), body.size())) failed_ = true;
    return !failed_;
}

}  // namespace tamsel::tool::lsp
