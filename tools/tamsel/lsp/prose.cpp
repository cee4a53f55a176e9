// What the parts of a statement do (see prose.hpp).
#include "prose.hpp"

namespace tamsel::tool::lsp::prose {

// Gives out fixed sentences about the script language, each as a view of a string literal, so a
// caller may keep one for the whole run and nothing is allocated or can fail. The functions share
// no state and may be called in any order. Together they cover blocks, repetition blocks, the
// special names and the run-time placeholders, and all() gathers them into one list.
std::string_view block() {
    return "A `{` begins a block, which goes on over the following lines of the script up to a line whose first "
           "character, blanks and tabs aside, is `}`.";
}

std::string_view repetition_block() {
    return "A repetition block writes BODY once for every number from START to END, both included, and in each copy "
           "puts the number in place of every `%$` of the body.";
}

std::string_view percent() {
    return "`%%` is usually defined as `\"%\"`, so that `%%` writes a single `%`: `%%$%` writes `%$%` without "
           "beginning a repetition block.";
}

std::string_view block_end() {
    return "`%0%` ends a repetition block's body.  Outside a repetition block it is replaced by its value, if it is "
           "defined, like any name.";
}

std::string_view placeholders() {
    return "Three placeholders stand for values known only when the host sends a command.";
}

// A phrase without capital or full stop, as is placeholder_text(), so it has to be set into a
// longer sentence.
std::string_view placeholder_number() {
    return "a number, written in decimal with a `0` in front of it when it is not greater than 9";
}

std::string_view placeholder_text() { return "a text, put in its place"; }

std::string_view placeholder_rule() {
    return "A placeholder must be written exactly so, in small letters; only its first occurrence in a command is "
           "filled.";
}

// A sentence added above must be entered here by hand, or whoever walks this list misses it.
std::vector<std::string_view> all() {
    return {block(),       repetition_block(),   percent(),          block_end(),
            placeholders(), placeholder_number(), placeholder_text(), placeholder_rule()};
}

}  // namespace tamsel::tool::lsp::prose
