// The command-line host's output (see output.hpp).
#include "output.hpp"

#include <algorithm>
#include <cstring>

#include "render.hpp"
#include "run.hpp"

namespace tamsel::tool {

// Bytes still held go out here. After a failed write there is nothing to send, and a WriteError is
// swallowed because one leaving a destructor would end the program.
Output::~Output() {
    if (failed_ || used_ == 0) return;
    try {
        flush();
    } catch (const WriteError&) {
    }
}

void Output::write_all(const char* data, std::size_t size) {
    // Zero means all went well, a positive result is an errno value for strerror, and a negative
    // one has no errno to explain it.
    const int error = current_run().streams.write(stream_, data, size);
    if (error != 0) {
        failed_ = true;
        used_ = 0;
        throw WriteError(std::string("cannot write the output: ") + (error > 0 ? std::strerror(error) : "nothing written"));
    }
}

void Output::try_flush() noexcept {
    try {
        flush();
    } catch (const std::exception& e) {
        // The kept message is never cleared, so every later flush throws it again.
        if (error_.empty()) error_ = e.what();
    }
}

void Output::flush() {
    if (!error_.empty()) throw WriteError(error_);
    if (used_ == 0) return;
    const std::size_t n = used_;
    // Emptied before the write, so that bytes whose write throws are not sent a second time.
    used_ = 0;
    write_all(buffer_.get(), n);
}

void Output::put_number(std::uint64_t n, int width) {
    const std::size_t field = width > 0 ? static_cast<std::size_t>(width) : 0;
    // A width of 30 with n = 42 takes this path: 28 blanks, then the two digits.
    if (field > kNumberRoom) {
        DecimalRoom room;
        const std::string_view digits = decimal(n, room);
        if (field > digits.size()) put_padded("", field - digits.size());
        put(digits);
        return;
    }
    if (kBufferSize - used_ < kNumberRoom) flush();
    used_ = static_cast<std::size_t>(write_number(buffer_.get() + used_, n, field) - buffer_.get());
}

void Output::put_padded(std::string_view text, std::size_t width) {
    put(text);
    if (text.size() >= width) return;
    const std::size_t n = width - text.size();
    if (n > kBufferSize - used_) flush();
    std::memset(buffer_.get() + used_, ' ', n);
    used_ += n;
}

void Output::put_escaped(std::string_view bytes) {
    // An escape takes up to four characters (\x00), so an empty buffer takes at most 65536 bytes
    // directly; longer texts go through a string.
    if (bytes.size() > (kBufferSize - used_) / 4) {
        flush();
        if (bytes.size() > kBufferSize / 4) {
            std::string out;
            append_escaped(out, bytes);
            put(out);
            return;
        }
    }
    // The flush above is the same whether the room holds the stores ahead or not.
    char* const at = buffer_.get() + used_;
    // The faster form may store up to kStoreAhead bytes past its end, so it needs that much room
    // beyond the worst case.
    char* const end = kBufferSize - used_ - bytes.size() * 4 >= kStoreAhead ? escape_ahead(at, bytes) : escape_into(at, bytes);
    used_ = static_cast<std::size_t>(end - buffer_.get());
}

void Output::put_json(std::string_view bytes) {
    if (kBufferSize - used_ < 2 || bytes.size() > (kBufferSize - used_ - 2) / 6) {
        flush();
        if (bytes.size() > (kBufferSize - 2) / 6) {
            std::string out;
            append_json(out, bytes);
            put(out);
            return;
        }
    }
    char* const at = buffer_.get() + used_;
    char* const end =
        kBufferSize - used_ - 2 - bytes.size() * 6 >= kStoreAhead ? json_ahead(at, bytes) : json_into(at, bytes);
    used_ = static_cast<std::size_t>(end - buffer_.get());
}

}  // namespace tamsel::tool
