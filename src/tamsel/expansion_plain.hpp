// The plain matcher: every entry tried in order at each candidate position.
// It needs no set-up beyond the start set, so it is the cheapest for small
// work (a short input or few names).
#ifndef TAMSEL_EXPANSION_PLAIN_HPP
#define TAMSEL_EXPANSION_PLAIN_HPP

#include "expansion_match.hpp"

namespace tamsel::expansion {

// Tries every entry in order at each position; no set-up beyond the start set.
class PlainMatcher {
public:
    explicit PlainMatcher(const Tables& t) : tables_(t) {
        for_each_entry(t, [&](const TamselMacro& m, std::size_t length, bool) {
            start_.add(byte_at(m.Name, 0));
            if (length > longest_) longest_ = length;
        });
    }
    const StartSet& start() const noexcept { return start_; }
    // The longest name: a position costs up to its length.
    std::size_t longest() const noexcept { return longest_; }

    bool match(const char* p, std::size_t rest, Hit& hit) const noexcept {
        for (const TableRole& r : roles(tables_)) {
            for (std::size_t i = r.first, n = table_count(r.table); i < n; ++i) {
                const TamselMacro& m = r.table[i];
                const std::size_t length = text_length(m.Name);
                if (length == 0 || length > rest || m.Name[0] != p[0] || std::memcmp(m.Name, p, length) != 0)
                    continue;
                hit = hit_of(m, length, r.copies_name);
                return true;
            }
        }
        return false;
    }

private:
    Tables tables_;
    StartSet start_;
    std::size_t longest_ = 0;
};

}  // namespace tamsel::expansion

#endif  // TAMSEL_EXPANSION_PLAIN_HPP
