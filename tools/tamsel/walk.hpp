// Walking a script as a host does.
//
// The host reads the next significant line with LineRead until the input
// ends, hands the rest of a "define" or "undefine" line to AddDynamicMacros
// or DeleteDynamicMacros, and for a device keyword line reads the literal
// value behind the keyword with GetStrValue and expands it with ProcessMacros
// into the keyword's command text.
//
// Header only, so that the walk benchmark measures exactly this code.
#ifndef TAMSEL_TOOL_WALK_HPP
#define TAMSEL_TOOL_WALK_HPP

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tamsel/tamsel.hpp"

namespace tamsel::tool {

// The run-time placeholders, by the kind FindSysMacro takes for each.
inline constexpr std::array<std::string_view, 3> kPlaceholders = {
    "%nn%", "%@b1,b2,b3,b4,b5,b6,b7,b8%", "%@p1,p2,p3,p4,p5,p6,p7,p8%"};

// The device keywords by number; 0 is no keyword.
inline constexpr std::array<std::string_view, 16> kKeywords = {
    "",         "firstinit", "devok",     "deverror",   "initdev",  "initansw",
    "profinfo", "profinfoansw", "profw",  "profr",      "settimeout", "setinchan",
    "setinprior", "messigon", "messigoff", "setnr"};

// The host's three tables.
struct Tables {
    Table special;
    Table system;
    Table dynamic;

    // The system table of this host: the entries at index 0 and 1, which the
    // expansion never tries, hold nothing (empty name and value); the three
    // placeholders stand from index 2 on, followed by `own` names of the host,
    // so all of them are copied whole into the command texts.
    explicit Tables(const std::vector<std::string>& own = {}) {
        system.push("", "");
        system.push("", "");
        for (std::string_view p : kPlaceholders) system.push(p, "");
        for (const std::string& name : own) system.push(name, "");
    }
};

enum class LineKind { Define, Undefine, Keyword, Other };

// One significant line of the script and what the walk made of it.
struct Statement {
    std::uint32_t line = 0;   // number of the significant line (from 1)
    LineKind kind = LineKind::Other;
    std::uint8_t number = 0;  // keyword number 1 to 15
    Text rest;                // the line behind the word; the whole line for Other
    Text value;               // Keyword: the literal value behind the keyword
    Text command;             // Keyword: the value expanded, the command text
    Text left;                // Keyword: what the literal value left of the line
    std::uint32_t last_line = 0;  // the last line the statement took from the file
};

class Walker {
public:
    Walker(TamselScriptFile& file, Tables& tables) noexcept : file_(file), tables_(tables) {}

    // Reads the next significant line and tells what it is; false when the
    // input has ended.
    bool read(Statement& s) {
        at_ = file_.lines_read + 1;
        LineRead(line_.var(), &file_);
        if (line_.empty() || line_.data()[0] == ';') return false;
        s.line = at_ = file_.lines_read;
        s.number = 0;
        s.value.reset();
        s.command.reset();
        s.left.reset();
        if (const std::uint8_t directive = ApplCommand(line_.var())) {
            s.kind = directive == 1 ? LineKind::Define : LineKind::Undefine;
        } else if ((s.number = Identifer(line_.var())) != 0) {
            s.kind = LineKind::Keyword;
        } else {
            s.kind = LineKind::Other;
        }
        s.rest = line_;
        s.last_line = s.line;
        return true;
    }

    // Hands the statement to the library.
    void perform(Statement& s) {
        switch (s.kind) {
        case LineKind::Define:
            AddDynamicMacros(s.rest.get(), tables_.dynamic.var(), tables_.special.var(), tables_.system.var(), &file_);
            break;
        case LineKind::Undefine:
            DeleteDynamicMacros(s.rest.get(), tables_.dynamic.var(), &file_);
            break;
        case LineKind::Keyword:
            s.left = s.rest;
            GetStrValue(s.value.var(), s.left.var(), &file_);
            ProcessMacros(s.command.var(), s.value.get(), tables_.special.var(), tables_.system.var(),
                          tables_.dynamic.var());
            break;
        case LineKind::Other: break;
        }
        s.last_line = file_.lines_read;
    }

    // Reads and performs the next statement; false when the input has ended.
    bool step(Statement& s) {
        if (!read(s)) return false;
        perform(s);
        return true;
    }

    // The line a failure belongs to: the statement being handled, or the
    // line being looked for by LineRead.
    std::uint32_t failure_line() const noexcept { return at_; }

private:
    TamselScriptFile& file_;
    Tables& tables_;
    Text line_;
    std::uint32_t at_ = 0;
};

}  // namespace tamsel::tool

#endif  // TAMSEL_TOOL_WALK_HPP
