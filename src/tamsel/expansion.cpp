// The expansion pass: one left-to-right scan of the input that unrolls
// repetition blocks, replaces the names of the three tables and copies every
// other character, appending to the output in bulk.
#include <array>
#include <atomic>
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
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

// Asks for the cache line of `at` ahead of its use.
void prefetch_bytes(const char* at) noexcept {
#if defined(__GNUC__)
    __builtin_prefetch(at);
#else
    (void)at;
#endif
}

// Asks for the head of a text ahead of its use: the texts of a table lie in
// blocks scattered in memory, and a visit of many entries would otherwise wait
// for each in turn.
void prefetch_text(const char* text) noexcept {
    if (text != nullptr) prefetch_bytes(text - detail::kHeader);
}

// Visits the entries that can match, in the order they are tried, with the
// length of their name.
template <class Visit>
void for_each_entry(const Tables& t, Visit&& visit) {
    constexpr std::size_t kAhead = 8;  // entries whose texts are asked for in advance
    for (const TableRole& r : roles(t)) {
        for (std::size_t i = r.first, n = table_count(r.table); i < n; ++i) {
            if (i + kAhead < n) {
                prefetch_text(r.table[i + kAhead].Name);
                prefetch_text(r.table[i + kAhead].Value);
            }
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

// Copies n bytes, for the short names and values of an index without a call:
// two overlapping moves of a fixed size cover every length up to twice it.
void copy_short(char* to, const char* from, std::size_t n) noexcept {
    if (n >= 8) {
        if (n > 16) {
            std::memcpy(to, from, n);
            return;
        }
        std::uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

// A growing run of bytes whose additions, unlike those of a vector, are left
// unset: the index writes every byte it adds.
class Bytes {
public:
    Bytes() = default;
    Bytes(Bytes&& from) noexcept { *this = std::move(from); }
    Bytes& operator=(Bytes&& from) noexcept {
        data_ = std::move(from.data_);
        size_ = std::exchange(from.size_, 0);
        capacity_ = std::exchange(from.capacity_, 0);
        return *this;
    }
    void clear() noexcept { size_ = 0; }
    void reserve(std::size_t n) {
        if (n > capacity_) move_to(n);
    }
    // `n` more bytes at the end, unset.
    char* grow(std::size_t n) {
        if (n > capacity_ - size_) move_to(std::max(capacity_ * 2, size_ + n));
        char* at = data_.get() + size_;
        size_ += n;
        return at;
    }
    const char* data() const noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }

private:
    void move_to(std::size_t capacity) {
        auto moved = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ != 0) std::memcpy(moved.get(), data_.get(), size_);
        data_ = std::move(moved);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0, capacity_ = 0;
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
                std::size_t bucket_limit = kBucketNames)
        : kept_(take_buffers()) {
        adopt_buffers();
        // Without a filter nearly every entry goes in: room for all of them
        // up front.  With one, few do, and the vectors grow as needed.
        const std::size_t expected = grams == nullptr ? entries_tried(t) : 0;
        arena_.reserve(expected * 32);
        records_.reserve(expected);
        for_each_entry(t, [&](const TamselMacro& m, std::size_t length, bool copies_name) {
            if (length > input_length) return;  // can never lie within the input
            if (grams != nullptr && !grams->may_occur(m.Name, length)) return;
            start_.add(byte_at(m.Name, 0));
            add_record(m.Name, hit_of(m, length, copies_name));
        });
        build(bucket_limit);
    }
    ~TrieMatcher() { give_back(); }
    TrieMatcher(const TrieMatcher&) = delete;
    TrieMatcher& operator=(const TrieMatcher&) = delete;
    const StartSet& start() const noexcept { return start_; }


    // The most memory the index held at once: at the end of the build, with
    // the lists it works from.
    std::size_t bytes() const noexcept { return peak_bytes_; }

    bool match(const char* p, std::size_t rest, Hit& hit) const noexcept {
        std::uint32_t node = root_[byte_at(p, 0)];
        std::uint32_t best = kNone;
        std::size_t depth = 1;
        while (node != 0) {
            if (node & kBucketBit) {
                if (bucket_match(node & ~kBucketBit, p, rest, depth, hit)) return true;
                break;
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
    static constexpr std::size_t kMostBucketNames = 255;  // its count is one byte
    static constexpr unsigned char kLong = 0xFF;           // a length that does not fit in a byte follows
    static constexpr std::size_t kDenseKids = 16;  // children that earn a table of 256
    static constexpr std::uint32_t kFewNames = 24;  // names that split sorts by insertion
    static constexpr std::size_t kCopiedValue = 48;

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
    // is short or else its address, then the name.
    struct RecordHead {
        std::uint32_t out_length;
        std::uint32_t name_length;
    };
    static bool value_copied(std::size_t out_length) noexcept { return out_length <= kCopiedValue; }
    static std::size_t value_room(std::size_t out_length) noexcept {
        return value_copied(out_length) ? out_length : sizeof(const char*);
    }

    // ---- Records

    void add_record(const char* name, const Hit& hit) {
        const RecordHead head{static_cast<std::uint32_t>(hit.out_length), static_cast<std::uint32_t>(hit.name_length)};
        const std::size_t size = sizeof head + value_room(hit.out_length) + hit.name_length;
        const std::size_t begin = arena_.size();
        if (begin > kNone - size || records_.size() >= kNone - 1) raise_out_of_memory();  // offsets are 32-bit
        records_.push_back(static_cast<std::uint32_t>(begin));
        char* at = arena_.grow(size);
        std::memcpy(at, &head, sizeof head);
        at += sizeof head;
        if (value_copied(hit.out_length)) {
            copy_short(at, hit.out, hit.out_length);
        } else {
            std::memcpy(at, &hit.out, sizeof hit.out);
        }
        copy_short(at + value_room(hit.out_length), name, hit.name_length);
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
        if (!value_copied(head.out_length)) std::memcpy(&out, body, sizeof out);
        return Hit{out, head.out_length, head.name_length};
    }

    Hit record_hit(std::uint32_t rank) const noexcept {
        const char* body = arena_.data() + records_[rank];
        const RecordHead head = read_head(body);
        return hit_at(head, body);
    }

    // A bucket holds the names that lie below one place of the trie and can
    // still win there (better than every name that ends above it), in rank
    // order: their count in one byte, then for each the length of the name's
    // bytes behind the bucket's depth (one byte, or kLong and four), the
    // length of what it appends (one byte when the value is copied, or kLong,
    // four and the value's address), the name's bytes behind the depth and
    // the copied value.

    static std::size_t read_length(const unsigned char*& at) noexcept {
        std::size_t n = *at++;
        if (n == kLong) {
            std::uint32_t wide;
            std::memcpy(&wide, at, sizeof wide);
            at += sizeof wide;
            n = wide;
        }
        return n;
    }

    static char* write_length(char* to, std::size_t n) noexcept {
        if (n < kLong) {
            *to++ = static_cast<char>(n);
            return to;
        }
        const auto wide = static_cast<std::uint32_t>(n);
        *to++ = static_cast<char>(kLong);
        std::memcpy(to, &wide, sizeof wide);
        return to + sizeof wide;
    }

    // The first name of the bucket whose bytes behind `depth` lie at p + depth.
    bool bucket_match(std::uint32_t bucket, const char* p, std::size_t rest, std::size_t depth,
                      Hit& hit) const noexcept {
        const auto* at = reinterpret_cast<const unsigned char*>(buckets_.data() + bucket);
        for (unsigned i = 0, count = *at++; i < count; ++i) {
            const std::size_t tail_length = read_length(at);
            const bool copied = *at != kLong;
            const std::size_t out_length = read_length(at);
            const char* out = nullptr;
            if (!copied) {
                std::memcpy(&out, at, sizeof out);
                at += sizeof out;
            }
            const char* tail = reinterpret_cast<const char*>(at);
            if (tail_length <= rest - depth && std::memcmp(p + depth, tail, tail_length) == 0) {
                hit = Hit{copied ? tail + tail_length : out, out_length, depth + tail_length};
                return true;
            }
            at += tail_length + (copied ? out_length : 0);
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

    // ---- Building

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
        std::size_t bucket_limit;
        std::uint32_t above;  // of the children split makes
        unsigned char byte(std::uint32_t rank, std::size_t depth, const Bytes& arena) const noexcept {
            return static_cast<unsigned char>(arena.data()[names[rank].at + depth]);
        }
    };

    // The vectors of an index.  Once an index is done they are kept, emptied,
    // for the next one (one set for the whole program, up to kKeptBytes): an
    // index of many names then needs no fresh memory, whose pages would cost
    // more to touch the first time than the build itself costs.
    struct Buffers {
        std::vector<Node> nodes;
        std::vector<std::uint32_t> dense;
        std::vector<Kid> listed;
        std::vector<std::uint32_t> records;
        Bytes arena, buckets;
        Build build;

        std::size_t bytes() const noexcept {
            return nodes.capacity() * sizeof(Node) + listed.capacity() * sizeof(Kid) +
                   (dense.capacity() + records.capacity()) * sizeof(std::uint32_t) + arena.capacity() +
                   buckets.capacity() + build.names.capacity() * sizeof(NameRef) +
                   (build.order.capacity() + build.scratch.capacity()) * sizeof(std::uint32_t) +
                   build.queue.capacity() * sizeof(Pending) + build.kids.capacity() * sizeof(Kid);
        }
    };
    static constexpr std::size_t kKeptBytes = std::size_t{8} << 20;

    static std::atomic<Buffers*>& spare() noexcept {
        static std::atomic<Buffers*> kept{nullptr};
        return kept;
    }

    static std::unique_ptr<Buffers> take_buffers() {
        struct Release {
            ~Release() { delete spare().exchange(nullptr); }
        };
        static Release release_at_exit;
        std::unique_ptr<Buffers> kept(spare().exchange(nullptr));
        return kept != nullptr ? std::move(kept) : std::make_unique<Buffers>();
    }

    void adopt_buffers() noexcept {
        nodes_ = std::move(kept_->nodes);
        dense_ = std::move(kept_->dense);
        listed_ = std::move(kept_->listed);
        records_ = std::move(kept_->records);
        arena_ = std::move(kept_->arena);
        buckets_ = std::move(kept_->buckets);
        build_ = std::move(kept_->build);
        nodes_.clear();
        dense_.clear();
        listed_.clear();
        records_.clear();
        arena_.clear();
        buckets_.clear();
        build_.queue.clear();
    }

    void give_back() noexcept {
        kept_->nodes = std::move(nodes_);
        kept_->dense = std::move(dense_);
        kept_->listed = std::move(listed_);
        kept_->records = std::move(records_);
        kept_->arena = std::move(arena_);
        kept_->buckets = std::move(buckets_);
        kept_->build = std::move(build_);
        if (kept_->bytes() <= kKeptBytes) delete spare().exchange(kept_.release());
    }

    void build(std::size_t bucket_limit) {
        Build& b = build_;
        b.queue.clear();
        b.bucket_limit = std::min(bucket_limit, kMostBucketNames);
        const auto count = static_cast<std::uint32_t>(records_.size());
        b.names.resize(count);
        b.order.resize(count);
        b.scratch.resize(count);
        for (std::uint32_t r = 0; r < count; ++r) {
            const char* body = arena_.data() + records_[r];
            const RecordHead head = read_head(body);
            b.names[r] = NameRef{static_cast<std::uint32_t>(body + value_room(head.out_length) - arena_.data()),
                                 head.name_length};
            b.order[r] = r;
        }
        nodes_.reserve(count / 2 + 2);
        // A name's place in a bucket takes at most 2 bytes more than its record,
        // and each bucket 1 for its count.
        buckets_.reserve(arena_.size() + std::size_t{3} * count);
        nodes_.push_back(Node{});  // node 0 stands for "no node"
        if (count != 0) {
            b.above = kNone;
            split(b, 0, count, 0);
            for (const Kid& k : b.kids) root_[k.byte] = k.node;
        }
        for (std::size_t q = 0; q < b.queue.size(); ++q) fill(b, b.queue[q]);
        peak_bytes_ = sizeof *this + sizeof(Buffers) + nodes_.capacity() * sizeof(Node) +
                      listed_.capacity() * sizeof(Kid) + (dense_.capacity() + records_.capacity()) * sizeof(std::uint32_t) +
                      arena_.capacity() + buckets_.capacity() + b.names.capacity() * sizeof(NameRef) +
                      (b.order.capacity() + b.scratch.capacity()) * sizeof(std::uint32_t) +
                      b.queue.capacity() * sizeof(Pending) + b.kids.capacity() * sizeof(Kid);
    }

    // Sorts order[begin, end), names longer than `depth`, by their byte at
    // `depth` (keeping rank order within each byte), makes a child for each
    // byte and lists those that can win in b.kids.
    void split(Build& b, std::uint32_t begin, std::uint32_t end, std::uint32_t depth) {
        b.kids.clear();
        const unsigned char first = b.byte(b.order[begin], depth, arena_);
        std::uint32_t i = begin + 1;
        while (i < end && b.byte(b.order[i], depth, arena_) == first) ++i;
        if (i == end) {  // one child: nothing to sort
            add_kid(b, first, begin, end, depth);
            return;
        }
        if (end - begin <= kFewNames) {
            split_few(b, begin, end, depth);
            return;
        }
        std::array<std::uint32_t, 257> at{};
        for (i = begin; i < end; ++i) ++at[b.byte(b.order[i], depth, arena_) + 1u];
        for (std::size_t c = 1; c < at.size(); ++c) at[c] += at[c - 1];
        std::array<std::uint32_t, 256> fill_at;
        std::copy(at.begin(), at.end() - 1, fill_at.begin());
        for (i = begin; i < end; ++i)
            b.scratch[begin + fill_at[b.byte(b.order[i], depth, arena_)]++] = b.order[i];
        std::copy(b.scratch.begin() + begin, b.scratch.begin() + end, b.order.begin() + begin);
        for (unsigned c = 0; c < 256; ++c)
            if (at[c + 1] != at[c]) add_kid(b, static_cast<unsigned char>(c), begin + at[c], begin + at[c + 1], depth);
    }

    // split for a few names: sorted by insertion instead of counting.
    void split_few(Build& b, std::uint32_t begin, std::uint32_t end, std::uint32_t depth) {
        std::array<unsigned char, kFewNames> bytes;
        const std::uint32_t n = end - begin;
        std::uint32_t* ranks = b.order.data() + begin;
        for (std::uint32_t i = 0; i < n; ++i) {
            const unsigned char c = b.byte(ranks[i], depth, arena_);
            const std::uint32_t rank = ranks[i];
            std::uint32_t j = i;
            for (; j > 0 && bytes[j - 1] > c; --j) {
                bytes[j] = bytes[j - 1];
                ranks[j] = ranks[j - 1];
            }
            bytes[j] = c;
            ranks[j] = rank;
        }
        for (std::uint32_t i = 0, j; i < n; i = j) {
            for (j = i + 1; j < n && bytes[j] == bytes[i];) ++j;
            add_kid(b, bytes[i], begin + i, begin + j, depth);
        }
    }

    // A child of few names is a bucket at once; the others are nodes, filled
    // when the queue reaches them.  The names of a range are in rank order,
    // and none of rank b.above or higher can win below it.
    void add_kid(Build& b, unsigned char c, std::uint32_t begin, std::uint32_t end, std::uint32_t depth) {
        while (end > begin && b.order[end - 1] >= b.above) --end;
        if (end == begin) return;  // nothing below can beat what ends above
        if (end - begin <= b.bucket_limit) {
            b.kids.push_back(Kid{make_bucket(b, begin, end, depth + 1), c});
            return;
        }
        const auto node = static_cast<std::uint32_t>(nodes_.size());
        if (node >= kBucketBit) raise_out_of_memory();
        nodes_.push_back(Node{});
        b.queue.push_back(Pending{node, begin, end, depth + 1, b.above});
        b.kids.push_back(Kid{node, c});
    }

    void fill(Build& b, const Pending pd) {
        // Of the names that end here only the first can ever win, and only
        // those before it can win below.
        std::uint32_t kept = pd.begin, ends = kNone;
        for (std::uint32_t i = pd.begin; i < pd.end; ++i) {
            const std::uint32_t rank = b.order[i];
            if (rank >= ends) break;
            if (b.names[rank].length != pd.depth) b.order[kept++] = rank;
            else ends = rank;
        }
        nodes_[pd.node].ends = ends;
        if (kept == pd.begin) return;  // a leaf
        b.above = std::min(pd.above, ends);
        split(b, pd.begin, kept, pd.depth);
        Node& nd = nodes_[pd.node];
        if (b.kids.size() == 1) {
            nd.kind = kInline;
            nd.link = b.kids[0].node;
            nd.only_byte = b.kids[0].byte;
        } else if (b.kids.size() < kDenseKids) {
            nd.kind = kListed;
            nd.link = static_cast<std::uint32_t>(listed_.size());
            nd.count = static_cast<std::uint16_t>(b.kids.size());
            listed_.insert(listed_.end(), b.kids.begin(), b.kids.end());
        } else {
            nd.kind = kDense;
            nd.link = static_cast<std::uint32_t>(dense_.size());
            dense_.resize(dense_.size() + 256);
            for (const Kid& k : b.kids) dense_[nd.link + k.byte] = k.node;
        }
    }

    // Writes the names of order[begin, end), which share their first `depth`
    // bytes, as a new bucket; returns the child that leads to it.
    std::uint32_t make_bucket(const Build& b, std::uint32_t begin, std::uint32_t end, std::uint32_t depth) {
        const std::size_t bucket = buckets_.size();
        if (bucket >= kBucketBit) raise_out_of_memory();  // offsets are 31-bit
        std::size_t size = 1;
        for (std::uint32_t i = begin; i < end; ++i) {
            const char* body = arena_.data() + records_[b.order[i]];
            const RecordHead head = read_head(body);
            const std::size_t tail_length = head.name_length - depth;
            size += (tail_length < kLong ? 1 : 1 + sizeof(std::uint32_t)) + tail_length +
                    (value_copied(head.out_length) ? 1 + head.out_length
                                                   : 1 + sizeof(std::uint32_t) + sizeof(const char*));
        }
        char* to = buckets_.grow(size);
        *to++ = static_cast<char>(end - begin);
        for (std::uint32_t i = begin; i < end; ++i) {
            const std::uint32_t rank = b.order[i];
            const char* body = arena_.data() + records_[rank];
            const RecordHead head = read_head(body);
            const std::size_t tail_length = head.name_length - depth;
            to = write_length(to, tail_length);
            if (value_copied(head.out_length)) {
                *to++ = static_cast<char>(head.out_length);
            } else {
                const auto wide = static_cast<std::uint32_t>(head.out_length);
                const char* out;
                std::memcpy(&out, body, sizeof out);
                *to++ = static_cast<char>(kLong);
                std::memcpy(to, &wide, sizeof wide);
                std::memcpy(to + sizeof wide, &out, sizeof out);
                to += sizeof wide + sizeof out;
            }
            copy_short(to, body + value_room(head.out_length) + depth, tail_length);
            to += tail_length;
            if (value_copied(head.out_length)) {
                copy_short(to, body, head.out_length);
                to += head.out_length;
            }
        }
        return static_cast<std::uint32_t>(bucket) | kBucketBit;
    }

    std::unique_ptr<Buffers> kept_;  // the emptied vectors taken over, given back when done
    Build build_;
    std::array<std::uint32_t, 256> root_{};
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> dense_;
    std::vector<Kid> listed_;
    std::vector<std::uint32_t> records_;  // by rank: where its record begins in the arena
    Bytes arena_;
    Bytes buckets_;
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
    case Engine::index_single_buckets:
        run_with(out, input, TrieMatcher(tables, input.size(), nullptr, 1), block_char);
        break;
    case Engine::index_no_buckets:
        run_with(out, input, TrieMatcher(tables, input.size(), nullptr, 0), block_char);
        break;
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
