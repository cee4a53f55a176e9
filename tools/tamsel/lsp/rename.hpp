// Rename of a macro name across its define, its undefine and every use.
//
// Refused, with a message that says why, where the rename could change
// what the script means: a special name; a name that its define builds from
// "#HH" codes or joins rather than writing it as one quoted text; a new name
// that is empty, holds a quote or a control character, holds what a
// repetition block reads ("%$", "%0%", "$", ".."), is a placeholder or a
// --system name, is already defined, begins with a special or system name
// (which the expansion would take first), begins a longer name that stands
// (which would be taken in its place), or would stand in the script's texts
// where the old one does not (and so be taken for the macro there); and any
// occurrence, before or after the rename, where the expansion would not
// take the name itself: a repetition block's opener or a name beginning in
// front of it and running into it, a longer name or a name of an earlier
// table at its place, a repetition block's numbers.  A rename that is not
// refused keeps every keyword line's command (the fuzz target holds it to
// that).  Uses that a text builds from codes or joins are no occurrence of
// the name's bytes, and so are not found nor renamed.
#ifndef TAMSEL_TOOL_LSP_RENAME_HPP
#define TAMSEL_TOOL_LSP_RENAME_HPP

#include <string>
#include <string_view>
#include <vector>

#include "analysis.hpp"

namespace tamsel::tool::lsp {

struct RenameTarget {
    std::size_t definition = SIZE_MAX;  // SIZE_MAX: no macro name at the place
    Span span;                          // the name at the place
    std::string refusal;                // why it cannot be renamed; empty when it can
};

// The macro named at `place`, and whether it can be renamed.
RenameTarget prepare_rename(const Index& index, Place place);

struct RenameResult {
    std::vector<Replacement> edits;  // the define, each use, the undefine
    std::string refusal;             // why not; then no edits
    bool bad_name = false;           // refused for the new name's own form (empty, a quote, a control)
};

// Renames the macro named at `place` to `new_name` (bytes).
RenameResult rename(const Index& index, Place place, std::string_view new_name);

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_RENAME_HPP
