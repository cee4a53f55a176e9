// Text-file input on the host's script file: the end test, the read line and
// the failure check, as the library's routines use them.
//
// The file is the host's TamselScriptFile record; the library only reads it
// (through its refill function) and moves its read position.  Lines are cut
// as tamsel/detail/script_reader.hpp describes.  The failure check raises
// InOutError with the failure's code: 104 when the file is not open for
// reading (closed or open for writing), otherwise the operating system's
// code that the refill reported.  Once raised, the failure is reported: the
// next operation on the file starts clean.
#ifndef TAMSEL_RUNTIME_SCRIPT_FILE_HPP
#define TAMSEL_RUNTIME_SCRIPT_FILE_HPP

#include <string_view>

#include "runtime/counted.hpp"
#include "tamsel/detail/script_reader.hpp"
#include "tamsel/tamsel.h"

namespace tamsel {

// The failure check: raises InOutError when an operation on the file failed.
void io_check(TamselScriptFile* file);

// The end test followed by the failure check: true at the end of input (no
// character left, or, in CR LF mode, a character 26 next).  Consumes nothing.
bool script_end_test(TamselScriptFile* file);

// The end test without the failure check: a failure is left in the record
// for io_check (and reads as the end of input).
inline bool script_end_test_raw(TamselScriptFile* file) noexcept { return detail::end_test(file); }

// The read line's quick path for a line that lies whole in the buffer (see
// detail::take_buffered_line); the view is valid until the next refill.
// Returns false, consuming nothing, where the read line must be used.
inline bool script_take_buffered_line(TamselScriptFile* file, std::string_view& line) noexcept {
    const char* data = nullptr;
    std::size_t length = 0;
    if (!detail::take_buffered_line(file, data, length)) return false;
    line = std::string_view(data, length);
    return true;
}

// The read line without the failure check: replaces the builder's content with
// the next line.  Returns false when no character was left.  A failure is left
// in the record for io_check, with the characters read before it in `line`.
bool script_read_line_raw(TamselScriptFile* file, TextBuilder& line);

// The read line followed by the failure check: replaces the text with the next
// line (empty where no character is left, the position then unchanged) and
// returns whether a line was read.  On a failure the text holds the characters
// read before it, and InOutError is raised.
bool script_read_line(TamselText* line, TamselScriptFile* file);

}  // namespace tamsel

#endif  // TAMSEL_RUNTIME_SCRIPT_FILE_HPP
