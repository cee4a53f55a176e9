// Reading a script as it streams (see stream.hpp).
#include "stream.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <utility>

#include "run.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tamsel::tool {

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 16;
// The buffer's first size: a block and the lines kept from the one before.
constexpr std::size_t kFirstCapacity = 2 * kReadSize;
// The failure code of a refill that found no room for the line: the code of
// "not enough memory" of the library's home platform.
constexpr std::int32_t kNoRoom = 8;
// The most bytes one refill hands over: the record counts in 32 bits, and a
// piece of a read block's size keeps longer lines (the tests have some) on
// the path that hands one line over in pieces.
constexpr std::uint64_t kLargestPiece = std::uint64_t{1} << 20;

// The first LF of `p[0, n)`, null when there is none.  A script's lines are
// short: sixteen bytes are looked at in one step, inline, which costs a line
// a few instructions where a call of memchr costs it some fifty.
inline const char* find_lf(const char* p, std::size_t n) noexcept {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    for (; n >= 16; p += 16, n -= 16) {
        const auto hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lf)));
        if (hits != 0) return p + std::countr_zero(hits);
    }
#endif
    return static_cast<const char*>(std::memchr(p, '\n', n));
}

std::string open_failure(int e) {
    switch (e) {
    case ENOENT: return "File not found";
    case EACCES:
    case EPERM: return "File access denied";
    default: return std::strerror(e);
    }
}

}  // namespace

ScriptStream::ScriptStream(const std::string& path, LineEnds line_ends)
    : name_(path == "-" ? "<stdin>" : path), buffer_(new char[kFirstCapacity]), capacity_(kFirstCapacity) {
    set_up_record(line_ends);
    if (path == "-" && current_run().streams.input_is_callback()) {
        from_streams_ = true;
        may_wait_ = true;
        return;
    }
    if (path == "-") {
        fd_ = current_run().streams.input_descriptor();
#if defined(_WIN32)
        _setmode(fd_, _O_BINARY);
#endif
    } else {
#if defined(_WIN32)
        fd_ = _open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
        do {
            fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd_ < 0 && errno == EINTR);
#endif
        if (fd_ < 0) throw OpenError(open_failure(errno));
        own_fd_ = true;
    }
    struct stat st {};
    if (fstat(fd_, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            if (own_fd_) close(fd_);
            fd_ = -1;
            throw OpenError("is a directory, not a script");
        }
        may_wait_ = !S_ISREG(st.st_mode);
    }
}

ScriptStream::ScriptStream(std::string_view bytes, std::string name, LineEnds line_ends)
    : name_(std::move(name)), buffer_(new char[kFirstCapacity]), capacity_(kFirstCapacity) {
    memory_ = bytes;
    in_memory_ = true;
    set_up_record(line_ends);
}

void ScriptStream::set_up_record(LineEnds line_ends) noexcept {
    record_.refill = &ScriptStream::refill;
    record_.source = this;
    record_.mode = TAMSEL_FILE_INPUT;
    record_.crlf = line_ends == LineEnds::CrLf ? 1 : 0;
}

ScriptStream::~ScriptStream() {
    if (own_fd_ && fd_ >= 0) close(fd_);
}

void ScriptStream::make_room() {
    if (capacity_ - filled_ >= kReadSize) return;
    const auto keep = static_cast<std::size_t>(kept_from() - base_);
    const std::size_t held = filled_ - keep;
    if (capacity_ - held >= kReadSize) {
        std::memmove(buffer_.get(), buffer_.get() + keep, held);
    } else {
        const std::size_t grown = std::max(capacity_ * 2, held + kReadSize);
        std::unique_ptr<char[]> bigger(new char[grown]);
        std::memcpy(bigger.get(), buffer_.get() + keep, held);
        buffer_ = std::move(bigger);
        capacity_ = grown;
    }
    base_ += keep;
    filled_ = held;
}

bool ScriptStream::read_more(std::int32_t& error) {
    if (source_ended_) return false;
    if (may_wait_ && on_wait_) on_wait_();
    make_room();
    char* const into = buffer_.get() + filled_;
    std::ptrdiff_t n;
    if (in_memory_) {
        n = static_cast<std::ptrdiff_t>(std::min(memory_.size(), kReadSize));
        std::memcpy(into, memory_.data(), static_cast<std::size_t>(n));
        memory_.remove_prefix(static_cast<std::size_t>(n));
    } else if (from_streams_) {
        int code = 0;
        n = current_run().streams.read(into, kReadSize, code);
        if (n < 0) error = code;
    } else {
        // The descriptor is read as the run's standard input is.
        int code = 0;
        n = Streams(TamselToolStreams{fd_, 1, 2, nullptr, nullptr, nullptr, 0, 0}).read(into, kReadSize, code);
        if (n < 0) error = code;
    }
    if (n < 0) return false;
    if (n == 0) {
        source_ended_ = true;
        return false;
    }
    filled_ += static_cast<std::size_t>(n);
    return true;
}

