// An open document of the language server: the text the editor sent, kept up
// to date through full and incremental changes, and the mapping between the
// protocol's positions and the bytes of the script.
//
// The protocol counts a position as a line (from 0) and a column in UTF-16
// code units.  The script is bytes to the language, and the command reads a
// script's bytes as ISO 8859-1 characters (its JSON form maps byte N to
// U+00NN).  The server keeps the same mapping: each character U+0000 to
// U+00FF of the document is the one byte of that value and one column, so an
// editor that opens a script as ISO 8859-1 sees exactly the file's bytes,
// column for column.  A character above U+00FF, which no ISO 8859-1 text
// holds (an editor that read the file as UTF-8 and met a character outside
// that range, or one typed by the author), stands for its UTF-8 bytes in the
// script, as the file holds them once saved in UTF-8, and covers its UTF-16
// units of columns (one, or two for a character outside the Basic
// Multilingual Plane).  A byte the client sends that is no part of valid
// UTF-8 is that byte, one column.  (So an editor that reads a script as UTF-8
// shows "é" of a UTF-8 file as one character, which the server checks as
// the one byte E9, where the file holds C3 A9: open scripts as ISO 8859-1 to
// see the bytes the library reads.)
//
// Lines end at LF only, as the library's lines do; a CR before the LF belongs
// to the line's bytes (the library drops it) but not to its columns' length
// in the protocol's sense.  A column past the end of a line stands for the
// line's end, as the protocol asks.
#ifndef TAMSEL_TOOL_LSP_DOCUMENT_HPP
#define TAMSEL_TOOL_LSP_DOCUMENT_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::tool::lsp {

struct Position {
    std::uint32_t line = 0;       // from 0
    std::uint32_t character = 0;  // UTF-16 code units from the line's start
};

class Document {
public:
    explicit Document(std::string text = {});

    // Replaces the whole text.
    void replace(std::string text);
    // Replaces the text from `from` to `to`; positions past a line's end
    // stand for its end, lines past the last for the document's end.  False
    // (and nothing changed) when `to` lies before `from`.
    bool edit(Position from, Position to, std::string_view text);

    std::uint32_t line_count() const noexcept { return static_cast<std::uint32_t>(starts_.size()); }
    // The text of line `n` (from 0) as sent, without its LF; empty past the end.
    std::string_view line(std::uint32_t n) const noexcept;
    const std::string& text() const noexcept { return text_; }

    // The script: the document's bytes as described above.  `room` holds
    // them when they differ from the text as sent (a text of ASCII alone is
    // the script itself, so no copy is made); the view lasts as long as both.
    std::string_view script(std::string& room) const;

    // The column of the byte at `offset` of the script's line `n` (its bytes
    // as `script` gives them), and the byte offset of a column; both clamp to
    // the line's end (its CR LF or LF left out).
    std::uint32_t column_of_byte(std::uint32_t n, std::size_t offset) const;
    std::size_t byte_of_column(std::uint32_t n, std::uint32_t column) const;
    // The columns of the bytes at `offsets` (increasing) of the script's
    // line `n`, in one pass over the line.
    std::vector<std::uint32_t> columns_of_bytes(std::uint32_t n, const std::vector<std::size_t>& offsets) const;
    // The number of columns of line `n`.
    std::uint32_t columns(std::uint32_t n) const;

private:
    // The offset in text_ of a position, clamped.
    std::size_t offset_of(Position p) const;
    void index_lines(std::size_t from_line);

    std::string text_;
    std::vector<std::size_t> starts_;  // the offset in text_ of each line's first byte
};

// The text of script bytes for the protocol: each byte the character of its
// value (ISO 8859-1), as UTF-8.  The inverse of the mapping above for bytes
// that came from characters up to U+00FF.
std::string bytes_to_text(std::string_view bytes);

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_DOCUMENT_HPP
