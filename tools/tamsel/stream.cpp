// Reading a script as it streams (see stream.hpp).
#include "stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "run.hpp"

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
// The failure code of a refill that found no room for the line: the code of
// "not enough memory" of the library's home platform.
constexpr std::int32_t kNoRoom = 8;
// The most bytes one refill hands over: the record counts in 32 bits, and a
// piece of a read block's size keeps longer lines (the tests have some) on
// the path that hands one line over in pieces.
constexpr std::uint64_t kLargestPiece = std::uint64_t{1} << 20;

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
    : name_(path == "-" ? "<stdin>" : path), read_buffer_(std::make_unique<char[]>(kReadSize)) {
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
    : name_(std::move(name)), read_buffer_(std::make_unique<char[]>(kReadSize)) {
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

bool ScriptStream::read_more(std::int32_t& error) {
    if (source_ended_) return false;
    if (may_wait_ && on_wait_) on_wait_();
    std::ptrdiff_t n;
    if (in_memory_) {
        n = static_cast<std::ptrdiff_t>(std::min(memory_.size(), kReadSize));
        std::memcpy(read_buffer_.get(), memory_.data(), static_cast<std::size_t>(n));
        memory_.remove_prefix(static_cast<std::size_t>(n));
    } else if (from_streams_) {
        int code = 0;
        n = current_run().streams.read(read_buffer_.get(), kReadSize, code);
        if (n < 0) error = code;
    } else {
        // The descriptor is read as the run's standard input is.
        int code = 0;
        n = Streams(TamselToolStreams{fd_, 1, 2, nullptr, nullptr, nullptr, 0, 0}).read(read_buffer_.get(), kReadSize, code);
        if (n < 0) error = code;
    }
    if (n < 0) return false;
    if (n == 0) {
        source_ended_ = true;
        return false;
    }
    read_pos_ = 0;
    read_end_ = static_cast<std::size_t>(n);
    return true;
}

bool ScriptStream::next_line(std::int32_t& error) {
    bool started = false;
    for (;;) {
        if (read_pos_ == read_end_ && !read_more(error)) return started;
        if (!started) {
            starts_.push_back(base_ + window_.size());
            last_start_ = base_ + window_.size();
            started = true;
        }
        const char* from = read_buffer_.get() + read_pos_;
        const std::size_t n = read_end_ - read_pos_;
        const void* lf = std::memchr(from, '\n', n);
        const std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) + 1 : n;
        window_.append(from, take);
        read_pos_ += take;
        if (lf) return true;
    }
}

void ScriptStream::drop_lines_before(std::uint32_t line) {
    if (line <= first_ || starts_.empty()) return;
    const std::size_t drop = std::min<std::size_t>(line - first_, starts_.size());
    const std::uint64_t new_base = drop < starts_.size() ? starts_[drop] : base_ + window_.size();
    window_.erase(0, static_cast<std::size_t>(new_base - base_));
    base_ = new_base;
    handed_ = std::max(handed_, base_);
    // Most calls drop the one line handed over before: popped, which costs
    // less than the general erase.
    if (drop <= 4)
        for (std::size_t i = 0; i < drop; ++i) starts_.pop_front();
    else
        starts_.erase(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(drop));
    first_ += static_cast<std::uint32_t>(drop);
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
    if (handed_ == base_ + window_.size()) {
        std::int32_t error = 0;
        if (!next_line(error)) {
            if (error != 0) return error;
            file->at_end = 1;
            return 0;
        }
        if (on_remark_) {
            const auto at = static_cast<std::size_t>(last_start_ - base_);
            if (window_.size() > at && window_[at] == ';') on_remark_(lines_fed(), raw_line(lines_fed()));
        }
    }
    const std::uint64_t piece = std::min<std::uint64_t>(base_ + window_.size() - handed_, kLargestPiece);
    file->buffer = window_.data() + (handed_ - base_);
    file->end = static_cast<std::uint32_t>(piece);
    handed_ += piece;
    return 0;
}

std::string_view ScriptStream::raw_line(std::uint32_t n) const noexcept {
    if (!has_line(n)) return {};
    const std::size_t i = n - first_;
    const std::uint64_t from = starts_[i];
    const std::uint64_t to = i + 1 < starts_.size() ? starts_[i + 1] : base_ + window_.size();
    return without_line_end(window_.data() + (from - base_), static_cast<std::size_t>(to - from));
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
    if (!crlf() || starts_.empty()) return 0;
    const std::uint64_t last_start = starts_.back();
    const std::string_view last(window_.data() + (last_start - base_),
                                static_cast<std::size_t>(base_ + window_.size() - last_start));
    const std::size_t sub = last.find('\x1a');
    if (sub == std::string_view::npos) return 0;
    std::uint64_t behind = last.size() - sub - 1 + (read_end_ - read_pos_);
    std::int32_t error = 0;
    if (behind == 0 && read_more(error)) behind = read_end_ - read_pos_;
    return std::min(behind, limit);
}

}  // namespace tamsel::tool
