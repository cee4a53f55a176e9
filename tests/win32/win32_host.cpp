// A Windows host of the library, run under Wine in CI.
//
// It loads Tamsel.dll at run time as a host built with any compiler would,
// resolves every routine by name and by ordinal, and calls each one through
// its argument area as laid out by the export list.  On 32-bit Windows the
// arguments are pushed slot by slot, from the last to the first, and the
// routine must remove exactly those bytes.  On 64-bit Windows the slots are
// the platform's one convention: 64 bits each, the first four in registers,
// a variant passed by the address of a copy of the caller's, and the stack
// the caller's to clean; the check of the stack pointer holds all the same.  It checks an outcome of each routine, and each
// kind of failure as the structured exception with its code, parameters and
// message, with every block of the call's own given back.
//
//   win32_host      exit 0 when every check holds; Tamsel.dll lies beside it
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tamsel/host/structured.hpp"
#include "tamsel/tamsel.hpp"

#if defined(__i386__)
// One argument slot.
using Slot = std::uint32_t;

// Pushes `count` slots (slots[count-1] first), calls `routine`, and reports in
// `stack_change` how far the stack pointer ended up from where it was before
// the pushes: 0 when the routine removed exactly its arguments.  Returns eax.
extern "C" std::uint32_t __cdecl call_slots(FARPROC routine, const std::uint32_t* slots, std::uint32_t count,
                                            std::int32_t* stack_change);
__asm__(
    ".text\n"
    ".globl _call_slots\n"
    "_call_slots:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl 12(%ebp), %esi\n"
    "    movl 16(%ebp), %ecx\n"
    "    movl %esp, %ebx\n"
    "1:  testl %ecx, %ecx\n"
    "    jz 2f\n"
    "    decl %ecx\n"
    "    pushl (%esi,%ecx,4)\n"
    "    jmp 1b\n"
    "2:  call *8(%ebp)\n"
    "    movl %esp, %ecx\n"
    "    subl %ebx, %ecx\n"
    "    movl %ebx, %esp\n"
    "    movl 20(%ebp), %edx\n"
    "    movl %ecx, (%edx)\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebx\n"
    "    popl %ebp\n"
    "    ret\n");
#else
using Slot = std::uint64_t;

// Calls `routine` with `count` slots as its arguments (slots[0] first: the
// first four in rcx, rdx, r8 and r9, the rest on the stack above the
// registers' home area) and reports in `stack_change` how far the stack
// pointer ended up from where it was: 0 when the routine left it alone.
// Returns rax.
extern "C" std::uint64_t call_slots(FARPROC routine, const std::uint64_t* slots, std::uint32_t count,
                                    std::int32_t* stack_change);
__asm__(
    ".text\n"
    ".globl call_slots\n"
    ".def call_slots; .scl 2; .type 32; .endef\n"
    ".seh_proc call_slots\n"
    "call_slots:\n"
    "    pushq %rbp\n"
    "    .seh_pushreg %rbp\n"
    "    pushq %rbx\n"
    "    .seh_pushreg %rbx\n"
    "    pushq %rsi\n"
    "    .seh_pushreg %rsi\n"
    "    pushq %rdi\n"
    "    .seh_pushreg %rdi\n"
    "    pushq %r12\n"
    "    .seh_pushreg %r12\n"
    "    movq %rsp, %rbp\n"          // the frame: the unwind data find the saved registers from it
    "    .seh_setframe %rbp, 0\n"
    "    .seh_endprologue\n"
    "    movq %rcx, %r10\n"          // the routine
    "    movq %rdx, %rsi\n"          // the slots
    "    movl %r8d, %r11d\n"         // their count
    "    movq %r9, %r12\n"           // where the stack change goes
    "    leaq 1(%r11), %rax\n"       // room for max(count, 4) slots, 16-byte aligned
    "    cmpq $5, %rax\n"
    "    jae 1f\n"
    "    movq $5, %rax\n"
    "1:  andq $-2, %rax\n"
    "    shlq $3, %rax\n"
    "    subq %rax, %rsp\n"
    "    xorq %rcx, %rcx\n"          // every slot to its place; the first four go to registers too
    "2:  cmpq %r11, %rcx\n"
    "    jae 3f\n"
    "    movq (%rsi,%rcx,8), %rax\n"
    "    movq %rax, (%rsp,%rcx,8)\n"
    "    incq %rcx\n"
    "    jmp 2b\n"
    "3:  movq 0(%rsp), %rcx\n"
    "    movq 8(%rsp), %rdx\n"
    "    movq 16(%rsp), %r8\n"
    "    movq 24(%rsp), %r9\n"
    "    movq %rsp, %rbx\n"
    "    callq *%r10\n"
    "    movq %rsp, %rcx\n"
    "    subq %rbx, %rcx\n"
    "    movl %ecx, (%r12)\n"
    "    movq %rbp, %rsp\n"
    "    popq %r12\n"
    "    popq %rdi\n"
    "    popq %rsi\n"
    "    popq %rbx\n"
    "    popq %rbp\n"
    "    retq\n"
    ".seh_endproc\n");
