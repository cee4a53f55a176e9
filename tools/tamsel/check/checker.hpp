// The checker: a walk of a script as the host does, with every rule that
// looks at a statement.  Its parts are in files by concern: checker.cpp
// (the walk, the statements' dispatch, the findings made diagnostics),
// held.cpp (findings held back until a later definition), suppression.cpp
// (-W no-CODE and the remark), and the rules by what they look at:
// rules_statements.cpp, rules_definitions.cpp, rules_names.cpp,
// rules_placeholders.cpp, rules_blocks.cpp.
//
// The library reports nothing about a line it passes over, so the check
// learns what happened from the host's side: which tables grew or shrank, what
// the statement's lines held, and the statement's literal values read again
// from those lines by the library's own scan (tamsel/detail/literal_scan.hpp),
// which tells of an unclosed quote, a block that never closes and text that
// the reading discards, and where each byte of a value came from.  Repetition
// blocks are read by the expansion's own rules
// (tamsel/detail/repetition_rules.hpp).
//
// Findings are reported in the order of the statements.  A use of a name
// not defined yet is held back (with every finding behind it, at most
// kHoldLimit of them) until a later line defines the name, which makes it a
// use before the definition, or the script ends.
#ifndef TAMSEL_TOOL_CHECK_CHECKER_HPP
#define TAMSEL_TOOL_CHECK_CHECKER_HPP

#include <cstdint>
#include <exception>
#include <memory>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "check.hpp"
#include "findings.hpp"
#include "line_search.hpp"
#include "literal_scan.hpp"
#include "name_index.hpp"
#include "statements.hpp"

namespace tamsel::tool::checking {

class Checker {
public:
    Checker(ScriptStream& stream, Tables& tables, const Report& report, const CheckFilter& filter)
        : stream_(stream), tables_(tables), walker_(stream.record(), tables), report_(report), filter_(filter),
          dynamic_index_(tables.dynamic), system_index_(tables.system) {
        walker_.keep_tables(true);  // the check only reads the tables between statements
        percent_names_rebuilt();
        stream_.on_remark([this](std::uint32_t line, std::string_view text) { remark(line, text); });
    }
    // Takes the walk up again with a kept state (see check_from): `tables`
    // hold a copy of its tables (copy_tables), `stream` the script from the
    // state's boundary on.
    Checker(ScriptStream& stream, Tables& tables, const Report& report, const CheckFilter& filter, const CheckState& from);
    ~Checker() { stream_.on_remark({}); }
    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    CheckCounts run();

    // Calls `at` at every boundary where the walk can be taken up again
    // (the stream's offsets counted from `base`); false from it ends the
    // walk there.
    void at_boundaries(const std::function<bool(const CheckBoundary&)>* at, std::uint64_t base) noexcept {
        at_ = at;
        base_offset_ = base;
    }

    // What the walk carries from one statement to the next (checker_state.cpp).
    struct State;
    void save(State& state) const;
    bool same(const State& before, std::span<const LineShift> shifts, std::vector<HeldChange>& changed) const;
    // The number of the held finding `d` (being reported) among all held; kNotHeld for one not held.
    std::uint64_t held_number(const Diagnostic& d) const noexcept { return &d == &released_ ? held_seq_ : kNotHeld; }
    static void shift(State& state, std::span<const LineShift> shifts);
    static void copy_tables(const State& state, Tables& tables);

private:
    static void set_extent(Diagnostic& d, const Finding& f);

    // Fills the kept diagnostic from `f`.
    Diagnostic& diagnostic(Finding& f, Severity severity);

    // A remark "; tamsel: ignore [CODE...]": the next statement's findings
    // of those codes (of every code, with none) are left out.
    void remark(std::uint32_t line, std::string_view text);

    void unknown_code(std::uint32_t line, std::uint32_t column, std::string_view code);

    // Whether a finding of `code` is left out (see CheckFilter).
    bool left_out(std::string_view code, Severity severity) const;

