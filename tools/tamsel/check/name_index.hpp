// The names of a macro table kept for look-ups by name, and the near names
// the checker suggests for a misspelt one, both without a walk over the
// table: a check is near-linear in the script and the number of names.
#ifndef TAMSEL_TOOL_CHECK_NAME_INDEX_HPP
#define TAMSEL_TOOL_CHECK_NAME_INDEX_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tamsel/tamsel.hpp"

namespace tamsel::tool {

// A set of names that follows a table through the changes the checker sees
// (one name added by a definition, one removed by an undefinition; anything
// else rebuilds it from the table).
//
// Suggestions: the names that differ from a text only in case come first;
// else the nearest by edits among the candidates of a bounded search: the
// names that, with one byte taken out or none, equal the text with one byte
// taken out or none.  That finds every name one edit away and the names two
// edits away by a substitution, by an insertion and a deletion, or by two
// neighbours swapped; a name further away is not suggested.  Each key of
// the search looks at its first kPerKey names at most, so a query costs a
// bounded number of edit distances however many names share a key.  Ties go
// to the longer name, then to the one defined first.
class NameIndex {
public:
    NameIndex() = default;
    explicit NameIndex(const Table& table) { rebuild(table); }

    void rebuild(const Table& table);
    void add(std::string_view name);
    // The same, with where the name was defined (its line, column and that
    // line's text, kept when it is at most kSourceKept bytes).
    void add(std::string_view name, std::uint32_t line, std::uint32_t column, std::string_view source);
    // Where `name` was defined; false when it is not held or that is not known.
    bool defined_at(std::string_view name, std::uint32_t& line, std::uint32_t& column, std::string_view& source) const;
    static constexpr std::size_t kSourceKept = 256;
    // Marks `name` used (a text named it while it stood).
    void mark_used(std::string_view name);
    // Calls `each(name, line, column, source)` for every name held, in the
    // order added, that was added with its place and never marked used.
    template <class F>
    void for_each_unused(F&& each) const {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            if (e.live && !e.used && e.line != 0) each(name_of(e), e.line, e.column, source_of(e));
        }
    }
    // Calls `each(name, live, used, line, column, source)` for every entry
    // in the order added, those taken out (`live` false) among them: what a
    // later look-up or suggestion can depend on, for comparing two indexes.
    template <class F>
    void each_entry(F&& each) const {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            each(name_of(e), e.live, e.used, e.line, e.column, source_of(e));
        }
    }
    std::size_t entry_count() const noexcept { return entries_.size(); }
    // Moves the line of every entry that has one by `move(line)`.
    template <class F>
    void move_lines(F&& move) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            Entry& e = entries_[i];
            if (e.line != 0) e.line = move(e.line);
        }
    }
    // A copy holds its blocks of entries and texts without their room to
    // grow (a kept copy costs only what it holds): this gives the last
    // blocks their room again, so that an index copied to be added to
    // keeps its blocks where they are as it grows.
    void make_room() {
        entries_.make_room();
        names_.make_room();
        sources_.make_room();
    }
    // Takes `name` out; false when it was not in.
    bool remove(std::string_view name);
    bool holds(std::string_view name) const { return find(name) != kNone; }
    std::size_t size() const noexcept { return live_; }

    // The name nearest to `text` among those of at least three bytes that
    // begin with `open` and end with `close`, within `limit` edits (one that
    // differs in case alone, however many), never `text` itself; empty when
    // none is.
    std::string closest(std::string_view text, char open, char close, std::size_t limit) const;

    static constexpr std::size_t kPerKey = 8;
    // Names longer than this are looked up but never suggested.
    static constexpr std::size_t kLongest = 40;

