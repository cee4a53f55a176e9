// The expansion pass: one left-to-right scan of the input that unrolls
// repetition blocks, replaces the names of the three tables and copies every
// other character, appending to the output in bulk.  The matchers it drives
// are the plain scan (expansion_plain.hpp) and the name index
// (expansion_index.hpp).
#include "expansion_index.hpp"
#include "kept/matcher.hpp"
#include "kept/session.hpp"
#include "expansion_linear.hpp"
#include "expansion_plain.hpp"

#include <bit>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace tamsel {

namespace expansion {

namespace {

// How the engine is chosen, from the Crossover runs of bench_expansion: up to
// kPlainWork (entries x input characters) the plain scan is cheapest, as it
// needs no set-up.  Above it, where the entries are many for the length of
// the input (kFilterShare entries per character or more), only the names
// whose first and last bytes occur in the input go into the index; otherwise
// all of them do.
constexpr std::size_t kPlainWork = 32768;
constexpr std::size_t kFilterShare = 4;  // entries x kFilterShare >= input length
constexpr std::size_t kReserveFrom = 64 << 10;  // input bytes from which the output is sized up front

// The scan's view of the kept matcher.
class SourceMatcher {
public:
    explicit SourceMatcher(const kept::KeptMatcher& names) noexcept : names_(names) {}
    const StartSet& start() const noexcept { return names_.start(); }
    bool match(const char* p, std::size_t rest, Hit& hit) const noexcept { return names_.match(p, rest, hit); }

private:
    const kept::KeptMatcher& names_;
};

// The positions of a long text where something may begin, found 64 bytes at
// a time as a mask of bits, so that the scan takes the next one from the mask
// instead of ending a search loop (a mispredicted branch) at each.  Only where
// every name begins with the opener's first byte, as in most scripts, and the
// processor has SSE2; elsewhere the start set's own search.  Asked, as the
// start set is, for the first position from `p` below `n` in the text `s`
// it was made for, with `p` increasing from call to call.
class Candidates {
public:
    Candidates(const StartSet& start, const char* s, std::size_t n) noexcept : start_(start) {
#if defined(__SSE2__)
        wide_ = start.opener_only() && n >= kWideText;
        if (wide_) load(s, 0, n);
#else
        (void)s;
        (void)n;
#endif
    }

    std::size_t next(const char* s, std::size_t p, std::size_t n) noexcept {
        if (!wide_) return start_.next(s, p, n);
        if (p - base_ >= 64) {
            if (p >= n) return n;
            load(s, p, n);
        }
        for (;;) {
            const std::uint64_t m = mask_ & (~std::uint64_t{0} << (p - base_));
            if (m != 0) return base_ + static_cast<std::size_t>(std::countr_zero(m));
            if (n - base_ <= 64) return n;
            p = base_ + 64;
            load(s, p, n);
        }
    }

private:
    // Below this length the start set's search is as quick.
    [[maybe_unused]] static constexpr std::size_t kWideText = 256;  // unused without SSE2

    // The mask of the 64 bytes from `at` (fewer at the text's end).
    void load(const char* s, std::size_t at, std::size_t n) noexcept {
        base_ = at;
#if defined(__SSE2__)
        const char key = kOpener[0];
        const std::size_t left = n - at;
        if (left >= 64) {
            const __m128i k = _mm_set1_epi8(key);
            const auto* q = reinterpret_cast<const __m128i*>(s + at);
            const auto m0 = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(q), k)));
            const auto m1 = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(q + 1), k)));
            const auto m2 = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(q + 2), k)));
            const auto m3 = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(q + 3), k)));
            mask_ = std::uint64_t{m0} | std::uint64_t{m1} << 16 | std::uint64_t{m2} << 32 | std::uint64_t{m3} << 48;
            return;
        }
        std::uint64_t m = 0;
        for (std::size_t i = 0; i < left; ++i) m |= std::uint64_t{s[at + i] == key} << i;
        mask_ = m;
#else
        (void)s;
        (void)n;
#endif
    }

    const StartSet& start_;
    bool wide_ = false;
    std::size_t base_ = 0;
    std::uint64_t mask_ = 0;
};

