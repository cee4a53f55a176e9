// The checker's door: what the command, its C interface, the language server
// and Python (through the C interface) call.  Outside tools/tamsel/check/ code
// includes only this header.
//
// tamsel check walks a script as the host does and reports every problem:
// each failing statement (an error; the walk goes on with the next line, as a
// host that catches the failure would) and every line the library passes over
// in silence or reads other than its writer meant (a warning with a stable
// code from the catalogue, codes.def).
#ifndef TAMSEL_TOOL_CHECK_CHECK_HPP
#define TAMSEL_TOOL_CHECK_CHECK_HPP

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.hpp"
#include "diagnostics.hpp"
#include "statements.hpp"
#include "stream.hpp"
#include "tamsel/tamsel.hpp"

namespace tamsel::tool {

using Report = std::function<void(const Diagnostic&)>;

struct CheckCounts {
    std::size_t warnings = 0, errors = 0, notes = 0;
    bool stopped = false;  // an input/output failure ended the walk
};

// Walks the whole script of `stream` and hands every finding to `report`, in
// the order of the statements (within one, in line order).  Time and memory
// are linear in the script: each statement is looked at once, through the
// lines the library took for it.
// Which findings are reported: none of the codes in `off` (findings of
// warning or note severity; errors always are), warnings as errors with
// `warnings_as_errors`.  A remark line "; tamsel: ignore CODE..." (codes
// apart by blanks or commas) leaves out the findings of those codes in the
// next statement; "; tamsel: ignore" alone, every warning of it.
struct CheckFilter {
    std::vector<std::string> off;
    bool warnings_as_errors = false;
};

CheckCounts check_script(ScriptStream& stream, Tables& tables, const Report& report, const CheckFilter& filter = {});


struct CheckSettings;

// ---- A check taken up again after a change of the script ----------------
//
// The language server checks a script again after each change.  It keeps
// the walk's state at statement boundaries every few thousand lines (a
// CheckState: the host's tables and everything the checker carries from one
// statement to the next) and the findings reported between them; after a
// change it checks again from the last state in front of the change, and
// where the walk reaches a kept boundary behind the change with the same
// state as before, the rest of the script can only give the findings it gave
// before, moved with the lines.

// How the lines of a script move with a change: line L before the change is
// line shift(L) after it.  Lines up to `first` stay; lines from `after` on
// (those wholly behind the change) move by `delta`; the lines between, which
// the change rewrote, stay but never pass the first moved line.
struct LineShift {
    std::uint32_t first = 0, after = 0;
    std::int64_t delta = 0;
    std::uint32_t operator()(std::uint32_t line) const noexcept {
        if (line <= first) return line;
        const std::int64_t moved_first = static_cast<std::int64_t>(after) + delta;
        if (line >= after) return static_cast<std::uint32_t>(line + delta);
        return static_cast<std::uint32_t>(std::min<std::int64_t>(line, moved_first - 1));
    }
    bool moves() const noexcept { return delta != 0; }
};

// The walk's state at a statement boundary (defined by the checker).
struct CheckState;

// Moves the lines a kept state holds by each of `shifts` in turn.  A state
// that holds a message naming a line that may have moved can no longer be
// taken up or matched (usable() turns false).
void shift_state(CheckState& state, std::span<const LineShift> shifts);
bool usable(const CheckState& state) noexcept;

// Findings held back (behind a use of a name not defined yet) are counted
// from the start of the walk; a finding reported from among them comes with
// its number (kNotHeld: reported as it was made).
constexpr std::uint64_t kNotHeld = UINT64_MAX;
using HeldReport = std::function<void(const Diagnostic&, std::uint64_t held)>;

// The number of the first finding a kept state holds back.
std::uint64_t first_held(const CheckState& state) noexcept;

// A finding held back at a boundary that differs from the one held at the
// same place of the ring in a kept state, where the two rings differ in
// nothing else: `index` counts from the ring's first.  When reported later
// it comes out as the kept one did, but for its place, its severity and
// (where the walk did not rewrite it, as a later definition of the name
// does) its code, message and replacement, which are this one's.
struct HeldChange {
    std::size_t index;
    Diagnostic before, now;  // as the kept state and the walk hold it
};

// A statement boundary the check passes where it can be taken up again:
// the next line to read (from 1) and the offset of its first byte.
class CheckBoundary {
public:
    virtual std::uint32_t line() const noexcept = 0;
    virtual std::uint64_t offset() const noexcept = 0;
    // A copy of the state here.
    virtual std::shared_ptr<CheckState> state() const = 0;
    // Whether the state here is `before` with its lines moved by `shifts`,
    // but for findings held back that differ only in what they report
    // (given in `changed`).
    virtual bool same(const CheckState& before, std::span<const LineShift> shifts,
                      std::vector<HeldChange>& changed) const = 0;
    // The number of the first finding held back here.
    virtual std::uint64_t first_held() const noexcept = 0;

protected:
    ~CheckBoundary() = default;
};

// Where a check begins: a kept boundary and its state (null state: the
// script's start, line 1 at offset 0).
struct CheckStart {
    std::uint32_t line = 1;
    std::uint64_t offset = 0;
    const CheckState* state = nullptr;
};

// Checks the script `bytes` (under `name`) from `start` on as check_script
// would go on from there with the state kept, handing each finding to
// `report`; at every boundary where the walk can be taken up again calls
// `at`, which returns false to end the check there (the findings of the end
// of the script are then not made, and the held ones not reported).
CheckCounts check_from(std::string_view bytes, const std::string& name, const CheckSettings& settings, const CheckStart& start,
                       const HeldReport& report, const std::function<bool(const CheckBoundary&)>& at);

// A finding reported as held back, turned into what the walk now holds
// there (see HeldChange).
void apply_held_change(Diagnostic& reported, const HeldChange& change);
// The same, of the findings a kept state (its lines moved to the walk's)
// still holds back: `first` is, in the state's numbers, the held finding
// the changes' indexes count from.
void apply_held_changes(CheckState& state, std::uint64_t first, std::span<const HeldChange> changes);

// Whether the message of `d` names a line of the script (so that moving the
// lines changes its words, not only its place).
bool message_names_line(const Diagnostic& d) noexcept;


// The findings in the command's form, appended to a text as they come:
// begin, then each finding, then end.  The text form ends with a line that
// counts the findings by severity ("check: 1 error, 2 warnings, 1 note"; no
// line when there are none), JSON with the document's end; SARIF is one
// SARIF 2.1.0 log with one run, a result per finding.
enum class CheckFormat { Text, Json, Sarif };

class CheckWriter {
public:
    CheckWriter(bool json, bool color) noexcept : format_(json ? CheckFormat::Json : CheckFormat::Text), color_(color) {}
    CheckWriter(CheckFormat format, bool color) noexcept : format_(format), color_(color) {}
    void begin(std::string& out) const;
    void add(std::string& out, const Diagnostic& d);
    // The same, written to `out` (`scratch` is room for the JSON forms).
    void add(Output& out, const Diagnostic& d, std::string& scratch);
    void end(std::string& out);

private:
    // Counts the finding by its severity.
    void tally(const Diagnostic& d) noexcept { ++counts_[static_cast<int>(d.severity) < 3 ? static_cast<int>(d.severity) : 0]; }

