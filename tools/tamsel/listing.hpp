// The lines of the walk's listing (`tamsel SCRIPT`) and the records of its
// JSON form (`tamsel --json SCRIPT`): one for each command, with the line of
// its statement and its keyword.
//
// Each is written into the output buffer in one go when the buffer has room
// for all its pieces, else piece by piece; the buffer is written out at the
// same places either way, so the output and its writes are those of the
// pieces written one by one.
#ifndef TAMSEL_TOOL_LISTING_HPP
#define TAMSEL_TOOL_LISTING_HPP

#include <cstdint>
#include <string_view>

#include "output.hpp"

namespace tamsel::tool {

// The head of the listing.
inline constexpr std::string_view kListingHead = " line  no keyword       command\n";

// The listing line of a command: its statement's line right-aligned in five
// characters, the keyword's number in three, the keyword padded to thirteen,
// and the command in the escaped form, in double quotes.
//     " 1002   4 initdev       \"X AT\\r Y\"\n"
void put_listing_line(Output& out, std::uint32_t line, unsigned number, std::string_view command);

// The JSON record of a command, behind the one before it (`first` for the
// first of the array):
//     ",\n    {\"line\": 1002, \"number\": 4, \"keyword\": \"initdev\", \"command\": \"X\"}"
void put_json_command(Output& out, bool first, std::uint32_t line, unsigned number, std::string_view command);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_LISTING_HPP
