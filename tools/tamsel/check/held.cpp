// Findings held back behind a use of a name not defined yet, until a later
// definition makes it a use before the definition or the script ends.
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

// Reports the held findings from the front: at least `count` of them
// (pending ones as they stand), then every one up to the next pending.
void Checker::release_held(std::size_t count) {
    while (!held_.empty() && (count != 0 || !held_.front().pending)) {
        Held& h = held_.front();
        if (h.pending) {
            auto it = waiting_.find(h.name);
            if (it != waiting_.end() && !it->second.empty() && it->second.front() == held_seq_) {
                it->second.erase(it->second.begin());
                if (it->second.empty()) waiting_.erase(it);
            }
        }
        report_(released(h));
        if (h.has_note) report_(h.note);
        held_.pop_front();
        ++held_seq_;
        if (count != 0) --count;
    }
}

// The diagnostic of a held finding with its source line (copied only
// when it is another line than the last one released).
const Diagnostic& Checker::released(Held& h) {
    Diagnostic& r = released_;
    const Diagnostic& d = h.diagnostic;
    r.file = d.file;
    r.line = d.line;
    r.column = d.column;
    r.end_column = d.end_column;
    r.severity = d.severity;
    r.code = d.code;
    r.message = d.message;
    r.replacement = d.replacement;
    r.has_source = h.source != nullptr;
    if (h.source && h.source != released_source_) {
        r.source = *h.source;
        released_source_ = h.source;
    }
    return r;
}

// `name`, defined at `line` and `column`: the uses held back become
// uses before the definition, with a note at the definition.
void Checker::defined(const std::string& name, std::uint32_t line, std::uint32_t column) {
    auto it = waiting_.find(name);
    if (it == waiting_.end()) return;
    for (const std::uint64_t seq : it->second) {
        if (seq < held_seq_ || seq - held_seq_ >= held_.size()) continue;
        Held& h = held_[static_cast<std::size_t>(seq - held_seq_)];
        h.pending = false;
        Diagnostic& d = h.diagnostic;
        d.code = code_name(Code::UsedBeforeDefined);
        d.replacement.reset();
        d.end_column = 0;
        d.message = quote(name) + " is used here but defined only on line " + std::to_string(line) + "; ";
        if (h.defining.empty())
            d.message += "a command is expanded when its line is read, so it keeps the text " + quote(name);
        else
            d.message += "a definition's value is expanded when it is defined, so " + quote(h.defining) +
                         " keeps the text " + quote(name);
        h.has_note = true;
        Finding f;
        f.line = line;
        f.column = column;
        f.code = code_name(Code::UsedBeforeDefined);
        f.message = quote(name) + " is defined here";
        h.note = diagnostic(f, Severity::Note);
        ++counts_.notes;
    }
    waiting_.erase(it);
    release_held(0);
}

}  // namespace tamsel::tool::checking
