// Host kit: the walk of a script, the loop every host runs.
//
// A host reads the next significant line with LineRead until the input ends
// (an empty line or one that starts with ";" means the end), hands the rest of
// a "define" or "undefine" line to AddDynamicMacros or DeleteDynamicMacros,
// and for a device keyword line reads the literal value behind the keyword
// with GetStrValue and expands it with ProcessMacros into the keyword's
// command text.  tamsel::Walker is that loop, one statement at a time:
//
//     tamsel::ScriptFile file = tamsel::ScriptFile::open("device.tsl");
//     tamsel::Tables tables;                  // the three placeholders protected
//     tamsel::Walker walker(file, tables);
//     tamsel::Statement s;
//     while (walker.step(s))
//         if (s.kind == tamsel::LineKind::Keyword) send(s.number, s.command.view());
//
// step() is read() then perform(); a host that looks at a statement before
// the library takes it (a checker, a tracer) calls the two itself.  The
// routines' failures pass through unchanged (see tamsel/errors.hpp); a host
// that catches one may call read() again and goes on with the line behind
// what the failing routine had read.  failure_line() tells the line a failure
// belongs to.
//
// The walker works over the host's three table variables (TamselTable*, NULL
// for an empty table whose definitions are dropped, as the routines take
// them); tamsel::Tables, or three tamsel::Table, are one way to hold them.
//
// The end of the walk.  The walk ends where LineRead hands back the end of
// the input (an empty line, or one that starts with ";"), and where a read
// cannot get past a failure: when LineRead fails exactly as the walk's last
// failure did (the same kind, code and message) with no line read since, the
// input is taken to have ended there.  So a read failure is thrown once; the
// next read() tries again, and if it fails the same way it returns false (the
// end) instead of throwing.  A host that goes on behind each failure (the
// loop of the C surface, Python's iteration) therefore ends on a file whose
// reads keep failing (a directory, a device that has gone).  Once ended,
// read() and step() return false without reading.
//
// The names and numbers of the language's words are the constants of
// tamsel/keywords.h, here as arrays of std::string_view indexed by number.
#ifndef TAMSEL_HOST_WALKER_HPP
#define TAMSEL_HOST_WALKER_HPP

#include "tamsel/detail/cxx20.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tamsel/errors.hpp"
#include "tamsel/host/script_file.hpp"
#include "tamsel/host/table.hpp"
#include "tamsel/host/text.hpp"
#include "tamsel/keywords.h"
#include "tamsel/tamsel.h"

namespace tamsel {

// The directives by the number ApplCommand returns; entry 0 is "".
inline constexpr std::array<std::string_view, TAMSEL_DIRECTIVE_COUNT + 1> directive_names = TAMSEL_DIRECTIVE_NAMES;
// The device keywords by the number Identifer returns; entry 0 is "".
inline constexpr std::array<std::string_view, TAMSEL_KEYWORD_COUNT + 1> keyword_names = TAMSEL_KEYWORD_NAMES;
// The run-time placeholders by the kind FindSysMacro takes for each.
inline constexpr std::array<std::string_view, TAMSEL_PLACEHOLDER_COUNT> placeholder_names = TAMSEL_PLACEHOLDER_NAMES;

// The word of a keyword number; "" for 0 and for numbers above 15.
constexpr std::string_view keyword_name(unsigned number) noexcept {
    return number < keyword_names.size() ? keyword_names[number] : std::string_view();
}

// The number of a keyword word as written in lower case; 0 for any other
// text.  (Identifer also takes capitals and a word run into what follows it;
// this is the exact lookup a host needs for a name given by its user.)
constexpr unsigned keyword_number(std::string_view word) noexcept {
    for (unsigned i = 1; i < keyword_names.size(); ++i)
        if (keyword_names[i] == word) return i;
    return 0;
}

// Makes `*system` the system table of a plain host: the entries at index 0
// and 1, which the expansion never tries, hold nothing (empty name and
// value); the three placeholders stand from index 2 on, followed by the
// host's `own` names (each a name and its length), so all of them are copied
// whole into the command texts.  What the variable held is given up first.
// The tamsel command's table and tamsel_table_standard_system of the C
// surface are this one.  Nothing throws: Outcome::OutOfMemory leaves the
// variable empty.
inline detail::Outcome standard_system_table(TamselTable* system, const std::string_view* own,
                                             std::size_t own_count) noexcept {
    detail::truncate_table(system, 0);
    const std::size_t count = 2 + placeholder_names.size() + own_count;
    if (const detail::Outcome o = detail::resize_table(system, count); o != detail::Outcome::Done) return o;
    const auto fill = [&](std::size_t i, std::string_view name) {
        if (name.empty()) return true;
        char* text = detail::alloc_text(name.size());
        if (text == nullptr) return false;
        std::memcpy(text, name.data(), name.size());
        (*system)[i].Name = text;
        return true;
    };
    bool filled = true;
    for (std::size_t i = 0; i < placeholder_names.size(); ++i) filled = filled && fill(2 + i, placeholder_names[i]);
    for (std::size_t i = 0; i < own_count; ++i) filled = filled && fill(2 + placeholder_names.size() + i, own[i]);
    if (filled) return detail::Outcome::Done;
    detail::truncate_table(system, 0);
    return detail::Outcome::OutOfMemory;
}

// The host's three tables.
struct Tables {
    Table special;
    Table system;
    Table dynamic;

