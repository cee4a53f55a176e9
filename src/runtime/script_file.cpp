// Text-file input on the script file record.
#include "runtime/script_file.hpp"

#include "tamsel/errors.hpp"

namespace tamsel {

void io_check(TamselScriptFile* file) {
    const std::int32_t code = detail::take_failure(file);
    if (code != 0) throw InOutError(code);
}

bool script_end_test(TamselScriptFile* file) {
    const bool end = detail::end_test(file);
    // The result of the end test is kept until after the check, because a failure also reads as
    // the end of input.
    io_check(file);
    return end;
}

bool script_read_line_raw(TamselScriptFile* file, TextBuilder& line) {
    line.clear();
    return detail::read_line(file, line);
}

bool script_read_line(TamselText* line, TamselScriptFile* file) {
    TextBuilder read;
    const bool got = script_read_line_raw(file, read);
    // Stored before the check: io_check may throw, and the characters read before the failure must
    // already be in the caller's variable.
    text_store(line, read.finish());
    io_check(file);
    return got;
}

}  // namespace tamsel