    void emit(Finding& f, Severity severity);

    // A held finding's diagnostic but for its file, which is the script's
    // (diagnostic_'s), and its source line, which held_sources_ keeps.
    struct HeldDiagnostic {
        std::uint32_t line = 0, column = 0, end_column = 0;
        Severity severity = Severity::Warning;
        std::string code, message;
        std::optional<std::string> replacement;
        // Copies `d` but for its file and its source line.
        void take(const Diagnostic& d) {
            line = d.line;
            column = d.column;
            end_column = d.end_column;
            severity = d.severity;
            code = d.code;
            message = d.message;
            replacement = d.replacement;
        }
        // The other way: writes all but the file and source line into `d`.
        void give(Diagnostic& d) const {
            d.line = line;
            d.column = column;
            d.end_column = end_column;
            d.severity = severity;
            d.code = code;
            d.message = message;
            d.replacement = replacement;
        }
    };

    // A finding held back, and the note that goes with it.
    struct Held {
        HeldDiagnostic diagnostic;
        std::uint64_t source = kNoSeq;  // the line's number there, or kNoSeq: none
        bool pending = false;
        // A command read before any definition told the shape of the
        // script's names: `text` waits for the first such definition, and
        // goes unreported (`dropped`) when it holds no name of that shape.
        bool probe = false, dropped = false, probe_left_out = false;
        std::string text;
        std::string name, defining;
        bool has_note = false;
        // Made for the first note its slot holds (few findings have one),
        // then kept with the slot.
        std::unique_ptr<Diagnostic> note;
        // The next held use of the same name (see waiting_), or kNoSeq.
        std::uint64_t next_same = kNoSeq;
    };
    static constexpr std::uint64_t kNoSeq = UINT64_MAX;

    // The held findings, oldest first, in a ring of slots that are used
    // again: a slot keeps the room of its texts, so holding a finding
    // costs no allocation once the ring has grown.
    class HeldRing {
    public:
        explicit HeldRing(std::size_t most) : most_(most) {}
        bool empty() const noexcept { return count_ == 0; }
        std::size_t size() const noexcept { return count_; }
        Held& front() { return slots_[head_]; }
        Held& operator[](std::size_t i) {
            const std::size_t at = head_ + i;
            return slots_[at >= slots_.size() ? at - slots_.size() : at];
        }
        const Held& operator[](std::size_t i) const {
            const std::size_t at = head_ + i;
            return slots_[at >= slots_.size() ? at - slots_.size() : at];
        }
        void pop_front() noexcept {
            if (++head_ == slots_.size()) head_ = 0;
            --count_;
        }
        // A slot at the back, as a new Held but for the room of its texts
        // (the diagnostic and the note are the caller's to set).
        Held& emplace_back();

    private:
        std::vector<Held> slots_;
        std::size_t head_ = 0, count_ = 0;
        std::size_t most_;  // the most held at once, which the ring grows to at first
    };

    // The source lines of the held findings, oldest first, each kept once
    // for the findings of its line, which name it by its sequence number:
    // a ring of texts whose room is used again, so that holding a finding
    // makes no block of its own.  The findings hold their lines in the
    // order the lines came, so a line released lets go of those before it.
    class HeldSources {
    public:
        // A copy of `text` at the back; its sequence number.
        std::uint64_t push(std::string_view text);
        bool holds(std::uint64_t seq) const noexcept { return seq >= first_ && seq - first_ < count_; }
        const std::string& operator[](std::uint64_t seq) const { return slots_[at(seq)]; }
        // Lets go of the lines in front of `seq`.
        void drop_before(std::uint64_t seq) noexcept;
        // The number of the first line held, and how many are.
        std::uint64_t first() const noexcept { return first_; }
        std::size_t size() const noexcept { return count_; }
        // Holds `lines` alone, the first numbered `first` (a kept state's).
        void assign(std::uint64_t first, const std::vector<std::string>& lines) {
            slots_ = lines;
            head_ = 0;
            count_ = lines.size();
            first_ = first;
        }

