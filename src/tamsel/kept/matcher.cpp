// The names of a kept view, matched by looking up each length that occurs
// (see matcher.hpp).
#include "kept/matcher.hpp"

#include <bit>
#include <cstring>

namespace tamsel::expansion::kept {

KeptMatcher::KeptMatcher(KeptView& v, const Tables& tables) noexcept
    : v_(v),
      start_(v.matched().start),
      special_(tables.special),
      dynamic_(tables.dynamic),
      special_count_(table_count(tables.special)),
      dynamic_count_(table_count(tables.dynamic)) {}

namespace {

// head_of a name of `length` bytes that begins where `head` was read.
inline std::uint64_t head_to(std::uint64_t head, std::size_t length) noexcept {
    return length >= kHeadBytes ? head : head & ((std::uint64_t{1} << (8 * length)) - 1);
}

}  // namespace

bool KeptMatcher::match(const char* p, std::size_t rest, Hit& hit) const noexcept {
    // The lengths that can match here.
    const unsigned char first = static_cast<unsigned char>(*p);
    const Part& dynamic = v_.parts[2];
    const std::uint64_t within = rest >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << rest) - 1;
    const std::uint64_t above = (v_.parts[0].lengths_by_first[first] | v_.parts[1].lengths_by_first[first]) & within;
    std::uint64_t left = dynamic.lengths_by_first[first] & within;
    static_assert(kShortName == 64, "one bit per length in a 64-bit word");
    if (above == 0) {
        // Only dynamic names begin with this byte, as mostly: longest first,
        // and the table is in order of descending length, so the first name
        // found is the first entry that matches.
        if (left == 0) return false;
        if ((left >> kHeadBytes) != 0) return match_in(p, left, hit);  // a name longer than its head
        const std::uint64_t head = head_of(p, rest);
        while (left != 0) {
            const int top = 63 - std::countl_zero(left);
            left &= ~(std::uint64_t{1} << top);
            const std::size_t length = static_cast<std::size_t>(top) + 1;
            if ((dynamic.lengths_by_last[static_cast<unsigned char>(p[length - 1])] >> top & 1) == 0) continue;
            const std::uint64_t h = head_to(head, length);
            const std::uint32_t slot = dynamic.names.find(p, length, hash_head(h, length), h);
            if (slot != NameTable::kNoSlot && dynamic_value(slot, length, hit)) return true;
        }
        return false;
    }
    return match_in(p, left | above, hit);
}

bool KeptMatcher::dynamic_value(std::uint32_t slot, std::size_t length, Hit& hit) const noexcept {
    // The value is read from the table as it stands.  The entry is within
    // the table on every path but a wrong word from the host; then the entry
    // is skipped.
    const Part& dynamic = v_.parts[2];
    const NameTable::Probed& probed = dynamic.names.probed(slot);
    prefetch_text(probed.hint);
    const std::size_t at = dynamic.position(probed.first, length);
    if (at >= dynamic_count_) return false;
    const char* value = dynamic_[at].Value;
    hit = Hit{value, text_length(value), length};
    return true;
}

bool KeptMatcher::match_in(const char* p, std::uint64_t left, Hit& hit) const noexcept {
    const unsigned char first = static_cast<unsigned char>(*p);
    const std::uint64_t by_role[3] = {v_.parts[0].lengths_by_first[first], v_.parts[1].lengths_by_first[first],
                                      v_.parts[2].lengths_by_first[first]};
    const std::size_t longest = static_cast<std::size_t>(64 - std::countl_zero(left));
    // The hash of each length tried: from the head up to eight bytes, and
    // of every longer prefix in one pass.
    const std::uint64_t head = head_of(p, longest);
    std::uint64_t prefix[kShortName + 1];
    if (longest > kHeadBytes) {
        std::uint64_t h = kHashSeed;
        for (std::size_t l = 1; l <= longest; ++l) prefix[l] = h = hash_step(h, static_cast<unsigned char>(p[l - 1]));
    }
    int best_role = 3;
    std::uint32_t best_index = kNone;
    while (left != 0) {
        const int top = 63 - std::countl_zero(left);
        left &= ~(std::uint64_t{1} << top);
        const std::size_t length = static_cast<std::size_t>(top) + 1;  // longest first
        const std::uint64_t h = head_to(head, length);
        const std::uint64_t hash = length <= kHeadBytes ? hash_head(h, length) : hash_mix(prefix[length]);
        const std::uint64_t bit = std::uint64_t{1} << top;
        for (int r = 0; r < best_role || (r == best_role && r < 2); ++r) {
            const Part& part = v_.parts[r];
            if ((by_role[r] & bit & part.lengths_by_last[static_cast<unsigned char>(p[length - 1])]) == 0) continue;
            const std::uint32_t slot = part.names.find(p, length, hash, h);
            if (slot == NameTable::kNoSlot) continue;
            if (r == 0) {  // the system table: its name (held by the view) is copied
                const NameTable::Rest& held = part.names.rest(slot);
                if (held.first_tried == kNone || (r == best_role && held.first_tried >= best_index)) continue;
                best_role = 0;
                best_index = held.first_tried;
                hit = Hit{held.name, length, length};
            } else if (r == 1) {
                const NameTable::Probed& probed = part.names.probed(slot);
                prefetch_text(probed.hint);
                const std::uint32_t entry = probed.first;
                const std::size_t at = part.position(entry, length);
                if (at >= special_count_) continue;
                if (r == best_role && entry >= best_index) continue;
                best_index = entry;
                best_role = 1;
                const char* value = special_[at].Value;
                hit = Hit{value, text_length(value), length};
            } else {
                // Dynamic: longest first, and the table is in order of
                // descending length, so the first found is the first entry.
                if (!dynamic_value(slot, length, hit)) continue;
                best_role = 2;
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
