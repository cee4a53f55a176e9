// The expansion pass: one left-to-right scan of the input that unrolls
// repetition blocks, replaces the names of the three tables and copies every
// other character, appending to the output in bulk.
#include <array>
#include <cstring>
#include <vector>

#include "expansion_engine.hpp"
#include "uTamsel_Main.hpp"

namespace tamsel {

namespace expansion {

namespace {

constexpr std::string_view kOpener = "%$%";
constexpr std::size_t kSystemFirst = 2;  // system entries 0 and 1 are never tried

// Below this many (entries x input characters) the plain scan is cheaper than
// building an index; inputs up to kFilterInput characters index only the
// names whose first two bytes occur in them.  Both measured with
// bench_expansion.
constexpr std::size_t kPlainWork = 4096;
constexpr std::size_t kFilterInput = 4096;

unsigned char byte_at(const char* s, std::size_t i) noexcept { return static_cast<unsigned char>(s[i]); }

bool opener_at(std::string_view text, std::size_t p) noexcept { return text.substr(p, kOpener.size()) == kOpener; }

// What a match appends and how much of the input it takes.
struct Hit {
    const char* out;
    std::size_t out_length;
    std::size_t name_length;
};

// The tables in the order in which they are tried: the first index tried and
// whether a match copies the Name (system) or the Value.
struct TableRole {
    const TamselMacro* table;
    std::size_t first;
    bool copies_name;
};

std::array<TableRole, 3> roles(const Tables& t) noexcept {
    return {{{t.system, kSystemFirst, true}, {t.special, 0, false}, {t.dynamic, 0, false}}};
}

std::size_t entries_tried(const Tables& t) noexcept {
    std::size_t n = 0;
    for (const TableRole& r : roles(t)) {
        const std::size_t count = table_count(r.table);
        if (count > r.first) n += count - r.first;
    }
    return n;
}

template <class Visit>
void for_each_entry(const Tables& t, Visit&& visit) {
    for (const TableRole& r : roles(t)) {
        for (std::size_t i = r.first, n = table_count(r.table); i < n; ++i) {
            const TamselMacro& m = r.table[i];
            const std::size_t length = text_length(m.Name);
            if (length == 0) continue;  // an empty name never matches
            const char* out = r.copies_name ? m.Name : m.Value;
            visit(m.Name, Hit{out, r.copies_name ? length : text_length(m.Value), length});
        }
    }
}

// The bytes at which something may begin: the first byte of a name, and "%".
class StartSet {
public:
    StartSet() noexcept { add(static_cast<unsigned char>(kOpener[0])); }
    void add(unsigned char c) noexcept {
        if (!set_[c]) ++distinct_;
        set_[c] = true;
    }
    // The first position from `p` whose byte is in the set; `n` when none.
    std::size_t next(const char* s, std::size_t p, std::size_t n) const noexcept {
        if (distinct_ == 1) {
            const void* hit = std::memchr(s + p, kOpener[0], n - p);
            return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s) : n;
        }
        while (p < n && !set_[byte_at(s, p)]) ++p;
        return p;
    }

private:
    std::array<bool, 256> set_{};
    unsigned distinct_ = 0;
};

// ---- Plain scan ---------------------------------------------------------------

// Tries every entry in order at each position; no set-up beyond the start set.
class PlainMatcher {
public:
    explicit PlainMatcher(const Tables& t) : tables_(t) {
        for_each_entry(t, [&](const char* name, const Hit&) { start_.add(static_cast<unsigned char>(name[0])); });
    }
    const StartSet& start() const noexcept { return start_; }

    bool match(const char* p, std::size_t rest, Hit& hit) const noexcept {
        for (const TableRole& r : roles(tables_)) {
            for (std::size_t i = r.first, n = table_count(r.table); i < n; ++i) {
                const TamselMacro& m = r.table[i];
                const std::size_t length = text_length(m.Name);
                if (length == 0 || length > rest || m.Name[0] != p[0] || std::memcmp(m.Name, p, length) != 0)
                    continue;
                hit = r.copies_name ? Hit{m.Name, length, length} : Hit{m.Value, text_length(m.Value), length};
                return true;
            }
        }
        return false;
    }

private:
    Tables tables_;
    StartSet start_;
};

// ---- Trie index -------------------------------------------------------------------

// The bytes and (hashed) pairs of neighbouring bytes of a short input: a name
// whose first two bytes do not occur in it cannot match anywhere.
class InputGrams {
public:
    explicit InputGrams(std::string_view s) noexcept {
        for (std::size_t i = 0; i < s.size(); ++i) {
            bytes_[byte_at(s.data(), i)] = true;
            if (i + 1 < s.size()) set(gram(byte_at(s.data(), i), byte_at(s.data(), i + 1)));
        }
    }
    bool may_occur(const char* name, std::size_t length) const noexcept {
        if (length == 1) return bytes_[byte_at(name, 0)];
        const unsigned g = gram(byte_at(name, 0), byte_at(name, 1));
        return (pairs_[g / 64] >> (g % 64)) & 1u;
    }

private:
    static unsigned gram(unsigned a, unsigned b) noexcept { return ((a << 4) ^ b) & 4095u; }
    void set(unsigned g) noexcept { pairs_[g / 64] |= std::uint64_t{1} << (g % 64); }