    private:
        std::size_t at(std::uint64_t seq) const noexcept {
            const std::size_t i = head_ + static_cast<std::size_t>(seq - first_);
            return i >= slots_.size() ? i - slots_.size() : i;
        }
        // A slot's room beyond this is not kept for a line much shorter.
        static constexpr std::size_t kKeptRoom = 1024;
        std::vector<std::string> slots_;
        std::size_t head_ = 0, count_ = 0;
        std::uint64_t first_ = 0;  // of the line at head_
    };

    // Reports the held findings from the front: at least `count` of them
    // (pending ones as they stand), then every one up to the next pending.
    void release_held(std::size_t count);

    // Holds the command of `s` as a probe (see Held), while no definition
    // has told the shape of the script's names (the first kProbeLimit
    // commands at most).
    void hold_probe(const Statement& s);
    // The first definition of a shape: each probe becomes a use of the first
    // text of that shape no name matches, held like any other, or is dropped.
    void resolve_probes(char open, char close);
    // A definition of a name without delimiters (letters or digits at both
    // ends), followed until a later text holds it inside a longer word,
    // which the expansion rewrites too.  The first kWordNames such names.
    void word_name(std::string_view name, std::uint32_t line, std::uint32_t column);
    void words_in(std::string_view value, const Statement& s);
    // Marks the names with a blank at an end that a value (as the script
    // writes it) holds as used.
    void mark_uses(std::string_view value);
    // At the end: the macros that still stand, that no text used, and that
    // an undefined use points at.
    void unused_macros();

    // The diagnostic of a held finding with its source line (copied only
    // when it is another line than the last one released).
    const Diagnostic& released(Held& h);

    // `name`, defined at `line` and `column`: the uses held back become
    // uses before the definition, with a note at the definition.
    void defined(const std::string& name, std::uint32_t line, std::uint32_t column);

    void fail(std::uint32_t line, std::uint32_t column, const std::exception& e);

    void note(std::uint32_t line, std::uint32_t column, Code code, std::string message);

    // The column of the text behind the statement's word.
    std::uint32_t rest_column(const Statement& s) const;

    // Handles one statement; false when an input/output failure ends the walk.
    bool statement(Statement& s);

    void other(Statement& s);

    void keyword(Statement& s, bool failed);

    // A keyword that reads no literal: nothing behind it, or text that is
    // no literal (the value is a quoted text).
    void no_value(LiteralScan& scan, std::string_view word);

    // `text` as a quoted literal: in double quotes, each of its own doubled.
    static std::string quoted_literal(std::string_view text);

    static void set_replacement(Finding& f, std::size_t length, std::string with);

    // Notes what stands behind a value of `name` (quoted in the message,
    // only when there is a note), a remark aside.
    void ignored_rest(LiteralScan& scan, std::string_view name);

    // The place in the script of byte `offset` of the value just scanned;
    // false when no byte of the script gave it.
    bool place(std::size_t offset, std::uint32_t& line, std::uint32_t& column) const;

    // The repetition blocks of a value, read as the expansion reads them
    // (tamsel/detail/repetition_rules.hpp): numbers outside 0 to 65535,
    // which it takes modulo 65536; an opener that begins no complete block,
    // which it copies as it stands; and an opener inside a block's body,
    // which can never begin a block there.
    void blocks(std::string_view value);
    void double_percents(std::string_view text, const char* what);
    std::size_t next_opener(std::string_view value, std::size_t from) const;
    // Keeps percent_names_ true to the dynamic table.
    void percent_name_added(std::string_view name);
    void percent_names_rebuilt();

    // Texts of `text` (a command, or the value a definition stores) shaped
    // like the script's own macro names (the delimiters of the names it
    // defined) that no name matched.  Each text once per statement, with how
    // often it stands there.  One not defined yet is held back: a definition
    // on a later line makes it a use before the definition.
    void names_in(std::string_view text, const Statement& s, const std::string* defining);

