// LineRead: the next significant line of the script file.
#include "platform/script_file.hpp"
#include "uTamsel_Main.hpp"

namespace tamsel {

namespace {

// Empty lines and lines whose first character is ";" are passed over.
bool significant(const TextBuilder& line) noexcept { return line.size() != 0 && line.data()[0] != ';'; }

}  // namespace

void line_read(TamselText* line, TamselScriptFile* file) {
    text_set(line, ";", 1);
    if (script_end_test(file)) return;
    // Lines are read into one builder of our own; only the line that is handed
    // back becomes the caller's text.
    TextBuilder read;
    for (;;) {
        script_read_line_raw(file, read);
        if (file->last_error != 0 || significant(read)) break;
        const bool end = script_end_test_raw(file);
        if (end || file->last_error != 0) break;
    }
    // The line read last is the caller's, also when the read or the end test
    // behind it failed.
    text_store(line, read.finish());
    io_check(file);
}

}  // namespace tamsel
