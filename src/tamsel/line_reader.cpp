// LineRead: the next significant line of the script file.
//
// Lines that lie whole in the file's buffer are looked at where they lie, so
// passing over empty and comment lines copies nothing, and the line handed
// back is copied once into the caller's text.  Other lines (spread over
// refills, holding a lone CR or a character 26) are gathered by the read line.
#include <cstring>

#include "runtime/script_file.hpp"
#include "uTamsel_Main.hpp"

namespace tamsel {

namespace {

// Empty lines and lines whose first character is ";" are passed over.
bool significant(std::string_view line) noexcept { return !line.empty() && line[0] != ';'; }

// Sets the caller's line to a copy of the bytes.  When the caller's text is
// its own (a live block of the memory manager, count 1) and the new line is
// not longer, nor shorter than half of it, or fits the room of its block
// (text_room_for), the block is reused in place, so a loop over lines of
// similar length does not take a block from the memory manager for every
// line.  A block the manager did not hand out is never written into: the
// line is then stored anew, and giving up the old text fails.
void store_line(TamselText* line, std::string_view bytes) {
    char* text = *line;
    const std::size_t old = text_length(text);
    if (text != nullptr && !bytes.empty() &&
        ((bytes.size() <= old && bytes.size() >= old / 2 && text_live_alone(text)) ||
         text_room_for(text, bytes.size()) != 0)) {
        std::memmove(text, bytes.data(), bytes.size());
        detail::header_of(text)->length = static_cast<std::int32_t>(bytes.size());
        text[bytes.size()] = '\0';
        return;
    }
    text_set(line, bytes);
}

}  // namespace

void line_read(TamselText* line, TamselScriptFile* file) {
    if (script_end_test_raw(file) || file->last_error != 0) {
        text_set(line, ";", 1);
        io_check(file);
        return;
    }
    TextBuilder read;  // a line gathered by the read line, or held over a refill
    for (;;) {
        std::string_view buffered;
        if (script_take_buffered_line(file, buffered)) {
            // While bytes are left in the buffer the end test needs no refill
            // and cannot fail, and the buffered line stays valid.
            const bool bytes_left = file->pos < file->end;
            if (significant(buffered) || (bytes_left && script_end_test_raw(file))) {
                store_line(line, buffered);
                return;
            }
            if (bytes_left) continue;
            read.clear();
            read.append(buffered);  // the end test below may refill the buffer
        } else {
            script_read_line_raw(file, read);
            if (file->last_error != 0 || significant(std::string_view(read.data(), read.size()))) break;
        }
        if (script_end_test_raw(file) || file->last_error != 0) break;
    }
    // The line read last is the caller's, also when the read or the end test
    // behind it failed.
    store_line(line, std::string_view(read.data(), read.size()));
    io_check(file);
}

}  // namespace tamsel
