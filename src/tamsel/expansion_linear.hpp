// The linear matcher: time bounded by a constant times the length of the input
// plus the total length of the names, whatever the names are.
//
// The winner at a position is the first entry, in the order the tables are
// tried, whose name begins there.  A name begins at p exactly when its
// reversal ends the reversed text read from the end of the input back to p,
// so one right-to-left pass of an automaton over the reversed names
// (a trie with failure links) finds, at each position, every name that
// begins there: the state is the longest reversed name prefix ending the text
// read, and the names that end it are the state and those on its failure
// chain.  Each state keeps the best rank of that chain, so the pass writes the
// winner of every position in one step per byte (plus failure steps, fewer
// than the bytes in all).  The scan then reads the winner of the positions it
// reaches.  A block's body is matched on its own, with a pass over the body,
// as no name may reach past its end.
#ifndef TAMSEL_EXPANSION_LINEAR_HPP
#define TAMSEL_EXPANSION_LINEAR_HPP

#include <cstdint>
#include <vector>

#include "expansion_match.hpp"
#include "runtime/budget_allocator.hpp"

namespace tamsel::expansion {

class LinearMatcher {
public:
    LinearMatcher(const Tables& t, std::size_t input_length);
    const StartSet& start() const noexcept { return start_; }

    // Finds the winner at every position of `text`, the input (level 0) or a
    // block's body (level 1); match then answers for positions in it.
    void prepare(std::string_view text, int level);

    bool match(const char* p, std::size_t, Hit& hit, int level) const noexcept {
        const std::uint32_t rank = winners_[level][static_cast<std::size_t>(p - begin_[level])];
        if (rank == kNone) return false;
        const Pattern& w = patterns_[rank];
        hit = Hit{w.out, w.out_length, w.name_length};
        return true;
    }

    // Steps taken so far, build included: child look-ups and failure steps.
    std::size_t steps() const noexcept { return steps_; }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    static constexpr std::uint32_t kRoot = 0;

    struct Pattern {
        const char* out;
        std::size_t out_length;
        std::size_t name_length;
    };

    // A state's first child is the state made right after it (the next byte
    // of the name that made it), marked by a bit, so that the states of a
    // long name need no entry in the children table: only the other children
    // go there, each with an entry that names its parent.  Memory per state:
    // 9 bytes and a bit when built (byte, link, best rank), at most 13 while
    // building, plus the table's entries for states that branch off.
    std::uint32_t child(std::uint32_t state, unsigned char c) const noexcept;
    std::uint32_t add_child(std::uint32_t state, unsigned char c);
    std::uint32_t parent_of(std::uint32_t state) const noexcept;
    std::uint32_t find(std::uint64_t key) const noexcept;
    void put(std::uint64_t key, std::uint32_t target);
    void grow_children();
    bool first_child(std::uint32_t state) const noexcept { return (first_[state >> 6] >> (state & 63)) & 1; }

    BudgetVector<Pattern> patterns_;      // by rank
    BudgetVector<unsigned char> byte_;    // by state: the byte from its parent
    BudgetVector<std::uint64_t> first_;   // bit s: state s + 1 is the first child of s
    BudgetVector<std::uint32_t> fail_;    // by state (its depth while the trie is built)
    BudgetVector<std::uint32_t> best_;    // by state: best rank of the names that end it
    BudgetVector<std::uint64_t> keys_;    // other children: state << 8 | byte, plus one; a parent entry
                                         // for each: kParentKey | state; 0 for free
    BudgetVector<std::uint32_t> targets_;  // the child state, or the parent
    std::size_t used_ = 0;
    BudgetVector<std::uint32_t> winners_[2];  // by position of the text prepared at a level
    const char* begin_[2] = {nullptr, nullptr};
    StartSet start_;
    std::size_t steps_ = 0;
};

}  // namespace tamsel::expansion

#endif  // TAMSEL_EXPANSION_LINEAR_HPP
