// Which findings are left out: -W no-CODE, and the remark
// "; tamsel: ignore CODE..." for the next statement.
#include "checker.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "failures.hpp"
#include "numbers.hpp"
#include "render.hpp"
#include "scan_helpers.hpp"
#include "suggestions.hpp"
#include "tamsel/detail/repetition_rules.hpp"

namespace tamsel::tool::checking {

// A remark "; tamsel: ignore [CODE...]": the next statement's findings
// of those codes (of every code, with none) are left out.
void Checker::remark(std::uint32_t line, std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || blank(text.back()))) text.remove_suffix(1);
    std::size_t i = skip_blanks(text, 1);
    constexpr std::string_view kHead = "tamsel:";
    if (text.substr(i, kHead.size()) != kHead) return;
    i = skip_blanks(text, i + kHead.size());
    constexpr std::string_view kIgnore = "ignore";
    if (text.substr(i, kIgnore.size()) != kIgnore) return;
    i += kIgnore.size();
    if (i < text.size() && !blank(text[i]) && text[i] != ',') return;
    ignore_line_ = line;
    ignore_next_.clear();
    for (;;) {
        while (i < text.size() && (blank(text[i]) || text[i] == ',')) ++i;
        if (i == text.size()) break;
        std::size_t end = i;
        while (end < text.size() && !blank(text[end]) && text[end] != ',') ++end;
        const std::string_view code = text.substr(i, end - i);
        if (!find_code(code)) unknown_code(line, static_cast<std::uint32_t>(i + 1), code);
        ignore_next_.emplace_back(code);
        i = end;
    }
}

// A code in the remark that the catalogue does not hold: it leaves out
// nothing, so the findings it was meant for still come.
void Checker::unknown_code(std::uint32_t line, std::uint32_t column, std::string_view code) {
    Finding f;
    f.line = line;
    f.column = column;
    f.code = code_name(Code::UnknownCode);
    f.message = quote(code) + " is no code of tamsel check, so the remark leaves out nothing of it";
    if (const std::string_view close_one = nearest_code(code); !close_one.empty()) {
        f.message += "; did you mean " + quote(close_one) + "?";
        set_replacement(f, code.size(), std::string(close_one));
    } else {
        f.end_column = column + static_cast<std::uint32_t>(code.size());
    }
    emit(f, Severity::Warning);
}

// Whether a finding of `code` is left out (see CheckFilter).
bool Checker::left_out(std::string_view code, Severity severity) const {
    if (severity == Severity::Error) return false;
    for (const std::string& off : filter_.off)
        if (off == code) return true;
    if (!ignoring_) return false;
    if (ignore_.empty()) return true;
    for (const std::string& off : ignore_)
        if (off == code) return true;
    return false;
}

}  // namespace tamsel::tool::checking
