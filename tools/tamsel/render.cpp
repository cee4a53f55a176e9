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

// One byte's written form: its characters and how many there are (a byte
// that needs no escape stands for itself).  Eight bytes, so that a single
// store of eight writes any form; the bytes stored past its size are written
// over by what follows.
struct Form {
    char text[7];
    unsigned char size;
};
static_assert(sizeof(Form) == 8);
using Forms = std::array<Form, 256>;

// The forms of every byte: a byte that needs no escape stands for itself,
// any other is written as `escaped` puts it (at most seven characters).
template <class Escaped>
constexpr Forms forms_with(Escaped escaped) {
    Forms t{};
    for (std::size_t c = 0; c < 256; ++c) {
        Form& f = t[c];
        if (kPlain[c]) {
            f.text[0] = static_cast<char>(c);
            f.size = 1;
        } else {
            f.size = static_cast<unsigned char>(escaped(f.text, static_cast<unsigned char>(c)));
        }
    }
    return t;
}

// Copies the characters of `chars`, its closing NUL left out, into `text`;
// returns how many there are.
template <std::size_t N>
constexpr std::size_t form(char* text, const char (&chars)[N]) {
    for (std::size_t i = 0; i + 1 < N; ++i) text[i] = chars[i];
    return N - 1;
}

constexpr Forms kEscapedForms = forms_with([](char* text, unsigned char c) -> std::size_t {
    switch (c) {
    case '\\': return form(text, "\\\\");
    case '"': return form(text, "\\\"");
    case '\t': return form(text, "\\t");
    case '\n': return form(text, "\\n");
    case '\r': return form(text, "\\r");
    default: {
        const char hex[] = {'\\', 'x', kHex[c >> 4], kHex[c & 15], '\0'};
        return form(text, hex);
    }
    }
});

constexpr Forms kJsonForms = forms_with([](char* text, unsigned char c) -> std::size_t {
    if (c == '"' || c == '\\') {
        const char quoted[] = {'\\', static_cast<char>(c), '\0'};
        return form(text, quoted);
    }
    const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15], '\0'};
    return form(text, u);
});

// Writes one form byte by byte; returns the end.
inline char* put_form(char* out, const Form& f) {
    for (std::size_t k = 0; k < f.size; ++k) *out++ = f.text[k];
    return out;
}

// A text is looked at a word of kWord bytes at a time: the bytes of a word
// that need an escape are found in one go, as a mask in which byte k is
// marked by bit k << kShift.
#if defined(__SSE2__)
constexpr std::size_t kWord = 16;
constexpr int kShift = 0;
using Marks = unsigned;

// A byte stands for itself when, one added, it is above 32 as a signed byte
// (32 to 126 become 33 to 127; 127 and the bytes from 128 on wrap to 0 and
// below), and it is neither the double quote nor the backslash.
inline Marks marks_of(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i in_range = _mm_cmpgt_epi8(_mm_add_epi8(v, _mm_set1_epi8(1)), _mm_set1_epi8(32));
    const __m128i quote_or_backslash =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    return static_cast<Marks>(_mm_movemask_epi8(_mm_andnot_si128(quote_or_backslash, in_range))) ^ 0xFFFFu;
}
#define TAMSEL_TOOL_WORDS 1
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr std::size_t kWord = 8;
constexpr int kShift = 3;
using Marks = std::uint64_t;

// Bit 8k+7 is set exactly when byte k (in memory order) needs an escape:
// below 32, 127 or above, a double quote or a backslash.  (With the top bits
// cleared, adding 0x7F to a byte carries into its top bit exactly when it is
// not zero, and adding 0x60 exactly when it is 32 or more; no carry crosses
// into the next byte.)
inline Marks marks_of(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull, kLow = ~kHigh;
    const auto zero_byte = [](std::uint64_t x) { return ~(((x & kLow) + kLow) | x) & kHigh; };
    const std::uint64_t below_32 = ~(((w & kLow) + kOnes * 0x60) | w) & kHigh;
    return (w & kHigh) | below_32 | zero_byte(w ^ (kOnes * 0x7F)) | zero_byte(w ^ (kOnes * '"')) |
           zero_byte(w ^ (kOnes * '\\'));
}
#define TAMSEL_TOOL_WORDS 1
#endif

#if defined(TAMSEL_TOOL_WORDS)
static_assert(kStoreAhead >= kWord && kStoreAhead >= sizeof(Form));

