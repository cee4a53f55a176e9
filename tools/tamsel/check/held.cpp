// Findings held back behind a use of a name not defined yet, until a later
// definition makes it a use before the definition or the script ends.
#include "checker.hpp"

#include <cctype>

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

Checker::Held& Checker::HeldRing::emplace_back() {
    if (count_ == slots_.size()) {
        // Grown in order from the front: to the most held at once first.
        // Grown by four, and past 256 slots to the most held at once: a
        // script that holds that many mostly holds the most, and each slot
        // left behind is memory written and given back.
        std::size_t size = std::max<std::size_t>(16, slots_.size() * 4);
        if (slots_.size() < most_ && (size >= most_ || slots_.size() >= 256)) size = most_;
        std::vector<Held> grown(size);
        for (std::size_t i = 0; i < count_; ++i) grown[i] = std::move((*this)[i]);
        slots_.swap(grown);
        head_ = 0;
    }
    Held& h = (*this)[count_++];
    h.source = kNoSeq;
    h.pending = h.probe = h.dropped = h.probe_left_out = h.has_note = false;
    h.text.clear();
    h.name.clear();
    h.defining.clear();
    h.next_same = kNoSeq;
    return h;
}

std::uint64_t Checker::HeldSources::push(std::string_view text) {
    if (count_ == slots_.size()) {
        std::vector<std::string> grown(std::max<std::size_t>(16, slots_.size() * 2));
        for (std::size_t i = 0; i < count_; ++i) grown[i].swap(slots_[at(first_ + i)]);
        slots_.swap(grown);
        head_ = 0;
    }
    std::string& slot = slots_[at(first_ + count_)];
    if (slot.capacity() > kKeptRoom && text.size() * 4 < slot.capacity()) std::string(text).swap(slot);
    else slot.assign(text);
    return first_ + count_++;
}

void Checker::HeldSources::drop_before(std::uint64_t seq) noexcept {
    while (count_ != 0 && first_ < seq) {
        if (++head_ == slots_.size()) head_ = 0;
        ++first_;
        --count_;
    }
}

std::uint32_t Checker::WaitingUses::hash(std::string_view name) noexcept {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h ^ (h >> 15);
}

template <class F>
Checker::WaitingUses::Waiting* Checker::WaitingUses::find(std::uint32_t hash, F&& is_named) {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home(hash); slots_[i].first != kNoSeq; i = (i + 1) & mask)
        if (slots_[i].hash == hash && is_named(slots_[i].first)) return &slots_[i];
    return nullptr;
}

template <class F>
std::pair<Checker::WaitingUses::Waiting*, bool> Checker::WaitingUses::find_or_add(std::uint32_t hash, std::uint64_t seq,
                                                                                   F&& is_named) {
    if (Waiting* w = find(hash, is_named)) return {w, false};
    if ((count_ + 1) * 4 > slots_.size() * 3) {
        std::vector<Waiting> old(std::max<std::size_t>(64, slots_.size() * 2));
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Waiting& w : old) {
            if (w.first == kNoSeq) continue;
            std::size_t i = home(w.hash);
            while (slots_[i].first != kNoSeq) i = (i + 1) & mask;
            slots_[i] = w;
        }
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = home(hash);
    while (slots_[i].first != kNoSeq) i = (i + 1) & mask;
    slots_[i] = Waiting{seq, seq, hash};
    ++count_;
    return {&slots_[i], true};
}

void Checker::WaitingUses::erase(Waiting* entry) noexcept {
    // The entries behind it in its run move up where they may, so that no
    // look-up stops short at the freed slot.
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = static_cast<std::size_t>(entry - slots_.data());
    for (std::size_t i = (hole + 1) & mask; slots_[i].first != kNoSeq; i = (i + 1) & mask) {
        const std::size_t want = home(slots_[i].hash);
        // Moves when its home is not in (hole, i], going round the ring.
        if (((i - want) & mask) >= ((i - hole) & mask)) {
            slots_[hole] = slots_[i];
            hole = i;
        }
    }
    slots_[hole] = Waiting{};
    --count_;
}

Checker::WaitingUses::Waiting* Checker::waiting_for(std::string_view name) {
    return waiting_.find(WaitingUses::hash(name), [&](std::uint64_t first) {
        return first - held_seq_ < held_.size() && held_[static_cast<std::size_t>(first - held_seq_)].name == name;
    });
}

void Checker::wait_for(const std::string& name, std::uint64_t seq) {
    // The use at `seq` is held already, with its name.
    const auto [w, added] = waiting_.find_or_add(WaitingUses::hash(name), seq, [&](std::uint64_t first) {
        return first - held_seq_ < held_.size() && held_[static_cast<std::size_t>(first - held_seq_)].name == name;
    });
    if (added) return;
    held_[static_cast<std::size_t>(w->last - held_seq_)].next_same = seq;
    w->last = seq;
}