    // Look-alikes of the host's placeholders (the system names from entry
    // 2 that begin with "%"), which the host never fills: capitals
    // ("%NN%"), the closing "%" left out ("%nn"), a list placeholder with
    // other items ("%@p1,p2,p3%").  Only texts that stand in the statement's
    // own lines; one from a macro's value is reported at its definition.
    void placeholders(std::string_view text);

    static char lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
    static bool equal_folded(std::string_view a, std::string_view b);

    void learn_shape(std::string_view name);

    void define(Statement& s, std::size_t dynamic, std::size_t special, bool failed);

    std::string refusal(const Text& name, std::string_view after);

    // What a refused definition with a block value leaves behind.
    static std::string unread_block(std::string_view after);

    void undefine(Statement& s, std::size_t dynamic, bool failed);

    // Whether the statement's first line ends with the text behind its word,
    // where the scan starts.
    bool first_line_holds_rest(const Statement& s) const;

    // Whether the statement's later lines hold no CR and no character 26,
    // which the library's reading of them from memory would drop or stop at.
    bool plain_later_lines() const;

    void end_of_input();

    // Whether the walk stands where it can be taken up again: behind a
    // statement that did not fail, every byte handed over read.
    bool at_boundary() const noexcept;
    // Hands the boundary to at_; false when it ends the walk.
    bool boundary();
    class Boundary;
    const std::function<bool(const CheckBoundary&)>* at_ = nullptr;
    std::uint64_t base_offset_ = 0;
    bool statement_failed_ = false;

