// Memory failure at every request of a job: with the memory manager refusing
// its N-th request, for every N the job covers, the routine in flight raises
// "Out of memory", the host's variables stay valid (what was changed before
// the failure may stay changed), and once the host releases them every block
// is back.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tamsel/tamsel.hpp"

using tamsel::Table;
using tamsel::Text;

namespace {

// Describes a text, checking that it is a well-formed block the host holds.
std::string describe(const Text& t) {
    if (t.get() == nullptr) return "''";
    EXPECT_GE(t.ref_count(), 1) << "a host text with no reference of its own";
    EXPECT_EQ(t.data()[t.size()], '\0') << "the NUL behind the last character";
    return "'" + t.str() + "'";
}

std::string describe(const Table& t) {
    std::string s = "[";
    for (std::size_t i = 0; i < t.size(); ++i) {
        s += describe(Text::share(t.get()[i].Name)) + "=" + describe(Text::share(t.get()[i].Value)) + " ";
    }
    return s + "]";
}

// The host's variables that a job works on.
struct HostVars {
    Text line, value, output, kept;
    Table dynamic, special, system, kept_table;
    std::optional<tamsel::ScriptFile> file;

    std::string describe_all() const {
        return describe(line) + describe(value) + describe(output) + describe(kept) + describe(dynamic) +
               describe(special) + describe(system) + describe(kept_table);
    }
};

// Runs `job` once on fresh variables to count its memory requests and note
// its outcome, then once for every N with the N-th request refused.  Where
// the library does without the refused block (an optional shrink), the job
// must end exactly as the full run did.
void sweep(const std::function<void(HostVars&)>& setup, const std::function<void(HostVars&)>& job) {
    const int64_t baseline = TamselMMLiveBlocks();
    std::string full;
    int64_t requests = 0;
    {
        HostVars v;
        setup(v);
        const int64_t before = TamselMMRequests();
        job(v);
        requests = TamselMMRequests() - before;
        full = v.describe_all();
    }
    ASSERT_EQ(TamselMMLiveBlocks(), baseline) << "the full run leaks";
    ASSERT_GT(requests, 0);
    ::testing::Test::RecordProperty("requests", std::to_string(requests));

    int64_t raised = 0;
    for (int64_t n = 1; n <= requests; ++n) {
        {
            HostVars v;
            setup(v);
            TamselMMFailRequest(static_cast<int32_t>(n));
            bool out_of_memory = false;
            try {
                job(v);
            } catch (const tamsel::OutOfMemoryError& e) {
                EXPECT_STREQ(e.what(), "Out of memory");
                out_of_memory = true;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "request " << n << " raised " << e.what();
            }
            TamselMMFailRequest(0);
            const std::string after = v.describe_all();
            if (out_of_memory) ++raised;
            else EXPECT_EQ(after, full) << "request " << n << " was refused, the job went on and ended otherwise";
        }
        ASSERT_EQ(TamselMMLiveBlocks(), baseline) << "leak after refusing request " << n << " of " << requests;
    }
    EXPECT_GT(raised, requests / 2) << "most refusals must reach the host";
}

// The text helpers and the table operations, on texts and tables the host
// shares, so that every copy-before-change path is taken.
TEST(OutOfMemory, TextHelpersAndTables) {
    sweep(
        [](HostVars& v) {
            v.line = Text("  \t  a line with blanks in front");
            v.kept = v.line;
            for (int i = 0; i < 20; ++i) v.dynamic.push(std::string(static_cast<std::size_t>(i % 5), 'n') + std::to_string(i), "v");
            v.kept_table = v.dynamic.share();
        },
        [](HostVars& v) {
            DeleteSpacing(v.line.var());
            Symb(v.output.var(), '0', 300);
            SortDynamicMacroses(v.dynamic.var());
            Text name("nnn3");
            EXPECT_GE(FindMacroInStack(name.get(), v.dynamic.var()), 0);
        });
}

// A small script read line by line, its words recognised and its literal
// values read, blocks across lines included.
TEST(OutOfMemory, ReadingAndRecognition) {
    sweep(
        [](HostVars& v) {
            v.file = tamsel::ScriptFile::memory(
                ";comment\n\ndefine \"name\" | {\n  \"a\" #42\n  {\n \"nested\"\n }\n} + \"tail\" ; rest\n"
                "setnr\t\"12\"\nundefine \"name\"\n");
        },
        [](HostVars& v) {
            for (LineRead(v.line.var(), v.file->get()); !v.line.empty() && v.line.data()[0] != ';';
                 LineRead(v.line.var(), v.file->get())) {
                v.kept = v.line;  // the host keeps a second reference to the line
                if (ApplCommand(v.line.var()) == 0) Identifer(v.line.var());
                GetStrValue(v.value.var(), v.line.var(), v.file->get());
                v.output = v.value;
            }
        });
}

}  // namespace
