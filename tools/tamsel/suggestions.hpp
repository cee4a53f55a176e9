// What the checker suggests in place of a misspelt word or name.
#ifndef TAMSEL_TOOL_SUGGESTIONS_HPP
#define TAMSEL_TOOL_SUGGESTIONS_HPP

#include <cstddef>
#include <string>
#include <string_view>

#include "tamsel/tamsel.hpp"

namespace tamsel::tool {

// The edit distance of two short texts (insertions, deletions,
// substitutions), or `limit + 1` once it is known to exceed `limit`.
std::size_t distance(std::string_view a, std::string_view b, std::size_t limit);

// The keyword or directive one or two edits from `word` (a word of at least
// four letters that is neither); empty when none is.
std::string_view near_miss(std::string_view word);

// The name of `table` closest to `text` among those of at least three bytes
// that begin with `open` and end with `close`, within a third of the text's
// length (two edits at least); empty when none is.
std::string closest_name(const Table& table, std::string_view text, char open, char close);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_SUGGESTIONS_HPP
