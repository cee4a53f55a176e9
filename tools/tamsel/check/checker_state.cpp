// The walk's state between two statements, kept and compared so that a check
// can be taken up again after a change of the script (see check.hpp,
// check_from).  Everything the checker carries from one statement to the next
// is here: what it keeps only for the statement at hand is not.
#include <algorithm>
#include <memory>

#include "checker.hpp"

namespace tamsel::tool::checking {

// Keeps what a walk carries between two statements, so that a check can start again in the middle
// of a script. check_from runs a walk and hands each boundary to the caller, who can have the
// state saved there or compared with a kept one. To take up a kept state, its tables are copied
// first, then a checker is built over them and its members are filled from the state. Kept line
// numbers are read through the shifts of later changes, and held findings are matched by their
// distance from the first one held, since two walks number them differently.
struct Checker::State {
    // Full copies, so the walk that was saved can go on and change its own tables.
    Table special, system, dynamic;
    std::set<std::pair<char, char>> shapes;
    std::uint32_t ignore_line = 0;
    std::vector<std::string> ignore_next, ignore;
    bool ignoring = false;
    CheckCounts counts;
    std::uint32_t blocks_end_lost = 0;
    std::uint64_t statement_no = 0;
    std::vector<std::string> percent_names;
    NameIndex undefined_uses, dynamic_index, system_index;
    std::vector<std::string> blank_edged;
    std::unordered_map<std::string, Refused> refused;
    // Oldest first and numbered without gaps: the finding at index i has the sequence number
    // held_seq + i, which is how waiting, probes and next_same refer to it.
    std::vector<Held> held;
    std::uint64_t held_seq = 0;
    // The held findings' source lines, the first numbered sources_first
    // (the held findings name them by number).
    std::vector<std::string> sources;
    std::uint64_t sources_first = 0;
    WaitingUses waiting;
    std::vector<std::uint64_t> probes;
    std::size_t probes_made = 0;
    std::vector<WordName> word_names;
    // False once a shift moved lines that a held message may name.
    bool usable = true;
};

}  // namespace tamsel::tool::checking

namespace tamsel::tool {

// The door's state is the checker's.
struct CheckState : checking::Checker::State {};

}  // namespace tamsel::tool

