// The expansion engine behind process_macros, exposed for the tests and
// benchmarks of internals.
//
// At each position of a text the expansion tries, in this order: the opener
// "%$%" of a repetition block, the system table from index 2 (its Name is
// copied), the special table and the dynamic table (their Value is copied),
// then the plain character.  The first pattern in that order that matches
// wins, whatever the lengths.  Every matcher gives the same result: a plain
// scan that tries every entry (cheap to set up, used for small work), a trie
// index over the names (cost per position independent of the table size, up
// to the length of the longest name), an automaton over the reversed names
// (linear whatever the names) and the kept view of the tables between calls
// (kept/session.hpp).  docs/architecture.md maps the files.
#ifndef TAMSEL_EXPANSION_ENGINE_HPP
#define TAMSEL_EXPANSION_ENGINE_HPP

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/counted.hpp"
#include "tamsel/tamsel.h"
#include "tamsel/detail/repetition_rules.hpp"
#include "tamsel/errors.hpp"

namespace tamsel::expansion {

// Which matcher an expansion uses.  `automatic` picks by the size of the work;
// the others force one, for the differential tests and the benchmarks.
enum class Engine {
    automatic,
    plain,           // every entry tried at every candidate position
    index,           // a trie of every name
    filtered_index,  // a trie of the names whose first bytes occur in the input
    // The trie of every name with buckets of at most one name, or none: the
    // differential tests reach every form of node with small tables.
    index_single_buckets,
    index_no_buckets,
    // An automaton over the reversed names: time linear in the input and the
    // names, whatever they are.  The automatic choice takes it where a name
    // longer than the others serve (64 bytes) could match.
    linear,
};

struct Tables {
    const TamselMacro* special = nullptr;
    const TamselMacro* system = nullptr;
    const TamselMacro* dynamic = nullptr;
};

// Appends the expansion of `input` to `out`.  A repetition block whose number
// does not convert raises ConvertError; `out` then holds the expansion of the
// input in front of that block.
// With `steps`, the linear matcher's count of steps (child look-ups and
// failure steps, its build included) is put there; 0 for the other matchers.
void expand(TextBuilder& out, std::string_view input, const Tables& tables, Engine engine = Engine::automatic,
            std::size_t* steps = nullptr);

// The matcher that the automatic choice uses for this input and these tables.
Engine chosen_engine(std::string_view input, const Tables& tables);

// Bytes the trie index takes for these tables (the benchmark reports it).
std::size_t index_bytes(const Tables& tables);

// ---- Repetition blocks (repetition.cpp) ------------------------------------

// The block character, the parts of a block and the conversion of its
// numbers follow tamsel/detail/repetition_rules.hpp, shared with the command.
using detail::block_character;
using detail::BlockParts;
using detail::BlockReader;

// Converts the text of a start or end number (see detail::read_block_number);
// the value is held modulo 65536.  Raises ConvertError "'<text>' is not a
// valid integer value", whose offset() is `offset` (the text's place in the
// input of the expansion).
std::uint16_t convert_number(std::string_view text, std::size_t offset = ConvertError::npos);

// The numbers and width of a block, converted in the order they are read.
struct BlockNumbers {
    std::uint16_t start, end;
    std::size_t width;
};
BlockNumbers read_numbers(std::string_view input, const BlockParts& parts);

// Appends one copy of the expanded body per number from start to end (upward
// or downward, both included), each number mark "%$" replaced by the number,
// padded with "0" to the width.
void write_copies(TextBuilder& out, std::string_view body, const BlockNumbers& numbers);

}  // namespace tamsel::expansion

#endif  // TAMSEL_EXPANSION_ENGINE_HPP