private:
    // An entry's name lives in `names_` and its source line in `sources_`
    // (blocks of texts end to end, rather than a block of its own per
    // definition; and the entries, 24 bytes each, lie close together): those
    // of a name taken out stay there until the next rebuild, which costs at
    // most the bytes of the definitions read.
    struct Entry {
        std::uint32_t name_at = 0, name_size = 0;
        std::uint32_t line = 0, column = 0;
        std::uint32_t source_at = 0;
        std::uint16_t source_size = 0;
        bool live = true;
        bool used = false;
    };
    std::string_view name_of(const Entry& e) const noexcept { return names_.at(e.name_at, e.name_size); }
    std::string_view source_of(const Entry& e) const noexcept { return sources_.at(e.source_at, e.source_size); }
    // Entries in blocks that never move, so that a growing index writes no
    // entry a second time (nor holds two copies while it grows).
    class Entries {
    public:
        std::size_t size() const noexcept { return size_; }
        bool empty() const noexcept { return size_ == 0; }
        void clear() noexcept { blocks_.clear(), size_ = 0; }
        Entry& operator[](std::size_t i) noexcept { return blocks_[i / kBlock][i % kBlock]; }
        const Entry& operator[](std::size_t i) const noexcept { return blocks_[i / kBlock][i % kBlock]; }
        Entry& back() noexcept { return (*this)[size_ - 1]; }
        void make_room() {
            if (!blocks_.empty()) blocks_.back().reserve(kBlock);
        }
        void push_back(const Entry& e) {
            if (size_ % kBlock == 0) blocks_.emplace_back().reserve(kBlock);
            blocks_.back().push_back(e);
            ++size_;
        }

    private:
        static constexpr std::size_t kBlock = 4096;
        std::vector<std::vector<Entry>> blocks_;
        std::size_t size_ = 0;
    };
    // Texts end to end in blocks of 64 KiB that never move (a longer text in
    // a block of its own), each found by its block (the high 16 bits of its
    // place) and where it begins there (the low 16).
    class Texts {
    public:
        void clear() noexcept { blocks_.clear(); }
        void make_room() {
            if (!blocks_.empty() && blocks_.back().size() < kBlock) blocks_.back().reserve(kBlock);
        }
        // The place of a copy of `text`.
        std::uint32_t append(std::string_view text);
        std::string_view at(std::uint32_t place, std::uint32_t size) const noexcept {
            if (size == 0) return {};
            return std::string_view(blocks_[place >> 16]).substr(place & 0xFFFF, size);
        }

    private:
        static constexpr std::size_t kBlock = 65536;
        std::vector<std::string> blocks_;
    };
    // Keys held as 32-bit hashes in an open-addressed array, each key's
    // slot the tail of a ring of its ids in the order added, whose tail
    // links back to its head (so a key shared by many names costs no walk
    // past them, and a slot is 8 bytes); a pair found is only a candidate,
    // which the edit distance confirms.  In front of the slots, a filter of
    // an eighth of their size tells most keys not held without a look at
    // them: it stays near at hand where the slots are fetched from further
    // away, and most keys a search looks for are held by no name.
    class KeyTable {
    public:
        void clear() noexcept { slots_.clear(), nodes_.clear(), filter_.clear(), keys_ = 0; }
        // Room for `more` pairs of about `keys` keys not held yet, made at
        // once: the slots sized for them rather than doubled on the way
        // (they grow again should the keys be more).
        void reserve(std::size_t more, std::size_t keys);
        void add(std::uint32_t key, std::uint32_t id);
        // The slots a table of `keys` keys has: at most three in four of
        // them in use (a search mostly looks for keys no name has, whose run
        // of slots is then longer, but it stays within a line or two of
        // memory, where a table twice the size would be fetched from
        // further away).
        static std::size_t slots_for(std::size_t keys) noexcept;
        void remove(std::uint32_t key, std::uint32_t id) noexcept;
        // Calls `each(id)` for the first kPerKey pairs of `key`.
        template <class F>
        void find(std::uint32_t key, F&& each) const;
        // Calls `each(id)` for the pairs of `key` until it returns true.
        template <class F>
        bool find_all(std::uint32_t key, F&& each) const;
        // Asks for the memory of the first slot `key` looks at, so that the
        // look-ups of several keys wait for their memory at once.
        void prefetch(std::uint32_t key) const noexcept {
            if (!slots_.empty()) __builtin_prefetch(&slots_[place(key) & (slots_.size() - 1)]);
        }
        // False when `key` is surely not held; true when it may be.
        bool may_hold(std::uint32_t key) const noexcept {
            if (filter_.empty()) return false;
            const std::uint64_t x = filter_mix(key), bits = filter_bits(x);
            return (filter_[static_cast<std::size_t>(x >> 32) & (filter_.size() - 1)] & bits) == bits;
        }

    private:
        // A key of one id keeps it in its slot, with no ring (most keys:
        // the whole names, and the search keys that one name alone has).
        struct Slot {
            std::uint32_t key;   // the high half of the key's hash
            // The tail of its ring in nodes_; kSingle and the one id (kGoneId:
            // taken out); kEnd: a free slot.
            std::uint32_t tail;
        };
        struct Node {
            std::uint32_t id;  // an entry, or kGone
            std::uint32_t next;  // the tail's: the head
        };
        // The high half of a 64-bit product: every bit of the key moves the
        // slot (the low bits of a 32-bit product follow the key's low bits
        // alone, which crowded names that differ in their last bytes).
        static std::size_t place(std::uint32_t key) noexcept {
            return static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15ull) >> 32);
        }
        // A key's word of the filter (by the high half) and its three bits
        // there (by the low bits).
        static std::uint64_t filter_mix(std::uint32_t key) noexcept {
            const std::uint64_t x = std::uint64_t{key} * 0xD6E8FEB86659FD93ull;
            return x ^ (x >> 29);
        }
        static std::uint64_t filter_bits(std::uint64_t x) noexcept {
            return (std::uint64_t{1} << (x & 63)) | (std::uint64_t{1} << ((x >> 6) & 63)) |
                   (std::uint64_t{1} << ((x >> 12) & 63));
        }
        void filter_add(std::uint32_t key) noexcept {
            const std::uint64_t x = filter_mix(key);
            filter_[static_cast<std::size_t>(x >> 32) & (filter_.size() - 1)] |= filter_bits(x);
        }
        static constexpr std::uint32_t kEnd = 0xFFFFFFFF, kGone = 0xFFFFFFFE;
        static constexpr std::uint32_t kSingle = 0x80000000, kGoneId = 0x7FFFFFFE;  // an id below kGoneId
        // The slot of `key`, or nullptr.
        const Slot* slot_of(std::uint32_t key) const noexcept;
        void grow(std::size_t size);
        std::vector<Slot> slots_;
        std::vector<Node> nodes_;
        // One word for each eight slots: the bits of the keys in the slots
        // (a key taken out of every name keeps its slot, and its bits).
        std::vector<std::uint64_t> filter_;
        std::size_t keys_ = 0;  // the slots in use
    };
    // Calls `each(hash)` for the keys of a name: the name itself, and the
    // name with each of its bytes but the first and the last taken out (a
    // run of equal bytes gives one).  The first and the last are the
    // delimiters that a suggestion shares with the text.
    template <class F>
    static void keys(std::string_view name, F&& each);
    static std::uint32_t folded_key(std::string_view name) noexcept;

    // Puts the entries from `keyed_` on into the key tables: they are made
    // when the first suggestion is asked for, so a script that needs none
    // never pays for them.
    void key_entries() const;

    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    // The id of the live entry named `name`, or kNone.
    std::uint32_t find(std::string_view name) const;
    static std::uint32_t name_key(std::string_view name) noexcept;

    Entries entries_;  // by id
    Texts names_;      // the entries' names
    Texts sources_;    // the entries' source lines
    std::size_t live_ = 0;
    KeyTable by_name_;
    mutable KeyTable by_key_, by_fold_;
    mutable std::size_t keyed_ = 0;  // the entries in the key tables: those below it
    // Of the names in the key tables, how many begin with each byte and end
    // with each byte (a row for each first byte, made for the first name
    // that begins with it): a text of a shape no name has is answered at
    // once (empty until the key tables are made).
    mutable std::vector<std::vector<std::uint32_t>> shapes_;
    std::uint32_t& shape_count(char first, char last) const {
        std::vector<std::uint32_t>& row = shapes_[static_cast<unsigned char>(first)];
        if (row.empty()) row.assign(256, 0);
        return row[static_cast<unsigned char>(last)];
    }
    std::uint32_t shape_count_of(char first, char last) const noexcept {
        const std::vector<std::uint32_t>& row = shapes_[static_cast<unsigned char>(first)];
        return row.empty() ? 0 : row[static_cast<unsigned char>(last)];
    }
};

// The entry of `table` named `name`, or -1.  A dynamic table is kept
// sorted by descending name length, each new name behind the others of
// its length, so the entry a definition just added is found by a binary
// search; any other table, or a table out of that order, is searched
// through.
std::ptrdiff_t find_entry(const Table& table, std::string_view name, bool sorted_by_length);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_CHECK_NAME_INDEX_HPP
