// The escaped and JSON forms of texts (see render.hpp).
#include "render.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tamsel::tool {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes that stand for themselves in the escaped form (printable ASCII but
// the backslash and the double quote); the same bytes stand for themselves in
// JSON.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> t{};
    for (int c = 32; c < 127; ++c) t[static_cast<std::size_t>(c)] = c != '\\' && c != '"';
    return t;
}();

inline bool plain(char c) { return kPlain[static_cast<unsigned char>(c)]; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of `w` (eight bytes read in memory order) that need an escape:
// below 32, 127 or above, a double quote or a backslash.  Bit 8k+7 of the
// result is set exactly when byte k (in memory order, on a little-endian
// machine) needs one.  (With the top bits cleared, adding 0x7F to a byte
// carries into its top bit exactly when it is not zero, and adding 0x60
// exactly when it is 32 or more; no carry crosses into the next byte.)
inline std::uint64_t escape_marks(std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull, kLow = ~kHigh;
    const auto zero_byte = [](std::uint64_t x) { return ~(((x & kLow) + kLow) | x) & kHigh; };
    const std::uint64_t below_32 = ~(((w & kLow) + kOnes * 0x60) | w) & kHigh;
    return (w & kHigh) | below_32 | zero_byte(w ^ (kOnes * 0x7F)) | zero_byte(w ^ (kOnes * '"')) |
           zero_byte(w ^ (kOnes * '\\'));
}

}  // namespace

// Writes the escape of the byte `c` at `out`; returns the end.
inline char* put_escape(char* out, unsigned char c) {
    *out++ = '\\';
    switch (c) {
    case '\\': *out++ = '\\'; break;
    case '"': *out++ = '"'; break;
    case '\t': *out++ = 't'; break;
    case '\n': *out++ = 'n'; break;
    case '\r': *out++ = 'r'; break;
    default:
        *out++ = 'x';
        *out++ = kHex[c >> 4];
        *out++ = kHex[c & 15];
    }
    return out;
}

// Copies `bytes` to `out`, each byte that needs an escape written by
// `escape_byte(out, c)` (which returns the end of what it wrote).  Eight
// bytes are looked at in one go: a word with no such byte is copied whole;
// otherwise (while eight more bytes follow it) the plain runs between its
// marked bytes are copied eight bytes at a time and each marked byte escaped,
// so a text with an escape every few bytes costs a few steps per escape, not
// per byte.  The bytes stored ahead of the end are overwritten by what
// follows; the caller's room (four or six bytes for each input byte) always
// holds them: at least eight input bytes are left behind the byte being
// written, so at least 32 bytes of room are.
// Writes the `Width` bytes at `p` to `out`, each byte marked in `marks` (byte
// k by bit k << Shift, no other bit set) escaped by `escape_byte`, the plain
// runs between them copied `Width` bytes at a time; returns the end.  Reads
// up to `Width` bytes behind the word and stores up to `Width` bytes ahead of
// the end, so a word is handled here only while `Width` more bytes follow it.
template <std::size_t Width, int Shift, class Marks, class EscapeByte>
char* escape_word(char* out, const char* p, Marks marks, EscapeByte& escape_byte) {
    std::size_t done = 0;  // bytes of the word handled
    do {
        const auto at = static_cast<std::size_t>(std::countr_zero(marks)) >> Shift;
        std::memcpy(out, p + done, Width);  // the plain run up to the marked byte
        out = escape_byte(out + (at - done), static_cast<unsigned char>(p[at]));
        done = at + 1;
        marks &= marks - 1;
    } while (marks != 0);
    std::memcpy(out, p + done, Width);  // the rest of the word (bytes past it are written over)
    return out + (Width - done);
}

template <class EscapeByte>
char* transcribe(char* out, std::string_view bytes, EscapeByte escape_byte) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
#if defined(__SSE2__)
    // Sixteen bytes at a time while sixteen more follow (so that what is
    // stored ahead stays within the room), the marks exact from the
    // comparisons: a signed byte below 32 is one below 32 or from 128 on.
    while (end - p >= 32) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(32)), _mm_cmpeq_epi8(v, _mm_set1_epi8(127))),
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
        auto marks = static_cast<unsigned>(_mm_movemask_epi8(special));
        if (marks == 0) {
            p += 16;
            out += 16;
            continue;
        }
        out = escape_word<16, 0>(out, p, marks, escape_byte);
        p += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            std::memcpy(out, p, 8);
            std::uint64_t marks = escape_marks(w);
            if (marks == 0) {
                p += 8;
                out += 8;
                continue;
            }
            if (end - p < 16) {
                // The last word: the escape goes first and the scan starts
                // again behind it, so nothing is stored past the room of the
                // bytes that are left.
                const auto plain_bytes = static_cast<std::size_t>(std::countr_zero(marks) >> 3);
                p += plain_bytes;
                out = escape_byte(out + plain_bytes, static_cast<unsigned char>(*p++));
                continue;
            }
            out = escape_word<8, 3>(out, p, marks, escape_byte);
            p += 8;
        }
    }
    for (; p != end; ++p) {
        if (plain(*p)) *out++ = *p;
        else out = escape_byte(out, static_cast<unsigned char>(*p));
    }
    return out;
}

char* escape_into(char* out, std::string_view bytes) {
    return transcribe(out, bytes, [](char* to, unsigned char c) { return put_escape(to, c); });
}

void append_escaped(std::string& out, std::string_view bytes) {
    // A short text (a name, a word) that needs no escape, as most do, is
    // appended as it stands, without making room for its escapes.
    if (bytes.size() <= 32 && std::all_of(bytes.begin(), bytes.end(), plain)) {
        out.append(bytes.data(), bytes.size());
        return;
    }
    const std::size_t old = out.size();
    out.resize(old + bytes.size() * 4);
    char* end = escape_into(out.data() + old, bytes);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string_view decimal(std::uint64_t n, DecimalRoom& room) {
    char* const end = room.digits + sizeof room.digits;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    return {p, static_cast<std::size_t>(end - p)};
}

std::string escape(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    append_escaped(out, bytes);
    return out;
}

std::string quote(std::string_view bytes, std::size_t limit) {
    std::string out = "\"";
    if (bytes.size() <= limit) {
        append_escaped(out, bytes);
        out += '"';
        return out;
    }
    append_escaped(out, bytes.substr(0, limit));
    out += "...\" (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

std::optional<std::string> unescape(std::string_view escaped) {
    std::string out;
    out.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            out += escaped[i];
            continue;
        }
        if (++i == escaped.size()) return std::nullopt;
        switch (escaped[i]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 'x': {
            if (escaped.size() - i < 3) return std::nullopt;  // "x" and two digits
            const int hi = hex_digit(escaped[i + 1]);
            const int lo = hex_digit(escaped[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    return out;
}

char* json_into(char* out, std::string_view bytes) {
    *out++ = '"';
    out = transcribe(out, bytes, [](char* to, unsigned char c) {
        if (c == '"' || c == '\\') {
            *to++ = '\\';
            *to++ = static_cast<char>(c);
            return to;
        }
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        std::memcpy(to, esc, 6);
        return to + 6;
    });
    *out++ = '"';
    return out;
}

void append_json(std::string& out, std::string_view bytes) {
    const std::size_t old = out.size();
    out.resize(old + bytes.size() * 6 + 2);
    char* end = json_into(out.data() + old, bytes);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string json_string(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    append_json(out, bytes);
    return out;
}

}  // namespace tamsel::tool
