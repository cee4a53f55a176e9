// Helpers shared by the fuzz targets: carving typed pieces out of the fuzz
// input, and the checks every target makes after each run.
#ifndef TAMSEL_FUZZ_COMMON_HPP
#define TAMSEL_FUZZ_COMMON_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kept/session.hpp"
#include "tamsel/tamsel.hpp"

namespace tamsel::test {

// Stops the run with a message; libFuzzer keeps the input as a crash.
[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "fuzz check failed: %s %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

inline void check(bool ok, const char* what, std::string_view detail = {}) {
    if (!ok) fail(what, detail);
}

// Reads the fuzz input front to back; past its end every piece is empty/zero.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(reinterpret_cast<const char*>(data)), size_(size) {}

    bool empty() const noexcept { return pos_ >= size_; }
    std::uint8_t byte() noexcept { return empty() ? 0 : static_cast<std::uint8_t>(data_[pos_++]); }
    std::uint16_t u16() noexcept { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    // Up to `max` bytes up to (not including) the next `sep`, which is consumed.
    std::string_view until(char sep, std::size_t max = SIZE_MAX) noexcept {
        const std::size_t start = pos_;
        while (pos_ < size_ && data_[pos_] != sep && pos_ - start < max) ++pos_;
        std::string_view s(data_ + start, pos_ - start);
        if (pos_ < size_ && data_[pos_] == sep) ++pos_;
        return s;
    }
    // Everything not read yet.
    std::string_view rest() noexcept {
        std::string_view s(data_ + pos_, empty() ? 0 : size_ - pos_);
        pos_ = size_;
        return s;
    }

private:
    const char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Checks at the end of its scope that every block of the shared memory
// manager taken during the run was given back.  The manager keeps the
// addresses of live blocks, so LeakSanitizer sees them as reachable and cannot
// report them itself.  Declare it before any host object of the run.
class NoLeak {
public:
    NoLeak() : live_((tamsel::expansion::drop_kept_views(), TamselMMLiveBlocks())) {}
    ~NoLeak() {
        // The kept views of the tables hold references on names of tables
        // the run has released; they are given up first.
        tamsel::expansion::drop_kept_views();
        const std::int64_t now = TamselMMLiveBlocks();
        if (now != live_) fail("blocks leaked:", std::to_string(now - live_));
    }
    NoLeak(const NoLeak&) = delete;
    NoLeak& operator=(const NoLeak&) = delete;

private:
    std::int64_t live_;
};

// A text's reference count is back to what a sole holder has.
inline void check_sole(const tamsel::Text& t, const char* what) {
    check(t.empty() || t.ref_count() == 1, what);
}

// The options of an in-memory script file, from a flags byte the caller has
// read (bit 0: CR LF mode; bit 2: every refill after the last byte fails with
// `fail_code`) and the next input byte, the bytes per refill (0: all at once).
inline tamsel::ScriptFile::MemoryOptions memory_options(Input& in, std::uint8_t flags, std::int32_t fail_code) {
    tamsel::ScriptFile::MemoryOptions options;
    options.line_ends = (flags & 1) != 0 ? tamsel::LineEnds::CrLf : tamsel::LineEnds::Lf;
    options.chunk = in.byte();
    if ((flags & 4) != 0) options.fail_code = fail_code;
    return options;
}

}  // namespace tamsel::test

#endif  // TAMSEL_FUZZ_COMMON_HPP
