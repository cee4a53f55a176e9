// Texts of a statement's expansion found in the statement's lines.
#ifndef TAMSEL_TOOL_CHECK_LINE_SEARCH_HPP
#define TAMSEL_TOOL_CHECK_LINE_SEARCH_HPP

#include <cstdint>
#include <string_view>

#include "statements.hpp"

namespace tamsel::tool::checking {

// Finds texts of a statement's expansion in the statement's lines, where
// its author wrote them: each search goes on from behind the last text
// found, as the texts of one pass come in the order of the lines, and only
// so many searches a statement go back to its first line, so that a
// statement costs time linear in its lines.
class LineSearch {
public:
    void restart() noexcept { line_ = 0, pos_ = 0, rewinds_ = 0; }

    // The line and column of `text`; false (`line` and `column` as they
    // were) when it is not found.
    bool find(const StatementLines& lines, std::string_view text, std::uint32_t& line, std::uint32_t& column) {
        if (line_ < lines.first) line_ = lines.first, pos_ = 0;
        if (from(lines, line_, pos_, text, line, column)) return true;
        if (rewinds_ >= kRewinds) return false;
        ++rewinds_;
        return from(lines, lines.first, 0, text, line, column);
    }

private:
    bool from(const StatementLines& lines, std::uint32_t l, std::size_t pos, std::string_view text, std::uint32_t& line,
              std::uint32_t& column) {
        for (; lines.has(l); ++l, pos = 0) {
            const std::string_view here = lines.at(l);
            const std::size_t at = pos <= here.size() ? here.find(text, pos) : std::string_view::npos;
            if (at == std::string_view::npos) continue;
            line = l;
            column = static_cast<std::uint32_t>(at + 1);
            line_ = l;
            pos_ = at + text.size();
            return true;
        }
        return false;
    }

    static constexpr std::size_t kRewinds = 64;
    std::uint32_t line_ = 0;
    std::size_t pos_ = 0;
    std::size_t rewinds_ = 0;
};

}  // namespace tamsel::tool::checking

#endif  // TAMSEL_TOOL_CHECK_LINE_SEARCH_HPP
