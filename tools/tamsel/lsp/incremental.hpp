// The findings of an open document, checked again after each change only
// from the statement the change touches: the checker's state is kept at
// statement boundaries every few thousand lines (check.hpp, check_from),
// with the findings reported between them.  After a change the check is
// taken up from the last kept state in front of it; at each kept boundary
// behind the change it compares the walk's state with the one kept there
// (its lines moved with the change) and, where they are the same, takes the
// findings from there on from the last check, moved with the lines, and
// stops.  The findings are those of a whole check of the text (the
// differential test of lsp_incremental_test.cpp holds the two together).
#ifndef TAMSEL_TOOL_LSP_INCREMENTAL_HPP
#define TAMSEL_TOOL_LSP_INCREMENTAL_HPP

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis.hpp"

namespace tamsel::tool {
struct CheckState;
struct Diagnostic;
}  // namespace tamsel::tool

namespace tamsel::tool::lsp {

class IncrementalCheck {
public:
    // Kept states every `every` lines at least.
    static constexpr std::uint32_t kEvery = 4096;
    IncrementalCheck(std::string name, Settings settings, std::uint32_t every = kEvery);
    ~IncrementalCheck();
    IncrementalCheck(const IncrementalCheck&) = delete;
    IncrementalCheck& operator=(const IncrementalCheck&) = delete;
    IncrementalCheck(IncrementalCheck&&) noexcept;
    IncrementalCheck& operator=(IncrementalCheck&&) noexcept;

    // The findings of the script `bytes`, in the checker's order.
    std::vector<Finding> check(std::string_view bytes);

    // How the last check went: the lines walked again (from `first`, the
    // line of the state it began with, to `last`, the line where it met the
    // state kept before, 0 when it walked to the end), and the states kept.
    struct Walked {
        std::uint32_t first = 0, last = 0;
        bool whole = false;  // no earlier check to go on from, or a change of every line
    };
    const Walked& walked() const noexcept { return walked_; }
    std::size_t kept_states() const noexcept;

private:
    std::vector<Finding> check_again(std::string_view bytes);
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Walked walked_;
};

// The checker's diagnostics of the script `bytes` (whose lines begin at
// `starts`) as the server's findings, a note joined to the finding in front
// of it: the one conversion of both the whole and the incremental check.
void add_finding(std::vector<Finding>& out, std::string_view bytes, const std::vector<std::size_t>& starts,
                 const Diagnostic& d);

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_INCREMENTAL_HPP