// The search of a scan: the candidates' masks for the index, the matcher of
// long inputs; the start set's own search, as it is, for the others: the
// plain scan and the linear matcher (small work, or long names) and the kept
// views' scan, whose texts are a statement's, short, asked for by the
// thousand.  (The kept scan's code is then the same as without the masks;
// with them in all four scans, the walk's hot code moved in the binary and
// the walk took about 4% longer with the same instructions.)
template <class Matcher>
decltype(auto) search_of(const StartSet& start, const char* s, std::size_t n) noexcept {
    if constexpr (std::is_same_v<Matcher, TrieMatcher>) return Candidates(start, s, n);
    else return (start);
}

// Matchers that work out the winners of a text before it is scanned.
template <class Matcher>
concept Prepared = requires(Matcher& m, std::string_view text) { m.prepare(text, 0); };

template <class Matcher>
class Scanner {
public:
    Scanner(Matcher& matcher, char block_char) noexcept : matcher_(matcher), block_char_(block_char) {}

    void run(TextBuilder& out, std::string_view text) {
        BlockReader blocks(text, block_char_);
        scan(out, text, &blocks);
    }

private:
    // Copies runs of characters that begin nothing in one append each.  With
    // `blocks` null (a block's body) no block can be complete: the body ends
    // at the first terminator, so none lies within it.
    void scan(TextBuilder& out, std::string_view text, BlockReader* blocks) {
        const char* s = text.data();
        const std::size_t n = text.size();
        const StartSet& start = matcher_.start();
        const int level = blocks == nullptr ? 1 : 0;
        if constexpr (Prepared<Matcher>) matcher_.prepare(text, level);
        std::size_t literal = 0, p = 0;
        Stage stage(out);
        auto&& search = search_of<Matcher>(start, s, n);
        while ((p = search.next(s, p, n)) < n) {
            if (opener_at(text, p)) {
                BlockParts parts;
                if (blocks == nullptr || !blocks->read(p, parts)) {
                    p += kOpener.size();  // an incomplete block's opener stands for itself
                    continue;
                }
                stage.put(s + literal, p - literal, n - literal >= kReadAhead);
                stage.flush();  // a failing block leaves the output up to it
                unroll(out, text, parts);
                p = literal = parts.next;
                continue;
            }
            Hit hit;
            bool found;
            if constexpr (Prepared<Matcher>) found = matcher_.match(s + p, n - p, hit, level);
            else found = matcher_.match(s + p, n - p, hit);
            if (!found) {
                ++p;
                continue;
            }
            stage.put(s + literal, p - literal, n - literal >= kReadAhead);
            stage.put(hit.out, hit.out_length, hit.padded);
            p = literal = p + hit.name_length;
        }
        stage.put(s + literal, n - literal, n - literal >= kReadAhead);
        stage.flush_final();
    }

    void unroll(TextBuilder& out, std::string_view text, const BlockParts& parts) {
        const BlockNumbers numbers = read_numbers(text, parts);
        body_.clear();
        scan(body_, text.substr(parts.body_begin, parts.body_end - parts.body_begin), nullptr);
        write_copies(out, std::string_view(body_.data(), body_.size()), numbers);
    }

    Matcher& matcher_;
    char block_char_;
    TextBuilder body_;
};

template <class Matcher>
void run_with(TextBuilder& out, std::string_view input, Matcher&& matcher, char block_char) {
    Scanner<std::remove_reference_t<Matcher>>(matcher, block_char).run(out, input);
}

Engine choose(std::string_view input, const Tables& tables) noexcept {
    const std::size_t entries = entries_tried(tables);
    if (entries == 0 || input.size() <= kPlainWork / entries) return Engine::plain;
    return entries >= input.size() / kFilterShare ? Engine::filtered_index : Engine::index;
}

void run_linear(TextBuilder& out, std::string_view input, const Tables& tables, char block_char, std::size_t* steps) {
    LinearMatcher linear(tables, input.size());
    run_with(out, input, linear, block_char);
    if (steps != nullptr) *steps = linear.steps();
}

}  // namespace

