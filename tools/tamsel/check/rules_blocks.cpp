// The rules of repetition blocks, read as the expansion reads them.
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

// The next opener "%$%" the expansion's scan meets from `from` (a position
// the scan stands at) on; npos when none.  At each position the opener
// comes first, then the names: one that covers an opener takes it as text
// of its own (as "%%" does of "%%$%" when "%%" is defined).  A name that
// covers an opener holds its "%", so only the system names from entry 2,
// the special names and the dynamic names that hold a "%" are tried.
std::size_t Checker::next_opener(std::string_view value, std::size_t from) const {
    const std::string_view opener = tamsel::detail::kBlockOpener;
    // The first bytes of the names that may cover an opener.
    bool first[256] = {};
    const auto mark = [&](std::string_view name) {
        if (!name.empty()) first[static_cast<unsigned char>(name.front())] = true;
    };
    for (std::size_t i = 2; i < tables_.system.size(); ++i) mark(tables_.system.name(i));
    for (std::size_t i = 0; i < tables_.special.size(); ++i) mark(tables_.special.name(i));
    for (const std::string& name : percent_names_) mark(name);
    for (std::size_t p = from; p < value.size();) {
        const auto c = static_cast<unsigned char>(value[p]);
        if (c == '%' && value.compare(p, opener.size(), opener) == 0) return p;
        if (!first[c]) {
            ++p;
            continue;
        }
        const std::string_view at = value.substr(p);
        std::size_t taken = 0;
        const auto try_name = [&](std::string_view name) {
            if (taken == 0 && !name.empty() && at.substr(0, name.size()) == name) taken = name.size();
        };
        for (std::size_t i = 2; i < tables_.system.size(); ++i) try_name(tables_.system.name(i));
        for (std::size_t i = 0; i < tables_.special.size(); ++i) try_name(tables_.special.name(i));
        for (const std::string& name : percent_names_) try_name(name);
        p += taken == 0 ? 1 : taken;
    }
    return std::string_view::npos;
}

// The repetition blocks of a value, read as the expansion reads them
// (tamsel/detail/repetition_rules.hpp): numbers outside 0 to 65535,
// which it takes modulo 65536; an opener that begins no complete block,
// which it copies as it stands; and an opener inside a block's body,
// which can never begin a block there.
void Checker::blocks(std::string_view value) {
    const char block_char = tamsel::detail::block_character(tables_.special.get());
    if (value.find(tamsel::detail::kBlockOpener) == std::string_view::npos) return;
    tamsel::detail::BlockReader reader(value, block_char);
    for (std::size_t at = next_opener(value, 0); at != std::string_view::npos;) {
        tamsel::detail::BlockParts parts{};
        std::uint32_t line = 0, column = 0;
        if (!reader.read(at, parts)) {
            if (!tamsel::detail::blocks_can_end(block_char) && blocks_end_lost_ != 0 && place(at, line, column)) {
                // The first block the definition of "%0%" hurts.
                findings_.add(line, column, Code::BlocksCannotEnd, Severity::Note).message =
                    "the first repetition block that cannot end, for the value of \"%0%\" defined on line " +
                    std::to_string(blocks_end_lost_);
                blocks_end_lost_ = 0;
            }
            if (tamsel::detail::blocks_can_end(block_char) && place(at, line, column)) {
                std::string missing;
                const std::size_t dots = value.find(tamsel::detail::kBlockSeparator, at + 3);
                const std::size_t dollar = dots == std::string_view::npos ? dots : value.find('$', dots + 2);
                if (dots == std::string_view::npos) missing = "\"..\" and the rest of its head";
                else if (dollar == std::string_view::npos) missing = "the \"$\" behind its end number";
                else missing = "its terminator \"%0%\"";
                note(line, column, Code::UnterminatedBlock,
                     "repetition block without " + missing + ": \"%$%\" and what follows are copied as they stand");
            }
            at = next_opener(value, at + tamsel::detail::kBlockOpener.size());
            continue;
        }
        const std::pair<std::size_t, std::size_t> bounds[] = {{parts.start_begin, parts.start_end},
                                                              {parts.end_begin, parts.end_end}};
        for (const auto& [from, to] : bounds) {
            long long n = 0;
            const std::string_view number = value.substr(from, to - from);
            if (!repetition_number(number, n) || (n >= 0 && n <= 65535) || !place(from, line, column)) continue;
            note(line, column, Code::RepeatBound,
                 "repetition bound " + quote(number) + " is outside 0 to 65535: it counts as " +
                     std::to_string(static_cast<unsigned long long>(n) & 0xFFFFu));
        }
        const std::string_view body = value.substr(parts.body_begin, parts.body_end - parts.body_begin);
        const std::size_t inner = body.find(tamsel::detail::kBlockOpener);
        if (inner != std::string_view::npos && place(parts.body_begin + inner, line, column))
            note(line, column, Code::NestedBlock,
                 "a repetition block cannot hold another: the body of the block ends at the first \"%0%\", so this "
                 "\"%$%\" begins no block and the copies hold it as text");
        at = next_opener(value, parts.next);
    }
}

}  // namespace tamsel::tool::checking
