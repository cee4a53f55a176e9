// TamselHost: the failure-safe C surface of tamsel/tamsel_host.h.
//
// Every function checks what it is handed, calls the library (the twelve
// routines of Tamsel, the host kit around them) and turns a failure into a
// status and the calling thread's message.  On Linux a failure of a routine
// is a C++ exception of tamsel/errors.hpp, caught here by type; on 32-bit
// Windows it is the structured exception TAMSEL_EXCEPTION_CODE, which
// tamsel::guarded turns back into the same classes in this module (each call
// of a routine goes through it, tamsel/host/guarded_routines.hpp), so both
// systems go through one catch.  No exception leaves this module.
#if defined(_WIN32)
#include "tamsel/host/guarded_routines.hpp"
#endif
#include "tamsel/tamsel_host.h"

#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tamsel/detail/counted.hpp"
#include "tamsel/detail/script_reader.hpp"
#include "tamsel/detail/wide.hpp"
#include "tamsel/errors.hpp"
#include "tamsel/host/script_file.hpp"
#include "tamsel/host/text.hpp"
#include "tamsel/host/walker.hpp"
#include "tamsel/tamsel_mm.h"

namespace {

using tamsel::ErrorKind;

// ---- The calling thread's state ---------------------------------------------------

// The last failure's status and message.  Plain data,
// so that the thread's storage needs no guard and no destructor and a call
// finds it with one look-up: messages that do not fit `text` go to
// t_long_message, which only long messages touch.
struct ThreadState {
    TamselStatus status;
    std::int32_t io_code;
    std::size_t length;
    bool long_message;
    char text[240];
};

thread_local ThreadState t_state;
thread_local std::string t_long_message;

// True while t_state holds the thread's last call's failure.  A success only
// clears this flag, so that it writes one byte and does not look t_state up;
// the tamsel_last_* functions answer OK, "" and 0 while it is clear.
// Initial-exec where the C library reserves room for it (glibc does, also for
// a module loaded later, as by a foreign-function interface), so that the
// store is one instruction instead of a call that finds the thread's storage.
#if defined(__GLIBC__) && (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__))
#define TAMSEL_HOST_TLS_MODEL __attribute__((tls_model("initial-exec")))
#else
#define TAMSEL_HOST_TLS_MODEL
#endif
TAMSEL_HOST_TLS_MODEL thread_local bool t_failed = false;

// The thread's state, looked up once: the compiler would otherwise look the
// address up again at each use.
inline ThreadState& state() noexcept {
    ThreadState* t = &t_state;
#if defined(__GNUC__)
    __asm__("" : "+r"(t));
#endif
    return *t;
}

// Every call ends in one of these two.
inline TamselStatus ok() noexcept {
    t_failed = false;
    return TAMSEL_OK;
}

TamselStatus fail(TamselStatus status, std::string_view message, std::int32_t io_code = 0) noexcept {
    ThreadState& t = state();
    t_failed = true;
    t.status = status;
    t.io_code = io_code;
    t.length = message.size();
    t.long_message = message.size() >= sizeof t.text;
    if (!t.long_message) {
        std::memcpy(t.text, message.data(), message.size());
        t.text[message.size()] = '\0';
        return status;
    }
    try {
        t_long_message.assign(message.data(), message.size());
    } catch (...) {
        // No room for the message: the failure is reported as what kept it
        // from being told.
        static constexpr char kOut[] = "Out of memory";
        std::memcpy(t.text, kOut, sizeof kOut);
        t.length = sizeof kOut - 1;
        t.long_message = false;
        t.status = TAMSEL_E_OUT_OF_MEMORY;
        t.io_code = 0;
    }
    return t.status;
}

TamselStatus bad_argument(const char* function, const char* what) noexcept {
    std::string m;
    try {
        m = std::string(function) + ": " + what;
    } catch (...) {
        return fail(TAMSEL_E_OUT_OF_MEMORY, "Out of memory");
    }
    return fail(TAMSEL_E_INVALID_ARGUMENT, m);
}

TamselStatus out_of_memory() noexcept { return fail(TAMSEL_E_OUT_OF_MEMORY, "Out of memory"); }

// The host's word for its tables (tamsel_mm.h) serves exactly the next call
// that takes tables, also one refused here before it reaches the library:
// every routine here that takes tables begins with one of these, which
// withdraws whatever word is left when the routine returns.
struct WordUsedUp {
    WordUsedUp() = default;
    WordUsedUp(const WordUsedUp&) = delete;
    WordUsedUp& operator=(const WordUsedUp&) = delete;
    ~WordUsedUp() { (void)TamselMMTakeVouch(nullptr, 0); }
};

// Runs `body`, which calls the library, and gives its status.
template <class F>
TamselStatus run(F&& body) noexcept {
    try {
        body();
        return ok();
    } catch (const tamsel::Error& e) {
        const auto kind = static_cast<std::int32_t>(e.kind());
        const TamselStatus status = kind >= TAMSEL_E_OUT_OF_MEMORY && kind <= TAMSEL_E_VARIANT_UNSUPPORTED ? kind : TAMSEL_E_UNKNOWN;
        return fail(status, e.message(), e.kind() == ErrorKind::InOut ? e.code() : 0);
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    } catch (const std::exception& e) {
        return fail(TAMSEL_E_UNKNOWN, e.what());
    } catch (...) {
        return fail(TAMSEL_E_UNKNOWN, "Unknown failure");
    }
}

// ---- Checks of what the host hands over ----------------------------------------

// Texts and tables are checked with the memory manager before anything of
// them is read: it answers from its own records, without reading the block,
// whether the block is live and whether it is a table (the table primitives
// mark every table block, tamsel/detail/counted.hpp), so that a text passed
// as a table, or a table as a text, is refused before a byte of it is read.
constexpr std::int32_t kText = TAMSEL_MM_KIND_PLAIN;
constexpr std::int32_t kTable = TAMSEL_MM_KIND_TABLE;

inline const void* block_of(const void* data) noexcept {
    return static_cast<const char*>(data) - tamsel::detail::kHeader;
}

// The message for a block that is not of `kind`, or nullptr when it is.
// `not_handed_out` is the message for a block that is no live block at all.
inline const char* kind_problem(const void* data, std::int32_t kind, const char* not_handed_out) noexcept {
    const std::int32_t got = TamselMMKindOf(block_of(data));
    if (got == kind) return nullptr;
    if (got < 0) return not_handed_out;
    return kind == kTable ? "a text was given where a table is expected" : "a table was given where a text is expected";
}
// The message for a text (NULL is the empty text) that is not a live text.
inline const char* text_problem(TamselText text, const char* not_handed_out) noexcept {
    return text == nullptr ? nullptr : kind_problem(text, kText, not_handed_out);
}
inline const char* table_problem(TamselTable table, const char* not_handed_out) noexcept {
    return table == nullptr ? nullptr : kind_problem(table, kTable, not_handed_out);
}
// A table variable: NULL (the empty table) or holding a valid table.
inline const char* table_var_problem(const TamselTable* var, const char* not_handed_out) noexcept {
    return var == nullptr ? nullptr : table_problem(*var, not_handed_out);
}

// The blocks of several texts and tables, asked about at once.  NULL (the
// empty text or table) needs no question, and a block handed in twice as the
// same kind (the same text as input and output, one table in two variables)
// is asked about once.
struct Blocks {
    const void* block[8];
    std::int32_t kind[8];
    const char* what[8];  // the message for each block that is not handed out
    std::int32_t count = 0;
    void add(const char* data, std::int32_t k, const char* message) noexcept {
        const void* b = block_of(data);
        for (std::int32_t i = 0; i < count; ++i)
            if (block[i] == b && kind[i] == k) return;
        block[count] = b;
        kind[count] = k;
        what[count++] = message;
    }
    void text(const char* data, const char* message = "text or table was not handed out") noexcept {
        if (data != nullptr) add(data, kText, message);
    }
    void table_var(const TamselTable* var, const char* message = "table was not handed out") noexcept {
        if (var != nullptr && *var != nullptr) add(reinterpret_cast<const char*>(*var), kTable, message);
    }
    // The message for the first block that is not a live block of its kind,
    // or nullptr when every one is.
    const char* first_problem() const noexcept {
        if (count == 0) return nullptr;
        const std::int32_t i = TamselMMCheckKinds(block, kind, count);
        if (i < 0 || i >= count) return nullptr;
        const std::int32_t got = TamselMMKindOf(block[i]);
        if (got < 0) return what[i];
        return kind[i] == kTable ? "a text was given where a table is expected"
                                 : "a table was given where a text is expected";
    }
};

// Script files and walkers opened here, by address.
struct Registry {
    std::mutex lock;
    std::unordered_map<TamselScriptFile*, tamsel::ScriptFile*> files;
    std::unordered_set<TamselWalker*> walkers;
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: hosts may call late at exit
    return *r;
}

bool known_file(TamselScriptFile* f) {
    if (f == nullptr) return true;  // the closed file
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.files.count(f) != 0;
}

}  // namespace