    ScriptStream& stream_;
    Tables& tables_;
    Walker walker_;
    const Report& report_;
    StatementLines lines_;
    Findings findings_;
    std::vector<Open> open_;
    std::string name_, behind_;
    std::set<std::pair<char, char>> shapes_;
    const CheckFilter& filter_;
    std::uint32_t ignore_line_ = 0;  // the last remark that asks to ignore, not yet applied
    std::vector<std::string> ignore_next_, ignore_;
    bool ignoring_ = false;
    CheckCounts counts_;
    // The line of a definition of "%0%" that lets no block end, until the
    // first block it hurts is found (0: none, or found).
    std::uint32_t blocks_end_lost_ = 0;
    Diagnostic diagnostic_, released_;
    // The statement (counted from 1) and line whose source diagnostic_ holds,
    // and the source of the last finding held and of the last released (by
    // their numbers in held_sources_).
    std::uint64_t statement_no_ = 0, source_statement_ = 0, held_source_statement_ = 0;
    std::uint32_t source_line_ = 0, held_source_line_ = 0;
    std::uint64_t held_source_ = kNoSeq, released_source_ = kNoSeq;
    HeldSources held_sources_;
    ValueMap map_;
    std::string value_, just_defined_;
    // The findings of names_in, and of each name the finding that tells of it.
    std::vector<std::size_t> seen_;
    std::vector<std::string_view> seen_names_;  // of the first kSeenListed, by seen_'s order
    std::unordered_map<std::string_view, std::size_t> seen_at_;  // beyond them: all of them
    static constexpr std::size_t kSeenListed = 8, kNotSeen = SIZE_MAX;
    std::size_t seen_finding(std::string_view name) const;
    void see(std::string_view name, std::size_t finding);
    // Of placeholders, the finding at each line and column.
    std::unordered_map<std::uint64_t, std::size_t> placed_;
    // Of placeholders, how often each (by its system entry) stands exactly.
    std::unordered_map<std::size_t, std::size_t> seen_placeholders_;
    LineSearch search_;
    // The dynamic names that hold a "%", in the table's order (longest
    // first): the only ones that can take an opener "%$%" as their text.
    std::vector<std::string> percent_names_;
    // The texts of undefined-macro findings (the first so many, once a name
    // with a blank at an end is defined), which it may have been meant for.
    NameIndex undefined_uses_;
    // The dynamic names defined with a blank at an end (the first so many).
    std::vector<std::string> blank_edged_;
    static constexpr std::size_t kUndefinedUses = 4096;
    // The names of the dynamic and the system table, for look-ups by name.
    NameIndex dynamic_index_, system_index_;
    // Names whose definition was refused, with its line (the first so many).
    static constexpr std::size_t kRefusedLimit = 4096;
    struct Refused {
        std::uint32_t line, column;
        std::string source;  // the definition's line (empty when longer than kRefusedSource)
    };
    static constexpr std::size_t kRefusedSource = 4096;
    std::unordered_map<std::string, Refused> refused_;
    // Findings held back behind a use of a name not defined yet (at most
    // kHoldLimit: then the oldest go as they stand), their sequence numbers
    // counted from held_seq_, and the held uses of each name.
    static constexpr std::size_t kHoldLimit = 4096;
    HeldRing held_{kHoldLimit + 1};
    std::uint64_t held_seq_ = 0;
    // Of each name, the first and the last held use, linked by next_same:
    // an open-addressed table by the name's hash, whose entry's name is
    // that of its first use (held while the entry stands), so that a use
    // held makes no block of its own.
    class WaitingUses {
    public:
        struct Waiting {
            std::uint64_t first = kNoSeq, last = kNoSeq;  // kNoSeq: a free slot
            std::uint32_t hash = 0;
        };
        static std::uint32_t hash(std::string_view name) noexcept;
        // The entry of hash `hash` whose first use `is_named(first)` tells
        // is of the name looked for, or nullptr.
        template <class F>
        Waiting* find(std::uint32_t hash, F&& is_named);
        // The same, made with `seq` as its first and last use when there is
        // none; second: whether it was made.
        template <class F>
        std::pair<Waiting*, bool> find_or_add(std::uint32_t hash, std::uint64_t seq, F&& is_named);
        void erase(Waiting* entry) noexcept;
        std::size_t size() const noexcept { return count_; }
        // Calls `each(entry)` for every entry, in no set order.
        template <class F>
        void each(F&& each) const {
            for (const Waiting& w : slots_)
                if (w.first != kNoSeq) each(w);
        }
        // The entry of hash `hash` whose first use `is_named(first)` tells
        // is of the name looked for, or nullptr.
        template <class F>
        const Waiting* find_const(std::uint32_t hash, F&& is_named) const {
            if (slots_.empty()) return nullptr;
            const std::size_t mask = slots_.size() - 1;
            for (std::size_t i = home(hash); slots_[i].first != kNoSeq; i = (i + 1) & mask)
                if (slots_[i].hash == hash && is_named(slots_[i].first)) return &slots_[i];
            return nullptr;
        }

    private:
        std::size_t home(std::uint32_t hash) const noexcept { return hash & (slots_.size() - 1); }
        std::vector<Waiting> slots_;
        std::size_t count_ = 0;
    };
    WaitingUses waiting_;
    // The entry of `name` in waiting_, or nullptr.
    WaitingUses::Waiting* waiting_for(std::string_view name);
    // Holds the use at `seq` (behind the others) as waiting for `name`.
    void wait_for(const std::string& name, std::uint64_t seq);
    std::vector<std::uint64_t> probes_;  // the sequence numbers of the probes held
    // The names without delimiters, each with its held definition.
    struct WordName {
        std::string name;
        std::uint32_t line, column;  // of the definition
        std::string source;          // its line (empty when longer than NameIndex::kSourceKept)
        bool told;
    };
    std::vector<WordName> word_names_;
    static constexpr std::size_t kWordNames = 64;
    static constexpr std::size_t kProbeText = 4096, kProbeLimit = 256;
    std::size_t probes_made_ = 0;
};

}  // namespace tamsel::tool::checking

namespace tamsel::tool {

// The door's CheckState: the checker's own (defined in checker_state.cpp).
struct CheckState;

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_CHECK_CHECKER_HPP
