// GetStrValue: one literal value from the front of a line.
//
// The value is read by the scan of tamsel/detail/literal_scan.hpp (shared with
// the command's checker): one loop over the line, blocks tracked by a counter,
// so a line of many thousands of literals costs time linear in its length and
// a hundred thousand nested "{" lines need no stack.  The line is consumed by
// moving an index; what was read is removed from the caller's line once, at
// the end.
#include "tamsel/detail/literal_scan.hpp"

#include "runtime/script_file.hpp"
#include "uTamsel_Main.hpp"

namespace tamsel {

namespace {

// The lines of an open block, read into the caller's line.
struct FileLines {
    TamselText* line;
    TamselScriptFile* file;
    bool next(std::string_view& s) {
        const bool got = script_read_line(line, file);
        s = text_view(*line);
        return got;
    }
};

// The value, gathered; the pieces are of no interest here.
struct Gather {
    TextBuilder value;
    void append(const char* data, std::size_t length) { value.append(data, length); }
    void push(char c) { value.push_back(c); }
    void piece(const detail::LiteralPiece&) noexcept {}
};

}  // namespace

void get_str_value(TamselText* value, TamselText* line, TamselScriptFile* file) {
    // Emptied first, so a value variable that is also the line reads nothing;
    // a value the variable alone holds lends its block to the new one.
    Gather gathered;
    gathered.value.take_room_of(value);
    text_clear(value);
    FileLines lines{line, file};
    detail::LiteralScanner<FileLines, Gather> scan(text_view(*line), 0, lines, gathered);
    scan.read();
    // Removes what was read, and the blanks and tabs in front of what is left.
    text_drop_front(line, scan.position());
    text_store(value, gathered.value.finish());
}

}  // namespace tamsel
