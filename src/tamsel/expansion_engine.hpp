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

// The block character: the first character of the Value of the last special
// entry named "%0%"; NUL when there is none or its Value is empty.
char block_character(const TamselMacro* special) noexcept;

// Converts the text of a start or end number: leading blanks, then a signed
// decimal or a "$", "x", "X", "0x", "0X" prefixed hexadecimal number, nothing
// behind; a NUL ends the text.  The value is held modulo 65536.  Raises
// ConvertError "'<text>' is not a valid integer value".
std::uint16_t convert_number(std::string_view text);

// Positions (0-based, in the input) of the parts of a complete block.
struct BlockParts {
    std::size_t start_begin, start_end;  // start number's text
    std::size_t end_begin, end_end;      // end number's text
    std::size_t body_begin, body_end;    // body, as written
    std::size_t next;                    // first position behind the terminator
};

// Finds the parts of the blocks of one input.  The searches for "..", "$" and
// the terminator remember their last answer, and the expansion asks at
// positions that never go back, so all blocks of an input together cost time
// linear in its length.
class BlockReader {
public:
    BlockReader(std::string_view input, char block_char) noexcept;
    // The parts of the block whose opener stands at `opener`; false when the
    // block is not complete within the input.
    bool read(std::size_t opener, BlockParts& parts) noexcept;

private:
    class NextFind {
    public:
        // First position >= from at which `what` begins; npos when none.
        std::size_t find(std::string_view text, std::string_view what, std::size_t from) noexcept;

    private:
        bool known_ = false;
        std::size_t searched_from_ = 0;
        std::size_t found_ = 0;
    };

    std::string_view input_;
    bool terminator_possible_;
    NextFind separator_, dollar_, terminator_;
};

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