// The C surface's walker is the host kit's tamsel::Walker, with what the
// surface checks before each call and the statements whose bytes the host
// borrows until its next call.
struct TamselWalker {
    TamselWalker(TamselScriptFile* f, TamselTable* sp, TamselTable* sy, TamselTable* dy)
        : file(f), special(sp), system(sy), dynamic(dy), walker(*f, sp, sy, dy) {}
    TamselScriptFile* file;
    TamselTable* special;
    TamselTable* system;
    TamselTable* dynamic;
    tamsel::Walker walker;
    // The statement being walked: tamsel_walker_next lends its texts; a
    // batch walks each of its statements into it in turn (so that the
    // library's blocks of one statement are given back before the next is
    // walked, as the host kit's loop does) and lends copies of the texts.
    tamsel::Statement held;
    std::string texts;                 // a batch's texts, one after another, each with a NUL behind it
    std::string rests;                 // a batch's rests, one after another
    std::vector<std::size_t> offsets;  // where each statement's text begins in `texts` (SIZE_MAX: not copied)
    std::vector<std::size_t> rest_offsets;  // where each statement's rest begins in `rests`
    // A definition's name as the definition read it (for the entry it made),
    // and a batch's names, one after another, with where each begins.
    tamsel::Text defined_name;
    std::string names;
    std::vector<std::size_t> name_offsets;
    // The failure that ended the last step or batch, as the thread's
    // tamsel_last_* told it, kept until the next one (tamsel_walker_failure).
    TamselStatus failure = TAMSEL_OK;
    std::int32_t failure_code = 0;
    std::string failure_message;
};

namespace {

// Keeps the thread's last failure (or none, for TAMSEL_OK) in the walker
// and returns `status`.  A message that cannot be copied is kept empty.
TamselStatus keep_failure(TamselWalker& w, TamselStatus status) noexcept {
    w.failure = status;
    w.failure_code = 0;
    w.failure_message.clear();
    if (status == TAMSEL_OK) return status;
    const ThreadState& t = state();
    w.failure_code = t.io_code;
    try {
        if (t.long_message)
            w.failure_message = t_long_message;
        else
            w.failure_message.assign(t.text, t.length);
    } catch (...) {
        w.failure_message.clear();
    }
    return status;
}

bool known_walker(TamselWalker* w) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.walkers.count(w) != 0;
}

