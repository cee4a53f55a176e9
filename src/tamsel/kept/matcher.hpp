// The names of a kept view, matched by looking up each length that occurs.
#ifndef TAMSEL_KEPT_MATCHER_HPP
#define TAMSEL_KEPT_MATCHER_HPP

#include "kept/views.hpp"

namespace tamsel::expansion::kept {

class KeptMatcher final : public NameSource {
public:
    // The first bytes come kept with the view, so a call does not measure
    // them again.  `tables` are the tables as they stand: the values are
    // read from them.
    KeptMatcher(KeptView& v, const Tables& tables) noexcept;
    const StartSet& start() const noexcept override { return start_; }
    bool match(const char* p, std::size_t rest, Hit& hit) const noexcept override;

private:
    // The match over every role, of the lengths in `left` (bit l-1 for l).
    bool match_in(const char* p, std::uint64_t left, Hit& hit) const noexcept;
    // The hit of the dynamic name in `slot`, of `length` bytes; false where
    // its entry is not within the table.
    bool dynamic_value(std::uint32_t slot, std::size_t length, Hit& hit) const noexcept;

    const KeptView& v_;
    const StartSet& start_;
    const TamselMacro* special_;
    const TamselMacro* dynamic_;
    std::size_t special_count_;
    std::size_t dynamic_count_;
};

}  // namespace tamsel::expansion::kept

#endif  // TAMSEL_KEPT_MATCHER_HPP