// Copies `n` (fewer than 2 * kWord) bytes, without a call.
inline void copy_short(char* to, const char* from, std::size_t n) {
    if (n >= 16) {
        std::memcpy(to, from, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n != 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

// Writes the first `size` (at most kWord) bytes at `p`, each byte marked in
// `marks` in its form, the plain runs between them copied a word at a time;
// returns the end.  Reads up to 2 * kWord bytes from `p` and stores up to
// kStoreAhead bytes past the end, so a text costs a few steps per escape,
// not per byte.
// With `Exact` the plain runs are copied exactly instead, so that nothing is
// read past the word's `size` bytes (for the last bytes of a text).
template <bool Exact>
inline char* write_word(char* out, const char* p, std::size_t size, Marks marks, const Forms& forms) {
    const char* from = p;  // the first byte of the word not yet written
    while (marks != 0) {
        const char* const mark = p + (static_cast<unsigned>(std::countr_zero(marks)) >> kShift);
        // The plain run up to the marked byte (and more, but for Exact).
        if constexpr (Exact) copy_short(out, from, static_cast<std::size_t>(mark - from));
        else std::memcpy(out, from, kWord);
        out += mark - from;
        const Form& f = forms[static_cast<unsigned char>(*mark)];
        std::memcpy(out, &f, sizeof f);
        out += f.size;
        from = mark + 1;
        marks &= marks - 1;
    }
    const auto rest = static_cast<std::size_t>(p + size - from);  // the rest of the word
    if constexpr (Exact) copy_short(out, from, rest);
    else std::memcpy(out, from, kWord);
    return out + rest;
}
#endif

// Writes the forms of the bytes [p, end) at `out`; returns the end.  Stores
// up to kStoreAhead bytes past it.
char* transcribe_ahead(char* out, const char* p, const char* const end, const Forms& forms) {
#if defined(TAMSEL_TOOL_WORDS)
    const char* const start = p;
    while (static_cast<std::size_t>(end - p) >= 2 * kWord) {
        out = write_word<false>(out, p, kWord, marks_of(p), forms);
        p += kWord;
    }
    // The last bytes (fewer than two words, which a word's moves would read
    // past): their marks from words that lie within the text, the plain runs
    // between them copied exactly.  (Copying them into a buffer of their own
    // to look at them a word at a time made the processor wait for the loads
    // to meet the stores that filled it.)
    if (static_cast<std::size_t>(end - p) >= kWord) {
        out = write_word<true>(out, p, kWord, marks_of(p), forms);
        p += kWord;
    }
    const auto left = static_cast<std::size_t>(end - p);
    if (left != 0 && static_cast<std::size_t>(end - start) >= kWord) {
        // The word that ends where the text ends, its marks in front of p dropped.
        const Marks marks = marks_of(end - kWord) >> ((kWord - left) << kShift);
        return write_word<true>(out, p, left, marks, forms);
    }
    for (; p != end; ++p) {
        const Form& f = forms[static_cast<unsigned char>(*p)];
        std::memcpy(out, &f, sizeof f);
        out += f.size;
    }
    return out;
#else
    for (; p != end; ++p) out = put_form(out, forms[static_cast<unsigned char>(*p)]);
    return out;
#endif
}

// The same within the room of four bytes per byte (every form has at least
// that much): all but the last bytes are written as above, storing ahead into
// the room of those last bytes, and they are written one by one.
char* transcribe_exact(char* out, std::string_view bytes, const Forms& forms) {
    constexpr std::size_t kLast = kStoreAhead / 4;
    const char* const end = bytes.data() + bytes.size();
    const char* p = bytes.size() > kLast ? end - kLast : bytes.data();
    out = transcribe_ahead(out, bytes.data(), p, forms);
    for (; p != end; ++p) out = put_form(out, forms[static_cast<unsigned char>(*p)]);
    return out;
}

}  // namespace

char* escape_into(char* out, std::string_view bytes) { return transcribe_exact(out, bytes, kEscapedForms); }

char* escape_ahead(char* out, std::string_view bytes) {
    return transcribe_ahead(out, bytes.data(), bytes.data() + bytes.size(), kEscapedForms);
}

void append_escaped(std::string& out, std::string_view bytes) {
    // A short text (a name, a word) that needs no escape, as most do, is
    // appended as it stands, without making room for its escapes.
    if (bytes.size() <= 32 && std::all_of(bytes.begin(), bytes.end(), plain)) {
        out.append(bytes.data(), bytes.size());
        return;
    }
    const std::size_t old = out.size();
    out.resize(old + bytes.size() * 4 + kStoreAhead);
    char* end = escape_ahead(out.data() + old, bytes);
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

char* write_number_by_digits(char* out, std::uint64_t n, std::size_t field) {
    DecimalRoom room;
    const std::string_view digits = decimal(n, room);
    const std::size_t blanks = field > digits.size() ? field - digits.size() : 0;
    std::memset(out, ' ', blanks);
    std::memcpy(out + blanks, digits.data(), digits.size());
    return out + blanks + digits.size();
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

std::optional<std::size_t> unescape_into(std::string_view escaped, char* out) {
    std::size_t w = 0;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            out[w++] = escaped[i];
            continue;
        }
        if (++i == escaped.size()) return std::nullopt;
        switch (escaped[i]) {
        case '\\': out[w++] = '\\'; break;
        case '"': out[w++] = '"'; break;
        case 't': out[w++] = '\t'; break;
        case 'n': out[w++] = '\n'; break;
        case 'r': out[w++] = '\r'; break;
        case 'x': {
            if (escaped.size() - i < 3) return std::nullopt;  // "x" and two digits
            const int hi = hex_digit(escaped[i + 1]);
            const int lo = hex_digit(escaped[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out[w++] = static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    return w;
}

std::optional<std::string> unescape(std::string_view escaped) {
    std::string out(escaped.size(), '\0');
    const std::optional<std::size_t> n = unescape_into(escaped, out.data());
    if (!n) return std::nullopt;
    out.resize(*n);
    return out;
}

char* json_into(char* out, std::string_view bytes) {
    *out++ = '"';
    out = transcribe_exact(out, bytes, kJsonForms);
    *out++ = '"';
    return out;
}

char* json_ahead(char* out, std::string_view bytes) {
    *out++ = '"';
    out = transcribe_ahead(out, bytes.data(), bytes.data() + bytes.size(), kJsonForms);
    *out++ = '"';
    return out;
}

void append_json(std::string& out, std::string_view bytes) {
    const std::size_t old = out.size();
    out.resize(old + bytes.size() * 6 + 2 + kStoreAhead);
    char* end = json_ahead(out.data() + old, bytes);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string json_string(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    append_json(out, bytes);
    return out;
}

}  // namespace tamsel::tool
