// The escaped and JSON forms written eight bytes at a time, against the same
// forms written one byte at a time: random texts of every length up to 100,
// with escapes dense and sparse and at every place within a word, written
// into room of exactly the promised size (under the address sanitizer a
// store past it is a failure), and read back.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../render.hpp"

namespace {

std::string escaped_reference(const std::string& bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c >= 32 && c < 127) {
                out += static_cast<char>(c);
            } else {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    }
    return out;
}

std::string json_reference(const std::string& bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + "\"";
}

}  // namespace

int main() {
    std::mt19937 rng(7);
    int failures = 0;
    // Bytes that need an escape, and some that do not.
    const std::string special = std::string("\\\"\t\n\r\x7f\x80\xff\x01", 10) + std::string(1, '\0') + "\x1f";
    for (int round = 0; round < 20000; ++round) {
        const std::size_t n = rng() % 101;
        const auto density = static_cast<unsigned>(rng() % 5);  // escapes in about density of 8 bytes
        std::string bytes;
        for (std::size_t i = 0; i < n; ++i) {
            if (rng() % 8 < density) bytes += special[rng() % special.size()];
            else if (rng() % 16 == 0) bytes += static_cast<char>(rng() % 256);
            else bytes += static_cast<char>(' ' + rng() % 95);
        }
        // Room of exactly the size each writer promises to stay within.
        std::vector<char> room(bytes.size() * 4);
        const std::string escaped(room.data(), tamsel::tool::escape_into(room.data(), bytes));
        if (escaped != escaped_reference(bytes)) {
            std::printf("escaped form differs for a text of %zu bytes\n", n);
            ++failures;
        }
        // Appended behind a text, short plain texts taking the short way.
        std::string appended = "head";
        tamsel::tool::append_escaped(appended, bytes);
        if (appended != "head" + escaped_reference(bytes)) {
            std::printf("appended escaped form differs for a text of %zu bytes\n", n);
            ++failures;
        }
        if (tamsel::tool::unescape(escaped) != bytes) {
            std::printf("the escaped form of a text of %zu bytes does not read back\n", n);
            ++failures;
        }
        std::vector<char> json_room(bytes.size() * 6 + 2);
        const std::string json(json_room.data(), tamsel::tool::json_into(json_room.data(), bytes));
        if (json != json_reference(bytes)) {
            std::printf("JSON form differs for a text of %zu bytes\n", n);
            ++failures;
        }
        if (failures > 10) break;
    }
    return failures == 0 ? 0 : 1;
}
