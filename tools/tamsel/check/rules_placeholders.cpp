// The rules of placeholders: look-alikes the host never fills.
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

// Look-alikes of the host's placeholders (the system names from entry
// 2 that begin with "%"), which the host never fills: capitals
// ("%NN%"), the closing "%" left out ("%nn"), a list placeholder with
// other items ("%@p1,p2,p3%").  Only texts that stand in the statement's
// own lines; one from a macro's value is reported at its definition.
void Checker::placeholders(std::string_view text) {
    if (text.find('%') == std::string_view::npos) return;
    // Each look-alike once, with how often the text holds it.
    const std::size_t first = findings_.size();
    placed_.clear();
    seen_placeholders_.clear();
    search_.restart();
    for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
        for (std::size_t i = 2; i < tables_.system.size(); ++i) {
            const std::string_view p = tables_.system.name(i);
            if (p.size() < 3 || p.front() != '%' || p.back() != '%') continue;
            const std::string_view here = text.substr(at);
            if (here.substr(0, p.size()) == p) {
                // A host's FindSysMacro fills the first of a placeholder.
                // (Looked for in the lines only at its second time: the
                // first is passed over there.)
                std::uint32_t line = 0, column = 0;
                if (++seen_placeholders_[i] == 2 && search_.find(lines_, p, line, column) &&
                    search_.find(lines_, p, line, column)) {
                    Finding& f = findings_.add(line, column, Code::PlaceholderTwice);
                    f.message = "a second " + quote(p) +
                                " in the command: the host's FindSysMacro fills only the first, so this one is sent as "
                                "it stands";
                    f.end_column = column + static_cast<std::uint32_t>(p.size());
                }
                at += p.size() - 1;
                break;
            }
            std::string_view wrong;
            std::string why;
            const auto run_of = [&](char letter) {
                std::size_t k = 1;
                while (k < here.size() && lower_char(here[k]) == letter) ++k;
                return k - 1;
            };
            if (p.size() > 3 && p[1] == '@' && here.size() > 3 && lower_char(here[1]) == p[2] && here[2] == '1' &&
                here[3] == ',') {
                // A list without its "@": the letter and items up to the next "%".
                const std::size_t close = here.find('%', 1);
                wrong = here.substr(0, close == std::string_view::npos ? here.size() : close + 1);
                why = "its \"@\" is missing";
            } else if (p.size() > 3 && p[1] == '@') {
                // A list: "%@" and its letter, any items up to the next "%".
                if (here.size() < 3 || here[1] != '@' || lower_char(here[2]) != p[2]) continue;
                const std::size_t close = here.find('%', 1);
                wrong = here.substr(0, close == std::string_view::npos ? here.size() : close + 1);
                why = close == std::string_view::npos ? "its closing \"%\" is missing" : "its items differ";
            } else if (const std::size_t k = run_of(p[1]);
                       p.size() == 4 && p[1] == p[2] && k != 2 && k != 0 && k + 1 < here.size() && here[k + 1] == '%') {
                // The letter of "%nn%" once, or more than twice, then "%".
                wrong = here.substr(0, k + 2);
                why = "its letter is written twice";
            } else if (here.size() >= p.size() && equal_folded(here.substr(0, p.size()), p)) {
                wrong = here.substr(0, p.size());
                why = "a placeholder is written in small letters";
            } else if (here.size() >= p.size() - 1 && equal_folded(here.substr(0, p.size() - 1), p.substr(0, p.size() - 1)) &&
                       (here.size() == p.size() - 1 || here[p.size() - 1] != '%')) {
                wrong = here.substr(0, p.size() - 1);
                why = "its closing \"%\" is missing";
            } else {
                continue;
            }
            if (dynamic_index_.holds(wrong) || holds(tables_.special, wrong)) continue;
            std::uint32_t line = 0, column = 0;
            if (!search_.find(lines_, wrong, line, column)) continue;
            const std::uint64_t where = (std::uint64_t{line} << 32) | column;
            if (const auto again = placed_.find(where); again != placed_.end()) {
                ++findings_[again->second].name_count;
                at += wrong.size() - 1;
                break;
            }
            placed_.emplace(where, findings_.size());
            Finding& f = findings_.add(line, column, Code::PlaceholderNearMiss);
            f.message = quote(wrong) + " is no placeholder (" + why + "), so the host never fills it; did you mean " +
                        quote(p) + "?";
            set_replacement(f, wrong.size(), std::string(p));
            f.name_count = 1;
            at += wrong.size() - 1;
            break;
        }
    }
    for (std::size_t k = first; k < findings_.size(); ++k) {
        Finding& f = findings_[k];
        if (f.name_count <= 1) continue;
        const std::size_t hint = f.message.find("; did you mean");
        f.message.insert(hint == std::string::npos ? f.message.size() : hint,
                         " (" + std::to_string(f.name_count) + " times in the command)");
    }
}

bool Checker::equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower_char(a[i]) != lower_char(b[i])) return false;
    return true;
}

// "%%" where no definition of "%%" stands: the expansion replaces it only
// through that definition, so both characters go to the device.  Placeholders
// (the system names from entry 2) are passed over whole, as the expansion
// copies them.  Reported once, where the statement's lines hold it, with
// how often the text does.
void Checker::double_percents(std::string_view text, const char* what) {
    constexpr std::string_view kPair = "%%";
    if (text.find(kPair) == std::string_view::npos || holds(tables_.special, kPair)) return;
    std::size_t count = 0;
    std::uint32_t line = 0, column = 0;
    search_.restart();
    for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at)) {
        std::size_t system = 0;
        for (std::size_t i = 2; i < tables_.system.size() && system == 0; ++i) {
            const std::string_view p = tables_.system.name(i);
            if (!p.empty() && text.compare(at, p.size(), p) == 0) system = p.size();
        }
        if (system != 0) {
            at += system;
            continue;
        }
        if (text.compare(at, kPair.size(), kPair) != 0) {
            ++at;
            continue;
        }
        if (count++ == 0 && !search_.find(lines_, kPair, line, column)) return;
        at += kPair.size();
    }
    if (count == 0) return;
    Finding& f = findings_.add(line, column, Code::UndefinedPercent);
    f.message = "\"%%\" is not defined, so both of its characters go to the device";
    if (count > 1) f.message += " (" + std::to_string(count) + " times in the " + what + ")";
    f.message += "; did you mean \"%\"?";
    set_replacement(f, kPair.size(), "%");
}

}  // namespace tamsel::tool::checking
