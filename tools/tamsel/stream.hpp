// Where the command-line host reads a script from: a file, standard input
// ("-"), a pipe or a FIFO, each read once, in one pass, as it streams.
//
// The library reads the script through a TamselScriptFile record whose
// refill hands it one line at a time.  The host keeps the lines handed over
// since the statement it is looking at began (the window), so that it can
// show a statement's source lines in a diagnostic and check them, while its
// memory stays bounded by the longest statement, not by the script.
#ifndef TAMSEL_TOOL_STREAM_HPP
#define TAMSEL_TOOL_STREAM_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tamsel/tamsel.hpp"

namespace tamsel::tool {

// A script that cannot be opened; the message says why.
struct OpenError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ScriptStream {
public:
    // Opens `path` ("-" for the run's standard input).  Throws OpenError.
    ScriptStream(const std::string& path, LineEnds line_ends);
    // A script held in memory, `bytes` (which must outlive the stream),
    // reported under `name`.
    ScriptStream(std::string_view bytes, std::string name, LineEnds line_ends);
    ~ScriptStream();
    ScriptStream(const ScriptStream&) = delete;
    ScriptStream& operator=(const ScriptStream&) = delete;

    // Counts the script's lines from `line` on: the bytes are the script's
    // from that line's first byte (a check taken up again there).  Before
    // the first read.
    void start_at_line(std::uint32_t line) noexcept {
        first_ = keep_from_ = line;
        record_.lines_read = line - 1;
    }
    // The bytes of the lines handed to the library, and whether all of
    // them were handed over (no piece of a line left).
    std::uint64_t bytes_taken() const noexcept { return lines_end_; }
    bool all_handed() const noexcept { return handed_ == lines_end_; }

    // The name diagnostics are reported under.
    const std::string& name() const noexcept { return name_; }
    // The record to hand to the walker; its address stays the same.
    TamselScriptFile& record() noexcept { return record_; }

    // Lines from `line` on are kept (besides the one the library is reading);
    // earlier ones may be dropped at the next refill.
    void keep_from(std::uint32_t line) noexcept { keep_from_ = line; }

    // The number of the last line handed to the library.
    std::uint32_t lines_fed() const noexcept { return first_ + static_cast<std::uint32_t>(kept_lines()) - 1; }
    // True while line `n` is kept.
    bool has_line(std::uint32_t n) const noexcept { return n >= first_ && n <= lines_fed(); }
    // Line `n` as handed over, its line end (LF, CR LF) left out; CRs and
    // characters 26 inside it stay.  Empty when it is not kept.
    std::string_view raw_line(std::uint32_t n) const noexcept;
    // The bytes of the kept lines `first` to `last` as they came, line ends
    // included; empty when `first` is not kept.
    std::string_view raw_span(std::uint32_t first, std::uint32_t last) const noexcept {
        if (!has_line(first)) return {};
        const std::uint32_t end = std::min(last, lines_fed());
        const std::uint64_t from = start_of(first);
        const std::uint64_t to = end < lines_fed() ? start_of(end + 1) : lines_end_;
        return {at(from), static_cast<std::size_t>(to - from)};
    }
    // Calls `f(n, raw_line(n))` for each kept line from `first` to `last` in
    // turn, none when `first` is not kept: the lines of a statement at the
    // cost of one look-up, not one per line.
    template <class F>
    void each_raw_line(std::uint32_t first, std::uint32_t last, F&& f) const {
        if (!has_line(first)) return;
        const std::uint32_t end = std::min(last, lines_fed());
        auto next = starts_.begin() + static_cast<std::ptrdiff_t>(head_ + (first - first_));
        std::uint64_t from = *next;
        for (std::uint32_t n = first; n <= end; ++n) {
            const std::uint64_t to = ++next != starts_.end() ? *next : lines_end_;
            f(n, without_line_end(at(from), static_cast<std::size_t>(to - from)));
            from = to;
        }
    }
    // Line `n` as the library cuts it: without CRs and, in CR LF mode, ending
    // in front of a character 26.
    std::string line(std::uint32_t n) const;
    // The same, into `out` (its room reused).
    void line(std::uint32_t n, std::string& out) const;