namespace tamsel::tool::checking {

namespace {

void copy_table(const Table& from, Table& to) {
    // What `to` held is dropped first; the entries are then pushed in index order.
    to = Table();
    for (std::size_t i = 0; i < from.size(); ++i) to.push(from.name(i), from.value(i));
}

bool same_table(const Table& a, const Table& b) {
    if (a.size() != b.size()) return false;
    // Compared index by index, so the same entries in another order make the tables differ.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a.name(i) != b.name(i) || a.value(i) != b.value(i)) return false;
    return true;
}

// A line of a state taken before `shifts`, where it stands after them.
std::uint32_t moved(std::uint32_t line, std::span<const LineShift> shifts) noexcept {
    // 0 stands for no line in the fields that use it, such as ignore_line, and must not be shifted
    // into a real one.
    if (line == 0) return 0;
    // The shifts build on each other: the second gets the line that the first returned, so their
    // order counts.
    for (const LineShift& s : shifts) line = s(line);
    return line;
}

// A held finding's diagnostic and its source line (null: none).
template <class D>
struct HeldView {
    // Both members only refer to what the caller holds, so a view must not outlive the finding or
    // its source line.
    const D& d;
    const std::string* source;
};

template <class D>
bool same_held(const HeldView<D>& now, const HeldView<D>& before, std::span<const LineShift> shifts) {
    // Only the older line goes through the shifts. Sources are compared by their text, because
    // their numbers differ from walk to walk, and a missing source equals only another missing
    // one.
    const D &n = now.d, &b = before.d;
    return n.line == moved(b.line, shifts) && n.column == b.column && n.end_column == b.end_column &&
           n.severity == b.severity && n.code == b.code && n.message == b.message && n.replacement == b.replacement &&
           (now.source == nullptr) == (before.source == nullptr) && (now.source == nullptr || *now.source == *before.source);
}

template <class D>
Diagnostic full(const HeldView<D>& h, std::string_view file) {
    // Puts back the two things a held finding does not carry itself: the file, which is the
    // script's, and the source line, which is stored apart from it.
    Diagnostic d;
    d.file = file;
    h.d.give(d);
    d.has_source = h.source != nullptr;
    if (h.source != nullptr) d.source = *h.source;
    return d;
}

bool same_diagnostic(const Diagnostic& now, const Diagnostic& before, std::span<const LineShift> shifts) {
    // Unlike a held finding, a note is a whole Diagnostic with its own file and source, so these
    // are compared here too.
    return now.line == moved(before.line, shifts) && now.column == before.column && now.end_column == before.end_column &&
           now.severity == before.severity && now.code == before.code && now.message == before.message &&
           now.replacement == before.replacement && now.has_source == before.has_source &&
           (!now.has_source || now.source == before.source) && now.file == before.file;
}

bool same_index(const NameIndex& now, const NameIndex& before, std::span<const LineShift> shifts) {
    // Equal entry counts come first because the second pass below takes one stored entry for each
    // entry it visits and has no bounds check of its own.
    if (now.entry_count() != before.entry_count() || now.size() != before.size()) return false;
    struct Entry {
        std::string_view name, source;
        bool live, used;
        std::uint32_t line, column;
    };
    // The views point into `before`, which stays unchanged for the whole call, so no text is
    // copied.
    std::vector<Entry> entries;
    entries.reserve(before.entry_count());
    before.each_entry([&](std::string_view name, bool live, bool used, std::uint32_t line, std::uint32_t column,
                          std::string_view source) { entries.push_back({name, source, live, used, line, column}); });
    // Entries are paired by the order of the visit. The visit is not cut short at a difference;
    // `same` just stays false from then on.
    std::size_t i = 0;
    bool same = true;
    now.each_entry([&](std::string_view name, bool live, bool used, std::uint32_t line, std::uint32_t column,
                       std::string_view source) {
        const Entry& e = entries[i++];
        same = same && name == e.name && live == e.live && used == e.used && line == moved(e.line, shifts) &&
               column == e.column && source == e.source;
    });
    return same;
}

// Whether a message names a line ("... at line 12", "on line 3"): such a
// number stays what it was when the lines move.  (A quoted text that holds
// such words counts too: a message is taken as naming a line rather than not.)
bool names_line(std::string_view message) noexcept {
    for (std::size_t at = message.find("line "); at != std::string_view::npos; at = message.find("line ", at + 1))
        if (at + 5 < message.size() && message[at + 5] >= '0' && message[at + 5] <= '9') return true;
    return false;
}

}  // namespace

void Checker::copy_tables(const State& state, Tables& tables) {
    // Must be done before a Checker is built on `tables`, since its constructor already reads them
    // for the name indexes and the names with a percent sign.
    copy_table(state.special, tables.special);
    copy_table(state.system, tables.system);
    copy_table(state.dynamic, tables.dynamic);
}

// (A template: the held record's type is the checker's own.)
template <class Held>
void copy_held(const Held& from, Held& to) {
    // Held owns its note through a unique_ptr and so has no copy of its own; each field is copied
    // here by hand, and a field added to Held has to be added here too.
    to.diagnostic = from.diagnostic;
    to.source = from.source;  // its number among the held source lines
    to.pending = from.pending;
    to.probe = from.probe;
    to.dropped = from.dropped;
    to.probe_left_out = from.probe_left_out;
    to.text = from.text;
    to.name = from.name;
    to.defining = from.defining;
    to.has_note = from.has_note;
    // The note is copied to a new object, so that neither side changes the other's. One left in
    // its slot by an earlier finding is copied as well; has_note tells whether it counts.
    if (from.note) to.note = std::make_unique<Diagnostic>(*from.note);
    else to.note.reset();
    to.next_same = from.next_same;
}

void Checker::save(State& st) const {
    copy_table(tables_.special, st.special);
    copy_table(tables_.system, st.system);
    copy_table(tables_.dynamic, st.dynamic);
    st.shapes = shapes_;
    st.ignore_line = ignore_line_;
    st.ignore_next = ignore_next_;
    st.ignore = ignore_;
    st.ignoring = ignoring_;
    st.counts = counts_;
    st.blocks_end_lost = blocks_end_lost_;
    st.statement_no = statement_no_;
    st.percent_names = percent_names_;
    st.undefined_uses = undefined_uses_;
    st.dynamic_index = dynamic_index_;
    st.system_index = system_index_;
    st.blank_edged = blank_edged_;
    st.refused = refused_;
    st.held.clear();
    // Cleared before, so each entry starts as a new Held, and the ring is laid out from its front
    // whatever slot that is in.
    st.held.resize(held_.size());
    for (std::size_t i = 0; i < held_.size(); ++i) copy_held(held_[i], st.held[i]);
    st.held_seq = held_seq_;
    st.sources_first = held_sources_.first();
    st.sources.clear();
    st.sources.reserve(held_sources_.size());
    // The index is a sequence number, not a position: with first() at 40 and three lines held,
    // this reads 40, 41 and 42.
    for (std::size_t i = 0; i < held_sources_.size(); ++i) st.sources.push_back(held_sources_[held_sources_.first() + i]);
    st.waiting = waiting_;
    st.probes = probes_;
    st.probes_made = probes_made_;
    st.word_names = word_names_;
    // The lines are those of this walk, so a state that a shift had made unusable is good again
    // once saved anew.
    st.usable = true;
}

Checker::Checker(ScriptStream& stream, Tables& tables, const Report& report, const CheckFilter& filter, const CheckState& from)
    : Checker(stream, tables, report, filter) {
    // CheckState derives from State, so this cast only goes to its base. The constructor called
    // above has already set up the walker and the remark handler; the rest replaces what it took
    // from the tables.
    const State& st = *static_cast<const State*>(&from);
    shapes_ = st.shapes;
    ignore_line_ = st.ignore_line;
    ignore_next_ = st.ignore_next;
    ignore_ = st.ignore;
    ignoring_ = st.ignoring;
    counts_ = st.counts;
    // A kept count may say that its walk was stopped, which does not hold for the walk that starts
    // now.
    counts_.stopped = false;
    blocks_end_lost_ = st.blocks_end_lost;
    statement_no_ = st.statement_no;
    // The caches of the last source line name no statement still to come.
    source_statement_ = held_source_statement_ = 0;
    held_source_ = released_source_ = kNoSeq;
    held_sources_.assign(st.sources_first, st.sources);
    // Held findings are the script's (a release may come before any finding
    // of the walk taken up fills it).
    diagnostic_.file = stream_.name();
    percent_names_ = st.percent_names;
    undefined_uses_ = st.undefined_uses;
    dynamic_index_ = st.dynamic_index;
    system_index_ = st.system_index;
    undefined_uses_.make_room();
    dynamic_index_.make_room();
    system_index_.make_room();
    blank_edged_ = st.blank_edged;
    refused_ = st.refused;
    // The ring is empty here, so the findings get the same distances from the front as in the
    // state. With held_seq_ taken over below, the numbers in next_same, waiting_ and probes_ still
    // point at the right ones.
    for (const Held& h : st.held) copy_held(h, held_.emplace_back());
    held_seq_ = st.held_seq;
    waiting_ = st.waiting;
    probes_ = st.probes;
    probes_made_ = st.probes_made;
    word_names_ = st.word_names;
}

bool Checker::same(const State& b, std::span<const LineShift> shifts, std::vector<HeldChange>& changed) const {
    // Filled only by the last loop, which can still fail after adding entries, so its content
    // counts only when the result is true.
    changed.clear();
    if (!b.usable) return false;
    const auto line = [&](std::uint32_t l) { return moved(l, shifts); };
    // The cheap comparisons and the sizes come first; the loops below rely on equal sizes to index
    // both sides with one i. counts_ and statement_no_ are not compared, so they may differ
    // between walks that are otherwise the same.
    if (shapes_ != b.shapes || ignore_line_ != line(b.ignore_line) || ignore_next_ != b.ignore_next || ignore_ != b.ignore ||
        ignoring_ != b.ignoring || blocks_end_lost_ != line(b.blocks_end_lost) || percent_names_ != b.percent_names ||
        blank_edged_ != b.blank_edged || probes_made_ != b.probes_made || held_.size() != b.held.size() ||
        waiting_.size() != b.waiting.size() || probes_.size() != b.probes.size() || refused_.size() != b.refused.size() ||
        word_names_.size() != b.word_names.size())
        return false;
    if (!same_table(tables_.dynamic, b.dynamic) || !same_table(tables_.special, b.special) ||
        !same_table(tables_.system, b.system))
        return false;
    if (!same_index(dynamic_index_, b.dynamic_index, shifts) || !same_index(system_index_, b.system_index, shifts) ||
        !same_index(undefined_uses_, b.undefined_uses, shifts))
        return false;
    // With equal sizes, finding each name on the other side is enough to show that both hold the
    // same names.
    for (const auto& [name, r] : refused_) {
        const auto it = b.refused.find(name);
        if (it == b.refused.end() || r.line != line(it->second.line) || r.column != it->second.column ||
            r.source != it->second.source)
            return false;
    }
    for (std::size_t i = 0; i < word_names_.size(); ++i) {
        const WordName &w = word_names_[i], &o = b.word_names[i];
        if (w.name != o.name || w.line != line(o.line) || w.column != o.column || w.source != o.source || w.told != o.told)
            return false;
    }
    // Sequence numbers count from the state's first held finding.
    const auto seq = [](std::uint64_t s, std::uint64_t base) { return s == kNoSeq ? kNoSeq : s - base; };
    // An entry is named by its first use, which is held.
    const auto held_name = [](const auto& held, std::uint64_t first, std::uint64_t base) -> const std::string* {
        // A number below the base wraps around to a huge unsigned value, so the one test catches
        // both ends.
        return first - base < held.size() ? &held[static_cast<std::size_t>(first - base)].name : nullptr;
    };
    bool waiting_same = true;
    // The place of an entry in the table depends on how the table was filled, so entries are
    // looked up by hash and name rather than slot by slot. The visit cannot be left early, hence
    // the flag.
    waiting_.each([&](const WaitingUses::Waiting& w) {
        if (!waiting_same) return;
        const std::string* name = held_name(held_, w.first, held_seq_);
        const WaitingUses::Waiting* o = name == nullptr ? nullptr : b.waiting.find_const(w.hash, [&](std::uint64_t first) {
            const std::string* other = held_name(b.held, first, b.held_seq);
            return other != nullptr && *other == *name;
        });
        waiting_same = o != nullptr && seq(w.first, held_seq_) == seq(o->first, b.held_seq) &&
                       seq(w.last, held_seq_) == seq(o->last, b.held_seq);
    });
    if (!waiting_same) return false;
    for (std::size_t i = 0; i < probes_.size(); ++i)
        if (seq(probes_[i], held_seq_) != seq(b.probes[i], b.held_seq)) return false;
    const auto source_of = [](const HeldSources& sources, std::uint64_t n) -> const std::string* {
        return n != kNoSeq && sources.holds(n) ? &sources[n] : nullptr;
    };
    const auto kept_source_of = [&](std::uint64_t n) -> const std::string* {
        // As in held_name, a number before sources_first wraps around and fails the test.
        return n != kNoSeq && n - b.sources_first < b.sources.size() ? &b.sources[static_cast<std::size_t>(n - b.sources_first)]
                                                                     : nullptr;
    };
    for (std::size_t i = 0; i < held_.size(); ++i) {
        const Held &h = held_[i], &o = b.held[i];
        if (h.pending != o.pending || h.probe != o.probe || h.dropped != o.dropped || h.probe_left_out != o.probe_left_out ||
            h.text != o.text || h.name != o.name || h.defining != o.defining || h.has_note != o.has_note ||
            seq(h.next_same, held_seq_) != seq(o.next_same, b.held_seq))
            return false;
        // A note has to match in full; a differing one is not passed on as a change.
        if (h.has_note && (!h.note || !o.note || !same_diagnostic(*h.note, *o.note, shifts))) return false;
        const HeldView<HeldDiagnostic> now{h.diagnostic, source_of(held_sources_, h.source)}, before{o.diagnostic, kept_source_of(o.source)};
        if (same_held(now, before, shifts)) continue;
        // A probe is read again from its source line and text when the
        // first definition comes; any other held finding is only reported
        // (or, as a use before the definition, rewritten from its name),
        // so it may differ in what it reports.
        if (h.probe || h.dropped || (now.source == nullptr) != (before.source == nullptr)) return false;
        // The index counts from the oldest held finding. `before` carries the line as the state
        // has it, not moved by the shifts.
        changed.push_back(HeldChange{i, full(before, stream_.name()), full(now, stream_.name())});
    }
    return true;
}

void Checker::shift(State& st, std::span<const LineShift> shifts) {
    // When no shift moves a line, the numbers inside messages still hold and the state stays
    // usable.
    const bool moves = std::any_of(shifts.begin(), shifts.end(), [](const LineShift& s) { return s.moves(); });
    const auto line = [&](std::uint32_t l) { return moved(l, shifts); };
    st.ignore_line = line(st.ignore_line);
    st.blocks_end_lost = line(st.blocks_end_lost);
    st.undefined_uses.move_lines(line);
    st.dynamic_index.move_lines(line);
    st.system_index.move_lines(line);
    for (auto& [name, r] : st.refused) r.line = line(r.line);
    for (WordName& w : st.word_names) w.line = line(w.line);
    // Shifting changes line numbers only; texts, columns and sequence numbers stay, so the links
    // between the held findings need no repair.
    for (Held& h : st.held) {
        h.diagnostic.line = line(h.diagnostic.line);
        if (h.note) h.note->line = line(h.note->line);
        // A message that names a line keeps the number it was made with.
        if (moves && (names_line(h.diagnostic.message) || (h.has_note && h.note && names_line(h.note->message))))
            st.usable = false;
    }
}

// A boundary of the walk, as the door's CheckBoundary.
class Checker::Boundary final : public CheckBoundary {
public:
    // Refers to the live checker, so it describes the boundary only until the walk goes on.
    explicit Boundary(const Checker& c) : c_(c) {}
    // The line that the next statement would start on: after 12 lines fed it is 13.
    std::uint32_t line() const noexcept override { return c_.stream_.lines_fed() + 1; }
    // The stream counts from where it was started: 120 bytes taken in a walk begun at offset 500
    // give 620 in the whole script.
    std::uint64_t offset() const noexcept override { return c_.base_offset_ + c_.stream_.bytes_taken(); }
    std::shared_ptr<CheckState> state() const override;
    bool same(const CheckState& before, std::span<const LineShift> shifts, std::vector<HeldChange>& changed) const override {
        return c_.same(*static_cast<const State*>(&before), shifts, changed);
    }
    std::uint64_t first_held() const noexcept override { return c_.held_seq_; }

private:
    const Checker& c_;
};

bool Checker::at_boundary() const noexcept {
    if (statement_failed_ || walker_.ended() || !stream_.all_handed()) return false;
    // file() is not const, hence the cast; the file is only read here.
    const TamselScriptFile& f = const_cast<Walker&>(walker_).file();
    // The walker's buffer must be used up, or bytes already taken from the stream would be lost to
    // a walk taken up here. The two line counts must agree because line() is worked out from the
    // stream's.
    return f.pos == f.end && f.at_end == 0 && f.lines_read == stream_.lines_fed();
}

// Needs at_ to be set. The Boundary is a temporary, gone when the call returns; a caller that
// wants to keep something takes state().
bool Checker::boundary() { return (*at_)(Boundary(*this)); }

}  // namespace tamsel::tool::checking