    // The system table of a plain host: the entries at index 0 and 1, which
    // the expansion never tries, hold nothing (empty name and value); the
    // three placeholders stand from index 2 on, followed by the host's `own`
    // names, so all of them are copied whole into the command texts.
    // (standard_system_table.)  Throws OutOfMemoryError.
    Tables() : Tables(std::vector<std::string>{}) {}
    explicit Tables(const std::vector<std::string>& own) {
        const std::vector<std::string_view> names(own.begin(), own.end());
        if (standard_system_table(system.var(), names.data(), names.size()) != detail::Outcome::Done)
            throw OutOfMemoryError();
    }
};

// Gives the library the host's word (TamselMMVouch; the word is described in
// tamsel_mm.h) that the three tables stand, record for record, as the
// library's last call on them left them.
inline void vouch_for(TamselTable special, TamselTable system, TamselTable dynamic) noexcept {
    const void* const tables[3] = {special, system, dynamic};
    TamselMMVouch(tables, 3);
}
inline void vouch_for(const Table& special, const Table& system, const Table& dynamic) noexcept {
    vouch_for(special.get(), system.get(), dynamic.get());
}

// Ends what the library keeps for these tables on the host's word
// (TamselMMGiveBack): afterwards it holds no reference on their texts.
inline void give_back(TamselTable special, TamselTable system, TamselTable dynamic) noexcept {
    const void* const tables[3] = {special, system, dynamic};
    int32_t n = 0;
    const void* given[3];
    for (const void* t : tables)
        if (t != nullptr) given[n++] = t;
    if (n != 0) TamselMMGiveBack(given, n);
}
inline void give_back(const Table& special, const Table& system, const Table& dynamic) noexcept {
    give_back(special.get(), system.get(), dynamic.get());
}

enum class LineKind { Define, Undefine, Keyword, Other };

// One significant line of the script and what the walk made of it.
struct Statement {
    std::uint32_t line = 0;       // number of the statement's line (from 1)
    LineKind kind = LineKind::Other;
    std::uint8_t number = 0;      // Keyword: its number, 1 to 15
    Text rest;                    // the line behind the word; the whole line for Other
    std::uint32_t column = 0;     // where `rest` begins on the statement's first line (from 1;
                                  // 1 for Other): where a keyword's value or a definition begins
    Text value;                   // Keyword: the literal value behind the keyword
    Text command;                 // Keyword: the value expanded, the command text
    Text left;                    // Keyword: what the literal value left of the line
    std::uint32_t last_line = 0;  // the last line the statement took from the file
};

class Walker {
public:
    // Over the host's three table variables, which must stay where they are
    // while the walker walks; any of them may be NULL (an empty table).
    Walker(TamselScriptFile& file, TamselTable* special, TamselTable* system, TamselTable* dynamic) noexcept
        : file_(file), special_(special), system_(system), dynamic_(dynamic) {}
    Walker(TamselScriptFile& file, Table& special, Table& system, Table& dynamic) noexcept
        : Walker(file, special.var(), system.var(), dynamic.var()) {}
    Walker(TamselScriptFile& file, Tables& tables) noexcept
        : Walker(file, tables.special, tables.system, tables.dynamic) {}
    Walker(ScriptFile& file, Tables& tables) noexcept : Walker(*file.get(), tables) {}
    ~Walker() { close(); }
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    // Gives back what the library keeps of the tables on this walk's word
    // (nothing when keep_tables was never on); the walker may walk on, and
    // keeps again from its next statement on where keep_tables stays on.
    // (The tables as the walk's last routine left them, also when the host
    // has released them since.)
    void close() noexcept {
        if (kept_ && seen_) {
            give_back(value_of(special_), value_of(system_), value_of(dynamic_));
            give_back(left_[0], left_[1], left_[2]);
        }
        seen_ = false;
        // The texts the walk kept to write over.
        for (Text* t : {&line_, &spare_value_, &spare_command_}) (void)detail::release_text(t->release());
    }

