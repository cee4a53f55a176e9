// Numbers as the expansion reads them (see numbers.hpp): the library's own
// rule of tamsel/detail/repetition_rules.hpp.
#include "numbers.hpp"

#include <cstdint>

#include "tamsel/detail/repetition_rules.hpp"

namespace tamsel::tool {

bool repetition_number(std::string_view s, long long& n) {
    std::uint32_t value = 0;
    bool hexadecimal = false;
    if (!tamsel::detail::read_block_number(s, value, hexadecimal)) return false;
    n = hexadecimal ? static_cast<long long>(value) : static_cast<long long>(static_cast<std::int32_t>(value));
    return true;
}

}  // namespace tamsel::tool