// Releases a table reference the caller handed in.  False when the memory
// manager refused a free.
bool release_table(TamselTable t) noexcept {
    if (t == nullptr || !tamsel::detail::drop_ref(t)) return true;
    bool freed = true;
    for (std::size_t i = 0, n = tamsel::detail::table_count(t); i < n; ++i) {
        freed = tamsel::detail::release_text(t[i].Name) && freed;
        freed = tamsel::detail::release_text(t[i].Value) && freed;
    }
    return TamselFreeMem(tamsel::detail::header_of(t)) == 0 && freed;
}

}  // namespace

extern "C" {

// ---- Statuses -------------------------------------------------------------------

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_last_status(void) { return t_failed ? t_state.status : TAMSEL_OK; }
TAMSEL_HOST_API const char* TAMSEL_CALL tamsel_last_message(void) {
    if (!t_failed) return "";
    return t_state.long_message ? t_long_message.c_str() : t_state.text;
}
TAMSEL_HOST_API size_t TAMSEL_CALL tamsel_last_message_length(void) { return t_failed ? t_state.length : 0; }
TAMSEL_HOST_API int32_t TAMSEL_CALL tamsel_last_io_code(void) { return t_failed ? t_state.io_code : 0; }

// ---- Texts ----------------------------------------------------------------------

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_text_make(TamselText* out, const char* bytes, size_t length) {
    if (out == nullptr) return bad_argument("tamsel_text_make", "out is NULL");
    if (bytes == nullptr && length != 0) return bad_argument("tamsel_text_make", "bytes is NULL");
    if (length == 0) {
        *out = nullptr;
        return ok();
    }
    char* t = tamsel::detail::alloc_text(length);
    if (t == nullptr) return out_of_memory();
    std::memcpy(t, bytes, length);
    *out = t;
    return ok();
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_text_share(TamselText text) {
    if (const char* bad = text_problem(text, "text was not handed out")) return bad_argument("tamsel_text_share", bad);
    tamsel::detail::add_ref(text);
    return ok();
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_text_release(TamselText* text) {
    if (text == nullptr) return bad_argument("tamsel_text_release", "text is NULL");
    if (const char* bad = text_problem(*text, "text was not handed out")) return bad_argument("tamsel_text_release", bad);
    TamselText t = std::exchange(*text, nullptr);
    if (!tamsel::detail::release_text(t)) return fail(TAMSEL_E_INVALID_POINTER, "Invalid pointer operation");
    return ok();
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_text_data(TamselText text, const char** data, size_t* length) {
    if (const char* bad = text_problem(text, "text was not handed out")) return bad_argument("tamsel_text_data", bad);
    if (data != nullptr) *data = text != nullptr ? text : "";
    if (length != nullptr) *length = tamsel::detail::text_length(text);
    return ok();
}

// ---- Tables ---------------------------------------------------------------------

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_table_append(TamselTable* table, const char* name, size_t name_length,
                                                            const char* value, size_t value_length) {
    constexpr const char* fn = "tamsel_table_append";
    if (table == nullptr) return bad_argument(fn, "table is NULL");
    if (const char* bad = table_problem(*table, "table was not handed out")) return bad_argument(fn, bad);
    if ((name == nullptr && name_length != 0) || (value == nullptr && value_length != 0))
        return bad_argument(fn, "bytes are NULL");
    const std::size_t count = tamsel::detail::table_count(*table);
    if (count >= TAMSEL_MAX_TABLE) return bad_argument(fn, "table is full");

    TamselText n = nullptr, v = nullptr;
    if (tamsel_text_make(&n, name, name_length) != TAMSEL_OK) return t_state.status;
    if (tamsel_text_make(&v, value, value_length) != TAMSEL_OK) {
        (void)tamsel::detail::release_text(n);
        return t_state.status;
    }
    // The table primitive copies a shared table first, so that the other
    // holders keep theirs; the new entry comes empty.
    const tamsel::detail::Outcome outcome = tamsel::detail::resize_table(table, count + 1);
    if (outcome != tamsel::detail::Outcome::Done) {
        (void)tamsel::detail::release_text(n);
        (void)tamsel::detail::release_text(v);
        return outcome == tamsel::detail::Outcome::OutOfMemory ? out_of_memory()
                                                               : fail(TAMSEL_E_INVALID_POINTER, "Invalid pointer operation");
    }
    (*table)[count].Name = n;
    (*table)[count].Value = v;
    return ok();
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_table_standard_system(TamselTable* table, const char* const* names,
                                                                     const size_t* name_lengths, size_t count) {
    constexpr const char* fn = "tamsel_table_standard_system";
    if (table == nullptr) return bad_argument(fn, "table is NULL");
    if (const char* bad = table_problem(*table, "table was not handed out")) return bad_argument(fn, bad);
    if (names == nullptr && count != 0) return bad_argument(fn, "names is NULL");
    if (count > TAMSEL_MAX_TABLE - 2 - TAMSEL_PLACEHOLDER_COUNT) return bad_argument(fn, "too many names");
    std::vector<std::string_view> own;
    try {
        own.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            if (names[i] == nullptr && (name_lengths == nullptr || name_lengths[i] != 0))
                return bad_argument(fn, "a name is NULL");
            own.emplace_back(names[i] != nullptr ? names[i] : "",
                             name_lengths != nullptr ? name_lengths[i] : std::strlen(names[i]));
        }
    } catch (...) {
        return out_of_memory();
    }
    // Made aside, so that on a failure the variable is as it was.
    TamselTable made = nullptr;
    if (tamsel::standard_system_table(&made, own.data(), own.size()) != tamsel::detail::Outcome::Done)
        return out_of_memory();
    TamselTable old = std::exchange(*table, made);
    if (!release_table(old)) return fail(TAMSEL_E_INVALID_POINTER, "Invalid pointer operation");
    return ok();
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_table_count(TamselTable table, size_t* count) {
    if (count == nullptr) return bad_argument("tamsel_table_count", "count is NULL");
    if (const char* bad = table_problem(table, "table was not handed out")) return bad_argument("tamsel_table_count", bad);
    *count = tamsel::detail::table_count(table);
    return ok();
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_table_entry(TamselTable table, size_t index, const char** name,
                                                           size_t* name_length, const char** value,
                                                           size_t* value_length) {
    if (const char* bad = table_problem(table, "table was not handed out")) return bad_argument("tamsel_table_entry", bad);
    if (index >= tamsel::detail::table_count(table)) return bad_argument("tamsel_table_entry", "index out of range");
    const TamselMacro& m = table[index];
    if (name != nullptr) *name = m.Name != nullptr ? m.Name : "";
    if (name_length != nullptr) *name_length = tamsel::detail::text_length(m.Name);
    if (value != nullptr) *value = m.Value != nullptr ? m.Value : "";
    if (value_length != nullptr) *value_length = tamsel::detail::text_length(m.Value);
    return ok();
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_table_share(TamselTable table) {
    if (const char* bad = table_problem(table, "table was not handed out")) return bad_argument("tamsel_table_share", bad);
    tamsel::detail::add_ref(table);
    return ok();
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_table_release(TamselTable* table) {
    if (table == nullptr) return bad_argument("tamsel_table_release", "table is NULL");
    if (const char* bad = table_problem(*table, "table was not handed out")) return bad_argument("tamsel_table_release", bad);
    if (!release_table(std::exchange(*table, nullptr))) return fail(TAMSEL_E_INVALID_POINTER, "Invalid pointer operation");
    return ok();
}

// ---- Script files -----------------------------------------------------------------

namespace {

TamselStatus adopt_file(tamsel::ScriptFile&& opened, TamselScriptFile** file) noexcept {
    tamsel::ScriptFile* kept = nullptr;
    try {
        kept = new tamsel::ScriptFile(std::move(opened));
        Registry& r = registry();
        std::lock_guard<std::mutex> g(r.lock);
        r.files.emplace(kept->get(), kept);
    } catch (...) {
        delete kept;
        return out_of_memory();
    }
    *file = kept->get();
    return ok();
}

}  // namespace

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_script_open(const char* path, int32_t line_ends,
                                                           TamselScriptFile** file) {
    if (path == nullptr || file == nullptr) return bad_argument("tamsel_script_open", "path or file is NULL");
    if (line_ends != TAMSEL_LINE_ENDS_LF && line_ends != TAMSEL_LINE_ENDS_CRLF)
        return bad_argument("tamsel_script_open", "line_ends is neither TAMSEL_LINE_ENDS_LF nor _CRLF");
    // The host kit's open throws C++ exceptions of this module only, also on
    // Windows, so it needs no guard.
    TamselStatus status = TAMSEL_OK;
    TamselScriptFile* opened = nullptr;
    try {
        status = adopt_file(tamsel::ScriptFile::open(path, line_ends == TAMSEL_LINE_ENDS_CRLF ? tamsel::LineEnds::CrLf
                                                                                           : tamsel::LineEnds::Lf),
                            &opened);
    } catch (const tamsel::Error& e) {
        return fail(static_cast<TamselStatus>(e.kind()), e.message(), e.code());
    } catch (...) {
        return out_of_memory();
    }
    if (status == TAMSEL_OK) *file = opened;
    return status;
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_script_open_memory(const char* bytes, size_t length, int32_t line_ends,
                                                                  int32_t fail_code, TamselScriptFile** file) {
    if ((bytes == nullptr && length != 0) || file == nullptr)
        return bad_argument("tamsel_script_open_memory", "bytes or file is NULL");
    if (line_ends != TAMSEL_LINE_ENDS_LF && line_ends != TAMSEL_LINE_ENDS_CRLF)
        return bad_argument("tamsel_script_open_memory", "line_ends is neither TAMSEL_LINE_ENDS_LF nor _CRLF");
    try {
        tamsel::ScriptFile::MemoryOptions options;
        options.line_ends = line_ends == TAMSEL_LINE_ENDS_CRLF ? tamsel::LineEnds::CrLf : tamsel::LineEnds::Lf;
        options.fail_code = fail_code;
        return adopt_file(tamsel::ScriptFile::memory(std::string_view(bytes != nullptr ? bytes : "", length), options),
                          file);
    } catch (...) {
        return out_of_memory();
    }
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_script_at_end(TamselScriptFile* file, int32_t* at_end) {
    if (file == nullptr || at_end == nullptr) return bad_argument("tamsel_script_at_end", "file or at_end is NULL");
    if (!known_file(file)) return bad_argument("tamsel_script_at_end", "file was not opened here");
    const bool end = tamsel::detail::end_test(file);
    const std::int32_t code = tamsel::detail::take_failure(file);
    if (code != 0) {
        std::string m;
        try {
            m = tamsel::InOutError::message_for(code);
        } catch (...) {
            return out_of_memory();
        }
        return fail(TAMSEL_E_IO, m, code);
    }
    *at_end = end ? 1 : 0;
    return ok();
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_script_lines_read(TamselScriptFile* file, uint32_t* lines) {
    if (file == nullptr || lines == nullptr) return bad_argument("tamsel_script_lines_read", "file or lines is NULL");
    if (!known_file(file)) return bad_argument("tamsel_script_lines_read", "file was not opened here");
    *lines = file->lines_read;
    return ok();
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_script_close(TamselScriptFile** file) {
    if (file == nullptr) return bad_argument("tamsel_script_close", "file is NULL");
    if (*file == nullptr) return ok();
    tamsel::ScriptFile* kept = nullptr;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> g(r.lock);
        const auto it = r.files.find(*file);
        if (it == r.files.end()) return bad_argument("tamsel_script_close", "file was not opened here");
        kept = it->second;
        r.files.erase(it);
    }
    delete kept;
    *file = nullptr;
    return ok();
}

// ---- The twelve routines ----------------------------------------------------------

}  // extern "C"

namespace {

// FindSysMacro behind every fill of this module: `fn` names the caller in
// the messages of bad input.
TamselStatus find_sys_macro(const char* fn, TamselText* output, int32_t kind, TamselText command,
                            const TamselVariant& v) noexcept {
    if (output == nullptr) return bad_argument(fn, "output is NULL");
    Blocks blocks;
    blocks.text(*output, "text was not handed out");
    blocks.text(command, "text was not handed out");
    if (const char* bad = blocks.first_problem()) return bad_argument(fn, bad);
    if (kind < 0 || kind > 255) return bad_argument(fn, "kind is not 0 to 255");
    if (v.tag == TAMSEL_VT_TEXT)
        if (const char* bad = text_problem(v.payload.text, "value's text was not handed out")) return bad_argument(fn, bad);
#if !defined(_WIN32)
    if (v.tag == TAMSEL_VT_WIDE_TEXT && v.payload.wide != nullptr &&
        TamselMMHandedOut(reinterpret_cast<const char*>(v.payload.wide) - tamsel::detail::kWideHeader) == 0)
        return bad_argument(fn, "value's wide text was not handed out");
#endif
    return run([&] { FindSysMacro(output, static_cast<uint8_t>(kind), command, v); });
}

// The fill of an 8-bit text value made of `length` bytes at `bytes`, given
// back with the value's text before returning.
TamselStatus fill_with_text(const char* fn, TamselText* output, int32_t kind, TamselText command, const char* bytes,
                            size_t length) noexcept {
    TamselVariant v{};
    v.tag = TAMSEL_VT_TEXT;
    if (length != 0) {
        char* t = tamsel::detail::alloc_text(length);
        if (t == nullptr) return out_of_memory();
        std::memcpy(t, bytes, length);
        v.payload.text = t;
    }
    const TamselStatus s = find_sys_macro(fn, output, kind, command, v);
    (void)tamsel::detail::release_text(v.payload.text);
    return s;
}

}  // namespace

extern "C" {

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_find_sys_macro(TamselText* output, int32_t kind, TamselText command,
                                                              const TamselVariant* value) {
    TamselVariant v{};
    if (value != nullptr) v = *value;
    return find_sys_macro("tamsel_find_sys_macro", output, kind, command, v);
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_fill_int(TamselText* output, int32_t kind, TamselText command,
                                                        int32_t value) {
    TamselVariant v{};
    v.tag = TAMSEL_VT_I4;
    v.payload.i4 = value;
    return find_sys_macro("tamsel_fill_int", output, kind, command, v);
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_fill_real(TamselText* output, int32_t kind, TamselText command,
                                                         double value) {
    TamselVariant v{};
    v.tag = TAMSEL_VT_R8;
    v.payload.r8 = value;
    return find_sys_macro("tamsel_fill_real", output, kind, command, v);
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_fill_text(TamselText* output, int32_t kind, TamselText command,
                                                         const char* bytes, size_t length) {
    if (bytes == nullptr && length != 0) return bad_argument("tamsel_fill_text", "bytes is NULL");
    return fill_with_text("tamsel_fill_text", output, kind, command, bytes, length);
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_fill_list(TamselText* output, int32_t kind, TamselText command,
                                                         const char* const* items, const size_t* lengths,
                                                         size_t count) {
    constexpr const char* fn = "tamsel_fill_list";
    if (kind != TAMSEL_PLACEHOLDER_LIST_B && kind != TAMSEL_PLACEHOLDER_LIST_P)
        return bad_argument(fn, "kind is not a list placeholder (1 or 2)");
    if (items == nullptr && count != 0) return bad_argument(fn, "items is NULL");
    std::string joined;
    try {
        for (size_t i = 0; i < count; ++i) {
            const size_t n = lengths != nullptr ? lengths[i] : (items[i] != nullptr ? std::strlen(items[i]) : 0);
            if (items[i] == nullptr && n != 0) return bad_argument(fn, "an item is NULL");
            if (i != 0) joined.push_back(',');
            joined.append(items[i] != nullptr ? items[i] : "", n);
        }
    } catch (...) {
        return out_of_memory();
    }
    return fill_with_text(fn, output, kind, command, joined.data(), joined.size());
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_symb(TamselText* output, int32_t ch, int32_t count) {
    if (output == nullptr) return bad_argument("tamsel_symb", "output is NULL");
    if (const char* bad = text_problem(*output, "output was not handed out")) return bad_argument("tamsel_symb", bad);
    if (ch < 0 || ch > 255 || count < 0 || count > 65535) return bad_argument("tamsel_symb", "ch or count out of range");
    return run([&] { Symb(output, static_cast<char>(static_cast<unsigned char>(ch)), static_cast<uint16_t>(count)); });
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_sort_dynamic_macroses(TamselTable* table) {
    const WordUsedUp word;
    if (const char* bad = table_var_problem(table, "table was not handed out")) return bad_argument("tamsel_sort_dynamic_macroses", bad);
    return run([&] { SortDynamicMacroses(table); });
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_process_macros(TamselText* output, TamselText input,
                                                              TamselTable* special_macros, TamselTable* system_macros,
                                                              TamselTable* dynamic_macros) {
    constexpr const char* fn = "tamsel_process_macros";
    const WordUsedUp word;
    if (output == nullptr) return bad_argument(fn, "output is NULL");
    // The routine is the one called per command text: its texts and tables
    // are checked with one question to the memory manager.
    Blocks blocks;
    constexpr const char* gone = "text or table was not handed out";
    blocks.text(*output, gone);
    blocks.text(input, gone);
    blocks.table_var(special_macros, gone);
    blocks.table_var(system_macros, gone);
    blocks.table_var(dynamic_macros, gone);
    if (const char* bad = blocks.first_problem()) return bad_argument(fn, bad);
    return run([&] { ProcessMacros(output, input, special_macros, system_macros, dynamic_macros); });
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_line_read(TamselText* line, TamselScriptFile* script_file) {
    if (line == nullptr) return bad_argument("tamsel_line_read", "line is NULL");
    if (const char* bad = text_problem(*line, "line was not handed out")) return bad_argument("tamsel_line_read", bad);
    if (!known_file(script_file)) return bad_argument("tamsel_line_read", "script file was not opened here");
    return run([&] { LineRead(line, script_file); });
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_identifer(TamselText* line, int32_t* keyword) {
    if (line == nullptr || keyword == nullptr) return bad_argument("tamsel_identifer", "line or keyword is NULL");
    if (const char* bad = text_problem(*line, "line was not handed out")) return bad_argument("tamsel_identifer", bad);
    uint8_t n = 0;
    const TamselStatus s = run([&] { n = Identifer(line); });
    if (s == TAMSEL_OK) *keyword = n;
    return s;
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_get_str_value(TamselText* value, TamselText* line,
                                                             TamselScriptFile* script_file) {
    if (value == nullptr || line == nullptr) return bad_argument("tamsel_get_str_value", "value or line is NULL");
    Blocks blocks;
    blocks.text(*value, "text was not handed out");
    blocks.text(*line, "text was not handed out");
    if (const char* bad = blocks.first_problem()) return bad_argument("tamsel_get_str_value", bad);
    if (!known_file(script_file)) return bad_argument("tamsel_get_str_value", "script file was not opened here");
    return run([&] { GetStrValue(value, line, script_file); });
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_find_macro_in_stack(TamselText name, TamselTable* table,
                                                                   int32_t* index) {
    const WordUsedUp word;
    if (index == nullptr) return bad_argument("tamsel_find_macro_in_stack", "index is NULL");
    Blocks blocks;
    blocks.text(name);
    blocks.table_var(table, "text or table was not handed out");
    if (const char* bad = blocks.first_problem()) return bad_argument("tamsel_find_macro_in_stack", bad);
    int16_t i = -1;
    const TamselStatus s = run([&] { i = FindMacroInStack(name, table); });
    if (s == TAMSEL_OK) *index = i;
    return s;
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_delete_spacing(TamselText* text) {
    if (text == nullptr) return bad_argument("tamsel_delete_spacing", "text is NULL");
    if (const char* bad = text_problem(*text, "text was not handed out")) return bad_argument("tamsel_delete_spacing", bad);
    return run([&] { DeleteSpacing(text); });
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_delete_dynamic_macros(TamselText line, TamselTable* dynamic_macros,
                                                                     TamselScriptFile* script_file) {
    constexpr const char* fn = "tamsel_delete_dynamic_macros";
    const WordUsedUp word;
    Blocks blocks;
    blocks.text(line);
    blocks.table_var(dynamic_macros, "text or table was not handed out");
    if (const char* bad = blocks.first_problem()) return bad_argument(fn, bad);
    if (!known_file(script_file)) return bad_argument(fn, "script file was not opened here");
    return run([&] { DeleteDynamicMacros(line, dynamic_macros, script_file); });
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_appl_command(TamselText* line, int32_t* directive) {
    if (line == nullptr || directive == nullptr) return bad_argument("tamsel_appl_command", "line or directive is NULL");
    if (const char* bad = text_problem(*line, "line was not handed out")) return bad_argument("tamsel_appl_command", bad);
    uint8_t n = 0;
    const TamselStatus s = run([&] { n = ApplCommand(line); });
    if (s == TAMSEL_OK) *directive = n;
    return s;
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_add_dynamic_macros(TamselText line, TamselTable* dynamic_macros,
                                                                  TamselTable* special_macros,
                                                                  TamselTable* system_macros,
                                                                  TamselScriptFile* script_file) {
    constexpr const char* fn = "tamsel_add_dynamic_macros";
    const WordUsedUp word;
    Blocks blocks;
    blocks.text(line, "line was not handed out");
    blocks.table_var(dynamic_macros);
    blocks.table_var(special_macros);
    blocks.table_var(system_macros);
    if (const char* bad = blocks.first_problem()) return bad_argument(fn, bad);
    if (!known_file(script_file)) return bad_argument(fn, "script file was not opened here");
    return run([&] { AddDynamicMacros(line, dynamic_macros, special_macros, system_macros, script_file); });
}

// ---- Walker -----------------------------------------------------------------------

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_walker_open(TamselScriptFile* file, TamselTable* special_macros,
                                                           TamselTable* system_macros, TamselTable* dynamic_macros,
                                                           TamselWalker** walker) {
    constexpr const char* fn = "tamsel_walker_open";
    if (file == nullptr || walker == nullptr) return bad_argument(fn, "file or walker is NULL");
    if (!known_file(file)) return bad_argument(fn, "file was not opened here");
    Blocks blocks;
    blocks.table_var(special_macros);
    blocks.table_var(system_macros);
    blocks.table_var(dynamic_macros);
    if (const char* bad = blocks.first_problem()) return bad_argument(fn, bad);
    TamselWalker* w = nullptr;
    try {
        w = new TamselWalker(file, special_macros, system_macros, dynamic_macros);
        Registry& r = registry();
        std::lock_guard<std::mutex> g(r.lock);
        r.walkers.insert(w);
    } catch (...) {
        delete w;
        return out_of_memory();
    }
    *walker = w;
    return ok();
}

namespace {

// What every call of a walker checks first: the walker is one made here, and
// the host has not closed its file or spoilt a table variable since.
TamselStatus walker_problem(TamselWalker* walker, const char* fn) noexcept {
    if (walker == nullptr || !known_walker(walker)) return bad_argument(fn, "walker was not made here");
    TamselWalker& w = *walker;
    if (!known_file(w.file)) return bad_argument(fn, "the walker's script file was closed");
    Blocks blocks;
    blocks.table_var(w.special);
    blocks.table_var(w.system);
    blocks.table_var(w.dynamic);
    if (const char* bad = blocks.first_problem()) return bad_argument(fn, bad);
    return TAMSEL_OK;
}

// Walks one statement with the walker into `s` and tells it in `out`, whose
// text and rest point into `s`.  Each routine runs under its own guard (on
// Windows), so that a failure is that of the routine, with what it left in
// the variables.
// The entry of `table` named `name`: the table is in the order the library
// keeps a dynamic table (longest name first, a new entry last among the names
// of its length), so it is looked for there first, then anywhere (a host may
// have put the table out of order).  nullptr when there is none.
const TamselMacro* entry_named(TamselTable table, std::string_view name) noexcept {
    const std::size_t n = tamsel::detail::table_count(table);
    auto length_of = [&](std::size_t i) { return tamsel::detail::text_length(table[i].Name); };
    auto is = [&](std::size_t i) {
        return length_of(i) == name.size() && (name.empty() || std::memcmp(table[i].Name, name.data(), name.size()) == 0);
    };
    // The first entry whose name is shorter than `name`.
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (length_of(mid) >= name.size()) lo = mid + 1; else hi = mid;
    }
    if (lo > 0 && is(lo - 1)) return &table[lo - 1];
    for (std::size_t i = 0; i < n; ++i)
        if (is(i)) return &table[i];
    return nullptr;
}

// For a definition that entered an entry: the entry's name into
// w.defined_name and its value into s.value (shared, so that both stay while
// the walker holds them).  A name the definition reads from further lines
// (a block) is not read again: both are then left empty.
void tell_definition(TamselWalker& w, tamsel::Statement& s, std::size_t special_before) {
    w.defined_name.reset();
    s.value.reset();
    const bool special = w.special != nullptr && tamsel::detail::table_count(*w.special) > special_before;
    tamsel::Text line = s.rest;
    try {
        GetStrValue(w.defined_name.var(), line.var(), nullptr);
    } catch (const tamsel::Error&) {
        w.defined_name.reset();
        return;
    }
    const TamselTable table = special ? *w.special : (w.dynamic != nullptr ? *w.dynamic : nullptr);
    const TamselMacro* e = nullptr;
    if (special) {
        e = &table[tamsel::detail::table_count(table) - 1];  // appended, never reordered
    } else if (table != nullptr) {
        e = entry_named(table, w.defined_name.view());
    }
    if (e != nullptr) s.value = tamsel::Text::share(e->Value);
}

TamselStatus walk_one(TamselWalker& w, tamsel::Statement& s, TamselStatement& out) noexcept {
    bool read = false;
    bool ended = false;
    bool entered = false;
    const TamselStatus status = run([&] {
        if (!w.walker.read(s)) {
            ended = true;
            return;
        }
        read = true;
        const bool define = s.kind == tamsel::LineKind::Define;
        const std::size_t special = define && w.special != nullptr ? tamsel::detail::table_count(*w.special) : 0;
        const std::size_t dynamic = define && w.dynamic != nullptr ? tamsel::detail::table_count(*w.dynamic) : 0;
        w.walker.perform(s);
        if (define) {
            entered = (w.special != nullptr && tamsel::detail::table_count(*w.special) > special) ||
                      (w.dynamic != nullptr && tamsel::detail::table_count(*w.dynamic) > dynamic);
            if (entered) tell_definition(w, s, special);
        }
    });
    out.status = status;
    out.keyword = 0;
    out.text = "";
    out.text_length = 0;
    out.rest = "";
    out.rest_length = 0;
    out.column = 0;
    out.defined = 0;
    out.name = "";
    out.name_length = 0;
    out.last_line = w.file->lines_read;
    if (!read) {
        // The end, or a failure while the next line was read and recognised.
        out.kind = ended ? TAMSEL_STATEMENT_END : TAMSEL_STATEMENT_OTHER;
        out.line = w.walker.failure_line();
        return status;
    }
    out.line = s.line;
    out.column = s.column;
    out.rest = s.rest.data();
    out.rest_length = s.rest.size();
    const tamsel::Text* shown = nullptr;
    switch (s.kind) {
    case tamsel::LineKind::Define:
        out.kind = TAMSEL_STATEMENT_DEFINE;
        if (entered && status == TAMSEL_OK) {
            out.defined = 1;
            out.name = w.defined_name.data();
            out.name_length = w.defined_name.size();
            shown = &s.value;
        }
        break;
    case tamsel::LineKind::Undefine: out.kind = TAMSEL_STATEMENT_UNDEFINE; break;
    case tamsel::LineKind::Keyword:
        out.kind = TAMSEL_STATEMENT_KEYWORD;
        out.keyword = s.number;
        shown = &s.command;
        break;
    case tamsel::LineKind::Other:
        out.kind = TAMSEL_STATEMENT_OTHER;
        shown = &s.rest;
        break;
    }
    if (shown != nullptr && status == TAMSEL_OK) {
        out.text = shown->data();
        out.text_length = shown->size();
    }
    return status;
}

}  // namespace

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_walker_next(TamselWalker* walker, int32_t* kind, uint32_t* line,
                                                           int32_t* keyword, const char** command,
                                                           size_t* command_length) {
    const WordUsedUp word;
    if (const TamselStatus bad = walker_problem(walker, "tamsel_walker_next")) return bad;
    TamselStatement out;
    const TamselStatus s = keep_failure(*walker, walk_one(*walker, walker->held, out));
    if (kind != nullptr) *kind = out.kind;
    if (line != nullptr) *line = out.line;
    if (keyword != nullptr) *keyword = out.keyword;
    if (command != nullptr) *command = out.text;
    if (command_length != nullptr) *command_length = out.text_length;
    return s;
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_walker_next_batch(TamselWalker* walker, TamselStatement* statements,
                                                                 size_t capacity, size_t* count) {
    constexpr const char* fn = "tamsel_walker_next_batch";
    const WordUsedUp word;
    if (statements == nullptr || count == nullptr) return bad_argument(fn, "statements or count is NULL");
    *count = 0;
    if (capacity == 0) return bad_argument(fn, "capacity is 0");
    if (const TamselStatus bad = walker_problem(walker, fn)) return bad;
    TamselWalker& w = *walker;
    w.texts.clear();
    w.rests.clear();
    w.names.clear();
    TamselStatus status = TAMSEL_OK;
    size_t n = 0;
    while (n < capacity) {
        // Room for one more statement, taken as the batch grows (a large
        // capacity costs only what is walked).
        try {
            if (n == w.offsets.size()) {
                w.offsets.push_back(0);
                w.rest_offsets.push_back(0);
                w.name_offsets.push_back(0);
            }
        } catch (...) {
            if (n != 0) break;  // the batch ends at what it has
            return keep_failure(w, out_of_memory());
        }
        TamselStatement& out = statements[n];
        status = walk_one(w, w.held, out);
        // The statement's texts are copied out of it before the next one is
        // walked into it.
        const std::size_t text_at = w.texts.size();
        try {
            w.offsets[n] = text_at;
            w.rest_offsets[n] = w.rests.size();
            w.name_offsets[n] = w.names.size();
            w.texts.append(out.text, out.text_length);
            w.texts.push_back('\0');
            w.rests.append(out.rest, out.rest_length);
            w.names.append(out.name, out.name_length);
        } catch (...) {
            // The statement was walked: it is told, without its texts.
            w.texts.resize(text_at);
            w.offsets[n] = SIZE_MAX;
        }
        ++n;
        if (status != TAMSEL_OK || out.kind == TAMSEL_STATEMENT_END) break;
    }
    for (size_t i = 0; i < n; ++i) {
        if (w.offsets[i] == SIZE_MAX) {
            statements[i].text = "";
            statements[i].text_length = 0;
            statements[i].rest = "";
            statements[i].rest_length = 0;
            statements[i].name = "";
            statements[i].name_length = 0;
            if (status == TAMSEL_OK) status = out_of_memory();
        } else {
            statements[i].text = w.texts.data() + w.offsets[i];
            statements[i].rest = w.rests.data() + w.rest_offsets[i];
            statements[i].name = w.names.data() + w.name_offsets[i];
        }
    }
    *count = n;
    // A failed statement ends the batch: its status is the call's, and the
    // thread's message is its message.
    return status == TAMSEL_OK ? keep_failure(w, ok()) : keep_failure(w, status);
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_walker_failure(TamselWalker* walker, TamselStatus* status,
                                                              const char** message, size_t* message_length,
                                                              int32_t* io_code) {
    if (walker == nullptr || !known_walker(walker)) return bad_argument("tamsel_walker_failure", "walker was not made here");
    const TamselWalker& w = *walker;
    if (status != nullptr) *status = w.failure;
    if (message != nullptr) *message = w.failure_message.c_str();
    if (message_length != nullptr) *message_length = w.failure_message.size();
    if (io_code != nullptr) *io_code = w.failure_code;
    return ok();
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_walker_keep_tables(TamselWalker* walker, int32_t keep) {
    if (walker == nullptr || !known_walker(walker)) return bad_argument("tamsel_walker_keep_tables", "walker was not made here");
    if (keep == 0) walker->walker.close();
    walker->walker.keep_tables(keep != 0);
    return ok();
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_walker_close(TamselWalker** walker) {
    if (walker == nullptr) return bad_argument("tamsel_walker_close", "walker is NULL");
    if (*walker == nullptr) return ok();
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> g(r.lock);
        if (r.walkers.erase(*walker) == 0) return bad_argument("tamsel_walker_close", "walker was not made here");
    }
    delete std::exchange(*walker, nullptr);
    return ok();
}

TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_release_held(int32_t kind, void* variable, void*) {
    switch (kind) {
    case TAMSEL_HELD_TEXT: return tamsel_text_release(static_cast<TamselText*>(variable));
    case TAMSEL_HELD_TABLE: return tamsel_table_release(static_cast<TamselTable*>(variable));
    case TAMSEL_HELD_SCRIPT: return tamsel_script_close(static_cast<TamselScriptFile**>(variable));
    case TAMSEL_HELD_WALKER: return tamsel_walker_close(static_cast<TamselWalker**>(variable));
    default: return bad_argument("tamsel_release_held", "unknown kind");
    }
}

}  // extern "C"