// Reports the held findings from the front: at least `count` of them
// (pending ones as they stand), then every one up to the next pending.
void Checker::release_held(std::size_t count) {
    while (!held_.empty() && (count != 0 || !held_.front().pending)) {
        Held& h = held_.front();
        if (h.pending) {
            WaitingUses::Waiting* w = waiting_for(h.name);
            if (w != nullptr && w->first == held_seq_) {
                if (h.next_same == kNoSeq) waiting_.erase(w);
                else w->first = h.next_same;
            }
        }
        if (!h.probe && !h.dropped) {
            report_(released(h));
            if (h.has_note) report_(*h.note);
        }
        const std::uint64_t source = h.source;
        held_.pop_front();
        ++held_seq_;
        // The findings behind hold this line or later ones.
        if (source != kNoSeq) held_sources_.drop_before(source);
        if (count != 0) --count;
    }
}

void Checker::hold_probe(const Statement& s) {
    // The first so many commands: a script's definitions stand near its top.
    if (probes_made_ >= kProbeLimit) return;
    const std::string_view text = s.command.view();
    if (text.empty() || std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
        return;
    Finding f;
    f.line = s.line;
    f.column = rest_column(s);
    f.code = code_name(Code::UndefinedMacro);
    const bool left = left_out(f.code, Severity::Warning);
    Diagnostic& d = diagnostic(f, Severity::Warning);  // takes the finding's texts
    Held& h = held_.emplace_back();
    h.diagnostic.take(d);
    if (d.has_source) {
        // The findings of this line behind it share its copy.
        h.source = held_source_ = held_sources_.push(d.source);
        held_source_statement_ = statement_no_;
        held_source_line_ = d.line;
    }
    h.pending = true;
    h.probe = true;
    h.probe_left_out = left;
    h.text.assign(text.substr(0, kProbeText));
    probes_.push_back(held_seq_ + held_.size() - 1);
    ++probes_made_;
    if (held_.size() > kHoldLimit) release_held(held_.size() - kHoldLimit);
}

void Checker::resolve_probes(char open, char close) {
    for (const std::uint64_t seq : probes_) {
        if (seq < held_seq_ || seq - held_seq_ >= held_.size()) continue;
        Held& h = held_[static_cast<std::size_t>(seq - held_seq_)];
        h.probe = false;
        h.pending = false;
        h.dropped = true;
        if (h.probe_left_out) continue;
        // The first text of the shape that no name matches, as names_in reads them.
        const std::string_view text = h.text;
        std::string_view name;
        for (std::size_t at = text.find(open); at != std::string_view::npos && name.empty(); at = text.find(open, at + 1)) {
            const std::size_t end = text.find(close, at + 1);
            if (end == std::string_view::npos) break;
            const std::string_view inner = text.substr(at + 1, end - at - 1);
            if (!name_shaped_inner(inner, open)) continue;
            const std::string_view candidate = text.substr(at, end - at + 1);
            if (!system_index_.holds(candidate) && !dynamic_index_.holds(candidate) && !holds(tables_.special, candidate))
                name = candidate;
        }
        if (name.empty()) continue;
        h.dropped = false;
        h.pending = true;
        h.name.assign(name);
        if (!blank_edged_.empty() && undefined_uses_.size() < kUndefinedUses) undefined_uses_.add(name);
        h.defining.clear();
        HeldDiagnostic& d = h.diagnostic;
        d.message = quote(name) + " has the shape of a macro name but is not defined";
        if (h.source != kNoSeq) {
            if (const std::size_t at = held_sources_[h.source].find(name); at != std::string::npos) {
                d.column = static_cast<std::uint32_t>(at + 1);
                d.end_column = d.column + static_cast<std::uint32_t>(name.size());
            }
        }
        if (filter_.warnings_as_errors) d.severity = Severity::Error;
        (d.severity == Severity::Error ? counts_.errors : counts_.warnings)++;
        wait_for(h.name, seq);
    }
    probes_.clear();
}

// The diagnostic of a held finding with its source line (copied only
// when it is another line than the last one released).
const Diagnostic& Checker::released(Held& h) {
    Diagnostic& r = released_;
    r.file = diagnostic_.file;  // the script's, as every finding held has it
    h.diagnostic.give(r);
    r.has_source = h.source != kNoSeq;
    if (h.source != kNoSeq && h.source != released_source_) {
        r.source = held_sources_[h.source];
        released_source_ = h.source;
    }
    return r;
}

// `name`, defined at `line` and `column`: the uses held back become
// uses before the definition, with a note at the definition.
void Checker::defined(const std::string& name, std::uint32_t line, std::uint32_t column) {
    WaitingUses::Waiting* w = waiting_for(name);
    if (w == nullptr) return;
    for (std::uint64_t seq = w->first; seq != kNoSeq;) {
        if (seq < held_seq_ || seq - held_seq_ >= held_.size()) break;
        Held& h = held_[static_cast<std::size_t>(seq - held_seq_)];
        seq = h.next_same;
        h.pending = false;
        HeldDiagnostic& d = h.diagnostic;
        d.code = code_name(Code::UsedBeforeDefined);
        d.replacement.reset();  // the end column stays: the name's own, where it stands at the place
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
        if (!h.note) h.note = std::make_unique<Diagnostic>();
        *h.note = diagnostic(f, Severity::Note);
        ++counts_.notes;
    }
    waiting_.erase(w);
    release_held(0);
}

}  // namespace tamsel::tool::checking
