// Low-level reading of a TamselScriptFile: the end test and the read line.
//
// Shared by the library and the host kit, so that a host reading a line
// between library calls and the library itself cut lines the same way and
// move the one read position alike.  Nothing here throws on its own: a failure
// is recorded in `file->last_error` (code 104 when the file is not open for
// reading, otherwise the refill's code) for the caller's failure check, which
// takes it (see take_failure) and raises it.
//
// Lines: LF and CR LF end a line and are consumed with it.  A CR anywhere in a
// line is dropped.  A line has no length limit; buffered bytes are searched
// with memchr, so a line costs time linear in its length however many refills
// it spans.  In CR LF mode a character 26 ends the input: a line stops in
// front of it, the read position stays on it, and every later end test is
// true and every later read line yields nothing.
#ifndef TAMSEL_DETAIL_SCRIPT_READER_HPP
#define TAMSEL_DETAIL_SCRIPT_READER_HPP

#include "tamsel/detail/cxx20.hpp"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tamsel/tamsel.h"

namespace tamsel::detail {

// The failure code of an operation on a file that is not open for reading.
constexpr std::int32_t kNotOpenForInput = 104;
// The end-of-file character of CR LF mode (Ctrl+Z).
constexpr char kEndOfFileChar = 26;

// Takes the failure not yet reported, leaving the file clean: 0 for none.
inline std::int32_t take_failure(TamselScriptFile* file) noexcept {
    const std::int32_t code = file->last_error;
    file->last_error = 0;
    return code;
}

// Makes at least one byte available at buffer[pos], refilling as needed.
// Returns false at the end of input or on a failure (recorded).  A refill
// that brings no byte and does not report the end is taken as the end, so a
// faulty source can never make a read spin.
inline bool buffer_ready(TamselScriptFile* file) noexcept {
    if (file->pos < file->end) return true;
    if (file->at_end != 0 || file->refill == nullptr) {
        file->at_end = 1;
        return false;
    }
    const std::int32_t code = file->refill(file);
    if (code != 0) {
        file->last_error = code;
        return false;
    }
    if (file->pos < file->end) return true;
    file->at_end = 1;
    return false;
}

inline bool open_for_input(TamselScriptFile* file) noexcept {
    if (file->mode == TAMSEL_FILE_INPUT) return true;
    file->last_error = kNotOpenForInput;
    return false;
}

// The end test: true at the end of input (or on a failure, which it records).
// Consumes nothing.
inline bool end_test(TamselScriptFile* file) noexcept {
    if (!open_for_input(file)) return true;
    if (!buffer_ready(file)) return true;
    return file->crlf != 0 && file->buffer[file->pos] == kEndOfFileChar;
}

// Appends `data` to the sink with every CR left out.
template <class Sink>
void append_without_cr(Sink& sink, const char* data, std::size_t length) {
    while (length != 0) {
        const void* cr = std::memchr(data, '\r', length);
        if (cr == nullptr) {
            sink.append(data, length);
            return;
        }
        const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
        sink.append(data, n);
        data += n + 1;
        length -= n + 1;
    }
}

// The read line: appends the next line (without its line end and without CR
// characters) to the sink, which the caller has emptied, and moves the read
// position behind the line and its line end.  Returns true when a line was
// read, false when no character was left (the position stays where it is).
// On a failure, recorded in last_error, the sink holds the characters read
// before it and the position stays behind them.  `sink.append(const char*,
// std::size_t)` may throw; the position then stays in front of the bytes it
// was handed.
template <class Sink>
bool read_line(TamselScriptFile* file, Sink& sink) {
    if (!open_for_input(file)) return false;
    bool consumed = false;
    while (buffer_ready(file)) {
        const char* chunk = file->buffer + file->pos;
        std::size_t length = file->end - file->pos;
        const void* lf = std::memchr(chunk, '\n', length);
        if (lf != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(lf) - chunk);
        bool stop_at_eof = false;
        if (file->crlf != 0) {
            if (const void* sub = std::memchr(chunk, kEndOfFileChar, length)) {
                length = static_cast<std::size_t>(static_cast<const char*>(sub) - chunk);
                stop_at_eof = true;
            }
        }
        append_without_cr(sink, chunk, length);
        if (length != 0) consumed = true;
        file->pos += static_cast<std::uint32_t>(length);
        if (stop_at_eof) break;
        if (lf != nullptr) {
            ++file->pos;  // the LF
            consumed = true;
            break;
        }
    }
    if (consumed) ++file->lines_read;
    return consumed;
}

// True when the bytes hold a CR, or (with `eof_char`) a character 26.  Looks
// at sixteen bytes at a time where the processor has SSE2, else eight, the
// last step overlapping the one before it: a line of ordinary text is passed
// in one sweep, with no byte looked at alone unless the line is shorter than
// a step.
inline bool has_cr_or_eof_char(const char* p, std::size_t n, bool eof_char) noexcept {
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i sub = _mm_set1_epi8(eof_char ? kEndOfFileChar : '\r');
        const auto any = [&](std::size_t at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, sub))) != 0;
        };
        for (std::size_t i = 0; i + 16 < n; i += 16)
            if (any(i)) return true;
        return any(n - 16);
    }
#endif
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t cr = kOnes * 0x0D;
    const std::uint64_t sub = eof_char ? kOnes * 0x1A : cr;
    // Non-zero when a byte of the eight at `at` is a CR or a character 26.
    const auto any = [&](std::size_t at) {
        std::uint64_t w;
        std::memcpy(&w, p + at, 8);
        const std::uint64_t a = w ^ cr, b = w ^ sub;
        return ((((a - kOnes) & ~a) | ((b - kOnes) & ~b)) & kHigh) != 0;
    };
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (any(i)) return true;
        return any(n - 8);
    }
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] == '\r' || (eof_char && p[i] == kEndOfFileChar)) return true;
    return false;
}

// The read line's quick path: when the next line lies whole in the buffer and
// holds no character that needs care (no CR other than one in front of its
// LF, and in CR LF mode no character 26), consumes it with its line end and
// sets `data` and `length` to its characters in the buffer, valid until the
// next refill.  Returns false, consuming nothing, for every other case; the
// read line handles those.
inline bool take_buffered_line(TamselScriptFile* file, const char*& data, std::size_t& length) noexcept {
    if (file->mode != TAMSEL_FILE_INPUT || file->pos >= file->end) return false;
    const char* chunk = file->buffer + file->pos;
    const void* lf = std::memchr(chunk, '\n', file->end - file->pos);
    if (lf == nullptr) return false;
    const auto full = static_cast<std::size_t>(static_cast<const char*>(lf) - chunk);
    std::size_t n = full;
    if (n != 0 && chunk[n - 1] == '\r') --n;
    if (has_cr_or_eof_char(chunk, n, file->crlf != 0)) return false;
    file->pos += static_cast<std::uint32_t>(full + 1);
    ++file->lines_read;
    data = chunk;
    length = n;
    return true;
}

}  // namespace tamsel::detail

#endif  // TAMSEL_DETAIL_SCRIPT_READER_HPP
