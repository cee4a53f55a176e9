// The command-line host's output: bytes gathered in a large buffer and
// written to a stream of the run (run.hpp) in big writes, every write checked.
//
// Texts go in in bulk: the escaped and JSON forms (see render.hpp) are
// written straight into the buffer, eight bytes that need no escape copied at
// a time, so a command costs a few copies and no formatting call.  A write
// that fails throws WriteError, whose message says why; the host ends with
// exit status 2.
#ifndef TAMSEL_TOOL_OUTPUT_HPP
#define TAMSEL_TOOL_OUTPUT_HPP

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tamsel::tool {

struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Output {
public:
    // The size at which the buffer is written out.
    static constexpr std::size_t kBufferSize = std::size_t{1} << 18;

    // Output to stream 1 (standard output) or 2 (standard error) of the run.
    // The buffer is not zeroed: only the bytes written into it are read.
    explicit Output(int stream) : stream_(stream), buffer_(new char[kBufferSize]) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    // Writes what is left; a failure here is lost, so callers flush first.
    ~Output();

    void put(std::string_view bytes) {
        if (bytes.size() > kBufferSize - used_) {
            flush();
            if (bytes.size() > kBufferSize) {
                write_all(bytes.data(), bytes.size());
                return;
            }
        }
        std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }
    void put(char c) {
        if (used_ == kBufferSize) flush();
        buffer_[used_++] = c;
    }
    // Room for `n` bytes at the end of the buffer (written out first when
    // they do not fit), for the caller to write into and then commit();
    // null when `n` is more than the buffer holds.  Throws WriteError.
    char* room(std::size_t n) {
        if (n > kBufferSize - used_) {
            flush();
            if (n > kBufferSize) return nullptr;
        }
        return buffer_.get() + used_;
    }
    // Room for `n` bytes at the end of the buffer when it has them, else null
    // (nothing written out): for a caller that writes a record in one go
    // when it fits and piece by piece when not, so that the buffer is written
    // out where the pieces would have it.
    char* spare(std::size_t n) noexcept { return n <= kBufferSize - used_ ? buffer_.get() + used_ : nullptr; }
    // Takes the bytes written into room() or spare() up to `end`.
    void commit(const char* end) noexcept { used_ = static_cast<std::size_t>(end - buffer_.get()); }
    // An unsigned number in decimal, right-aligned in `width` characters.
    void put_number(std::uint64_t n, int width = 0);
    // The room put_number asks for: a number of up to 20 digits (a wider
    // field is written as blanks, then the number).
    static constexpr std::size_t kNumberRoom = 20;
    // `text` followed by blanks up to `width` characters.
    void put_padded(std::string_view text, std::size_t width);
    // The escaped form of `bytes` (render.hpp), without quotes.
    void put_escaped(std::string_view bytes);
    // `bytes` as a JSON string, quotes included.
    void put_json(std::string_view bytes);

    // Writes the buffer out.  Throws WriteError (also for a failure that
    // try_flush met before).
    void flush();
    // Writes the buffer out without throwing; a failure is kept and thrown by
    // the next flush.  For callers that must not throw (a read callback).
    void try_flush() noexcept;

    int stream() const noexcept { return stream_; }

private:
    void write_all(const char* data, std::size_t size);

    int stream_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
    std::string error_;
};

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_OUTPUT_HPP
