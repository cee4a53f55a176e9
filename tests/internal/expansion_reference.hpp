// The expansion done the plain way, step by step as the rules read: at each
// position the opener, then every system entry from index 2, every special
// entry and every dynamic entry in order, then the character.  A block's body
// is expanded by calling the expansion again.  Kept independent of the
// library's engine (its own number conversion too) so that the differential
// tests and the benchmarks compare against it.
#ifndef TAMSEL_TESTS_EXPANSION_REFERENCE_HPP
#define TAMSEL_TESTS_EXPANSION_REFERENCE_HPP

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "tamsel/errors.hpp"
#include "tamsel/detail/counted.hpp"

namespace tamsel::reference {

inline std::string_view text_of(const char* t) { return {t ? t : "", detail::text_length(t)}; }

inline std::uint16_t number(std::string_view text) {
    const auto fail = [&]() -> std::uint16_t {
        throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
    };
    std::string_view s = text;
    if (std::size_t nul = s.find('\0'); nul != std::string_view::npos) s = s.substr(0, nul);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    long long value = 0;
    int base = 10;
    bool negative = false;
    if (s.starts_with("0x") || s.starts_with("0X")) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.starts_with("$") || s.starts_with("x") || s.starts_with("X")) {
        base = 16;
        s.remove_prefix(1);
    } else if (s.starts_with("+") || s.starts_with("-")) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return fail();
    for (char c : s) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return fail();
        value = value * base + d;
        if (value > 0xFFFFFFFFLL) return fail();
    }
    if (negative) value = -value;
    if (base == 10 && (value < -2147483648LL || value > 2147483647LL)) return fail();
    return static_cast<std::uint16_t>(static_cast<unsigned long long>(value) & 0xFFFFu);
}

inline char block_char(const TamselMacro* special) {
    char c = '\0';
    for (std::size_t i = 0; i < detail::table_count(special); ++i)
        if (text_of(special[i].Name) == "%0%") c = detail::text_length(special[i].Value) ? special[i].Value[0] : '\0';
    return c;
}

inline void expand(std::string& out, std::string_view in, const TamselMacro* special, const TamselMacro* system,
                   const TamselMacro* dynamic);

// The block at `p` (an opener); false when it is not complete.  Appends its
// copies to `out` and sets `p` behind the terminator.
inline bool block(std::string& out, std::string_view in, std::size_t& p, const TamselMacro* special,
                  const TamselMacro* system, const TamselMacro* dynamic) {
    const char bc = block_char(special);
    std::size_t q = p + 3;
    std::string start;
    while (q + 1 < in.size() && !(in[q] == '.' && in[q + 1] == '.')) start += in[q++];
    if (q + 1 >= in.size()) return false;
    std::size_t r = q + 2;
    while (r < in.size() && in[r] != '$') ++r;
    if (r >= in.size()) return false;
    std::size_t t = r + 1;
    std::string body;
    for (;;) {
        if (t >= in.size()) return false;
        if (in[t] == bc) body += in[t++];
        else if (in.substr(t, 3) == "%0%") break;
        else body += in[t++];
    }
    const std::uint16_t first = number(start);
    const std::uint16_t last = number(in.substr(q + 2, r - (q + 2)));
    std::string expanded;
    expand(expanded, body, special, system, dynamic);
    for (long n = first;; n += first <= last ? 1 : -1) {
        std::string digits = std::to_string(n);
        if (digits.size() < start.size()) digits.insert(0, start.size() - digits.size(), '0');
        for (std::size_t i = 0; i < expanded.size();) {
            if (expanded.compare(i, 2, "%$") == 0) {
                out += digits;
                i += 2;
            } else {
                out += expanded[i++];
            }
        }
        if (n == last) break;
    }
    p = t + 3;
    return true;
}

// Appends the expansion of `in`; on a conversion failure `out` holds the
// expansion in front of the failing block.
inline void expand(std::string& out, std::string_view in, const TamselMacro* special, const TamselMacro* system,
                   const TamselMacro* dynamic) {
    std::size_t p = 0;
    while (p < in.size()) {
        if (in.substr(p, 3) == "%$%") {
            if (!block(out, in, p, special, system, dynamic)) {
                out += "%$%";
                p += 3;
            }
            continue;
        }
        bool matched = false;
        const TamselMacro* tables[3] = {system, special, dynamic};
        for (int k = 0; k < 3 && !matched; ++k) {
            for (std::size_t i = k == 0 ? 2 : 0; i < detail::table_count(tables[k]); ++i) {
                const std::string_view name = text_of(tables[k][i].Name);
                if (name.empty() || name.size() > in.size() - p || in.substr(p, name.size()) != name) continue;
                out += k == 0 ? name : text_of(tables[k][i].Value);
                p += name.size();
                matched = true;
                break;
            }
        }
        if (!matched) out += in[p++];
    }
}

}  // namespace tamsel::reference

#endif  // TAMSEL_TESTS_EXPANSION_REFERENCE_HPP