    std::array<bool, 256> bytes_{};
    std::array<std::uint64_t, 64> pairs_{};
};

// A trie of the names, inserted in the order they are tried, so that the
// rank of a pattern is its insertion number.  Each node knows the best rank of
// the names that end there and of all names below it, so a walk stops as soon
// as nothing deeper can beat the match it has.  The root has a table of 256
// children; a node with one child keeps it inline; the edges of nodes with
// more children are in one open-addressing hash table.
class TrieMatcher {
public:
    TrieMatcher(const Tables& t, std::size_t input_length, const InputGrams* grams) {
        nodes_.push_back(Node{});  // node 0 stands for "no node"
        for_each_entry(t, [&](const char* name, const Hit& hit) {
            if (hit.name_length > input_length) return;  // can never lie within the input
            if (grams != nullptr && !grams->may_occur(name, hit.name_length)) return;
            insert(name, hit);
        });
    }
    const StartSet& start() const noexcept { return start_; }

    std::size_t bytes() const noexcept {
        return sizeof *this + nodes_.capacity() * sizeof(Node) + slots_.capacity() * sizeof(Slot) +
               hits_.capacity() * sizeof(Hit);
    }

    bool match(const char* p, std::size_t rest, Hit& hit) const noexcept {
        std::uint32_t node = root_[byte_at(p, 0)];
        std::uint32_t best = kNone;
        std::size_t depth = 1;
        while (node != 0) {
            const Node& nd = nodes_[node];
            if (nd.best_below >= best) break;
            if (nd.ends < best) {
                best = nd.ends;
                hit = hits_[best];
            }
            if (depth == rest) break;
            node = child(nd, node, byte_at(p, depth));
            ++depth;
        }
        return best != kNone;
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    struct Node {
        std::uint32_t ends = kNone;        // rank of the first name that ends here
        std::uint32_t best_below = kNone;  // best rank of the names here and below
        std::uint32_t only_child = 0;      // the child when `kids` is 1
        unsigned char only_byte = 0;
        unsigned char kids = 0;  // 0 none, 1 inline, 2 in the hash table
    };
    struct Slot {
        std::uint32_t parent = 0;  // 0: free slot
        std::uint32_t child = 0;
        unsigned char byte = 0;
    };

    std::size_t slot_of(std::uint32_t parent, unsigned char c) const noexcept {
        const std::uint32_t h = (parent * 257u + c) * 0x9E3779B1u;
        return (h ^ (h >> 15)) & (slots_.size() - 1);
    }

    std::uint32_t child(const Node& nd, std::uint32_t node, unsigned char c) const noexcept {
        if (nd.kids == 1) return nd.only_byte == c ? nd.only_child : 0;
        if (nd.kids == 0) return 0;
        for (std::size_t i = slot_of(node, c);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& s = slots_[i];
            if (s.parent == 0) return 0;
            if (s.parent == node && s.byte == c) return s.child;
        }
    }

    void hash_insert(std::uint32_t parent, unsigned char c, std::uint32_t kid) {
        if ((edges_ + 1) * 2 > slots_.size()) rehash();
        std::size_t i = slot_of(parent, c);
        while (slots_[i].parent != 0) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = Slot{parent, kid, c};
        ++edges_;
    }

    void rehash() {
        std::vector<Slot> old(slots_.empty() ? 256 : slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& s : old) {
            if (s.parent == 0) continue;
            std::size_t i = slot_of(s.parent, s.byte);
            while (slots_[i].parent != 0) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = s;
        }
    }

    void add_child(std::uint32_t node, unsigned char c, std::uint32_t kid) {
        Node& nd = nodes_[node];
        if (nd.kids == 0) {
            nd.kids = 1;
            nd.only_child = kid;
            nd.only_byte = c;
            return;
        }
        if (nd.kids == 1) {
            nd.kids = 2;
            const std::uint32_t moved = nd.only_child;
            const unsigned char moved_byte = nd.only_byte;
            hash_insert(node, moved_byte, moved);
        }
        hash_insert(node, c, kid);
    }

    // A new node below which the name of `rank` ends; names inserted later
    // have higher ranks, so its best rank never changes.
    std::uint32_t new_node(std::uint32_t rank) {
        Node nd;
        nd.best_below = rank;
        nodes_.push_back(nd);
        return static_cast<std::uint32_t>(nodes_.size() - 1);
    }

    void insert(const char* name, const Hit& hit) {
        const auto rank = static_cast<std::uint32_t>(hits_.size());
        hits_.push_back(hit);
        const unsigned char first = byte_at(name, 0);
        start_.add(first);
        std::uint32_t node = root_[first];
        if (node == 0) node = root_[first] = new_node(rank);
        for (std::size_t i = 1; i < hit.name_length; ++i) {
            const unsigned char c = byte_at(name, i);
            std::uint32_t next = child(nodes_[node], node, c);
            if (next == 0) {
                next = new_node(rank);
                add_child(node, c, next);
            }
            node = next;
        }
        if (nodes_[node].ends == kNone) nodes_[node].ends = rank;
    }

    std::array<std::uint32_t, 256> root_{};
    std::vector<Node> nodes_;
    std::vector<Slot> slots_;
    std::size_t edges_ = 0;
    std::vector<Hit> hits_;
    StartSet start_;
};

// ---- The scan -----------------------------------------------------------------

template <class Matcher>
class Scanner {
public:
    Scanner(const Matcher& matcher, char block_char) noexcept : matcher_(matcher), block_char_(block_char) {}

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
        std::size_t literal = 0, p = 0;
        while ((p = start.next(s, p, n)) < n) {
            if (opener_at(text, p)) {
                BlockParts parts;
                if (blocks == nullptr || !blocks->read(p, parts)) {
                    p += kOpener.size();  // an incomplete block's opener stands for itself
                    continue;
                }
                out.append(s + literal, p - literal);
                unroll(out, text, parts);
                p = literal = parts.next;
                continue;
            }
            Hit hit;
            if (!matcher_.match(s + p, n - p, hit)) {
                ++p;
                continue;
            }
            out.append(s + literal, p - literal);
            out.append(hit.out, hit.out_length);
            p = literal = p + hit.name_length;
        }
        out.append(s + literal, n - literal);
    }