    // The host's promise that, while this walker walks, the three tables
    // change through its steps alone: nothing else writes, adds, removes or
    // reorders an entry of them between two statements.  The walker then
    // gives the library the host's word for them before each statement but
    // the first (tamsel_mm.h tells what the library keeps on it), and the
    // walk costs time for its text, not for its tables.  close() and the
    // destructor give back what was kept.  Off by default.
    void keep_tables(bool kept) noexcept { kept_ = kept; }

    // Reads the next significant line and tells what it is; false when the
    // input has ended (see "The end of the walk" above).  Throws what
    // LineRead, ApplCommand and Identifer throw.
    bool read(Statement& s) {
        at_ = file_.lines_read + 1;
        if (ended_) return false;
        try {
            LineRead(line_.var(), &file_);
        } catch (const Error& e) {
            if (same_as_last(e)) {
                ended_ = true;
                return false;
            }
            note(e);
            throw;
        }
        if (line_.empty() || line_.data()[0] == ';') {
            ended_ = true;
            return false;
        }
        s.line = at_ = file_.lines_read;
        s.number = 0;
        // The last statement's value and command wait, out of the statement,
        // to lend their blocks to the next ones (see perform()).
        spare_value_ = std::move(s.value);
        spare_command_ = std::move(s.command);
        s.left.reset();
        const std::size_t whole = line_.size();
        try {
            if (const std::uint8_t directive = ApplCommand(line_.var())) {
                s.kind = directive == TAMSEL_DIRECTIVE_DEFINE ? LineKind::Define : LineKind::Undefine;
            } else if ((s.number = Identifer(line_.var())) != 0) {
                s.kind = LineKind::Keyword;
            } else {
                s.kind = LineKind::Other;
            }
        } catch (const Error& e) {
            note(e);
            throw;
        }
        // Recognition takes the word and the spacing behind it from the
        // front of the line and leaves the rest as it stood.
        s.column = static_cast<std::uint32_t>(whole - line_.size() + 1);
        // Handed over, not shared (no locked update of a count), in exchange
        // for the last statement's rest: the next LineRead writes over that
        // one where the walk holds it alone and its block has room.
        std::swap(s.rest, line_);
        s.last_line = s.line;
        return true;
    }

