// tamsel fmt: one canonical form for every script, proven to change nothing
// a host reads.
//
// The formatter reads a script through the library's own reading: the walk
// (LineRead, ApplCommand, Identifer, the definitions and the expansion) tells
// which lines make each statement and what the statement did, and the
// literal scan (tamsel/detail/literal_scan.hpp) tells where each literal of
// a value stands.  A statement is written again from those pieces, each
// piece's bytes as they stand; only the blanks and tabs between them, the
// spelling of the word and the indentation of a block's lines change.  What
// the reading passes over or takes otherwise than it looks (text behind a
// value that is no remark, text behind a "{", an unclosed quote, a block
// open at the end, a refused definition, a line holding a lone CR or a
// character 26, an indented ";" line, any line that is no statement) is left
// exactly as written, as is every line of a "; tamsel: fmt off" region.
//
// Before the result is given, the formatted text is walked and compared with
// the walk of the script: the same statements in the same order, the same
// values and commands byte for byte, the same tables after each statement
// and at the end, the same remark lines.  On any difference the result holds
// the script unchanged and says where the walks part.
//
// Plain data in and out: the script's bytes in; the formatted bytes, what
// became of each line, and edits out.  No state is kept between calls.
#ifndef TAMSEL_TOOL_FMT_HPP
#define TAMSEL_TOOL_FMT_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::tool {

struct FormatOptions {
    bool align = true;  // pad the names of a run of definitions so that their "|" line up
    bool lf = false;    // read in LF mode (a character 26 is an ordinary character)
    // The host's own names behind the three placeholders of the system
    // table (tamsel --system): a definition of one of them is refused.
    std::vector<std::string> system;
};

// A line of the script that the formatted text holds otherwise.
struct LineChange {
    enum class Fate : std::uint8_t { Changed, Dropped };
    std::uint32_t line = 0;  // from 0
    Fate fate = Fate::Changed;
    std::string text;  // Changed: the line as formatted, its line end left out (the line keeps its own)
};

// Replaces the bytes of the script from byte `byte` of line `line` to byte
// `end_byte` of line `end_line` (lines from 0, bytes of the line from 0)
// with `text`.  The edits of a result stand in the order of the script and
// do not overlap.
struct FormatEdit {
    std::uint32_t line = 0, byte = 0, end_line = 0, end_byte = 0;
    std::string text;
};

// Where the walk of a formatted text parts from the walk of the script.
struct FormatMismatch {
    std::uint32_t line = 0;            // the script's line (from 1)
    std::uint32_t formatted_line = 0;  // the formatted text's line (from 1)
    std::string message;               // what differs, with both sides
};

struct FormatResult {
    // False when the walks differed: `text` is then the script as it came,
    // no line changed, and `mismatch` tells where.
    bool verified = true;
    FormatMismatch mismatch;
    std::string text;
    std::vector<LineChange> changes;  // in the order of the lines; every other line is kept
    bool changed() const noexcept { return !changes.empty(); }
};

// Formats `script`.  Never throws but for lack of memory.
FormatResult format_script(std::string_view script, const FormatOptions& options);

// The edits that make the formatted text of `changes` from `script`: one per
// run of dropped lines, and for a changed line only the blanks and words
// that differ (each edit as small as the change), so an editor keeps its
// marks on the rest of the line.
std::vector<FormatEdit> format_edits(std::string_view script, const std::vector<LineChange>& changes);

// `script` with `edits` (of the form above) applied.
std::string apply_edits(std::string_view script, const std::vector<FormatEdit>& edits);

// Walks both texts and compares the walks as format_script does: the first
// difference, or none.
std::optional<FormatMismatch> compare_walks(std::string_view script, std::string_view formatted, bool lf,
                                            const std::vector<std::string>& system = {});

// A unified diff (three lines of context) from `script` to the formatted
// text of `result`, headed by the two names; empty when nothing changed.
std::string unified_diff(std::string_view script, const FormatResult& result, std::string_view old_name,
                         std::string_view new_name);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_FMT_HPP
