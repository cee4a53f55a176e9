// The catalogue of findings (codes.def) as the code uses it: a code is named
// by its Code, never by a string.
#ifndef TAMSEL_TOOL_CHECK_CATALOGUE_HPP
#define TAMSEL_TOOL_CHECK_CATALOGUE_HPP

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tamsel/tool/diagnostics.hpp"

namespace tamsel::tool {

enum class Code : std::uint8_t {
#define TAMSEL_CODE(id, name, severity, summary, section) id,
#include "codes.def"
#undef TAMSEL_CODE
};

struct CodeInfo {
    Code code;
    std::string_view name;
    Severity severity;
    std::string_view summary, section;
};

// Every code, in the catalogue's order.
std::span<const CodeInfo> catalogue() noexcept;
const CodeInfo& info(Code code) noexcept;
inline std::string_view code_name(Code code) noexcept { return info(code).name; }
// The code named `name`; none when the catalogue has no such code.
std::optional<Code> find_code(std::string_view name) noexcept;
// The code nearest to `name` (a name that is none): within a third of its
// length in edits, two at least; empty when none is that near.
std::string_view nearest_code(std::string_view name);
// The codes as the help lists them: "warnings A, B, ...; errors C, D.",
// wrapped at 76 columns behind `lead`.
std::string codes_paragraph(std::string_view lead);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_CHECK_CATALOGUE_HPP
