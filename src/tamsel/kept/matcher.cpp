// The names of a kept view, matched by looking up each length that occurs
// (see matcher.hpp).
#include "kept/matcher.hpp"

#include <bit>

namespace tamsel::expansion::kept {

KeptMatcher::KeptMatcher(KeptView& v, const Tables& tables) noexcept
    : v_(v),
      start_(v.matched().start),
      special_(tables.special),
      dynamic_(tables.dynamic),
      special_count_(table_count(tables.special)),
      dynamic_count_(table_count(tables.dynamic)) {}

bool KeptMatcher::match(const char* p, std::size_t rest, Hit& hit) const noexcept {
    // The lengths that can match here, and the hash of each prefix up to the
    // longest, in one pass.
    const unsigned char first = static_cast<unsigned char>(*p);
    const std::uint64_t by_role[3] = {v_.parts[0].lengths_by_first[first], v_.parts[1].lengths_by_first[first],
                                      v_.parts[2].lengths_by_first[first]};
    std::uint64_t left =
        (by_role[0] | by_role[1] | by_role[2]) & (rest >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << rest) - 1);
    if (left == 0) return false;
    static_assert(kShortName == 64, "one bit per length in a 64-bit word");
    const std::size_t longest = static_cast<std::size_t>(64 - std::countl_zero(left));
    std::uint64_t prefix[kShortName + 1];
    std::uint64_t heads[9];  // heads[l]: head_of(p, l), for l up to 8
    std::uint64_t h = kHashSeed, head = 0;
    for (std::size_t l = 1; l <= longest; ++l) {
        const auto c = static_cast<unsigned char>(p[l - 1]);
        prefix[l] = h = hash_step(h, c);
        if (l <= 8) heads[l] = head |= std::uint64_t{c} << (8 * (l - 1));
    }
    int best_role = 3;
    std::uint32_t best_index = kNone;
    while (left != 0) {
        const int top = 63 - std::countl_zero(left);
        left &= ~(std::uint64_t{1} << top);
        const std::size_t length = static_cast<std::size_t>(top) + 1;  // longest first
        const std::uint64_t hash = hash_mix(prefix[length]);
        const std::uint64_t bit = std::uint64_t{1} << top;
        for (int r = 0; r < best_role || (r == best_role && r < 2); ++r) {
            const Part& part = v_.parts[r];
            if ((by_role[r] & bit & part.lengths_by_last[static_cast<unsigned char>(p[length - 1])]) == 0) continue;
            const std::uint32_t slot = part.names.find(p, length, hash, heads[length < 8 ? length : 8]);
            if (slot == NameTable::kNoSlot) continue;
            if (r == 0) {  // the system table: its name (held by the view) is copied
                const NameTable::Rest& held = part.names.rest(slot);
                if (held.first_tried == kNone || (r == best_role && held.first_tried >= best_index)) continue;
                best_role = 0;
                best_index = held.first_tried;
                hit = Hit{held.name, length, length};
            } else {
                // The value is read from the table as it stands.  The entry
                // is within the table on every path but a wrong word from
                // the host; then the entry is skipped.
                const NameTable::Probed& probed = part.names.probed(slot);
                prefetch_text(probed.hint);
                const std::uint32_t entry = probed.first;
                const std::size_t at = part.position(entry, length);
                const TamselMacro* table = r == 1 ? special_ : dynamic_;
                if (at >= (r == 1 ? special_count_ : dynamic_count_)) continue;
                if (r == 1) {
                    if (r == best_role && entry >= best_index) continue;
                    best_index = entry;
                }
                // Dynamic: longest first, and the table is in order of
                // descending length, so the first found is the first entry.
                best_role = r;
                const char* value = table[at].Value;
                hit = Hit{value, text_length(value), length};
            }
            break;
        }
        // Shorter names can still win only in the roles tried before the
        // best found (or in its own, for the system and special ones).
        if (best_role < 3) left &= best_role == 0 ? by_role[0] : by_role[0] | by_role[1];
    }
    return best_role < 3;
}

}  // namespace tamsel::expansion::kept