bool ScriptStream::next_line(std::int32_t& error) {
    // The line begins behind the last one; the bytes up to `scanned` are
    // known to hold no LF.
    const std::uint64_t start = lines_end_;
    std::uint64_t scanned = start;
    for (;;) {
        if (scanned == base_ + filled_ && !read_more(error)) {
            if (scanned == start) return false;
            break;  // a last line without LF, or the bytes before a failed read
        }
        const char* const from = at(scanned);
        const auto n = static_cast<std::size_t>(base_ + filled_ - scanned);
        if (const char* lf = find_lf(from, n)) {
            scanned += static_cast<std::uint64_t>(lf - from) + 1;
            break;
        }
        scanned += n;
    }
    starts_.push_back(start);
    lines_end_ = scanned;
    return true;
}

void ScriptStream::drop_lines_before(std::uint32_t line) {
    if (line <= first_ || kept_lines() == 0) return;
    const std::size_t drop = std::min<std::size_t>(line - first_, kept_lines());
    head_ += drop;
    first_ += static_cast<std::uint32_t>(drop);
    // Most calls drop every line handed over before: the starts are cleared.
    // Otherwise the dropped ones are removed once they are most of them.
    if (head_ == starts_.size()) {
        starts_.clear();
        head_ = 0;
    } else if (head_ >= 64 && head_ * 2 >= starts_.size()) {
        starts_.erase(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    handed_ = std::max(handed_, kept_from());
}

std::int32_t TAMSEL_CALL ScriptStream::refill(TamselScriptFile* file) {
    // Called from inside the library: nothing may be thrown through it, so a
    // line that finds no room is reported as a failure of the read.
    try {
        return static_cast<ScriptStream*>(file->source)->refill_line(file);
    } catch (...) {
        return kNoRoom;
    }
}

std::int32_t ScriptStream::refill_line(TamselScriptFile* file) {
    drop_lines_before(std::min(keep_from_, file->lines_read + 1));
    file->pos = file->end = 0;
    // A line longer than a buffer can tell is handed over in pieces; the
    // library gathers them into one line.
    if (handed_ == lines_end_) {
        std::int32_t error = 0;
        if (!next_line(error)) {
            if (error != 0) return error;
            file->at_end = 1;
            return 0;
        }
        if (on_remark_) {
            const std::uint64_t last_start = starts_.back();
            if (lines_end_ > last_start && *at(last_start) == ';') on_remark_(lines_fed(), raw_line(lines_fed()));
        }
    }
    const std::uint64_t piece = std::min<std::uint64_t>(lines_end_ - handed_, kLargestPiece);
    // The library reads the piece in place; it is not moved before the next refill.
    file->buffer = const_cast<char*>(at(handed_));
    file->end = static_cast<std::uint32_t>(piece);
    handed_ += piece;
    return 0;
}

std::string_view ScriptStream::raw_line(std::uint32_t n) const noexcept {
    if (!has_line(n)) return {};
    const std::uint64_t from = start_of(n);
    const std::uint64_t to = n < lines_fed() ? start_of(n + 1) : lines_end_;
    return without_line_end(at(from), static_cast<std::size_t>(to - from));
}

std::string ScriptStream::line(std::uint32_t n) const {
    std::string out;
    line(n, out);
    return out;
}

void ScriptStream::line(std::uint32_t n, std::string& out) const {
    std::string_view raw = raw_line(n);
    if (crlf()) raw = raw.substr(0, raw.find('\x1a'));
    out.clear();
    for (std::size_t cr = raw.find('\r'); cr != std::string_view::npos; cr = raw.find('\r')) {
        out.append(raw.data(), cr);
        raw.remove_prefix(cr + 1);
    }
    out.append(raw.data(), raw.size());
}

std::uint64_t ScriptStream::bytes_behind_eof_char(std::uint64_t limit) {
    if (!crlf() || kept_lines() == 0) return 0;
    const std::uint64_t last_start = starts_.back();
    const std::string_view last(at(last_start), static_cast<std::size_t>(lines_end_ - last_start));
    const std::size_t sub = last.find('\x1a');
    if (sub == std::string_view::npos) return 0;
    std::uint64_t behind = last.size() - sub - 1 + (base_ + filled_ - lines_end_);
    std::int32_t error = 0;
    if (behind == 0 && read_more(error)) behind = base_ + filled_ - lines_end_;
    return std::min(behind, limit);
}

}  // namespace tamsel::tool
