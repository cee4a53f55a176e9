// What the matchers of the expansion share: the order in which the tables are
// tried, what a match appends, and the set of bytes at which a match may begin.
#ifndef TAMSEL_EXPANSION_MATCH_HPP
#define TAMSEL_EXPANSION_MATCH_HPP

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "expansion_engine.hpp"
#include "runtime/short_copy.hpp"
#include "uTamsel_Main.hpp"

namespace tamsel::expansion {

constexpr std::string_view kOpener = detail::kBlockOpener;
constexpr std::size_t kSystemFirst = 2;  // system entries 0 and 1 are never tried

// The longest short name.  The plain scan, the trie and the kept views read
// up to a name's length at each position (the views look up every length
// that occurs), so they serve only where no name is longer; otherwise the
// linear matcher does.  That bounds their work by a constant times the input.
constexpr std::size_t kShortName = 64;

inline unsigned char byte_at(const char* s, std::size_t i) noexcept { return static_cast<unsigned char>(s[i]); }

// The first position from `p` below `n` whose byte is `c`; `n` when none.
// The stretches between two names are short, so the scan is inline: sixteen
// bytes a step where the processor has SSE2 (every x86-64, and 32-bit builds
// that ask for it), else memchr.
inline std::size_t find_byte(const char* s, std::size_t p, std::size_t n, char c) noexcept {
#if defined(__SSE2__)
    const __m128i key = _mm_set1_epi8(c);
    for (; n - p >= 16; p += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, key)));
        if (mask != 0) return p + static_cast<std::size_t>(std::countr_zero(mask));
    }
    while (p < n && s[p] != c) ++p;
    return p;
#else
    const void* hit = std::memchr(s + p, c, n - p);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s) : n;
#endif
}

// Byte by byte: the scan asks at every candidate position, and a compare of
// a length not known in advance would be a call.
inline bool opener_at(std::string_view text, std::size_t p) noexcept {
    static_assert(kOpener.size() == 3);
    return p <= text.size() && text.size() - p >= kOpener.size() && text[p + 1] == kOpener[1] &&
           text[p] == kOpener[0] && text[p + 2] == kOpener[2];
}

// Bytes that may be read behind a piece marked as padded (see Hit): short
// pieces are then copied and compared in moves of a fixed size, without a
// branch on their length.
constexpr std::size_t kReadAhead = 32;

// What a match appends and how much of the input it takes.  `padded`: when
// out_length is at most kReadAhead, kReadAhead bytes may be read from `out`
// (a value copied into a bucket of the index, whose buckets end in padding).
struct Hit {
    const char* out;
    std::size_t out_length;
    std::size_t name_length;
    bool padded = false;
};

// The tables in the order in which they are tried: the first index tried and
// whether a match copies the Name (system) or the Value.
struct TableRole {
    const TamselMacro* table;
    std::size_t first;
    bool copies_name;
};

inline std::array<TableRole, 3> roles(const Tables& t) noexcept {
    return {{{t.system, kSystemFirst, true}, {t.special, 0, false}, {t.dynamic, 0, false}}};
}

inline std::size_t entries_tried(const Tables& t) noexcept {
    std::size_t n = 0;
    for (const TableRole& r : roles(t)) {
        const std::size_t count = table_count(r.table);
        if (count > r.first) n += count - r.first;
    }
    return n;
}

// What a match of the entry appends.
inline Hit hit_of(const TamselMacro& m, std::size_t name_length, bool copies_name) noexcept {
    return copies_name ? Hit{m.Name, name_length, name_length} : Hit{m.Value, text_length(m.Value), name_length};
}

// Asks for the cache line of `at` ahead of its use.
inline void prefetch_bytes(const char* at) noexcept {
#if defined(__GNUC__)
    __builtin_prefetch(at);
#else
    (void)at;
#endif
}

// Asks for the head of a text ahead of its use: the texts of a table lie in
// blocks scattered in memory, and a visit of many entries would otherwise wait
// for each in turn.
// The address is only computed as a number, never read: it may be one that
// was a text's once (the kept views' hints), which a prefetch never minds.
inline void prefetch_text(const char* text) noexcept {
    if (text != nullptr)
        prefetch_bytes(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(text) - detail::kHeader));
}

// Visits the entries that can match, in the order they are tried, with the
// length of their name.
template <class Visit>
void for_each_entry(const Tables& t, Visit&& visit) {
    constexpr std::size_t kAhead = 8;  // entries whose texts are asked for in advance
    for (const TableRole& r : roles(t)) {
        for (std::size_t i = r.first, n = table_count(r.table); i < n; ++i) {
            if (i + kAhead < n) {
                prefetch_text(r.table[i + kAhead].Name);
                prefetch_text(r.table[i + kAhead].Value);
            }
            const TamselMacro& m = r.table[i];
            const std::size_t length = text_length(m.Name);
            if (length != 0) visit(m, length, r.copies_name);  // an empty name never matches
        }
    }
}

