// Memory failure at every request of a job: with the memory manager refusing
// its N-th request, for every N the job covers, the routine in flight raises
// "Out of memory", the host's variables stay valid (what was changed before
// the failure may stay changed), and once the host releases them every block
// is back.  The same for the C++ heap, from which the library takes some
// temporaries of its own (the expansion's index): its N-th allocation fails.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <typeinfo>
#include <string>
#include <vector>

#include "tamsel/host/variant.hpp"
#include "tamsel/tamsel.hpp"

using tamsel::Table;
using tamsel::Text;

// The program's operator new, which also serves the library and the memory
// manager: while armed, the allocation numbered `g_new_fail_at` fails once
// (every one fails while `g_new_fail_all` is set); `g_new_count` counts them.
namespace {
std::atomic<bool> g_new_fail_all{false};
std::atomic<bool> g_new_armed{false};
std::atomic<std::int64_t> g_new_count{0};
std::atomic<std::int64_t> g_new_fail_at{0};
}  // namespace

void* operator new(std::size_t size) {
    if (g_new_armed.load(std::memory_order_relaxed)) {
        const std::int64_t n = g_new_count.fetch_add(1) + 1;
        if (n == g_new_fail_at.load() || g_new_fail_all.load()) throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return operator new(size, std::nothrow); }

// The matching deletes (the compiler cannot tell that these news use malloc).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// Counts the C++ heap allocations of a scope; with `fail_at` non-zero the
// allocation of that number fails.
class HeapRequests {
public:
    explicit HeapRequests(std::int64_t fail_at = 0) {
        g_new_count = 0;
        g_new_fail_at = fail_at;
        g_new_armed = true;
    }
    ~HeapRequests() { g_new_armed = false; }
    HeapRequests(const HeapRequests&) = delete;
    HeapRequests& operator=(const HeapRequests&) = delete;
    std::int64_t count() const { return g_new_count.load(); }
};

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
    tamsel::Variant number, text, wide;

    std::string describe_all() const {
        return describe(line) + describe(value) + describe(output) + describe(kept) + describe(dynamic) +
               describe(special) + describe(system) + describe(kept_table);
    }
};

// Which allocator a sweep refuses requests of.
enum class Refuse { MemoryManager, Heap };

// Runs `job` once on fresh variables to count its requests and note its
// outcome, then once for every N with the N-th request refused.  A refusal
// that the library can do without (a resize it replaces with a fresh block,
// an optional shrink) must leave the job ending exactly as the full run did;
// every other must reach the host as "Out of memory".
void sweep_one(Refuse refuse, const std::function<void(HostVars&)>& setup, const std::function<void(HostVars&)>& job) {
    const int64_t baseline = TamselMMLiveBlocks();
    std::string full;
    int64_t requests = 0;
    {
        HostVars v;
        setup(v);
        const int64_t before = TamselMMRequests();
        {
            HeapRequests heap;
            job(v);
            requests = refuse == Refuse::Heap ? heap.count() : TamselMMRequests() - before;
        }
        full = v.describe_all();
    }
    ASSERT_EQ(TamselMMLiveBlocks(), baseline) << "the full run leaks";
    ::testing::Test::RecordProperty(refuse == Refuse::Heap ? "heap_requests" : "requests", std::to_string(requests));

    int64_t raised = 0;
    for (int64_t n = 1; n <= requests; ++n) {
        {
            HostVars v;
            setup(v);
            bool out_of_memory = false;
            try {
                HeapRequests heap(refuse == Refuse::Heap ? n : 0);
                if (refuse == Refuse::MemoryManager) TamselMMFailRequest(static_cast<int32_t>(n));
                job(v);
            } catch (const tamsel::OutOfMemoryError& e) {
                EXPECT_STREQ(e.what(), "Out of memory");
                out_of_memory = true;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "refusing request " << n << " raised " << typeid(e).name() << ": " << e.what();
            }
            TamselMMFailRequest(0);
            const std::string after = v.describe_all();
            if (out_of_memory) ++raised;
            else EXPECT_EQ(after, full) << "request " << n << " was refused, the job went on and ended otherwise";
        }
        ASSERT_EQ(TamselMMLiveBlocks(), baseline) << "leak after refusing request " << n << " of " << requests;
    }
    if (refuse == Refuse::MemoryManager) {
        EXPECT_GT(raised, 0) << "no refusal reached the host";
    }
}

void sweep(const std::function<void(HostVars&)>& setup, const std::function<void(HostVars&)>& job) {
    sweep_one(Refuse::MemoryManager, setup, job);
    sweep_one(Refuse::Heap, setup, job);
}