Engine chosen_engine(std::string_view input, const Tables& tables) {
    if (input.empty()) return Engine::plain;
    const Engine engine = choose(input, tables);
    if (engine == Engine::plain) return PlainMatcher(tables).longest() > kShortName ? Engine::linear : engine;
    if (engine == Engine::filtered_index) {
        const InputGrams grams(input);
        return TrieMatcher(tables, input.size(), &grams).longest() > kShortName ? Engine::linear : engine;
    }
    return TrieMatcher(tables, input.size(), nullptr).longest() > kShortName ? Engine::linear : engine;
}

void expand(TextBuilder& out, std::string_view input, const Tables& tables, Engine engine, std::size_t* steps) {
    if (steps != nullptr) *steps = 0;
    if (input.empty()) return;
    const char block_char = block_character(tables.special);
    // A long input's output is given a block of the input's length at once:
    // grown step by step it would move from the heap's top to a mapping of
    // its own on the way, each new page faulted in and the bytes copied.
    // Most outputs are near their input's length; a longer one grows from
    // there, and a much shorter one is fitted when it is finished.
    if (input.size() >= kReserveFrom) out.reserve(out.size() + input.size());
    // The automatic choice sets up the cheap matcher and keeps it unless a
    // name too long for it went in; then the linear matcher does the work.
    const bool automatic = engine == Engine::automatic;
    if (automatic) engine = choose(input, tables);
    switch (engine) {
    case Engine::plain: {
        PlainMatcher plain(tables);
        if (automatic && plain.longest() > kShortName) break;
        run_with(out, input, plain, block_char);
        return;
    }
    case Engine::filtered_index: {
        const InputGrams grams(input);
        TrieMatcher trie(tables, input.size(), &grams);
        if (automatic && trie.longest() > kShortName) break;
        run_with(out, input, trie, block_char);
        return;
    }
    case Engine::index_single_buckets:
        run_with(out, input, TrieMatcher(tables, input.size(), nullptr, 1), block_char);
        return;
    case Engine::index_no_buckets:
        run_with(out, input, TrieMatcher(tables, input.size(), nullptr, 0), block_char);
        return;
    case Engine::linear:
        break;
    default: {
        TrieMatcher trie(tables, input.size(), nullptr);
        if (automatic && trie.longest() > kShortName) break;
        run_with(out, input, trie, block_char);
        return;
    }
    }
    run_linear(out, input, tables, block_char, steps);
}

void expand_through(TextBuilder& out, std::string_view input, const Tables& tables, const kept::KeptMatcher& names) {
    if (input.empty()) return;
    SourceMatcher matcher(names);
    run_with(out, input, matcher, block_character(tables.special));
}

std::size_t index_bytes(const Tables& tables) {
    return TrieMatcher(tables, detail::kMaxTextLength, nullptr).bytes();
}

}  // namespace expansion

void process_macros(TamselText* output, std::string_view input, const TamselMacro* special, const TamselMacro* system,
                    const TamselMacro* dynamic, expansion::TablesCall& call, expansion::Session* session) {
    TextBuilder out;
    // The output's old text, when the variable alone holds it and it is not
    // the input, lends its block to an expansion that fits it and is made in
    // one piece; a failure still leaves the output as it was.
    if (*output != input.data()) out.offer_room(output);
    try {
        // A short input against many names goes through the kept view of the
        // tables, whose cost does not grow with them.
        std::optional<expansion::Session> own;
        if (session == nullptr && !input.empty() &&
            input.size() <= expansion::kKeptInputPerEntry *
                                 (table_count(special) + table_count(system) + table_count(dynamic)))
            session = &own.emplace(call, special, system, dynamic);
        const expansion::Tables tables{special, system, dynamic};
        if (session == nullptr || !session->expand(out, input, tables)) expansion::expand(out, input, tables);
    } catch (const ConvertError&) {
        // The host sees the expansion of the input in front of the failing block.
        text_store(output, out.finish());
        throw;
    }
    text_store(output, out.finish());
}

}  // namespace tamsel