    // Hands the statement to the library: defines, undefines, or reads the
    // keyword's value and expands it.  Nothing for Other.  Throws what the
    // routines throw; the tables stay as the failing routine left them.
    void perform(Statement& s) {
        try {
            switch (s.kind) {
            case LineKind::Define:
                vouch();
                AddDynamicMacros(s.rest.get(), dynamic_, special_, system_, &file_);
                break;
            case LineKind::Undefine:
                vouch();
                DeleteDynamicMacros(s.rest.get(), dynamic_, &file_);
                break;
            case LineKind::Keyword:
                s.left = s.rest;
                // The routines write over an output text that the walk alone
                // holds, where it has room, instead of taking a new block and
                // freeing the old one.  Both empty the output first, so a
                // failure never leaves the last statement's text behind.
                s.value = std::move(spare_value_);
                GetStrValue(s.value.var(), s.left.var(), &file_);
                vouch();
                if (spare_command_.ref_count() == 1) s.command = std::move(spare_command_);
                ProcessMacros(s.command.var(), s.value.get(), special_, system_, dynamic_);
                break;
            case LineKind::Other: break;
            }
        } catch (const Error& e) {
            note(e);
            left();
            throw;
        }
        left();
        s.last_line = file_.lines_read;
    }

    // Reads and performs the next statement; false when the input has ended.
    bool step(Statement& s) {
        if (!read(s)) return false;
        perform(s);
        return true;
    }

    // True once the walk has ended: read() returns false from then on.
    bool ended() const noexcept { return ended_; }

    // The line a failure belongs to: the statement being handled (its first
    // line, for one that spans a block), or the line LineRead was looking for.
    // After the end, the line behind the last one read.
    std::uint32_t failure_line() const noexcept { return at_; }

    TamselScriptFile& file() noexcept { return file_; }

private:
    static TamselTable value_of(const TamselTable* var) noexcept { return var != nullptr ? *var : nullptr; }

    // Before a routine that takes the tables: gives the library the host's
    // word for them once a routine of this walk has met them (before that
    // they may hold what the host put there), and counts them met from this
    // routine on, even if it fails.
    void vouch() noexcept {
        if (kept_ && seen_) {
            left();
            vouch_for(left_[0], left_[1], left_[2]);
        }
        seen_ = true;
    }

    // Notes the tables as they stand now, for close().  A table noted before
    // that is no longer among them (the host released or replaced it; or the
    // library moved it, whose view followed) is given back first: the library
    // may keep a view of it, which close() would no longer name.
    void left() noexcept {
        const TamselTable sp = value_of(special_), sy = value_of(system_), dy = value_of(dynamic_);
        if (sp != left_[0] || sy != left_[1] || dy != left_[2]) moved_to(sp, sy, dy);
    }
    // (Seldom: a table moved.)
    void moved_to(TamselTable sp, TamselTable sy, TamselTable dy) noexcept {
        if (kept_ && seen_) {
            const void* gone[3];
            int32_t n = 0;
            for (const TamselTable t : left_)
                if (t != nullptr && t != sp && t != sy && t != dy) gone[n++] = t;
            if (n != 0) TamselMMGiveBack(gone, n);
        }
        left_[0] = sp;
        left_[1] = sy;
        left_[2] = dy;
    }

    // The walk's last failure, kept to tell a read that cannot get past it.
    void note(const Error& e) noexcept {
        failed_ = true;
        failed_kind_ = e.kind();
        failed_code_ = e.code();
        failed_at_ = file_.lines_read;
        try {
            failed_message_ = e.message();
        } catch (...) {
            failed_ = false;  // without its message it cannot be told again
        }
    }
    bool same_as_last(const Error& e) const noexcept {
        return failed_ && failed_at_ == file_.lines_read && failed_kind_ == e.kind() && failed_code_ == e.code() &&
               failed_message_ == e.message();
    }

    TamselScriptFile& file_;
    TamselTable* special_;
    TamselTable* system_;
    TamselTable* dynamic_;
    Text line_;           // the line being read: the last statement's rest until then
    Text spare_value_;    // the last statement's value and command, to be written over
    Text spare_command_;
    std::uint32_t at_ = 0;
    bool kept_ = false;
    TamselTable left_[3] = {nullptr, nullptr, nullptr};
    bool seen_ = false;
    bool ended_ = false;
    bool failed_ = false;
    ErrorKind failed_kind_ = ErrorKind::InOut;
    std::int32_t failed_code_ = 0;
    std::uint32_t failed_at_ = 0;
    std::string failed_message_;
};

}  // namespace tamsel

#endif  // TAMSEL_HOST_WALKER_HPP
