// What the language server knows of a script, all of it from the command's
// checker and the library's own walk: the one place where the server meets
// them.  Everything here speaks of the script's bytes: lines from 1 as the
// command counts them, and offsets in bytes from 0 into a line's bytes as
// the script holds them (its CR before the LF, or any CR inside, counted).
#ifndef TAMSEL_TOOL_LSP_ANALYSIS_HPP
#define TAMSEL_TOOL_LSP_ANALYSIS_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tamsel::tool::lsp {

// How scripts are read: the command's --lf and --system.
struct Settings {
    bool lf = false;
    std::vector<std::string> system;
};

// A place in the script: line from 1, bytes [begin, end) of the line.
struct Span {
    std::uint32_t line = 0;  // 0: no line (a failure of the whole script)
    std::size_t begin = 0, end = 0;
};

// A place in the script: line from 1, byte offset from 0 into its bytes.
struct Place {
    std::uint32_t line = 0;
    std::size_t offset = 0;
};

// Whole lines of the script, from 1, both included.
struct Lines {
    std::uint32_t first = 0, last = 0;
};

// A change that mends a finding: the bytes of `where` become `text`.
struct Replacement {
    Span where;
    std::string text;  // bytes
};

// A note of the checker on another line that a finding involves (the
// definition of a name used too early, the refused line).
struct Related {
    Span where;
    std::string message;
};

// One finding of `tamsel check`.  The checker's notes, which follow the
// finding they belong to as diagnostics of severity note (as compilers
// write them), come with it as `related`; a note with no finding in front of
// it stands alone with severity Note.
struct Finding {
    enum Severity { Error = 1, Warning = 2, Note = 3 } severity = Warning;  // the protocol's numbers
    Span where;
    bool end_known = false;  // the checker gave the end of `where`, else it is the text's or word's end
    std::vector<Related> related;
    std::string code;
    std::string message;
    std::vector<Replacement> replacements;  // the checker's suggested replacements, where it has one
};

// The findings of `tamsel check` for the script `bytes`, in its order.
// `name` is the file name they are reported under.
std::vector<Finding> check(std::string_view bytes, const std::string& name, const Settings& settings);

// A definition the walk took, as long as it stood.
struct Definition {
    std::string name, value;  // bytes
    bool special = false;     // else the dynamic table
    Span at;                  // the name in its define line (the line alone when the name is not found there)
    std::uint32_t last_line = 0;   // the statement's last line
    std::uint32_t until = 0;       // the line of the undefine that removed it; 0: stands to the end
};

// A statement of the walk.
struct StatementInfo {
    enum Kind { Define, Undefine, Keyword, Other } kind = Other;
    std::uint32_t line = 0, last_line = 0;
    std::size_t word_end = 0;       // bytes of the first line taken by the directive or keyword word
    std::uint8_t number = 0;        // keyword: its number
    std::string command;            // keyword: its command text, bytes
    bool failed = false;            // the library refused it (the check says why)
    std::size_t definition = SIZE_MAX;  // Define that grew a table, Undefine that removed one: its definition
};

// A word of the script for an editor to colour.
struct Token {
    enum Type { Keyword, Macro, Placeholder };  // a keyword or directive word; a macro name; a system name
    std::uint32_t line = 0;
    std::size_t begin = 0, end = 0;
    Type type = Keyword;
    bool declaration = false;  // a macro name in its define
};

struct Index {
    std::vector<StatementInfo> statements;  // in line order
    std::vector<Definition> definitions;    // in the order defined
    std::vector<std::string> placeholders;  // the system names copied whole, from index 2 on
    std::string bytes;                      // the script's bytes as walked
    std::vector<std::size_t> line_starts;   // offsets in `bytes` of each line (line 1 at index 0)

    // Line `n` (from 1) of the script, its LF left out.
    std::string_view line(std::uint32_t n) const noexcept;
    // The statement whose lines hold line `n`; nullptr for none.
    const StatementInfo* statement_at(std::uint32_t n) const noexcept;
    // The definition standing on line `n` (made before it, not removed
    // before it: the undefine's own line still counts) under `name`;
    // SIZE_MAX for none.
    std::size_t standing(std::string_view name, std::uint32_t n) const;
    // The definition whose name covers byte `offset` of line `n`, in a
    // statement of that line (its name in a define, or a use in a value or
    // an undefine); SIZE_MAX for none.  Where names overlap, the special
    // table goes before the dynamic one and the one defined first before the
    // later, the order in which the expansion tries them.
    std::size_t definition_at(std::uint32_t n, std::size_t offset, Span* span = nullptr) const;
    // Every place the definition's name stands for it: its define, each
    // occurrence of the name's bytes in the lines of a later statement while
    // it stands (behind the statement's word; a later define's own name left
    // out), its undefine.  The occurrences are those of the script's text:
    // a name that a longer one covers at the same place, or that a value
    // builds from "#HH" codes or joins, is not told apart.
    std::vector<Span> references(std::size_t definition, bool with_definition) const;

    // The words of every statement in script order: its directive or
    // keyword word, the macro names in it (as references() finds them, the
    // longest name first where several start at one place) and the system
    // names (the placeholders and --system names, which the expansion tries
    // first).  One pass over the statements' lines.
    std::vector<Token> tokens() const;

    std::unordered_map<std::string, std::vector<std::size_t>> by_name;  // definitions of each name, in order
    Settings settings;                      // as walked

    // The number of lines.
    std::uint32_t line_count() const noexcept { return static_cast<std::uint32_t>(line_starts.size()); }
    // The directive or keyword word of a statement, its blanks behind left
    // out: bytes [0, word) of its first line.
    std::size_t word(const StatementInfo& st) const noexcept;
};

// The quoted texts of a line from byte `from` on, each as its bytes
// [begin, end) with its quotes ("" inside a text stands for one quote); a
// text left open runs to the line's end.
std::vector<Span> quoted_texts(std::string_view line, std::size_t from);

// What the expansion makes of `text` with the tables as the script's
// statements in front of line `line` leave them: the library's result, the
// trace of how it came about (one event a line, as expand --trace tells
// them), or the failure that stopped it.
struct Expansion {
    bool ok = false;
    std::string result;   // bytes
    std::string trace;
    std::string failure;  // when not ok
};
Expansion expand_before(const Index& index, std::uint32_t line, std::string_view text);

// Walks the script `bytes` as the command does.
Index walk(std::string_view bytes, const Settings& settings);

// The escaped form of bytes, in quotes, as the command prints texts.
std::string printed(std::string_view bytes);
// The bytes of a printed text (quotes included); nothing for a text that is
// no printed form, or one cut short.
std::optional<std::string> unprinted(std::string_view text);

// The language's words, from the library's own tables: the device keywords
// by number (1 to 15), the directives by number (1 and 2).
std::string_view keyword_word(unsigned number) noexcept;
unsigned keyword_count() noexcept;
std::string_view directive_word(unsigned number) noexcept;
unsigned directive_count() noexcept;

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_ANALYSIS_HPP
