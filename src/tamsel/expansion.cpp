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

// How the engine is chosen, from the Crossover runs of bench_expansion: up to
// kPlainWork (entries x input characters) the plain scan is cheapest, as it
// needs no set-up.  Above it, where the entries are many for the length of
// the input (kFilterShare entries per character or more), only the names
// whose first and last bytes occur in the input go into the index; otherwise
// all of them do.
constexpr std::size_t kPlainWork = 32768;
constexpr std::size_t kFilterShare = 4;  // entries x kFilterShare >= input length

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

// What a match of the entry appends.
Hit hit_of(const TamselMacro& m, std::size_t name_length, bool copies_name) noexcept {
    return copies_name ? Hit{m.Name, name_length, name_length} : Hit{m.Value, text_length(m.Value), name_length};
}

// Visits the entries that can match, in the order they are tried, with the
// length of their name; the Value is not touched.
template <class Visit>
void for_each_entry(const Tables& t, Visit&& visit) {
    for (const TableRole& r : roles(t)) {
        for (std::size_t i = r.first, n = table_count(r.table); i < n; ++i) {
            const TamselMacro& m = r.table[i];
            const std::size_t length = text_length(m.Name);
            if (length != 0) visit(m, length, r.copies_name);  // an empty name never matches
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
        for_each_entry(t, [&](const TamselMacro& m, std::size_t, bool) { start_.add(byte_at(m.Name, 0)); });
    }
    const StartSet& start() const noexcept { return start_; }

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
};

// ---- Trie index -------------------------------------------------------------------

// Which bytes, pairs and triples of neighbouring bytes occur in a short input
// (pairs and triples hashed into bit sets): a name whose first or last bytes
// do not occur in it cannot match anywhere.
class InputGrams {
public:
    explicit InputGrams(std::string_view s) noexcept {
        const char* d = s.data();
        for (std::size_t i = 0; i < s.size(); ++i) {
            bytes_[byte_at(d, i)] = true;
            if (i + 1 < s.size()) set(pairs_, pair(d + i));
            if (i + 2 < s.size()) set(triples_, triple(d + i));
        }
    }
    bool may_occur(const char* name, std::size_t length) const noexcept {
        if (length == 1) return bytes_[byte_at(name, 0)];
        if (length == 2) return test(pairs_, pair(name));
        return test(triples_, triple(name)) && test(triples_, triple(name + length - 3));
    }

private:
    static constexpr unsigned kBits = 16384;
    using Bits = std::array<std::uint64_t, kBits / 64>;
    static unsigned pair(const char* p) noexcept { return (byte_at(p, 0) << 6 ^ byte_at(p, 1)) % kBits; }
    static unsigned triple(const char* p) noexcept {
        return ((byte_at(p, 0) * 0x10101u ^ byte_at(p, 1) << 7 ^ byte_at(p, 2)) * 0x9E3779B1u) >> 18;
    }
    static void set(Bits& b, unsigned g) noexcept { b[g / 64] |= std::uint64_t{1} << (g % 64); }
    static bool test(const Bits& b, unsigned g) noexcept { return (b[g / 64] >> (g % 64)) & 1u; }

    std::array<bool, 256> bytes_{};
    Bits pairs_{};
    Bits triples_{};
};

// A trie of the names, inserted in the order they are tried, so that the
// rank of a pattern is its insertion number.  Each node knows the best rank of
// the names that end there and of all names below it, so a walk stops as soon
// as nothing deeper can beat the match it has.  Where only one name goes on
// below a node, the node keeps just that name's rank instead of a chain of
// nodes, and the walk compares the rest of the name in one go.  The root has a
// table of 256 children; a node with one child keeps it inline, one with many
// has a table of 256 of its own, and the edges of the others are in one
// open-addressing hash table.  Each pattern has a record in one arena: its
// value when short (longer ones stay where they are) and a copy of its name,
// so the end of a walk finds what it compares and what it appends together.
class TrieMatcher {
public:
    TrieMatcher(const Tables& t, std::size_t input_length, const InputGrams* grams) {
        // Without a filter nearly every entry goes in: room for all of them
        // up front.  With one, few do, and the vectors grow as needed.
        const std::size_t expected = grams == nullptr ? entries_tried(t) : 0;
        arena_.reserve(expected * 32);
        nodes_.reserve(expected + expected / 2 + 1);
        records_.reserve(expected);
        std::size_t slots = 64;
        while (slots < 2 * expected) slots *= 2;
        slots_.resize(slots);
        nodes_.push_back(Node{});  // node 0 stands for "no node"
        // One pass over the entries, so each is read while it is in cache.
        for_each_entry(t, [&](const TamselMacro& m, std::size_t length, bool copies_name) {
            if (length > input_length) return;  // can never lie within the input
            if (grams != nullptr && !grams->may_occur(m.Name, length)) return;
            insert(m.Name, hit_of(m, length, copies_name));
        });
        list_hashed_children();
    }
    const StartSet& start() const noexcept { return start_; }

    // The most memory the index held at once: at the end of the build, when
    // the hash table of children had not yet given way to the lists.
    std::size_t bytes() const noexcept { return peak_bytes_; }

    bool match(const char* p, std::size_t rest, Hit& hit) const noexcept {
        std::uint32_t node = root_[byte_at(p, 0)];
        std::uint32_t best = kNone;
        std::size_t depth = 1;
        while (node != 0) {
            const Node& nd = nodes_[node];
            if (nd.best_below >= best) break;
            if (nd.ends < best) best = nd.ends;
            if (nd.kids == kTail) {
                if (nd.link < best && rest_matches(nd.link, p, rest, depth)) best = nd.link;
                break;
            }
            if (depth == rest) break;
            node = child(nd, node, byte_at(p, depth));
            ++depth;
        }
        if (best == kNone) return false;
        hit = record_hit(best);
        return true;
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    enum : unsigned char { kLeaf, kInline, kHashed, kListed, kDense, kTail };
    static constexpr unsigned kDenseKids = 16;  // children that earn a table of 256
    static constexpr std::size_t kCopiedValue = 48;

    struct Node {
        // kInline: the child; kListed: where its children begin in listed_;
        // kDense: where its table begins in dense_; kTail: the rank of the
        // one name below.
        std::uint32_t link = 0;
        std::uint32_t ends = kNone;        // rank of the first name that ends here
        std::uint32_t best_below = kNone;  // best rank of the names here and below
        unsigned char only_byte = 0;       // kInline: the child's byte
        unsigned char kids = kLeaf;
        std::uint16_t kid_count = 0;
    };
    struct Kid {
        std::uint32_t node;
        unsigned char byte;
    };
    struct Slot {
        std::uint32_t parent = 0;  // 0: free slot
        std::uint32_t child = 0;
        unsigned char byte = 0;
    };
    // A record: the lengths of value and name, then the value itself when it
    // is short or else its address, then the name.
    struct RecordHead {
        std::uint32_t out_length;
        std::uint32_t name_length;
    };
    static bool value_copied(std::size_t out_length) noexcept { return out_length <= kCopiedValue; }
    static std::size_t record_size(const Hit& hit) noexcept {
        return sizeof(RecordHead) + (value_copied(hit.out_length) ? hit.out_length : sizeof(const char*)) +
               hit.name_length;
    }

    // ---- Records

    void add_record(const char* name, const Hit& hit) {
        const RecordHead head{static_cast<std::uint32_t>(hit.out_length), static_cast<std::uint32_t>(hit.name_length)};
        const std::size_t begin = arena_.size();
        if (begin > kNone - record_size(hit)) raise_out_of_memory();  // offsets are 32-bit
        records_.push_back(static_cast<std::uint32_t>(begin));
        arena_.resize(begin + record_size(hit));
        char* at = arena_.data() + begin;
        std::memcpy(at, &head, sizeof head);
        at += sizeof head;
        if (value_copied(hit.out_length)) {
            if (hit.out_length != 0) std::memcpy(at, hit.out, hit.out_length);
            at += hit.out_length;
        } else {
            std::memcpy(at, &hit.out, sizeof hit.out);
            at += sizeof hit.out;
        }
        std::memcpy(at, name, hit.name_length);
    }

    RecordHead head_of(std::uint32_t rank, const char*& body) const noexcept {
        body = arena_.data() + records_[rank];
        RecordHead head;
        std::memcpy(&head, body, sizeof head);
        body += sizeof head;
        return head;
    }

    const char* name_of(std::uint32_t rank, std::size_t& length) const noexcept {
        const char* body;
        const RecordHead head = head_of(rank, body);
        length = head.name_length;
        return body + (value_copied(head.out_length) ? head.out_length : sizeof(const char*));
    }

    Hit record_hit(std::uint32_t rank) const noexcept {
        const char* body;
        const RecordHead head = head_of(rank, body);
        const char* out = body;
        if (!value_copied(head.out_length)) std::memcpy(&out, body, sizeof out);
        return Hit{out, head.out_length, head.name_length};
    }

    // Whether the name of `rank`, whose first `depth` bytes are known to
    // match, lies wholly at p.
    bool rest_matches(std::uint32_t rank, const char* p, std::size_t rest, std::size_t depth) const noexcept {
        std::size_t length;
        const char* name = name_of(rank, length);
        return length <= rest && std::memcmp(p + depth, name + depth, length - depth) == 0;
    }

    // ---- Children

    std::size_t slot_of(std::uint32_t parent, unsigned char c) const noexcept {
        const std::uint32_t h = (parent * 257u + c) * 0x9E3779B1u;
        return (h ^ (h >> 15)) & (slots_.size() - 1);
    }

    std::uint32_t child(const Node& nd, std::uint32_t node, unsigned char c) const noexcept {
        if (nd.kids == kInline) return nd.only_byte == c ? nd.link : 0;
        if (nd.kids == kDense) return dense_[nd.link + c];
        if (nd.kids == kListed) {
            for (const Kid *k = listed_.data() + nd.link, *end = k + nd.kid_count; k != end; ++k)
                if (k->byte == c) return k->node;
            return 0;
        }
        if (nd.kids != kHashed) return 0;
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
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& s : old) {
            if (s.parent == 0) continue;
            std::size_t i = slot_of(s.parent, s.byte);
            while (slots_[i].parent != 0) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = s;
        }
    }

    // Moves the children of a hashed node into a table of its own (their
    // slots stay behind, unused).
    void make_dense(std::uint32_t node) {
        const std::size_t begin = dense_.size();
        dense_.resize(begin + 256);
        for (unsigned c = 0; c < 256; ++c) dense_[begin + c] = child(nodes_[node], node, static_cast<unsigned char>(c));
        nodes_[node].kids = kDense;
        nodes_[node].link = static_cast<std::uint32_t>(begin);
    }

    void add_child(std::uint32_t node, unsigned char c, std::uint32_t kid) {
        Node& nd = nodes_[node];
        ++nd.kid_count;
        switch (nd.kids) {
        case kLeaf:
            nd.kids = kInline;
            nd.link = kid;
            nd.only_byte = c;
            return;
        case kInline:
            nd.kids = kHashed;
            hash_insert(node, nd.only_byte, nd.link);
            break;
        case kHashed:
            if (nd.kid_count >= kDenseKids) make_dense(node);
            break;
        default:
            break;
        }
        if (nodes_[node].kids == kDense) dense_[nodes_[node].link + c] = kid;
        else hash_insert(node, c, kid);
    }

    // Once every name is in, the children of each hashed node move into one
    // short list of their own, side by side, and the hash table goes: the
    // walk then finds them in one or two cache lines.
    void list_hashed_children() {
        std::vector<std::uint32_t> first(nodes_.size() + 1, 0);
        for (const Slot& s : slots_)
            if (s.parent != 0 && nodes_[s.parent].kids == kHashed) ++first[s.parent + 1];
        for (std::size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
        listed_.resize(first.back());
        std::vector<std::uint32_t> filled(first.begin(), first.end() - 1);
        for (const Slot& s : slots_)
            if (s.parent != 0 && nodes_[s.parent].kids == kHashed) listed_[filled[s.parent]++] = Kid{s.child, s.byte};
        for (std::size_t i = 1; i < nodes_.size(); ++i) {
            if (nodes_[i].kids != kHashed) continue;
            nodes_[i].kids = kListed;
            nodes_[i].link = first[i];
        }
        peak_bytes_ = sizeof *this + nodes_.capacity() * sizeof(Node) + slots_.capacity() * sizeof(Slot) +
                      listed_.capacity() * sizeof(Kid) + records_.capacity() * sizeof(std::uint32_t) +
                      arena_.capacity() + dense_.capacity() * sizeof(std::uint32_t);
        std::vector<Slot>().swap(slots_);
    }

    // ---- Building

    // A new node below which the name of `rank` ends, `rest_length` bytes of
    // it being left behind the node.  Names inserted later have higher
    // ranks, so its best rank never changes.
    std::uint32_t new_node(std::uint32_t rank, std::size_t rest_length) {
        Node nd;
        nd.best_below = rank;
        if (rest_length == 0) {
            nd.ends = rank;
        } else {
            nd.kids = kTail;
            nd.link = rank;
        }
        nodes_.push_back(nd);
        return static_cast<std::uint32_t>(nodes_.size() - 1);
    }

    // Turns the name kept in a node at `depth` into a child of its own.
    void split_tail(std::uint32_t node, std::size_t depth) {
        const std::uint32_t rank = nodes_[node].link;
        nodes_[node].kids = kLeaf;
        nodes_[node].link = 0;
        std::size_t length;
        const char* name = name_of(rank, length);
        const std::uint32_t kid = new_node(rank, length - depth - 1);
        add_child(node, byte_at(name, depth), kid);
    }

    void insert(const char* name, const Hit& hit) {
        const auto rank = static_cast<std::uint32_t>(records_.size());
        add_record(name, hit);
        const std::size_t length = hit.name_length;
        const unsigned char first = byte_at(name, 0);
        start_.add(first);
        std::uint32_t node = root_[first];
        if (node == 0) {
            root_[first] = new_node(rank, length - 1);
            return;
        }
        for (std::size_t depth = 1;; ++depth) {
            if (depth == length) {
                if (nodes_[node].ends == kNone) nodes_[node].ends = rank;
                return;
            }
            if (nodes_[node].kids == kTail) split_tail(node, depth);
            const unsigned char c = byte_at(name, depth);
            const std::uint32_t next = child(nodes_[node], node, c);
            if (next == 0) {
                add_child(node, c, new_node(rank, length - depth - 1));
                return;
            }
            node = next;
        }
    }

    std::array<std::uint32_t, 256> root_{};
    std::vector<Node> nodes_;
    std::vector<Slot> slots_;
    std::size_t edges_ = 0;
    std::vector<std::uint32_t> dense_;
    std::vector<Kid> listed_;
    std::vector<std::uint32_t> records_;  // by rank: where its record begins in the arena
    std::vector<char> arena_;
    StartSet start_;
    std::size_t peak_bytes_ = 0;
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
    return entries >= input.size() / kFilterShare ? Engine::filtered_index : Engine::index;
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
