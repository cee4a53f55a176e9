// The build of the linear matcher and its right-to-left pass.
#include "expansion_linear.hpp"

namespace tamsel::expansion {

namespace {

constexpr std::uint64_t kParentKey = std::uint64_t{1} << 62;

std::uint64_t key_of(std::uint32_t state, unsigned char c) noexcept {
    return (std::uint64_t{state} << 8 | c) + 1;  // 0 marks a free place
}

std::size_t slot_of(std::uint64_t key, std::size_t mask) noexcept {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

std::uint32_t LinearMatcher::find(std::uint64_t key) const noexcept {
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t i = slot_of(key, mask);; i = (i + 1) & mask) {
        if (keys_[i] == key) return targets_[i];
        if (keys_[i] == 0) return kNone;
    }
}

std::uint32_t LinearMatcher::child(std::uint32_t state, unsigned char c) const noexcept {
    if (first_child(state) && byte_[state + 1] == c) return state + 1;
    return find(key_of(state, c));
}

std::uint32_t LinearMatcher::parent_of(std::uint32_t state) const noexcept {
    return first_child(state - 1) ? state - 1 : find(kParentKey | state);
}

void LinearMatcher::grow_children() {
    BudgetVector<std::uint64_t> keys(keys_.empty() ? 64 : keys_.size() * 2, 0);
    BudgetVector<std::uint32_t> targets(keys.size());
    const std::size_t mask = keys.size() - 1;
    for (std::size_t j = 0; j < keys_.size(); ++j) {
        if (keys_[j] == 0) continue;
        std::size_t i = slot_of(keys_[j], mask);
        while (keys[i] != 0) i = (i + 1) & mask;
        keys[i] = keys_[j];
        targets[i] = targets_[j];
    }
    keys_ = std::move(keys);
    targets_ = std::move(targets);
}

void LinearMatcher::put(std::uint64_t key, std::uint32_t target) {
    if ((used_ + 1) * 2 > keys_.size()) grow_children();  // at most half full
    const std::size_t mask = keys_.size() - 1;
    std::size_t i = slot_of(key, mask);
    for (; keys_[i] != 0; i = (i + 1) & mask) ++steps_;
    keys_[i] = key;
    targets_[i] = target;
    ++used_;
}

std::uint32_t LinearMatcher::add_child(std::uint32_t state, unsigned char c) {
    if (first_child(state) && byte_[state + 1] == c) return state + 1;
    const std::uint64_t key = key_of(state, c);
    const std::uint32_t known = find(key);
    ++steps_;
    if (known != kNone) return known;
    if (byte_.size() >= kNone) raise_out_of_memory();
    const auto made = static_cast<std::uint32_t>(byte_.size());
    if (made == state + 1) {
        first_[state >> 6] |= std::uint64_t{1} << (state & 63);
    } else {
        put(key, made);
        put(kParentKey | made, state);
    }
    byte_.push_back(c);
    fail_.push_back(fail_[state] + 1);  // the depth, for now
    if ((made >> 6) >= first_.size()) first_.push_back(0);
    return made;
}

LinearMatcher::LinearMatcher(const Tables& t, std::size_t input_length) {
    grow_children();
    // Room for every state at once: at most one per byte of the names.
    std::size_t bytes = 1;
    for_each_entry(t, [&](const TamselMacro&, std::size_t length, bool) {
        if (length <= input_length) bytes += length;
    });
    byte_.reserve(bytes);
    fail_.reserve(bytes);
    first_.reserve(bytes / 64 + 1);
    byte_.push_back(0);
    fail_.push_back(0);
    first_.push_back(0);
    // The trie of the reversed names, in rank order, and the state where
    // each name ends.
    BudgetVector<std::uint32_t> ends;
    std::uint32_t deepest = 0;
    for_each_entry(t, [&](const TamselMacro& m, std::size_t length, bool copies_name) {
        if (length > input_length) return;  // can never lie within the input
        const Hit hit = hit_of(m, length, copies_name);
        patterns_.push_back(Pattern{hit.out, hit.out_length, hit.name_length});
        start_.add(byte_at(m.Name, 0));
        std::uint32_t state = kRoot;
        for (std::size_t i = length; i-- > 0;) {
            ++steps_;
            state = add_child(state, byte_at(m.Name, i));
        }
        ends.push_back(state);
        if (fail_[state] > deepest) deepest = fail_[state];
    });

    // The states by depth (a counting sort), so that each state's failure
    // link is found after those of every shallower state.
    const std::size_t states = byte_.size();
    BudgetVector<std::uint32_t> order(states);
    {
        BudgetVector<std::uint32_t> at(std::size_t{deepest} + 2, 0);
        for (std::size_t s = 0; s < states; ++s) ++at[fail_[s] + 1];
        for (std::size_t d = 1; d < at.size(); ++d) at[d] += at[d - 1];
        for (std::size_t s = 0; s < states; ++s) order[at[fail_[s]]++] = static_cast<std::uint32_t>(s);
    }
    steps_ += states;

    // The failure link of a state: the longest proper suffix of its string
    // that is also a state.  (A state's depth is read before its link
    // takes its place.)
    fail_[kRoot] = kRoot;
    for (std::size_t k = 1; k < states; ++k) {
        const std::uint32_t s = order[k];
        const std::uint32_t up = parent_of(s);
        std::uint32_t link = kRoot;
        if (up != kRoot) {
            for (std::uint32_t f = fail_[up];; f = fail_[f]) {
                ++steps_;
                const std::uint32_t w = child(f, byte_[s]);
                if (w != kNone) {
                    link = w;
                    break;
                }
                if (f == kRoot) break;
            }
        }
        fail_[s] = link;
    }
    // The best rank of each state takes in that of its link, so it covers
    // every name that ends the state's string.
    best_.assign(states, kNone);
    for (std::size_t rank = 0; rank < ends.size(); ++rank)
        if (best_[ends[rank]] == kNone) best_[ends[rank]] = static_cast<std::uint32_t>(rank);
    for (std::size_t k = 1; k < states; ++k) {
        const std::uint32_t s = order[k];
        if (best_[fail_[s]] < best_[s]) best_[s] = best_[fail_[s]];
    }
}

void LinearMatcher::prepare(std::string_view text, int level) {
    BudgetVector<std::uint32_t>& winners = winners_[level];
    winners.resize(text.size());
    begin_[level] = text.data();
    std::uint32_t state = kRoot;
    for (std::size_t i = text.size(); i-- > 0;) {
        const unsigned char c = byte_at(text.data(), i);
        for (;;) {
            ++steps_;
            const std::uint32_t w = child(state, c);
            if (w != kNone) {
                state = w;
                break;
            }
            if (state == kRoot) break;
            state = fail_[state];
        }
        winners[i] = best_[state];
    }
}

}  // namespace tamsel::expansion