    // SARIF: writes the finding held back for its notes, with them.
    void write_held(std::string& out);

    CheckFormat format_;
    bool color_;
    std::optional<Diagnostic> held_;
    std::vector<Diagnostic> related_;
    bool first_ = true;
    std::size_t counts_[3] = {0, 0, 0};  // by severity
};

// The SARIF result object of one finding, without a line end; `notes` (of
// the finding) become its related locations.
void append_sarif_result(std::string& out, const Diagnostic& d, std::span<const Diagnostic> notes = {});

// The exit status of `tamsel check` for the counts: 0 nothing found, 1
// findings, 2 the walk stopped.
int check_outcome(const CheckCounts& counts) noexcept;

// How `tamsel check` reads a script: --lf and --system.
struct CheckSettings {
    bool lf = false;
    std::vector<std::string> system;
    CheckFilter filter;  // -W no-CODE, -W error
};

// The script at `path` opened for a check; null, with the "cannot-open"
// diagnostic in `failure`, when it cannot be.
std::unique_ptr<ScriptStream> open_for_check(const std::string& path, bool lf, Diagnostic& failure);

// Checks the script of `stream`, handing every finding to `report`;
// returns the outcome (2 also when a statement ran out of memory).
int check_stream(ScriptStream& stream, const CheckSettings& settings, const Report& report);


// How a failure of the library is named and placed (the command's failures
// are described so too).

// The code and the message (texts quoted in the escaped form, cut to a
// readable length) of a failure of the library; any other exception is
// "failure" with its own words, std::bad_alloc "out-of-memory".
void describe_failure(const std::exception& e, std::string& code, std::string& message);

// The code of a failure of the library of this kind (Code::Failure for a
// kind it does not know): what describe_failure gives, and what the Windows
// filter gives a structured exception of that kind.
Code code_of(ErrorKind kind) noexcept;

// Where a failure of a statement belongs: for a number that does not
// convert, where the failure says it stands in the statement's value (read
// with the library's scan), else the start of the statement's value (a
// column already set is kept).  Sets `line` and `column`; returns the end
// column (behind the number's text on its line), 0 when not known.
std::uint32_t locate_failure(const Statement& s, const StatementLines& lines, const std::exception& e, std::uint32_t& line,
                             std::uint32_t& column);

// A script that cannot be opened, as the diagnostic "cannot-open" under its
// name ("<stdin>" for "-").
Diagnostic cannot_open(const std::string& path, const std::exception& e);

// A failure of putting a value into a command, as a diagnostic: `what`
// names the value, the failure's message follows.
Diagnostic fill_failure(const std::exception& e, const std::string& what);

// Where the bytes of a keyword statement's value stand in its lines, as the
// library's scan reads them: for byte `offset` of the value, its line and
// column (bytes from 1); false where no byte of the script gave it (a
// character code's byte gives the place of its "#").
class ValuePlaces {
public:
    ValuePlaces(const Statement& s, const StatementLines& lines);
    ~ValuePlaces();
    bool place(std::size_t offset, std::uint32_t& line, std::uint32_t& column) const;

private:
    struct Map;
    std::unique_ptr<Map> map_;
    std::uint32_t first_ = 0;
};

// A diagnostic of the command of `code` (its severity from the catalogue).
Diagnostic command_diagnostic(Code code, std::string file, std::string message);

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_CHECK_CHECK_HPP