    void unroll(TextBuilder& out, std::string_view text, const BlockParts& parts) {
        const BlockNumbers numbers = read_numbers(text, parts);
        body_.clear();
        scan(body_, text.substr(parts.body_begin, parts.body_end - parts.body_begin), nullptr);
        write_copies(out, std::string_view(body_.data(), body_.size()), numbers);
    }

    const Matcher& matcher_;
    char block_char_;
    TextBuilder body_;
};

template <class Matcher>
void run_with(TextBuilder& out, std::string_view input, const Matcher& matcher, char block_char) {
    Scanner<Matcher>(matcher, block_char).run(out, input);
}

Engine choose(std::string_view input, const Tables& tables) noexcept {
    const std::size_t entries = entries_tried(tables);
    if (entries == 0 || input.size() <= kPlainWork / entries) return Engine::plain;
    return input.size() <= kFilterInput ? Engine::filtered_index : Engine::index;
}

}  // namespace

void expand(TextBuilder& out, std::string_view input, const Tables& tables, Engine engine) {
    if (input.empty()) return;
    const char block_char = block_character(tables.special);
    if (engine == Engine::automatic) engine = choose(input, tables);
    switch (engine) {
    case Engine::plain:
        run_with(out, input, PlainMatcher(tables), block_char);
        break;
    case Engine::filtered_index: {
        const InputGrams grams(input);
        run_with(out, input, TrieMatcher(tables, input.size(), &grams), block_char);
        break;
    }
    default:
        run_with(out, input, TrieMatcher(tables, input.size(), nullptr), block_char);
        break;
    }
}

std::size_t index_bytes(const Tables& tables) {
    return TrieMatcher(tables, detail::kMaxTextLength, nullptr).bytes();
}

}  // namespace expansion

void process_macros(TamselText* output, std::string_view input, const TamselMacro* special, const TamselMacro* system,
                    const TamselMacro* dynamic) {
    TextBuilder out;
    try {
        expansion::expand(out, input, expansion::Tables{special, system, dynamic});
    } catch (const ConvertError&) {
        // The host sees the expansion of the input in front of the failing block.
        text_store(output, out.finish());
        throw;
    }
    text_store(output, out.finish());
}

}  // namespace tamsel
