// The findings of `tamsel check` as records: tamsel_tool_check and the
// functions around it (see tamsel/tool/tamsel_tool.h).  The checker, the
// settings and the forms are the command's own (check_report.hpp).
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "check.hpp"
#include "tamsel/tool/tamsel_tool.h"

using namespace tamsel::tool;

// Holds the result of one check behind an opaque handle and serves it through C functions. A
// check, of a file or of bytes in memory, runs inside checked(), which hands the handle out only
// on success; collect() fills its findings and outcome. The accessors then lend pointers into the
// handle's own strings, so those last no longer than the handle, which the caller releases with
// tamsel_tool_diagnostics_free.
struct TamselDiagnostics {
    std::vector<Diagnostic> items;
    int outcome = TAMSEL_CHECK_CLEAN;
    std::string text, json;  // the forms, made when asked for
    bool has_text = false, has_json = false;
};

namespace {

// Null options keep the defaults. Returns false for a null list with a nonzero count or for a null
// entry; `settings` may then be partly filled, and the callers give up on it.
bool settings_of(const TamselToolCheckOptions* options, CheckSettings& settings) {
    if (options == nullptr) return true;
    if (options->system == nullptr && options->system_count != 0) return false;
    settings.lf = options->lf != 0;
    for (std::size_t i = 0; i < options->system_count; ++i) {
        if (options->system[i] == nullptr) return false;
        settings.system.emplace_back(options->system[i]);
    }
    return true;
}

// Runs `check` (which fills the findings), turning every failure into a
// status: nothing leaves through the C interface.
template <class Check>
std::int32_t checked(TamselDiagnostics** out, Check&& check) {
    // Past this test *out is set to null at once, so on every failure status the caller finds null
    // there, not an old pointer.
    if (out == nullptr) return TAMSEL_TOOL_E_INVALID_ARGUMENT;
    *out = nullptr;
    try {
        auto found = std::make_unique<TamselDiagnostics>();
        const std::int32_t status = check(*found);
        // Ownership passes to the caller only here; with any other status the unique_ptr deletes
        // the findings.
        if (status == TAMSEL_TOOL_OK) *out = found.release();
        return status;
    } catch (const std::bad_alloc&) {
        return TAMSEL_TOOL_E_OUT_OF_MEMORY;
    } catch (...) {
        // The checker reports the library's failures as findings; anything
        // else is a failure of memory in all but name.
        return TAMSEL_TOOL_E_OUT_OF_MEMORY;
    }
}

void collect(TamselDiagnostics& found, ScriptStream& stream, const CheckSettings& settings) {
    // Each finding is copied, because the checker refills one kept Diagnostic for the next.
    found.outcome = check_stream(stream, settings, [&](const Diagnostic& d) { found.items.push_back(d); });
}

// Lends the string's own buffer: the pointer holds until the string changes or is destroyed. The
// length goes along because a text may contain zero bytes.
const char* c_text(const std::string& s, std::size_t& length) {
    length = s.size();
    return s.c_str();
}

}  // namespace

