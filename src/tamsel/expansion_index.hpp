// The name index of the expansion: a trie of the names with buckets at its
// ends, and the filter that leaves out names that cannot occur in an input.
#ifndef TAMSEL_EXPANSION_INDEX_HPP
#define TAMSEL_EXPANSION_INDEX_HPP

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "expansion_arena.hpp"
#include "expansion_bucket.hpp"
#include "expansion_match.hpp"

namespace tamsel::expansion {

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
    // 2^14 bits: the triple hash keeps the top 14 of its 32 bits (the shift by
    // 32 - 14 = 18); the pair hash, one byte shifted by 6 over another, stays below.
    static constexpr unsigned kBitsLog = 14;
    static constexpr unsigned kBits = 1u << kBitsLog;
    using Bits = std::array<std::uint64_t, kBits / 64>;
    static unsigned pair(const char* p) noexcept { return (byte_at(p, 0) << 6 ^ byte_at(p, 1)) % kBits; }
    static unsigned triple(const char* p) noexcept {
        return ((byte_at(p, 0) * 0x10101u ^ byte_at(p, 1) << 7 ^ byte_at(p, 2)) * 0x9E3779B1u) >> (32 - kBitsLog);
    }
    static void set(Bits& b, unsigned g) noexcept { b[g / 64] |= std::uint64_t{1} << (g % 64); }
    static bool test(const Bits& b, unsigned g) noexcept { return (b[g / 64] >> (g % 64)) & 1u; }

    std::array<bool, 256> bytes_{};
    Bits pairs_{};
    Bits triples_{};
};

// A trie of the names, built in two passes.  The first copies each name and
// what it appends, in the order they are tried, into records side by side in
// one arena, so that the rank of a pattern is its record's number and the
// scattered blocks of the tables are read once, in order.  The second builds
// the trie top-down from those records, a level at a time: the names of a
// node are split by their next byte into its children, until a node is left
// with no more than `bucket_limit` names.  Such a node keeps copies of their
// records side by side, in rank order, as one bucket: the end of a walk
// compares and appends from one or two cache lines, and the nodes, few and
// laid out level by level, stay in cache.  Each node knows the best rank of
// the names that end there and of all names below it, so a walk stops as soon
// as nothing deeper can beat the match it has.  The root has a table of 256
// children; a node with one child keeps it inline, one with many has a table
// of 256 of its own, and the others list their children side by side.
class TrieMatcher {
public:
    static constexpr std::size_t kBucketNames = 4;

    TrieMatcher(const Tables& t, std::size_t input_length, const InputGrams* grams,
                std::size_t bucket_limit = kBucketNames);
    ~TrieMatcher();
    TrieMatcher(const TrieMatcher&) = delete;
    TrieMatcher& operator=(const TrieMatcher&) = delete;
    const StartSet& start() const noexcept { return start_; }

    // The most memory the index held at once: at the end of the build, with
    // the lists it works from.
    std::size_t bytes() const noexcept { return peak_bytes_; }
    // The longest name that went in: a walk reads up to its length.
    std::size_t longest() const noexcept { return longest_; }

