// The command-line host's output (see output.hpp).
#include "output.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "render.hpp"
#include "run.hpp"

namespace tamsel::tool {

Output::~Output() {
    if (failed_ || used_ == 0) return;
    try {
        flush();
    } catch (const WriteError&) {
    }
}

void Output::write_all(const char* data, std::size_t size) {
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
        if (error_.empty()) error_ = e.what();
    }
}

void Output::flush() {
    if (!error_.empty()) throw WriteError(error_);
    if (used_ == 0) return;
    const std::size_t n = used_;
    used_ = 0;
    write_all(buffer_.get(), n);
}

void Output::put_number(std::uint64_t n, int width) {
    // At most 20 digits; a wider field is blanks in front of them.
    const std::size_t digits_room = 20;
    const std::size_t field = width > 0 ? static_cast<std::size_t>(width) : 0;
    if (field > digits_room) {
        DecimalRoom room;
        const std::string_view digits = decimal(n, room);
        if (field > digits.size()) put_padded("", field - digits.size());
        put(digits);
        return;
    }
    if (kBufferSize - used_ < digits_room) flush();
    if constexpr (std::endian::native == std::endian::little) {
        if (n < 100000000 && field <= 8) {
            // Up to eight digits gathered in a register, first digit in the
            // lowest byte, and stored over eight blanks: stores only, as a
            // load of bytes just stored one by one waits for them.
            std::uint64_t word = 0;
            std::size_t count = 0;
            do {
                word = (word << 8) | static_cast<std::uint64_t>('0' + n % 10);
                n /= 10;
                ++count;
            } while (n != 0);
            const std::size_t length = std::max(field, count);
            char* const place = buffer_.get() + used_;
            const std::uint64_t blanks = 0x2020202020202020ull;
            std::memcpy(place, &blanks, 8);
            std::memcpy(place + (length - count), &word, 8);
            used_ += length;
            return;
        }
    }
    // The digits are written from the back of a 20-byte field in the buffer,
    // then moved to the front of the number's place (blanks first).
    char* const place = buffer_.get() + used_;
    char digits[20];
    char* p = digits + sizeof digits;
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    const auto count = static_cast<std::size_t>(digits + sizeof digits - p);
    const std::size_t blanks = field > count ? field - count : 0;
    std::memset(place, ' ', blanks);
    std::memcpy(place + blanks, p, count);
    used_ += blanks + count;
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
    if (bytes.size() > (kBufferSize - used_) / 4) {
        flush();
        if (bytes.size() > kBufferSize / 4) {
            std::string out;
            append_escaped(out, bytes);
            put(out);
            return;
        }
    }
    used_ = static_cast<std::size_t>(escape_into(buffer_.get() + used_, bytes) - buffer_.get());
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
    used_ = static_cast<std::size_t>(json_into(buffer_.get() + used_, bytes) - buffer_.get());
}

}  // namespace tamsel::tool
