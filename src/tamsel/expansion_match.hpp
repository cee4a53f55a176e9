// What the matchers of the expansion share: the order in which the tables are
// tried, what a match appends, and the set of bytes at which a match may begin.
#ifndef TAMSEL_EXPANSION_MATCH_HPP
#define TAMSEL_EXPANSION_MATCH_HPP

#include <array>
#include <cstring>
#include <string_view>

#include "expansion_engine.hpp"
#include "uTamsel_Main.hpp"

namespace tamsel::expansion {

constexpr std::string_view kOpener = "%$%";
constexpr std::size_t kSystemFirst = 2;  // system entries 0 and 1 are never tried

inline unsigned char byte_at(const char* s, std::size_t i) noexcept { return static_cast<unsigned char>(s[i]); }

inline bool opener_at(std::string_view text, std::size_t p) noexcept { return text.substr(p, kOpener.size()) == kOpener; }

// What a match appends and how much of the input it takes.
struct Hit {
    const char* out;
    std::size_t out_length;
    std::size_t name_length;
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
inline void prefetch_text(const char* text) noexcept {
    if (text != nullptr) prefetch_bytes(text - detail::kHeader);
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
    // The first position from `p` whose byte is in the set; `n` when none.
    std::size_t next(const char* s, std::size_t p, std::size_t n) const noexcept {
        if (distinct_ == 1) {
            const void* hit = std::memchr(s + p, kOpener[0], n - p);
            return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s) : n;
        }
        while (p < n && !set_[byte_at(s, p)]) ++p;
        return p;
    }

private:
    std::array<bool, 256> set_{};
    unsigned distinct_ = 0;
};

// Copies n bytes, for the short names and values of an index without a call:
// two overlapping moves of a fixed size cover every length up to twice it.
inline void copy_short(char* to, const char* from, std::size_t n) noexcept {
    if (n >= 8) {
        if (n > 16) {
            std::memcpy(to, from, n);
            return;
        }
        std::uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

// A matcher behind an interface, for the kept views (expansion_kept.cpp).
class NameSource {
public:
    virtual ~NameSource() = default;
    virtual const StartSet& start() const noexcept = 0;
    virtual bool match(const char* p, std::size_t rest, Hit& hit) const noexcept = 0;
};

// Expands `input` with the names of `names` (the tables give the block
// character and nothing else), as expand() does.
void expand_through(TextBuilder& out, std::string_view input, const Tables& tables, const NameSource& names);

}  // namespace tamsel::expansion

#endif  // TAMSEL_EXPANSION_MATCH_HPP