    bool match(const char* p, std::size_t rest, Hit& hit) const noexcept {
        std::uint32_t node = root_[byte_at(p, 0)];
        std::uint32_t best = kNone;
        std::size_t depth = 1;
        while (node != 0) {
            if (node & kBucketBit) {
                if (bucket_match(node & ~kBucketBit, p, rest, depth, hit)) return true;
                break;
            }
            if (node & kTableBit) {  // a table of 256 children, no name ending here
                if (depth == rest) break;
                node = dense_[(node & ~kTableBit) + byte_at(p, depth)];
                ++depth;
                continue;
            }
            const Node& nd = nodes_[node];
            if (nd.ends < best) best = nd.ends;
            if (depth == rest) break;
            node = child(nd, byte_at(p, depth));
            ++depth;
        }
        if (best == kNone) return false;
        hit = record_hit(best);
        return true;
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    enum : unsigned char { kLeaf, kInline, kListed, kDense };
    // A child is a node's number, or where a bucket begins in buckets_ with
    // this bit set: a walk that reaches a bucket goes straight to it.
    static constexpr std::uint32_t kBucketBit = 0x80000000u;
    // A child that is a node with a table of 256 children and no name ending
    // there is, once the index is built, where that table begins in dense_
    // with this bit set: a walk goes to the next child without reading the
    // node.  Nodes and tables are numbered below it.
    static constexpr std::uint32_t kTableBit = 0x40000000u;
    static constexpr std::size_t kDenseKids = 16;  // children that earn a table of 256
    static constexpr std::uint32_t kFewNames = 24;  // names that split sorts by insertion

    struct Node {
        // kInline: the child; kListed: where its children begin in listed_;
        // kDense: where its table begins in dense_.
        std::uint32_t link = 0;
        std::uint32_t ends = kNone;   // rank of the first name that ends here
        unsigned char only_byte = 0;  // kInline: the child's byte
        unsigned char kind = kLeaf;
        std::uint16_t count = 0;  // kListed: children
    };
    struct Kid {
        std::uint32_t node;
        unsigned char byte;
    };
    // A record: the lengths of value and name, then the value itself when it
    // is short (as in a bucket) or else its address, then the name.
    struct RecordHead {
        std::uint32_t out_length;
        std::uint32_t name_length;
    };
    static std::size_t value_room(std::size_t out_length) noexcept {
        return bucket::value_copied(out_length) ? out_length : sizeof(const char*);
    }

    static RecordHead read_head(const char*& body) noexcept {
        RecordHead head;
        std::memcpy(&head, body, sizeof head);
        body += sizeof head;
        return head;
    }

    // What the record at `body` (behind its head) appends.
    static Hit hit_at(const RecordHead& head, const char* body) noexcept {
        const char* out = body;
        if (!bucket::value_copied(head.out_length)) std::memcpy(&out, body, sizeof out);
        return Hit{out, head.out_length, head.name_length};
    }

    Hit record_hit(std::uint32_t rank) const noexcept {
        const char* body = arena_.data() + records_[rank];
        const RecordHead head = read_head(body);
        return hit_at(head, body);
    }

    // The first name of the bucket whose bytes behind `depth` lie at p + depth.
    bool bucket_match(std::uint32_t at_offset, const char* p, std::size_t rest, std::size_t depth,
                      Hit& hit) const noexcept {
        const auto* at = reinterpret_cast<const unsigned char*>(buckets_.data() + at_offset);
        for (std::size_t i = 0, count = bucket::read_count(at); i < count; ++i) {
            bucket::Entry e;
            at = bucket::read_entry(at, e);
            if (e.tail_length <= rest - depth && equal_padded(p + depth, rest - depth, e.tail, e.tail_length)) {
                hit = Hit{e.out, e.out_length, depth + e.tail_length, true};
                return true;
            }
        }
        return false;
    }

    std::uint32_t child(const Node& nd, unsigned char c) const noexcept {
        if (nd.kind == kInline) return nd.only_byte == c ? nd.link : 0;
        if (nd.kind == kDense) return dense_[nd.link + c];
        if (nd.kind == kListed) {
            for (const Kid *k = listed_.data() + nd.link, *end = k + nd.count; k != end; ++k)
                if (k->byte == c) return k->node;
        }
        return 0;
    }

    // ---- Building (expansion_index.cpp)

    struct NameRef {
        std::uint32_t at;  // where the name begins in the arena
        std::uint32_t length;
    };
    // A node still to be filled, with the names below it, order[begin, end),
    // and the best rank of the names that end above it.
    struct Pending {
        std::uint32_t node, begin, end, depth, above;
    };

    struct Build {
        std::vector<NameRef> names;        // by rank
        std::vector<std::uint32_t> order;  // ranks, grouped by node
        std::vector<std::uint32_t> scratch;
        std::vector<Pending> queue;
        std::vector<Kid> kids;
        std::size_t bucket_limit = 0;
        std::uint32_t above = kNone;  // of the children split makes
        unsigned char byte(std::uint32_t rank, std::size_t depth, const Bytes& arena) const noexcept {
            return static_cast<unsigned char>(arena.data()[names[rank].at + depth]);
        }
    };

    // The working memory of an index.  Once an index is done it is the spare
    // set, emptied, for the next one (one set for the whole program, up to
    // kSpareBytes): an index of many names then needs no fresh memory, whose
    // pages would cost more to touch the first time than the build itself.
    struct Buffers {
        std::vector<Node> nodes;
        std::vector<std::uint32_t> dense;
        std::vector<Kid> listed;
        std::vector<std::uint32_t> records;  // by rank: where its record begins in the arena
        Bytes arena, buckets;
        Build build;

        void clear() noexcept;
        std::size_t bytes() const noexcept;
    };
    static constexpr std::size_t kSpareBytes = std::size_t{8} << 20;
    static std::unique_ptr<Buffers> take_buffers();
    static void give_back(std::unique_ptr<Buffers> buffers) noexcept;

    void add_record(const char* name, const Hit& hit);
    void build(std::size_t bucket_limit);
    void split(Build& b, std::uint32_t begin, std::uint32_t end, std::uint32_t depth);
    void split_few(Build& b, std::uint32_t begin, std::uint32_t end, std::uint32_t depth);
    void add_kid(Build& b, unsigned char c, std::uint32_t begin, std::uint32_t end, std::uint32_t depth);
    void fill(Build& b, Pending pd);
    void link_tables() noexcept;
    std::uint32_t direct(std::uint32_t child) const noexcept;
    std::uint32_t make_bucket(const Build& b, std::uint32_t begin, std::uint32_t end, std::uint32_t depth);

    // The index works in its spare buffers in place.
    std::unique_ptr<Buffers> spare_;
    Build& build_ = spare_->build;
    std::vector<Node>& nodes_ = spare_->nodes;
    std::vector<std::uint32_t>& dense_ = spare_->dense;
    std::vector<Kid>& listed_ = spare_->listed;
    std::vector<std::uint32_t>& records_ = spare_->records;
    Bytes& arena_ = spare_->arena;
    Bytes& buckets_ = spare_->buckets;
    std::array<std::uint32_t, 256> root_{};
    StartSet start_;
    std::size_t peak_bytes_ = 0;
    std::size_t longest_ = 0;
};

}  // namespace tamsel::expansion

#endif  // TAMSEL_EXPANSION_INDEX_HPP
