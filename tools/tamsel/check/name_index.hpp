// The names of a macro table kept for look-ups by name, and the near names
// the checker suggests for a misspelt one, both without a walk over the
// table: a check is near-linear in the script and the number of names.
#ifndef TAMSEL_TOOL_CHECK_NAME_INDEX_HPP
#define TAMSEL_TOOL_CHECK_NAME_INDEX_HPP

#include <cstddef>
#include <cstdint>
#include <deque>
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
        for (const Entry& e : entries_)
            if (e.live && !e.used && e.line != 0) each(std::string_view(e.name), e.line, e.column, source_of(e));
    }
    // Calls `each(name, live, used, line, column, source)` for every entry
    // in the order added, those taken out (`live` false) among them: what a
    // later look-up or suggestion can depend on, for comparing two indexes.
    template <class F>
    void each_entry(F&& each) const {
        for (const Entry& e : entries_) each(std::string_view(e.name), e.live, e.used, e.line, e.column, source_of(e));
    }
    std::size_t entry_count() const noexcept { return entries_.size(); }
    // Moves the line of every entry that has one by `move(line)`.
    template <class F>
    void move_lines(F&& move) {
        for (Entry& e : entries_)
            if (e.line != 0) e.line = move(e.line);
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
    // An entry's source line lives in `sources_` (one buffer for all of
    // them, rather than a block of its own per definition): the line of a
    // name taken out stays there until the next rebuild, which costs at
    // most the bytes of the definitions read.
    struct Entry {
        std::string name;
        std::uint32_t line = 0, column = 0;
        std::uint32_t source_at = 0;
        std::uint16_t source_size = 0;
        bool live = true;
        bool used = false;
    };
    std::string_view source_of(const Entry& e) const noexcept {
        return std::string_view(sources_).substr(e.source_at, e.source_size);
    }
    // Keys held as 32-bit hashes in an open-addressed array, each key's
    // slot the tail of a ring of its ids in the order added, whose tail
    // links back to its head (so a key shared by many names costs no walk
    // past them, and a slot is 8 bytes); a pair found is only a candidate,
    // which the edit distance confirms.
    class KeyTable {
    public:
        void clear() noexcept { slots_.clear(), nodes_.clear(), keys_ = 0; }
        // Room for `more` pairs beside those held, made at once (the slots
        // grow with the keys, which names share).
        void reserve(std::size_t more);
        void add(std::uint32_t key, std::uint32_t id);
        void remove(std::uint32_t key, std::uint32_t id) noexcept;
        // Calls `each(id)` for the first kPerKey pairs of `key`.
        template <class F>
        void find(std::uint32_t key, F&& each) const;
        // Calls `each(id)` for the pairs of `key` until it returns true.
        template <class F>
        bool find_all(std::uint32_t key, F&& each) const;

    private:
        struct Slot {
            std::uint32_t key;   // the high half of the key's hash
            std::uint32_t tail;  // of its ring in nodes_; kEnd: a free slot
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
        static constexpr std::uint32_t kEnd = 0xFFFFFFFF, kGone = 0xFFFFFFFE;
        // The slot of `key`, or nullptr.
        const Slot* slot_of(std::uint32_t key) const noexcept;
        void grow(std::size_t size);
        std::vector<Slot> slots_;
        std::vector<Node> nodes_;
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

    std::deque<Entry> entries_;  // by id
    std::string sources_;        // the entries' source lines, end to end
    std::size_t live_ = 0;
    KeyTable by_name_;
    mutable KeyTable by_key_, by_fold_;
    mutable std::size_t keyed_ = 0;  // the entries in the key tables: those below it
    // Of the names in the key tables, how many begin with each byte and end
    // with each byte (by first * 256 + last): a text of a shape no name has
    // is answered at once (empty until the key tables are made).
    mutable std::vector<std::uint32_t> shapes_;
    static std::size_t shape(char first, char last) noexcept {
        return static_cast<unsigned char>(first) * 256u + static_cast<unsigned char>(last);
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
