// The escaped and JSON forms of texts (see render.hpp).
#include "render.hpp"

#include <array>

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

// The length of the run of plain bytes from `i` on.
inline std::size_t plain_run(std::string_view bytes, std::size_t i) {
    std::size_t j = i;
    while (j < bytes.size() && plain(bytes[j])) ++j;
    return j - i;
}

}  // namespace

void append_escaped(std::string& out, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t run = plain_run(bytes, i);
        out.append(bytes.data() + i, run);
        i += run;
        if (i == bytes.size()) break;
        const auto c = static_cast<unsigned char>(bytes[i++]);
        char esc[4] = {'\\', 0, 0, 0};
        std::size_t n = 2;
        switch (c) {
        case '\\': esc[1] = '\\'; break;
        case '"': esc[1] = '"'; break;
        case '\t': esc[1] = 't'; break;
        case '\n': esc[1] = 'n'; break;
        case '\r': esc[1] = 'r'; break;
        default:
            esc[1] = 'x';
            esc[2] = kHex[c >> 4];
            esc[3] = kHex[c & 15];
            n = 4;
        }
        out.append(esc, n);
    }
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

void append_json(std::string& out, std::string_view bytes) {
    out += '"';
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t run = plain_run(bytes, i);
        out.append(bytes.data() + i, run);
        i += run;
        if (i == bytes.size()) break;
        const auto c = static_cast<unsigned char>(bytes[i++]);
        if (c == '"' || c == '\\') {
            const char esc[2] = {'\\', static_cast<char>(c)};
            out.append(esc, 2);
        } else {
            const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.append(esc, 6);
        }
    }
    out += '"';
}

std::string json_string(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    append_json(out, bytes);
    return out;
}

}  // namespace tamsel::tool
