// The escaped and JSON forms written eight bytes at a time, against the same
// forms written one byte at a time: random texts of every length up to 100,
// with escapes dense and sparse and at every place within a word, written
// into room of exactly the promised size (under the address sanitizer a
// store past it is a failure), and read back.  Numbers written a word at a
// time against the C library's, in every field width, in room of exactly 20
// bytes.
#include <cinttypes>
#include <cstdint>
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
        // The writers that store ahead, in room of exactly what they may take.
        std::vector<char> ahead_room(bytes.size() * 4 + tamsel::tool::kStoreAhead);
        const std::string ahead(ahead_room.data(), tamsel::tool::escape_ahead(ahead_room.data(), bytes));
        if (ahead != escaped) {
            std::printf("escaped form written ahead differs for a text of %zu bytes\n", n);
            ++failures;
        }
        std::vector<char> json_ahead_room(bytes.size() * 6 + 2 + tamsel::tool::kStoreAhead);
        const std::string json_ahead(json_ahead_room.data(),
                                     tamsel::tool::json_ahead(json_ahead_room.data(), bytes));
        if (json_ahead != json) {
            std::printf("JSON form written ahead differs for a text of %zu bytes\n", n);
            ++failures;
        }
        if (failures > 10) break;
    }

    // Every number up to 100,000, each power of ten and its neighbours, and
    // random ones, right-aligned in every field up to 20.
    std::vector<std::uint64_t> numbers;
    for (std::uint64_t n = 0; n <= 100000; ++n) numbers.push_back(n);
    for (std::uint64_t p = 10; p <= 1000000000000000000ull; p *= 10) numbers.insert(numbers.end(), {p - 1, p, p + 1});
    numbers.push_back(UINT64_MAX);
    std::mt19937_64 rng64(3);
    for (int i = 0; i < 2000; ++i) numbers.push_back(rng64() >> (rng64() % 64));
    for (const std::uint64_t n : numbers) {
        for (std::size_t field = 0; field <= 20; ++field) {
            if (n < 90000 && field > 9) break;  // the wide fields once for most
            std::vector<char> room(20);
            const std::string got(room.data(), tamsel::tool::write_number(room.data(), n, field));
            char want[32];
            std::snprintf(want, sizeof want, "%*" PRIu64, static_cast<int>(field), n);
            if (got != want) {
                std::printf("%" PRIu64 " in a field of %zu is written \"%s\"\n", n, field, got.c_str());
                if (++failures > 10) return 1;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
