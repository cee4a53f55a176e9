// The finding pool: the findings of one statement, kept from one statement
// to the next so that their texts keep their room.
#ifndef TAMSEL_TOOL_CHECK_FINDINGS_HPP
#define TAMSEL_TOOL_CHECK_FINDINGS_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.hpp"
#include "tamsel/tool/diagnostics.hpp"

namespace tamsel::tool::checking {

struct Finding {
    std::uint32_t line = 0, column = 0, end_column = 0;
    std::string code, message;
    Severity severity = Severity::Warning;
    bool has_replacement = false;
    std::string replacement;  // in place of column to end_column
    // A use of a name not (yet) defined: held back until the name is defined
    // on a later line or the script ends (see Checker::hold).
    bool pending = false;
    std::string name, defining;
    std::size_t name_count = 0;
    std::uint32_t order_line = 0;  // a note: the line of the finding it belongs to
    // The source line, where it stands in none of the statement's lines
    // (empty: looked up by the line).
    std::string source;
};

// The findings of one statement.  Cleared for the next one without letting
// go of the slots, so that their texts keep their room: a script of many
// findings costs no allocation per finding.
class Findings {
public:
    // A new finding, its message empty.
    Finding& add(std::uint32_t line, std::uint32_t column, Code c,
                 Severity severity = Severity::Warning) {
        if (count_ == items_.size()) items_.emplace_back();
        Finding& f = items_[count_++];
        f.line = line;
        f.column = column;
        f.end_column = 0;
        f.has_replacement = false;
        f.pending = false;
        f.name_count = 0;
        f.order_line = 0;
        f.source.clear();
        const std::string_view code = code_name(c);
        if (f.code != code) f.code.assign(code);  // a slot mostly holds the code of the finding before
        f.message.clear();
        f.severity = severity;
        return f;
    }
    void add(std::uint32_t line, std::uint32_t column, Code code, std::string message) {
        add(line, column, code).message = std::move(message);
    }
    void clear() noexcept { count_ = 0; }
    std::size_t size() const noexcept { return count_; }
    Finding& operator[](std::size_t i) { return items_[i]; }
    Finding& back() { return items_[count_ - 1]; }
    Finding* begin() noexcept { return items_.data(); }
    Finding* end() noexcept { return items_.data() + count_; }

private:
    std::vector<Finding> items_;
    std::size_t count_ = 0;
};

}  // namespace tamsel::tool::checking

#endif  // TAMSEL_TOOL_CHECK_FINDINGS_HPP