#endif

namespace {

using tamsel::ScriptFile;
using tamsel::Table;
using tamsel::Text;

int failures = 0;

void check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "win32_host: %s\n", what.c_str());
        ++failures;
    }
}

// The export list: name, ordinal and argument bytes of every routine (on
// 32-bit Windows; on 64-bit Windows one 8-byte slot per parameter).
struct Routine {
    const char* name;
    WORD ordinal;
    std::uint32_t bytes;
};

#if defined(__i386__)
std::size_t slots_expected(const Routine& r) { return r.bytes / 4; }
#else
std::size_t slots_expected(const Routine& r) { return std::string_view(r.name) == "FindSysMacro" ? 4 : r.bytes / 4; }
#endif

constexpr Routine kRoutines[] = {
    {"FindSysMacro", 1, 28},       {"Symb", 2, 12},         {"SortDynamicMacroses", 3, 4},
    {"ProcessMacros", 4, 20},      {"LineRead", 5, 8},      {"Identifer", 6, 4},
    {"GetStrValue", 7, 12},        {"FindMacroInStack", 8, 8}, {"DeleteSpacing", 9, 4},
    {"DeleteDynamicMacros", 10, 12}, {"ApplCommand", 11, 4}, {"AddDynamicMacros", 12, 20},
};

// Garbage for the bits of a slot that an 8- or 16-bit parameter leaves unused.
constexpr Slot kHigh8 = static_cast<Slot>(0x5A5A5A5A5A5A5A00ull);
constexpr Slot kHigh16 = static_cast<Slot>(0xA5A5A5A5A5A50000ull);

Slot slot(const void* p) { return static_cast<Slot>(reinterpret_cast<std::uintptr_t>(p)); }

#if defined(__i386__)
// The four slots of a variant passed by value, in memory order.
std::vector<Slot> slots_of(const TamselVariant& v) {
    std::vector<Slot> s(4);
    std::memcpy(s.data(), &v, sizeof v);
    return s;
}
#else
// A variant passed by value is the address of a copy the caller made, which
// the routine may change: every call gets a copy of its own.
std::vector<Slot> slots_of(const TamselVariant& v) {
    static std::list<TamselVariant> copies;
    copies.push_back(v);
    return {slot(&copies.back())};
}
#endif

// FindSysMacro's argument area: output, kind, command, then the variant.
std::vector<Slot> find_sys_macro_slots(TamselText* output, std::uint8_t kind, const Text& command,
                                       const tamsel::Variant& value) {
    std::vector<Slot> s = {slot(output), kHigh8 | kind, slot(command.get())};
    const std::vector<Slot> v = slots_of(value.get());
    s.insert(s.end(), v.begin(), v.end());
    return s;
}

// What the vectored handler saw of the last structured exception the library
// raised, before any frame-based handler ran.
struct RaisedException {
    bool seen = false;
    DWORD flags = 0;
    DWORD parameters = 0;
    ULONG_PTR kind = 0, code = 0;
    const char* address = nullptr;
    std::string message;
};
RaisedException raised;

