// What the parts of a statement do, in words: the one place the server's
// hovers take them from.  Each sentence stands word for word in
// docs/language.md too (a test holds the two together), so the editor and
// the manual say the same.
#ifndef TAMSEL_TOOL_LSP_PROSE_HPP
#define TAMSEL_TOOL_LSP_PROSE_HPP

#include <string_view>
#include <vector>

namespace tamsel::tool::lsp::prose {

// A `{` block over several lines.
std::string_view block();
// A repetition block %$%START..END$BODY%0%.
std::string_view repetition_block();
// The special names.
std::string_view percent();    // %%
std::string_view block_end();  // %0%
// The run-time placeholders: what they are, what fills kind 0 (a number)
// and kinds 1 and 2 (a text), and how they must be written.
std::string_view placeholders();
std::string_view placeholder_number();
std::string_view placeholder_text();
std::string_view placeholder_rule();

// Every sentence above, for the test that finds them in the manual.
std::vector<std::string_view> all();

}  // namespace tamsel::tool::lsp::prose

#endif  // TAMSEL_TOOL_LSP_PROSE_HPP
