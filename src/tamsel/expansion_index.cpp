// The build of the name index, and the working memory it keeps between builds.
#include <algorithm>
#include <atomic>

#include "expansion_index.hpp"

namespace tamsel::expansion {

TrieMatcher::TrieMatcher(const Tables& t, std::size_t input_length, const InputGrams* grams, std::size_t bucket_limit)
    : spare_(take_buffers()) {
    // Without a filter nearly every entry goes in: room for all of them up
    // front.  With one, few do, and the vectors grow as needed.
    const std::size_t expected = grams == nullptr ? entries_tried(t) : 0;
    arena_.reserve(expected * 32);
    records_.reserve(expected);
    for_each_entry(t, [&](const TamselMacro& m, std::size_t length, bool copies_name) {
        if (length > input_length) return;  // can never lie within the input
        if (grams != nullptr && !grams->may_occur(m.Name, length)) return;
        start_.add(byte_at(m.Name, 0));
        if (length > longest_) longest_ = length;
        add_record(m.Name, hit_of(m, length, copies_name));
    });
    // The names and values of the records may be read kReadAhead bytes at a
    // time (make_bucket).
    std::memset(arena_.grow(kReadAhead), 0, kReadAhead);
    build(bucket_limit);
}

TrieMatcher::~TrieMatcher() { give_back(std::move(spare_)); }

void TrieMatcher::Buffers::clear() noexcept {
    nodes.clear();
    dense.clear();
    listed.clear();
    records.clear();
    arena.clear();
    buckets.clear();
    build.queue.clear();
}

std::size_t TrieMatcher::Buffers::bytes() const noexcept {
    return nodes.capacity() * sizeof(Node) + listed.capacity() * sizeof(Kid) +
           (dense.capacity() + records.capacity()) * sizeof(std::uint32_t) + arena.capacity() + buckets.capacity() +
           build.names.capacity() * sizeof(NameRef) +
           (build.order.capacity() + build.scratch.capacity()) * sizeof(std::uint32_t) +
           build.queue.capacity() * sizeof(Pending) + build.kids.capacity() * sizeof(Kid);
}

namespace {

// The one set of spare buffers between indexes (emptied working memory, no
// text of a host's); released at exit.
std::atomic<void*>& spare() noexcept {
    static std::atomic<void*> buffers{nullptr};
    return buffers;
}

}  // namespace

std::unique_ptr<TrieMatcher::Buffers> TrieMatcher::take_buffers() {
    struct Release {
        ~Release() { delete static_cast<Buffers*>(spare().exchange(nullptr)); }
    };
    static Release release_at_exit;
    std::unique_ptr<Buffers> spare_set(static_cast<Buffers*>(spare().exchange(nullptr)));
    if (spare_set == nullptr) return std::make_unique<Buffers>();
    spare_set->clear();
    return spare_set;
}

void TrieMatcher::give_back(std::unique_ptr<Buffers> buffers) noexcept {
    if (buffers->bytes() <= kSpareBytes) delete static_cast<Buffers*>(spare().exchange(buffers.release()));
}

void TrieMatcher::build(std::size_t bucket_limit) {
    Build& b = build_;
    b.queue.clear();
    b.bucket_limit = std::min(bucket_limit, bucket::kMostNames);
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
    link_tables();
    // The tails and values of the last bucket may be read kReadAhead bytes at a time.
    std::memset(buckets_.grow(kReadAhead), 0, kReadAhead);
    peak_bytes_ = sizeof *this + sizeof(Buffers) + spare_->bytes();
}

// Sorts order[begin, end), names longer than `depth`, by their byte at
// `depth` (keeping rank order within each byte), makes a child for each
// byte and lists those that can win in b.kids.
void TrieMatcher::split(Build& b, std::uint32_t begin, std::uint32_t end, std::uint32_t depth) {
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
void TrieMatcher::split_few(Build& b, std::uint32_t begin, std::uint32_t end, std::uint32_t depth) {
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
void TrieMatcher::add_kid(Build& b, unsigned char c, std::uint32_t begin, std::uint32_t end, std::uint32_t depth) {
    while (end > begin && b.order[end - 1] >= b.above) --end;
    if (end == begin) return;  // nothing below can beat what ends above
    if (end - begin <= b.bucket_limit) {
        b.kids.push_back(Kid{make_bucket(b, begin, end, depth + 1), c});
        return;
    }
    const auto node = static_cast<std::uint32_t>(nodes_.size());
    if (node >= kTableBit) raise_out_of_memory();
    nodes_.push_back(Node{});
    b.queue.push_back(Pending{node, begin, end, depth + 1, b.above});
    b.kids.push_back(Kid{node, c});
}

void TrieMatcher::fill(Build& b, const Pending pd) {
    // Of the names that end here only the first can ever win, and only
    // those before it can win below.
    std::uint32_t stays = pd.begin, ends = kNone;
    for (std::uint32_t i = pd.begin; i < pd.end; ++i) {
        const std::uint32_t rank = b.order[i];
        if (rank >= ends) break;
        if (b.names[rank].length != pd.depth) b.order[stays++] = rank;
        else ends = rank;
    }
    nodes_[pd.node].ends = ends;
    if (stays == pd.begin) return;  // a leaf
    b.above = std::min(pd.above, ends);
    split(b, pd.begin, stays, pd.depth);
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
        if (dense_.size() > kTableBit - 256) raise_out_of_memory();
        nd.link = static_cast<std::uint32_t>(dense_.size());
        dense_.resize(dense_.size() + 256);
        for (const Kid& k : b.kids) dense_[nd.link + k.byte] = k.node;
    }
}

// The reference a walk follows to `child`: a node with a table and no name
// ending there becomes its table's place (kTableBit); every other child
// stays as it is.
std::uint32_t TrieMatcher::direct(std::uint32_t child) const noexcept {
    if (child == 0 || (child & kBucketBit) != 0) return child;
    const Node& nd = nodes_[child];
    return nd.kind == kDense && nd.ends == kNone ? nd.link | kTableBit : child;
}

// Once every node is filled, rewrites the references to such nodes, in the
// root, the tables, the lists and the inline children.
void TrieMatcher::link_tables() noexcept {
    for (std::uint32_t& c : root_) c = direct(c);
    for (std::uint32_t& c : dense_) c = direct(c);
    for (Kid& k : listed_) k.node = direct(k.node);
    for (Node& nd : nodes_)
        if (nd.kind == kInline) nd.link = direct(nd.link);
}

// Writes the names of order[begin, end), which share their first `depth`
// bytes, as a new bucket; returns the child that leads to it.
std::uint32_t TrieMatcher::make_bucket(const Build& b, std::uint32_t begin, std::uint32_t end, std::uint32_t depth) {
    const std::size_t at = buckets_.size();
    if (at >= kBucketBit) raise_out_of_memory();  // offsets are 31-bit
    // The entry of a rank: its record's value and the name's bytes behind depth.
    auto entry = [&](std::uint32_t rank) {
        const char* body = arena_.data() + records_[rank];
        const RecordHead head = read_head(body);
        const Hit hit = hit_at(head, body);
        return bucket::Entry{body + value_room(head.out_length) + depth, head.name_length - depth, hit.out,
                             hit.out_length};
    };
    std::size_t size = bucket::kCountSize;
    for (std::uint32_t i = begin; i < end; ++i) {
        const bucket::Entry e = entry(b.order[i]);
        size += bucket::entry_size(e.tail_length, e.out_length);
    }
    // The entries are written in moves of kReadAhead bytes, which may reach
    // past the bucket's end into room taken for them and given back.
    char* to = bucket::write_count(buckets_.grow(size + kReadAhead), end - begin);
    for (std::uint32_t i = begin; i < end; ++i) to = bucket::write_entry_padded(to, entry(b.order[i]));
    buckets_.drop_back(kReadAhead);
    return static_cast<std::uint32_t>(at) | kBucketBit;
}

void TrieMatcher::add_record(const char* name, const Hit& hit) {
    const RecordHead head{static_cast<std::uint32_t>(hit.out_length), static_cast<std::uint32_t>(hit.name_length)};
    const std::size_t size = sizeof head + value_room(hit.out_length) + hit.name_length;
    const std::size_t begin = arena_.size();
    if (begin > kNone - size || records_.size() >= kNone - 1) raise_out_of_memory();  // offsets are 32-bit
    records_.push_back(static_cast<std::uint32_t>(begin));
    char* at = arena_.grow(size);
    std::memcpy(at, &head, sizeof head);
    at += sizeof head;
    if (bucket::value_copied(hit.out_length)) {
        copy_short(at, hit.out, hit.out_length);
    } else {
        std::memcpy(at, &hit.out, sizeof hit.out);
    }
    copy_short(at + value_room(hit.out_length), name, hit.name_length);
}

}  // namespace tamsel::expansion