extern "C" {

std::int32_t TAMSEL_CALL tamsel_tool_check(const char* path, const TamselToolCheckOptions* options,
                                           TamselDiagnostics** out) {
    return checked(out, [&](TamselDiagnostics& found) -> std::int32_t {
        CheckSettings settings;
        if (path == nullptr || !settings_of(options, settings)) return TAMSEL_TOOL_E_INVALID_ARGUMENT;
        Diagnostic failure;
        const std::unique_ptr<ScriptStream> stream = open_for_check(path, settings.lf, failure);
        // A script that cannot be opened is still a successful call: the status is OK, the single
        // finding tells why, and the outcome is "stopped".
        if (!stream) {
            found.items.push_back(std::move(failure));
            found.outcome = TAMSEL_CHECK_STOPPED;
            return TAMSEL_TOOL_OK;
        }
        collect(found, *stream, settings);
        return TAMSEL_TOOL_OK;
    });
}

std::int32_t TAMSEL_CALL tamsel_tool_check_memory(const char* data, std::size_t size, const char* name,
                                                  const TamselToolCheckOptions* options, TamselDiagnostics** out) {
    return checked(out, [&](TamselDiagnostics& found) -> std::int32_t {
        CheckSettings settings;
        // Null data is accepted with size 0 and checked as an empty script.
        if ((data == nullptr && size != 0) || !settings_of(options, settings)) return TAMSEL_TOOL_E_INVALID_ARGUMENT;
        ScriptStream stream(std::string_view(data == nullptr ? "" : data, size), name ? name : "<memory>",
                            settings.lf ? tamsel::LineEnds::Lf : tamsel::LineEnds::CrLf);
        collect(found, stream, settings);
        return TAMSEL_TOOL_OK;
    });
}

std::size_t TAMSEL_CALL tamsel_tool_diagnostics_count(const TamselDiagnostics* diagnostics) {
    return diagnostics == nullptr ? 0 : diagnostics->items.size();
}

std::int32_t TAMSEL_CALL tamsel_tool_diagnostics_outcome(const TamselDiagnostics* diagnostics) {
    return diagnostics == nullptr ? TAMSEL_CHECK_STOPPED : diagnostics->outcome;
}

std::int32_t TAMSEL_CALL tamsel_tool_diagnostic(const TamselDiagnostics* diagnostics, std::size_t index,
                                                TamselDiagnostic* out) {
    if (diagnostics == nullptr || out == nullptr || index >= diagnostics->items.size())
        return TAMSEL_TOOL_E_INVALID_ARGUMENT;
    const Diagnostic& d = diagnostics->items[index];
    // Starts zeroed, so an absent replacement or source leaves its fields zero, and *out is
    // written only once the record is complete.
    TamselDiagnostic c{};
    c.file = c_text(d.file, c.file_length);
    c.line = d.line;
    c.column = d.column;
    c.end_column = d.end_column;
    c.severity = static_cast<std::int32_t>(d.severity);
    c.code = c_text(d.code, c.code_length);
    c.message = c_text(d.message, c.message_length);
    // The flag tells an empty replacement, which deletes the text, from none at all.
    if (d.replacement) {
        c.replacement = c_text(*d.replacement, c.replacement_length);
        c.has_replacement = 1;
    }
    if (d.has_source) {
        c.source = c_text(d.source, c.source_length);
        c.has_source = 1;
    }
    *out = c;
    return TAMSEL_TOOL_OK;
}

// Builds each form on the first request and returns the same text afterwards. Text and JSON have
// separate strings, so asking for one leaves a pointer to the other valid. As the call may write
// to the handle, threads sharing one must take turns.
const char* TAMSEL_CALL tamsel_tool_diagnostics_format(TamselDiagnostics* diagnostics, std::int32_t json,
                                                      std::size_t* length) {
    if (diagnostics == nullptr) return nullptr;
    std::string& text = json ? diagnostics->json : diagnostics->text;
    bool& made = json ? diagnostics->has_json : diagnostics->has_text;
    try {
        if (!made) {
            text.clear();
            CheckWriter writer(json != 0, false);
            writer.begin(text);
            for (const Diagnostic& d : diagnostics->items) writer.add(text, d);
            writer.end(text);
            // Set only after end() has returned: if an allocation throws midway, the flag stays
            // false and the next call starts over from an empty string.
            made = true;
        }
        if (length != nullptr) *length = text.size();
        return text.c_str();
    } catch (...) {
        text.clear();
        return nullptr;
    }
}

// Null is allowed, as delete ignores it. Every pointer lent from the handle ends here.
void TAMSEL_CALL tamsel_tool_diagnostics_free(TamselDiagnostics* diagnostics) { delete diagnostics; }

}  // extern "C"
