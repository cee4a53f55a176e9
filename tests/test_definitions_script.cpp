// A whole script walked through the exported routines as a host does, with the
// host kit's walker: each significant line is a directive, handed to the
// definition routines, or a device keyword, whose literal value is read and
// expanded into a command.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "table_entries.hpp"
#include "tamsel/tamsel.hpp"

using tamsel::ScriptFile;
using tamsel::Table;
using tamsel::Text;
using tamsel::test::Entries;
using tamsel::test::entries;

namespace {

// The walk through the host kit's walker, with a system table of its own.
struct Walk {
    tamsel::Tables tables;
    Table& dynamic = tables.dynamic;
    Table& special = tables.special;
    Table& system = tables.system;
    std::vector<std::pair<int, std::string>> commands;  // keyword number, expanded text
    std::vector<std::string> other_lines;               // lines that begin with no word

    Walk() { system = Table{{"sys0", ""}, {"sys1", ""}, {"%nn%", ""}}; }

    void run(ScriptFile& f) {
        tamsel::Walker walker(f, tables);
        tamsel::Statement s;
        while (walker.step(s)) {
            if (s.kind == tamsel::LineKind::Keyword) commands.emplace_back(s.number, s.command.str());
            else if (s.kind == tamsel::LineKind::Other) other_lines.push_back(s.rest.str());
        }
    }
};

std::string crlf(std::string_view lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

const char* const kScript = R"(; device description
DEFINE  "%0%" | "#"
define "%%" | "%"

define "DEV" | "D1"
define	"CMD" | {
    "DEV:" ; the device prefix
    "SET"
}
; a second definition of DEV is refused, and its block is left to the host
define "DEV" | {
"ignored"
}
define "ALL" | "%$%1..3$CMD%$;%0%"
define "nn" | "N"
define "%%" | "second"
firstinit "ALL"
undefine "DEV"
undefine "missing"
devok "DEV ok%%"
setnr "nn=%nn%"
profinfoansw "answer" ; remark
PROFINFO {
"multi"
  "line"
}
messigon
)";

TEST(DefinitionScript, DefinitionsAndKeywordsWalkedAsAHostDoes) {
    const std::int64_t live = TamselMMLiveBlocks();
    {
        ScriptFile f = ScriptFile::memory(crlf(kScript));
        Walk w;
        w.run(f);

        EXPECT_EQ(entries(w.special), (Entries{{"%0%", "#"}, {"%%", "%"}}));
        EXPECT_EQ(entries(w.dynamic),
                  (Entries{{"CMD", "D1:SET"}, {"ALL", "D1:SET1;D1:SET2;D1:SET3;"}, {"nn", "N"}}));
        EXPECT_EQ(entries(w.system), (Entries{{"sys0", ""}, {"sys1", ""}, {"%nn%", ""}}));
        EXPECT_EQ(w.commands, (std::vector<std::pair<int, std::string>>{{1, "D1:SET1;D1:SET2;D1:SET3;"},
                                                                        {2, "DEV ok%"},
                                                                        {15, "N=%nn%"},
                                                                        {7, "answer"},
                                                                        {6, "multiline"},
                                                                        {13, ""}}));
        EXPECT_EQ(w.other_lines, (std::vector<std::string>{"\"ignored\"", "}"}));
    }
    EXPECT_EQ(TamselMMLiveBlocks(), live);
}

}  // namespace