    // Called before a read of the source that may wait (a pipe, a FIFO, a
    // terminal), so the host can write out what it has made so far.
    void on_wait(std::function<void()> f) { on_wait_ = std::move(f); }
    // Called with each line that begins with ";" (a remark), its number and
    // text, as it is read from the source.
    void on_remark(std::function<void(std::uint32_t, std::string_view)> f) { on_remark_ = std::move(f); }

    // After the library has stopped at a character 26 (CR LF mode): the
    // bytes behind it, counted up to `limit` (one read of the source at most
    // when none are buffered).  0 when the input ended otherwise.
    std::uint64_t bytes_behind_eof_char(std::uint64_t limit);

    bool crlf() const noexcept { return record_.crlf != 0; }

private:
    // A kept line's bytes without its LF and a CR in front of it.
    static std::string_view without_line_end(const char* data, std::size_t size) noexcept {
        if (size != 0 && data[size - 1] == '\n') --size;
        if (size != 0 && data[size - 1] == '\r') --size;
        return {data, size};
    }
    static std::int32_t TAMSEL_CALL refill(TamselScriptFile* file);
    std::int32_t refill_line(TamselScriptFile* file);
    // Takes the next line (with its LF) of the source into the kept lines,
    // reading more of the source as it needs; false at the end.  Returns an
    // operating system code in `error`.
    bool next_line(std::int32_t& error);
    // Reads the next block of the source behind the bytes held; false at the
    // end.  May move the bytes held (never the kept lines' offsets).
    bool read_more(std::int32_t& error);
    // Room for a block behind the bytes held: the bytes in front of the kept
    // lines given up, the buffer grown when the kept lines fill it.
    void make_room();
    void drop_lines_before(std::uint32_t line);
    void set_up_record(LineEnds line_ends) noexcept;

    std::size_t kept_lines() const noexcept { return starts_.size() - head_; }
    // The absolute offset where kept line `n` begins.
    std::uint64_t start_of(std::uint32_t n) const noexcept { return starts_[head_ + (n - first_)]; }
    // The absolute offset where the kept lines begin (their end when none is kept).
    std::uint64_t kept_from() const noexcept { return kept_lines() != 0 ? starts_[head_] : lines_end_; }
    // The byte at absolute offset `offset`, which is held.
    const char* at(std::uint64_t offset) const noexcept { return buffer_.get() + (offset - base_); }

    std::string name_;
    int fd_ = -1;
    bool own_fd_ = false;
    bool may_wait_ = false;
    bool source_ended_ = false;
    bool from_streams_ = false;  // standard input through the run's read callback
    std::string_view memory_;    // what is left of a script in memory
    bool in_memory_ = false;

    // The bytes held, in one buffer read into directly: buffer_[0, filled_)
    // are the bytes of the source from absolute offset base_ on.  The kept
    // lines lie in [kept_from(), lines_end_), the bytes read but not yet
    // taken as a line behind them; the bytes in front of the kept lines are
    // given up when the next block is read.  A line is thus read and kept
    // without being copied, and the buffer grows only with the kept lines.
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t filled_ = 0;
    std::uint64_t base_ = 0;       // absolute offset of buffer_[0]
    std::uint64_t lines_end_ = 0;  // absolute offset of the end of the last line read
    std::uint64_t handed_ = 0;     // absolute offset of the first byte not yet handed over
    // Where each kept line begins (absolute offsets): line first_ + i at
    // starts_[head_ + i]; the entries in front of head_ are dropped lines,
    // cleared when none is kept.
    std::vector<std::uint64_t> starts_;
    std::size_t head_ = 0;
    std::uint32_t first_ = 1;
    std::uint32_t keep_from_ = 1;

    std::function<void()> on_wait_;
    std::function<void(std::uint32_t, std::string_view)> on_remark_;
    TamselScriptFile record_{};
};

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_STREAM_HPP