namespace tamsel::tool {

std::shared_ptr<CheckState> checking::Checker::Boundary::state() const {
    // A new state for each call, owned by whoever holds the pointer and independent of the walk.
    auto st = std::make_shared<CheckState>();
    c_.save(*st);
    return st;
}

void shift_state(CheckState& state, std::span<const LineShift> shifts) { checking::Checker::shift(state, shifts); }

// Once false after a shift, it stays false until the state is saved again, and Checker::same
// refuses such a state.
bool usable(const CheckState& state) noexcept { return state.usable; }

bool message_names_line(const Diagnostic& d) noexcept { return checking::names_line(d.message); }

std::uint64_t first_held(const CheckState& state) noexcept { return state.held_seq; }

namespace {

// Of a reported finding or a kept state's held one (see HeldChange).
template <class D>
void apply_change(D& reported, const HeldChange& change) {
    // A use before its definition is rewritten from its name when the
    // definition comes: then only its place is the walk's.
    const bool rewritten = reported.code != change.before.code || reported.message != change.before.message;
    reported.line = change.now.line;
    reported.column = change.now.column;
    reported.end_column = change.now.end_column;
    reported.severity = change.now.severity;
    if (rewritten) return;
    reported.code = change.now.code;
    reported.message = change.now.message;
    reported.replacement = change.now.replacement;
}

}  // namespace

void apply_held_change(Diagnostic& reported, const HeldChange& change) { apply_change(reported, change); }

void apply_held_changes(CheckState& state, std::uint64_t first, std::span<const HeldChange> changes) {
    for (const HeldChange& c : changes) {
        // `first` is the number of the oldest finding held when the changes were made. With first
        // 40 and index 3 the number is 43, which is entry 1 of a state whose held_seq is 42.
        const std::uint64_t number = first + c.index;
        // Skips a finding that the state had already released, or that it does not hold yet.
        if (number < state.held_seq || number - state.held_seq >= state.held.size()) continue;
        apply_change(state.held[static_cast<std::size_t>(number - state.held_seq)].diagnostic, c);
    }
}

CheckCounts check_from(std::string_view bytes, const std::string& name, const CheckSettings& settings, const CheckStart& start,
                       const HeldReport& report, const std::function<bool(const CheckBoundary&)>& at) {
    // Held to the size of the script because substr throws for a start beyond the end. Without a
    // state the walk begins at 0, whatever start.offset says.
    const std::uint64_t offset = start.state != nullptr ? std::min<std::uint64_t>(start.offset, bytes.size()) : 0;
    ScriptStream stream(bytes.substr(static_cast<std::size_t>(offset)), name, settings.lf ? LineEnds::Lf : LineEnds::CrLf);
    Tables tables(settings.system);
    // The checker needs the report when it is built, and the report needs the checker, so the
    // pointer is set right after construction; nothing may be reported before that.
    const checking::Checker* walking = nullptr;
    // held_number tells a held finding by its address, so `d` has to be passed on by reference; a
    // copy would count as not held.
    const Report each = [&](const Diagnostic& d) { report(d, walking->held_number(d)); };
    if (start.state == nullptr) {
        checking::Checker checker(stream, tables, each, settings.filter);
        walking = &checker;
        checker.at_boundaries(&at, 0);
        return checker.run();
    }
    // The stream sees only the rest of the script, so it has to be told the line it starts on for
    // the findings to carry the script's own numbers.
    stream.start_at_line(start.line);
    checking::Checker::copy_tables(*start.state, tables);
    checking::Checker checker(stream, tables, each, settings.filter, *start.state);
    walking = &checker;
    // The base is the offset after limiting, the same one the stream was cut at, so boundaries
    // report offsets in the whole script.
    checker.at_boundaries(&at, offset);
    return checker.run();
}

}  // namespace tamsel::tool
