// The checker's walk: each statement performed and dispatched to its rules,
// the findings made diagnostics (see checker.hpp).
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

CheckCounts Checker::run() {
    Statement s;
    for (;;) {
        ++statement_no_;
        lines_.count = 0;  // its views do not outlive the stream's next read
        stream_.keep_from(UINT32_MAX);
        try {
            if (!walker_.read(s)) break;
        } catch (const std::exception& e) {
            release_held(held_.size());
            fail(walker_.failure_line(), 0, e);
            counts_.stopped = true;
            return counts_;
        }
        stream_.keep_from(s.line);
        if (!statement(s)) {
            release_held(held_.size());
            return counts_;
        }
        if (at_ != nullptr && at_boundary() && !boundary()) return counts_;
    }
    end_of_input();
    release_held(held_.size());
    return counts_;
}

void Checker::set_extent(Diagnostic& d, const Finding& f) {
    d.end_column = f.end_column;
    if (f.has_replacement) d.replacement = f.replacement;
    else d.replacement.reset();
}

// Fills the kept diagnostic from `f`.
Diagnostic& Checker::diagnostic(Finding& f, Severity severity) {
    Diagnostic& d = diagnostic_;  // kept, so its texts keep their room
    if (d.file.empty()) d.file = stream_.name();
    d.line = f.line;
    d.column = f.column;
    set_extent(d, f);
    d.severity = severity;
    d.code.swap(f.code);  // the finding is done with: its slot takes the old texts' room
    d.message.swap(f.message);
    if (!f.source.empty()) {
        d.source = f.source;
        d.has_source = true;
        source_statement_ = 0;  // the next finding fetches its own
        return d;
    }
    // The source line of the finding before stays where it is the same.
    if (source_statement_ == statement_no_ && source_line_ == f.line) return d;
    source_statement_ = statement_no_;
    source_line_ = f.line;
    d.has_source = false;
    if (lines_.has(f.line)) {
        d.source = lines_.at(f.line);
        d.has_source = true;
    } else if (stream_.has_line(f.line)) {
        stream_.line(f.line, d.source);
        d.has_source = true;
    }
    return d;
}

void Checker::emit(Finding& f, Severity severity) {
    if (left_out(f.code, severity)) return;
    if (filter_.warnings_as_errors && severity == Severity::Warning) severity = Severity::Error;
    (severity == Severity::Error ? counts_.errors : severity == Severity::Warning ? counts_.warnings : counts_.notes)++;
    Diagnostic& d = diagnostic(f, severity);
    if (!f.pending && held_.empty()) {
        report_(d);
        return;
    }
    // Behind a held finding every finding waits, so that they stay in order.
    // The findings of one line share one copy of its source.
    Held& h = held_.emplace_back();
    h.diagnostic.take(d);
    if (d.has_source) {
        if (!held_sources_.holds(held_source_) || held_source_statement_ != statement_no_ || held_source_line_ != d.line) {
            held_source_ = held_sources_.push(d.source);
            held_source_statement_ = statement_no_;
            held_source_line_ = d.line;
        }
        h.source = held_source_;
    }
    h.pending = f.pending;
    if (f.pending) {
        h.name = f.name;
        h.defining = f.defining;
        wait_for(h.name, held_seq_ + held_.size() - 1);
    }
    if (held_.size() > kHoldLimit) release_held(held_.size() - kHoldLimit);
    else release_held(0);
}

void Checker::fail(std::uint32_t line, std::uint32_t column, const std::exception& e) {
    Finding f;
    f.line = line;
    f.column = column;
    release_held(held_.size());
    describe_failure(e, f.code, f.message);
    emit(f, Severity::Error);
}

void Checker::note(std::uint32_t line, std::uint32_t column, Code code, std::string message) {
    findings_.add(line, column, code, std::move(message));
}

// The column of the text behind the statement's word.
std::uint32_t Checker::rest_column(const Statement& s) const {
    return static_cast<std::uint32_t>(lines_.at(s.line).size() - std::min(lines_.at(s.line).size(), s.rest.size()) + 1);
}