// The text helpers and the table operations, on texts and tables the host
// shares, so that every copy-before-change path is taken.
TEST(OutOfMemory, TextHelpersAndTables) {
    sweep(
        [](HostVars& v) {
            v.line = Text("  \t  a line with blanks in front");
            v.kept = v.line;
            for (std::size_t i = 0; i < 20; ++i) v.dynamic.push(std::string(i % 5, 'n') + std::to_string(i), "v");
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

// Expansion with every kind of entry and blocks, the input shared with the
// output variable.
TEST(OutOfMemory, Expansion) {
    sweep(
        [](HostVars& v) {
            v.dynamic = Table{{"AB", "1"}, {"A", "2"}, {"long name", std::string(300, 'v')}};
            v.special = Table{{"%%", "P"}, {"%0%", "#"}};
            v.system = Table{{"s0", ""}, {"s1", ""}, {"%nn%", ""}};
            v.line = Text("AAB %% %nn% %$%1..3$A%$,long name%0% BA %$%08..11$[%$]%0%");
            v.output = v.line;
        },
        [](HostVars& v) {
            ProcessMacros(v.output.var(), v.line.get(), v.special.var(), v.system.var(), v.dynamic.var());
            ProcessMacros(v.value.var(), v.output.get(), v.special.var(), v.system.var(), v.dynamic.var());
        });
}

// With the C++ heap refusing everything, the memory manager still keeps
// account of every block it hands out: each block it moved can be freed.
// (Its registry once took the first room of each of its shards from the heap
// on first use, so a block moved to an unused shard went unregistered and its
// free was refused: a leak.  Run alone, as ctest runs it, most shards are
// unused when the heap starts failing.)
TEST(OutOfMemory, MemoryManagerKeepsItsAccountsWhenTheHeapFails) {
    constexpr int kBlocks = 400;
    static void* blocks[kBlocks];
    static int32_t freed[kBlocks];
    TamselFreeMem(TamselGetMem(16));  // at least one shard in use
    const int64_t live = TamselMMLiveBlocks();
    {
        HeapRequests heap;
        g_new_fail_all = true;
        for (int i = 0; i < kBlocks; ++i) blocks[i] = TamselGetMem(16 + i % 7);
        for (int i = 0; i < kBlocks; ++i)
            if (void* moved = blocks[i] ? TamselReallocMem(blocks[i], 4096 + 64 * (i % 50)) : nullptr)
                blocks[i] = moved;
        for (int i = 0; i < kBlocks; ++i) freed[i] = blocks[i] ? TamselFreeMem(blocks[i]) : 0;
        g_new_fail_all = false;
    }
    int got = 0;
    for (int i = 0; i < kBlocks; ++i) got += blocks[i] != nullptr;
    EXPECT_GT(got, 0);
    for (int i = 0; i < kBlocks; ++i) EXPECT_EQ(freed[i], 0) << "block " << i << " could not be freed";
    EXPECT_EQ(TamselMMLiveBlocks(), live);
}

// The walk of a whole script as a host does it, taking every routine: the
// definitions (into both tables, blocks across lines, values using earlier
// macros and repetition blocks), undefinitions, device keywords whose values
// are expanded and whose placeholders are filled in, and the table and text
// helpers on what the walk built.  The host shares the line it keeps and the
// dynamic table with a second holder, so every copy-before-change path runs.
constexpr std::string_view kWalkScript =
    "; a small device\n"
    "define \"A\" | \"1\"\n"
    "define \"AB\" | \"2\" \"A\"\n"
    "define \"%%\" | \"%\"\n"
    "define \"%0%\" | \"#\"\n"
    "define \"LONG\" | {\n"
    "  \"x\" #41 ; a remark\n"
    "  {\n"
    "    \"nested\"\n"
    "  }\n"
    "} + \"tail\"\n"
    "define \"A\" | \"refused\"\n"
    "setnr \"AAB %$%1..3$A%$,%0% %nn%\"\n"
    "profw \"pre %@b1,b2,b3,b4,b5,b6,b7,b8% \" + \"LONG\" \"%@p1,p2,p3,p4,p5,p6,p7,p8%\"\n"
    "undefine \"A\"\n"
    "undefine \"missing\"\n"
    "devok \"AB %% %$%08..10$[%$]%0%\"\n";

void walk_script(HostVars& v) {
    for (LineRead(v.line.var(), v.file->get()); !v.line.empty() && v.line.data()[0] != ';';
         LineRead(v.line.var(), v.file->get())) {
        v.kept = v.line;
        v.kept_table = v.dynamic.share();
        switch (ApplCommand(v.line.var())) {
        case 1: AddDynamicMacros(v.line.get(), v.dynamic.var(), v.special.var(), v.system.var(), v.file->get()); break;
        case 2: DeleteDynamicMacros(v.line.get(), v.dynamic.var(), v.file->get()); break;
        default: {
            EXPECT_NE(Identifer(v.line.var()), 0);
            GetStrValue(v.value.var(), v.line.var(), v.file->get());
            ProcessMacros(v.output.var(), v.value.get(), v.special.var(), v.system.var(), v.dynamic.var());
            FindSysMacro(v.output.var(), 0, v.output.get(), v.number.get());
            FindSysMacro(v.output.var(), 1, v.output.get(), v.text.get());
            FindSysMacro(v.output.var(), 2, v.output.get(), v.wide.get());
        }
        }
    }
    Text name("AB");
    EXPECT_GE(FindMacroInStack(name.get(), v.dynamic.var()), 0);
    SortDynamicMacroses(v.kept_table.var());
    DeleteSpacing(v.kept.var());
    Symb(v.value.var(), '0', 40);
}

TEST(OutOfMemory, WholeScriptWalk) {
    const auto setup = [](HostVars& v) {
        v.file = tamsel::ScriptFile::memory(kWalkScript);
        v.system = Table{{"", ""}, {"", ""}, {"%nn%", ""}, {"%@b1,b2,b3,b4,b5,b6,b7,b8%", ""}};
        v.number = tamsel::Variant::i4(7);
        v.text = tamsel::Variant::text("value");
        v.wide = tamsel::Variant::wide(u"w\u00e9");
    };
    {
        // The walk does what it should when nothing fails.
        HostVars v;
        setup(v);
        walk_script(v);
        ASSERT_EQ(v.dynamic.size(), 2u);
        EXPECT_EQ(v.dynamic.name(0), "LONG");
        EXPECT_EQ(v.dynamic.value(0), "x1nestedtail") << "#41 gave A, then expanded";
        EXPECT_EQ(v.special.size(), 2u);
        EXPECT_EQ(v.output, "21 % [08][09][10]");
    }
    sweep(setup, walk_script);
}

}  // namespace
