// The bucket layout of the name index, sized, written and read in one place.
//
// A bucket holds the names that lie below one place of the trie and can still
// win there (better than every name that ends above it), in rank order: their
// count in one byte, then for each the length of the name's bytes behind the
// bucket's depth (one byte, or kLong and four), the length of what it appends
// (one byte when the value is copied, or kLong, four and the value's address),
// the name's bytes behind the depth and the copied value.
#ifndef TAMSEL_EXPANSION_BUCKET_HPP
#define TAMSEL_EXPANSION_BUCKET_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "expansion_match.hpp"

namespace tamsel::expansion::bucket {

constexpr unsigned char kLong = 0xFF;    // a length that does not fit in a byte follows
constexpr std::size_t kMostNames = 255;  // the count is one byte
constexpr std::size_t kCopiedValue = 48;  // longer values are appended from the table's text

inline bool value_copied(std::size_t out_length) noexcept { return out_length <= kCopiedValue; }

// One name of a bucket: the bytes of its name behind the bucket's depth and
// what a match appends.
struct Entry {
    const char* tail;
    std::size_t tail_length;
    const char* out;
    std::size_t out_length;
};

inline std::size_t length_size(std::size_t n) noexcept { return n < kLong ? 1 : 1 + sizeof(std::uint32_t); }

// Bytes the entry takes in a bucket.
inline std::size_t entry_size(std::size_t tail_length, std::size_t out_length) noexcept {
    return length_size(tail_length) + tail_length +
           (value_copied(out_length) ? 1 + out_length : 1 + sizeof(std::uint32_t) + sizeof(const char*));
}

// Bytes a bucket of these entries takes: its count, then the entries.
constexpr std::size_t kCountSize = 1;

inline char* write_count(char* to, std::size_t count) noexcept {
    *to++ = static_cast<char>(count);
    return to;
}

inline char* write_length(char* to, std::size_t n) noexcept {
    if (n < kLong) {
        *to++ = static_cast<char>(n);
        return to;
    }
    const auto wide = static_cast<std::uint32_t>(n);
    *to++ = static_cast<char>(kLong);
    std::memcpy(to, &wide, sizeof wide);
    return to + sizeof wide;
}

// The rest of an entry whose value is not copied, behind its tail length.
inline char* write_entry_value_kept(char* to, const Entry& e) noexcept {
    const auto wide = static_cast<std::uint32_t>(e.out_length);
    *to++ = static_cast<char>(kLong);
    std::memcpy(to, &wide, sizeof wide);
    std::memcpy(to + sizeof wide, &e.out, sizeof e.out);
    to += sizeof wide + sizeof e.out;
    copy_short(to, e.tail, e.tail_length);
    return to + e.tail_length;
}

// Writes the entry (entry_size bytes) and returns the place behind it.
inline char* write_entry(char* to, const Entry& e) noexcept {
    to = write_length(to, e.tail_length);
    const bool copied = value_copied(e.out_length);
    if (copied) {
        *to++ = static_cast<char>(e.out_length);
    } else {
        const auto wide = static_cast<std::uint32_t>(e.out_length);
        *to++ = static_cast<char>(kLong);
        std::memcpy(to, &wide, sizeof wide);
        std::memcpy(to + sizeof wide, &e.out, sizeof e.out);
        to += sizeof wide + sizeof e.out;
    }
    copy_short(to, e.tail, e.tail_length);
    to += e.tail_length;
    if (copied) {
        copy_short(to, e.out, e.out_length);
        to += e.out_length;
    }
    return to;
}

// Copies n bytes where kReadAhead bytes may be read at `from` and written at
// `to`: up to kReadAhead in moves of that size, without a branch on n.
inline void copy_padded(char* to, const char* from, std::size_t n) noexcept {
    static_assert(kReadAhead == 32);
    if (n > kReadAhead) {
        std::memcpy(to, from, n);
        return;
    }
#if defined(__SSE2__)
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), b);
#else
    char moved[kReadAhead];
    std::memcpy(moved, from, kReadAhead);
    std::memcpy(to, moved, kReadAhead);
#endif
}

// write_entry where the tail and the copied value may be read kReadAhead
// bytes at a time and kReadAhead bytes may be written behind the entry.
inline char* write_entry_padded(char* to, const Entry& e) noexcept {
    to = write_length(to, e.tail_length);
    if (!value_copied(e.out_length)) return write_entry_value_kept(to, e);
    *to++ = static_cast<char>(e.out_length);
    copy_padded(to, e.tail, e.tail_length);
    to += e.tail_length;
    copy_padded(to, e.out, e.out_length);
    return to + e.out_length;
}

inline std::size_t read_length(const unsigned char*& at) noexcept {
    std::size_t n = *at++;
    if (n == kLong) {
        std::uint32_t wide;
        std::memcpy(&wide, at, sizeof wide);
        at += sizeof wide;
        n = wide;
    }
    return n;
}

inline std::size_t read_count(const unsigned char*& at) noexcept { return *at++; }

// Reads the entry at `at` and returns the place behind it.
inline const unsigned char* read_entry(const unsigned char* at, Entry& e) noexcept {
    e.tail_length = read_length(at);
    const bool copied = *at != kLong;
    e.out_length = read_length(at);
    if (!copied) {
        std::memcpy(&e.out, at, sizeof e.out);
        at += sizeof e.out;
    }
    e.tail = reinterpret_cast<const char*>(at);
    at += e.tail_length;
    if (copied) {
        e.out = reinterpret_cast<const char*>(at);
        at += e.out_length;
    }
    return at;
}

}  // namespace tamsel::expansion::bucket

#endif  // TAMSEL_EXPANSION_BUCKET_HPP