LONG CALLBACK watch_exceptions(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    if (r->ExceptionCode == TAMSEL_EXCEPTION_CODE) {
        raised.seen = true;
        raised.flags = r->ExceptionFlags;
        raised.parameters = r->NumberParameters;
        if (r->NumberParameters >= TAMSEL_EXCEPTION_PARAMETERS) {
            raised.kind = r->ExceptionInformation[TAMSEL_EXCEPTION_KIND];
            raised.code = r->ExceptionInformation[TAMSEL_EXCEPTION_IO_CODE];
            raised.address = reinterpret_cast<const char*>(r->ExceptionInformation[TAMSEL_EXCEPTION_MESSAGE]);
            raised.message = raised.address;
        }
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

class Library {
public:
    explicit Library(const std::wstring& path) : module_(LoadLibraryW(path.c_str())) {}
    ~Library() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool loaded() const { return module_ != nullptr; }
    HMODULE module() const { return module_; }
    // Unloads the library now; returns whether the system did.
    bool unload() {
        const bool ok = FreeLibrary(module_) != 0;
        module_ = nullptr;
        return ok;
    }

    FARPROC routine(const char* name) const { return GetProcAddress(module_, name); }

private:
    HMODULE module_;
};

// One call through the argument area, checked for stack balance.
struct Call {
    const Library& lib;
    const Routine& routine;

    Slot operator()(const std::vector<Slot>& slots) const {
        check(slots.size() == slots_expected(routine), std::string(routine.name) + ": the test passes the wrong bytes");
        std::int32_t change = 0;
        const Slot result =
            call_slots(lib.routine(routine.name), slots.data(), static_cast<std::uint32_t>(slots.size()), &change);
        check(change == 0, std::string(routine.name) + ": stack off by " + std::to_string(change) + " bytes");
        return result;
    }
};

const Routine& routine_named(std::string_view name) {
    for (const Routine& r : kRoutines)
        if (name == r.name) return r;
    std::fprintf(stderr, "win32_host: no routine %.*s\n", static_cast<int>(name.size()), name.data());
    std::exit(2);
}

// ---- Resolution ----------------------------------------------------------------

void check_resolution(const Library& lib) {
    for (const Routine& r : kRoutines) {
        const FARPROC by_name = GetProcAddress(lib.module(), r.name);
        const FARPROC by_ordinal = GetProcAddress(lib.module(), MAKEINTRESOURCEA(r.ordinal));
        check(by_name != nullptr, std::string(r.name) + " is not exported by name");
        check(by_name == by_ordinal, std::string(r.name) + " has another address under ordinal " +
                                         std::to_string(r.ordinal));
    }
    check(GetProcAddress(lib.module(), "Symb@12") == nullptr, "a decorated name is exported");
    check(GetProcAddress(lib.module(), "DllMain") == nullptr, "the entry point is exported");
}

// ---- Outcomes ------------------------------------------------------------------

// A short script walked as a host walks it: the directives go to the
// definition routines, a keyword line's value is read and expanded, and an
// end-of-file character ends the input.
void check_script_outcomes(const Library& lib) {
    const auto call = [&](const char* name) { return Call{lib, routine_named(name)}; };
    ScriptFile file = ScriptFile::memory(
        "; a device\r\n\r\ndefine \"ADDR\" | \"07\"\r\ndefine \"OLD\" | \"x\"\r\nundefine \"OLD\"\r\n"
        "initdev \"AT\" + #2B \"ADDR\"\r\n\x1A" "define \"LATE\" | \"1\"\r\n");
    Table dynamic, special, system{{"sys0", ""}, {"sys1", ""}};
    Text line;
    const auto next = [&] {
        call("LineRead")({slot(line.var()), slot(file.get())});
        return line.str();
    };

    const std::string first = next();
    check(first == "define \"ADDR\" | \"07\"", "LineRead: got \"" + first + "\"");
    const std::uint32_t define = call("ApplCommand")({slot(line.var())}) & 0xFF;
    check(define == 1 && line == "\"ADDR\" | \"07\"",
          "ApplCommand: define not recognised and removed, line \"" + line.str() + "\"");
    call("AddDynamicMacros")({slot(line.get()), slot(dynamic.var()), slot(special.var()), slot(system.var()),
                             slot(file.get())});
    next();
    call("ApplCommand")({slot(line.var())});
    call("AddDynamicMacros")({slot(line.get()), slot(dynamic.var()), slot(special.var()), slot(system.var()),
                             slot(file.get())});
    check(dynamic.size() == 2 && dynamic.name(0) == "ADDR" && dynamic.value(0) == "07" && dynamic.name(1) == "OLD",
          "AddDynamicMacros: the dynamic table does not hold ADDR and OLD, longest first");

    next();
    check((call("ApplCommand")({slot(line.var())}) & 0xFF) == 2, "ApplCommand: undefine not recognised");
    call("DeleteDynamicMacros")({slot(line.get()), slot(dynamic.var()), slot(file.get())});
    check(dynamic.size() == 1 && dynamic.name(0) == "ADDR", "DeleteDynamicMacros: OLD is still defined");

    next();
    const std::uint32_t keyword = call("Identifer")({slot(line.var())}) & 0xFF;
    check(keyword == 4 && line == "\"AT\" + #2B \"ADDR\"",
          "Identifer: initdev is not keyword 4, line \"" + line.str() + "\"");
    Text value;
    call("GetStrValue")({slot(value.var()), slot(line.var()), slot(file.get())});
    check(value == "AT+ADDR" && line.empty(), "GetStrValue: got \"" + value.str() + "\", rest \"" + line.str() + "\"");
    Text command;
    call("ProcessMacros")({slot(command.var()), slot(value.get()), slot(special.var()), slot(system.var()),
                          slot(dynamic.var())});
    check(command == "AT+07", "ProcessMacros: got \"" + command.str() + "\"");

    // CR LF mode, the default of the platform's text files: character 26
    // ends the input, so the line behind it is never read.
    const std::string last = next();
    check(last == ";", "LineRead: at the end of the script the line is not \";\" but \"" + last + "\"");
}

void check_outcomes(const Library& lib) {
    const auto call = [&](const char* name) { return Call{lib, routine_named(name)}; };

    Text placed("kept");
    const tamsel::Variant seven = tamsel::Variant::i4(7);
    call("FindSysMacro")(find_sys_macro_slots(placed.var(), 0, Text("SET %nn%;"), seven));
    check(placed == "SET 07;", "FindSysMacro: got \"" + placed.str() + "\"");
    const tamsel::Variant list = tamsel::Variant::text("1,2");
    call("FindSysMacro")(find_sys_macro_slots(placed.var(), 1, Text("WR %@b1,b2,b3,b4,b5,b6,b7,b8%"), list));
    check(placed == "WR 1,2", "FindSysMacro with a list: got \"" + placed.str() + "\"");

    Text out("old");
    call("Symb")({slot(out.var()), kHigh8 | 'x', kHigh16 | 3});
    check(out == "xxx", "Symb: three x expected, got \"" + out.str() + "\"");

    Table table{{"a", "1"}, {"ccc", "3"}, {"bb", "2"}};
    call("SortDynamicMacroses")({slot(table.var())});
    check(table.name(0) == "ccc" && table.name(1) == "bb" && table.name(2) == "a",
          "SortDynamicMacroses: the table is not ordered by name length");

    Text name("bb");
    const Slot found = call("FindMacroInStack")({slot(name.get()), slot(table.var())});
    check(static_cast<std::int16_t>(found & 0xFFFF) == 1, "FindMacroInStack: bb is not at index 1");
    Text absent("zz");
    const Slot missing = call("FindMacroInStack")({slot(absent.get()), slot(table.var())});
    check(static_cast<std::int16_t>(missing & 0xFFFF) == -1, "FindMacroInStack: zz found");

    Text spaced(" \t a b ");
    call("DeleteSpacing")({slot(spaced.var())});
    check(spaced == "a b ", "DeleteSpacing: got \"" + spaced.str() + "\"");

    check_script_outcomes(lib);
}

// ---- Failures ------------------------------------------------------------------

// Calls the routine with the slots expecting the library's structured
// exception of `kind` with `message`; checks what the vectored handler saw and
// what tamsel::guarded made of it, and that the call gave back every block of
// its own (but `blocks_kept`).  Everything is made before the call: nothing
// with a destructor may stand between guarded and the library.
void expect_failure(const char* what, tamsel::ErrorKind kind, std::int32_t code, const std::string& message,
                    const Call& call, const std::vector<Slot>& slots, std::int64_t blocks_kept = 0) {
    raised = RaisedException{};
    const FARPROC routine = call.lib.routine(call.routine.name);
    const auto count = static_cast<std::uint32_t>(slots.size());
    std::int32_t change = 0;
    const std::int64_t live = TamselMMLiveBlocks();
    bool caught = false;
    try {
        tamsel::guarded([&] { call_slots(routine, slots.data(), count, &change); });
    } catch (const tamsel::Error& e) {
        caught = true;
        check(e.kind() == kind, std::string(what) + ": kind " + std::to_string(static_cast<int>(e.kind())));
        check(e.code() == code, std::string(what) + ": code " + std::to_string(e.code()));
        check(e.what() == message, std::string(what) + ": message \"" + e.what() + "\"");
    }
    check(caught, std::string(what) + ": no failure");
    check(raised.seen, std::string(what) + ": no structured exception was raised");
    check((raised.flags & EXCEPTION_NONCONTINUABLE) != 0, std::string(what) + ": the exception is continuable");
    check(raised.parameters == TAMSEL_EXCEPTION_PARAMETERS, std::string(what) + ": parameter count " +
                                                                std::to_string(raised.parameters));
    check(raised.kind == static_cast<ULONG_PTR>(kind) && raised.code == static_cast<ULONG_PTR>(code) &&
              raised.message == message,
          std::string(what) + ": parameters " + std::to_string(raised.kind) + ", " + std::to_string(raised.code) +
              ", \"" + raised.message + "\"");
    check(TamselMMLiveBlocks() == live + blocks_kept, std::string(what) + ": blocks left behind");
    check(raised.address != nullptr && raised.address == message,
          std::string(what) + ": the message is gone once the exception has been handled");
}

// A failure on another thread is that thread's: it is caught there, with its
// own message, and the message of this thread's last failure stays.
void check_failure_on_a_thread(const Library& lib) {
    const Call symb{lib, routine_named("Symb")};
    const char* mine = raised.address;  // this thread's last failure: the block number
    TamselText foreign_var = nullptr;
    std::string seen;
    std::thread worker([&] {
        alignas(8) char foreign[16] = {1, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0};
        foreign_var = foreign + 8;
        const Slot slots[3] = {slot(&foreign_var), 'w', 1};
        std::int32_t change = 0;
        try {
            tamsel::guarded([&] { call_slots(symb.lib.routine("Symb"), slots, 3, &change); });
        } catch (const tamsel::InvalidPointerError& e) {
            seen = e.what();
        }
    });
    worker.join();
    check(seen == "Invalid pointer operation", "the failure on a thread was not caught there");
    Text::adopt(foreign_var);
    check(mine != nullptr && std::string_view(mine) == "'a' is not a valid integer value",
          "this thread's last message changed with another thread's failure");
}

void check_failures(const Library& lib) {
    const auto call = [&](const char* name) { return Call{lib, routine_named(name)}; };

    Text out("kept");
    TamselMMFailRequest(1);
    expect_failure("out of memory", tamsel::ErrorKind::OutOfMemory, 0, "Out of memory", call("Symb"),
                   {slot(out.var()), 'y', 100});
    TamselMMFailRequest(0);
    check(out == "kept", "out of memory: the output changed");

    // A text in the boundary layout that the memory manager never handed out:
    // the new text is stored, then freeing the old one is refused.
    alignas(8) char foreign[16] = {1, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0};
    TamselText var = foreign + 8;
    expect_failure("invalid pointer", tamsel::ErrorKind::InvalidPointer, 0, "Invalid pointer operation", call("Symb"),
                   {slot(&var), 'z', 2}, 1);
    check(var != foreign + 8 && std::string_view(var, 2) == "zz", "invalid pointer: the new text was not stored");
    Text::adopt(var);

    Text placed("kept");
    const Text command("x%nn%y");
    const tamsel::Variant empty;
    expect_failure("variant operation", tamsel::ErrorKind::VariantInvalidOp, 0, "Invalid variant operation",
                   call("FindSysMacro"), find_sys_macro_slots(placed.var(), 0, command, empty));
    const tamsel::Variant letters = tamsel::Variant::text("abc");
    expect_failure("variant conversion", tamsel::ErrorKind::VariantTypeCast, 0, "Invalid variant type conversion",
                   call("FindSysMacro"), find_sys_macro_slots(placed.var(), 0, command, letters));
    const tamsel::Variant unlisted = tamsel::Variant::raw(21, 7);
    expect_failure("variant tag", tamsel::ErrorKind::VariantUnsupported, 0, "Unsupported variant type (21)",
                   call("FindSysMacro"), find_sys_macro_slots(placed.var(), 0, command, unlisted));
    check(placed == "kept", "FindSysMacro wrote its output on failure");

    // Input and output: a script file that is closed, and a read that fails
    // with a code of the system.
    ScriptFile closed = ScriptFile::memory("line\n");
    closed.close();
    Text line("kept");
    expect_failure("closed file", tamsel::ErrorKind::InOut, 104, "I/O error 104", call("LineRead"),
                   {slot(line.var()), slot(closed.get())});
    ScriptFile::MemoryOptions denied_options;
    denied_options.fail_code = 5;
    ScriptFile denied = ScriptFile::memory("", denied_options);
    expect_failure("refused read", tamsel::ErrorKind::InOut, 5, "File access denied", call("LineRead"),
                   {slot(line.var()), slot(denied.get())});

    // A repetition block whose number does not read as an integer.
    Table none;
    Text block("N%$%a..2$x%0%");
    Text expanded("kept");
    expect_failure("block number", tamsel::ErrorKind::Convert, 0, "'a' is not a valid integer value",
                   call("ProcessMacros"),
                   {slot(expanded.var()), slot(block.get()), slot(none.var()), slot(none.var()), slot(none.var())});
}

// ---- Unloading -----------------------------------------------------------------

void check_unload(const std::wstring& path) {
    const std::int64_t live = TamselMMLiveBlocks();
    TamselText stored = nullptr;
    {
        Library lib(path);
        check(lib.loaded(), "the library does not load a second time");
        if (!lib.loaded()) return;
        Call{lib, routine_named("Symb")}({slot(&stored), 'q', 5});
        check(lib.unload(), "the library did not unload");
        check(GetModuleHandleW(L"Tamsel.dll") == nullptr, "the library is still loaded");
    }
    check(stored != nullptr && std::memcmp(stored, "qqqqq", 6) == 0, "the stored text changed after unloading");
    check(stored != nullptr && TamselFreeMem(stored - 8) == 0, "the stored text is not a block of the memory manager");
    check(TamselMMLiveBlocks() == live, "blocks were left behind");
}

std::wstring library_beside_program() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"Tamsel.dll";
}

}  // namespace

int main() {
    const std::wstring path = library_beside_program();
    AddVectoredExceptionHandler(1, &watch_exceptions);
    {
        Library lib(path);
        if (!lib.loaded()) {
            std::fprintf(stderr, "win32_host: Tamsel.dll does not load (error %lu)\n", GetLastError());
            return 1;
        }
        check_resolution(lib);
        check_outcomes(lib);
        check_failures(lib);
        check_failure_on_a_thread(lib);
    }
    check_unload(path);
    if (failures == 0) std::printf("win32_host: all checks hold\n");
    return failures == 0 ? 0 : 1;
}