// Handles one statement; false when an input/output failure ends the walk.
bool Checker::statement(Statement& s) {
    findings_.clear();
    just_defined_.clear();
    // A remark in front of the statement that asks to ignore findings.
    ignoring_ = ignore_line_ != 0 && ignore_line_ < s.line;
    if (ignoring_) {
        ignore_.swap(ignore_next_);
        ignore_next_.clear();
        ignore_line_ = 0;
    }
    const std::size_t dynamic = tables_.dynamic.size(), special = tables_.special.size();
    bool failed = false, go_on = true;
    std::exception_ptr failure;
    statement_failed_ = true;
    try {
        walker_.perform(s);
    } catch (const InOutError&) {
        failure = std::current_exception();
        failed = true;
        go_on = false;
    } catch (const std::exception&) {
        failure = std::current_exception();
        failed = true;
    }
    const std::uint32_t last = std::max(s.line, walker_.file().lines_read);
    statement_lines(stream_, s.line, last, lines_);
    s.last_line = last;
    if (failed) {
        Finding& f = findings_.add(s.line, 0, Code::Failure, Severity::Error);
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            describe_failure(e, f.code, f.message);
            f.end_column = locate_failure(s, lines_, e, f.line, f.column);
        }
    }
    switch (s.kind) {
    case LineKind::Other: other(s); break;
    case LineKind::Keyword: keyword(s, failed); break;
    case LineKind::Define: define(s, dynamic, special, failed); break;
    case LineKind::Undefine: undefine(s, dynamic, failed); break;
    }
    // A change the statement made that the index was not told of.
    if (dynamic_index_.size() != tables_.dynamic.size()) {
        dynamic_index_.rebuild(tables_.dynamic);
        percent_names_rebuilt();
    }
    const auto by_line = [](const Finding& a, const Finding& b) {
        return (a.order_line != 0 ? a.order_line : a.line) < (b.order_line != 0 ? b.order_line : b.line);
    };
    if (!std::is_sorted(findings_.begin(), findings_.end(), by_line))
        std::stable_sort(findings_.begin(), findings_.end(), by_line);
    for (Finding& f : findings_) emit(f, f.severity);
    if (!just_defined_.empty()) {
        const std::string_view first = lines_.at(s.line);
        defined(just_defined_, s.line, static_cast<std::uint32_t>(skip_blanks(first, rest_column(s) - 1) + 1));
        just_defined_.clear();
    }
    statement_failed_ = failed;
    return go_on;
}

// The place in the script of byte `offset` of the value just scanned;
// false when no byte of the script gave it.
bool Checker::place(std::size_t offset, std::uint32_t& line, std::uint32_t& column) const {
    std::uint32_t l = 0, byte = 0;
    if (!map_.place(offset, l, byte)) return false;
    line = lines_.first + l;
    column = byte + 1;
    return true;
}

void Checker::end_of_input() {
    ++statement_no_;
    findings_.clear();
    ignoring_ = false;
    unused_macros();
    if (stream_.bytes_behind_eof_char(1) == 0) return;
    const std::uint32_t n = stream_.lines_fed();
    const std::string_view raw = stream_.raw_line(n);
    std::uint32_t column = 1;
    for (std::size_t i = 0; i < raw.size() && raw[i] != '\x1a'; ++i) column += raw[i] != '\r';
    statement_lines(stream_, n, n, lines_);
    note(n, column, Code::EofChar,
         "character 26 ends the input here; what follows it is not read (--lf reads on)");
    emit(findings_.back(), Severity::Warning);
}

}  // namespace tamsel::tool::checking

namespace tamsel::tool {

CheckCounts check_script(ScriptStream& stream, Tables& tables, const Report& report, const CheckFilter& filter) {
    return checking::Checker(stream, tables, report, filter).run();
}

}  // namespace tamsel::tool