// The bytes at which something may begin: the first byte of a name, and "%".
class StartSet {
public:
    StartSet() noexcept { add(static_cast<unsigned char>(kOpener[0])); }
    void add(unsigned char c) noexcept {
        if (!set_[c]) ++distinct_;
        set_[c] = true;
    }
    // Whether the opener's first byte is the only one in the set.
    bool opener_only() const noexcept { return distinct_ == 1; }
    // The first position from `p` whose byte is in the set; `n` when none.
    std::size_t next(const char* s, std::size_t p, std::size_t n) const noexcept {
        if (distinct_ == 1) return find_byte(s, p, n, kOpener[0]);
        while (p < n && !set_[byte_at(s, p)]) ++p;
        return p;
    }

private:
    std::array<bool, 256> set_{};
    unsigned distinct_ = 0;
};

// Whether the n bytes at a and b are equal, for the short tails of an index
// without a call: two overlapping loads of a fixed size cover every length up
// to twice it.
inline bool equal_short(const char* a, const char* b, std::size_t n) noexcept {
    if (n >= 8) {
        if (n > 16) return std::memcmp(a, b, n) == 0;
        std::uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, a, 8);
        std::memcpy(&b0, b, 8);
        std::memcpy(&a1, a + n - 8, 8);
        std::memcpy(&b1, b + n - 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    if (n >= 4) {
        std::uint32_t a0, a1, b0, b1;
        std::memcpy(&a0, a, 4);
        std::memcpy(&b0, b, 4);
        std::memcpy(&a1, a + n - 4, 4);
        std::memcpy(&b1, b + n - 4, 4);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// equal_short for an `a` with at least `a_room` readable bytes and a padded
// `b` (kReadAhead readable bytes): up to 32 bytes are compared in two moves,
// whatever their number.
inline bool equal_padded(const char* a, std::size_t a_room, const char* b, std::size_t n) noexcept {
#if defined(__SSE2__)
    static_assert(kReadAhead == 32);
    if (n <= 32 && a_room >= 32) {
        const auto* x = reinterpret_cast<const __m128i*>(a);
        const auto* y = reinterpret_cast<const __m128i*>(b);
        const auto low = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(x), _mm_loadu_si128(y))));
        const auto high = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(x + 1), _mm_loadu_si128(y + 1))));
        const std::uint64_t same = low | std::uint64_t{high} << 16;
        return (~same & ((std::uint64_t{1} << n) - 1)) == 0;
    }
#else
    (void)a_room;
#endif
    return equal_short(a, b, n);
}

// Gathers the short pieces of an output (the characters between two names and
// what each name appends) in a buffer of its own and hands them on in appends
// of several KiB: a call of memcpy per piece, of a length that changes from
// one piece to the next, costs a mispredicted branch or two each.  Where both
// ends allow it a piece of up to kReadAhead bytes is moved whole.
class Stage {
public:
    explicit Stage(TextBuilder& out) noexcept : out_(out) {}
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // Appends n bytes from `from`; `readable`: kReadAhead bytes may be read
    // there.  A short piece that has room (most of them: the characters
    // between two names, a value) is moved here, inline, since a call would
    // cost as much as the move; the rest goes through put_long().
    [[gnu::always_inline]] void put(const char* from, std::size_t n, bool readable) {
        if (n > 2 * kReadAhead || kRoom - used_ < n) return put_long(from, n);
        char* const to = buffer_ + used_;
        used_ += n;
#if defined(__SSE2__)
        if (n > kReadAhead) {
            // 33 to 64 bytes (a value, mostly) in four moves of 16 bytes, the
            // last two ending where the piece ends.
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), b);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 32), c);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16), d);
            return;
        }
        if (readable) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), b);
            return;
        }
#else
        (void)readable;
        if (n > kReadAhead) {
            std::memcpy(to, from, n);
            return;
        }
#endif
        copy_short(to, from, n);
    }
    // Hands what is gathered to the output: before the output is read or
    // written otherwise, and at the end.
    void flush() {
        out_.append(buffer_, used_);
        used_ = 0;
    }
    // The last flush of the output (TextBuilder::append_final).
    void flush_final() {
        out_.append_final(buffer_, used_);
        used_ = 0;
    }

private:
    // put() of a piece longer than 2 * kReadAhead, or of one without room.
    [[gnu::noinline]] void put_long(const char* from, std::size_t n) {
        // A longer piece is gathered too while there is room, so that a
        // short output reaches the builder in one append, which sizes its
        // block once.
        if (kRoom - used_ >= n) {
            std::memcpy(buffer_ + used_, from, n);
            used_ += n;
            return;
        }
        flush();
        if (n > kReadAhead) {
            out_.append(from, n);
            return;
        }
        copy_short(buffer_, from, n);
        used_ = n;
    }

    static constexpr std::size_t kRoom = 4096;
    TextBuilder& out_;
    std::size_t used_ = 0;
    char buffer_[kRoom + kReadAhead];
};

// A matcher behind an interface, for the kept views (kept/matcher.cpp).
class NameSource {
public:
    virtual ~NameSource() = default;
    virtual const StartSet& start() const noexcept = 0;
    virtual bool match(const char* p, std::size_t rest, Hit& hit) const noexcept = 0;
};

namespace kept {
class KeptMatcher;
}

// Expands `input` with the names of `names` (the tables give the block
// character and nothing else), as expand() does.  The matcher's own type,
// not the interface, so that the scan calls it directly.
void expand_through(TextBuilder& out, std::string_view input, const Tables& tables, const kept::KeptMatcher& names);

}  // namespace tamsel::expansion

#endif  // TAMSEL_EXPANSION_MATCH_HPP
