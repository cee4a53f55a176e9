// The exported routines.  Each adapts its boundary parameters (a text handed
// in by value is held for the call) and calls the subsystem code; failures
// leave through `boundary`.  The export list with names and ordinals lives in
// Tamsel.def beside this file.
#include <optional>

#include "runtime/boundary.hpp"
#include "runtime/variant.hpp"
#include "kept/session.hpp"
#include "uTamsel_Main.hpp"

using namespace tamsel;

namespace {

// A NULL address of a text or table variable stands for a variable of the
// routine's own: empty when the routine starts, released when it returns.  An
// input read from it is empty, and what the routine writes to it is dropped.
class TextVar {
public:
    explicit TextVar(TamselText* var) noexcept : var_(var != nullptr ? var : &own_) {}
    TextVar(const TextVar&) = delete;
    TextVar& operator=(const TextVar&) = delete;
    ~TextVar() { text_release_quiet(own_); }
    operator TamselText*() const noexcept { return var_; }

private:
    TamselText own_ = nullptr;
    TamselText* var_;
};

class TableVar {
public:
    explicit TableVar(TamselTable* var) noexcept : var_(var != nullptr ? var : &own_) {}
    TableVar(const TableVar&) = delete;
    TableVar& operator=(const TableVar&) = delete;
    ~TableVar() {
        try {
            table_release(own_);
        } catch (...) {
            // Only the routine's own entries are in it; a refused free of one
            // of them has no caller left to tell.
        }
    }
    operator TamselTable*() const noexcept { return var_; }

private:
    TamselTable own_ = nullptr;
    TamselTable* var_;
};

// A NULL script file is a closed one: every read fails with code 104.  The
// closed record is made only then, not on every read of a host's file.
class FileVar {
public:
    explicit FileVar(TamselScriptFile* file) noexcept : file_(file) {
        if (file_ == nullptr) file_ = &closed_.emplace();
    }
    operator TamselScriptFile*() const noexcept { return file_; }

private:
    std::optional<TamselScriptFile> closed_;
    TamselScriptFile* file_;
};

// The table a variable holds (null for a NULL variable: an empty table).
inline const TamselMacro* table_of(const TamselTable* var) noexcept { return var != nullptr ? *var : nullptr; }

}  // namespace

extern "C" {

// [1]
TAMSEL_API void TAMSEL_CALL FindSysMacro(TamselText* output, uint8_t kind, TamselText command, TamselVariant value) {
    boundary([&] {
        const TextRef held = TextRef::share(command);
        const VariantHold own(value);
        find_sys_macro(TextVar(output), kind, held.view(), own.get());
    });
}

// [2]
TAMSEL_API void TAMSEL_CALL Symb(TamselText* output, char ch, uint16_t count) {
    boundary([&] { symb(TextVar(output), ch, count); });
}

// [3]
TAMSEL_API void TAMSEL_CALL SortDynamicMacroses(TamselTable* table) {
    boundary([&] {
        expansion::TablesCall call;
        if (table != nullptr) sort_dynamic_macros(table, call);
    });
}

// [4]
TAMSEL_API void TAMSEL_CALL ProcessMacros(TamselText* output, TamselText input, TamselTable* SpecialMacros,
                                          TamselTable* SystemMacros, TamselTable* DynamicMacros) {
    boundary([&] {
        expansion::TablesCall call(table_of(SpecialMacros), table_of(SystemMacros), table_of(DynamicMacros));
        // The input is read through the caller's reference, not one of the
        // routine's own: process_macros reads all of it before it stores the
        // output (which may be the input's only other holder) and changes no
        // table, so nothing can release it while it is read, and the call
        // saves the two locked updates of its count.
        process_macros(TextVar(output), text_view(input), table_of(SpecialMacros), table_of(SystemMacros),
                       table_of(DynamicMacros), call);
    });
}

// [5]
TAMSEL_API void TAMSEL_CALL LineRead(TamselText* line, TamselScriptFile* ScriptFile) {
    boundary([&] { line_read(TextVar(line), FileVar(ScriptFile)); });
}

// [6]
TAMSEL_API uint8_t TAMSEL_CALL Identifer(TamselText* line) {
    return boundary([&] { return recognise_keyword(TextVar(line)); });
}

// [7]
TAMSEL_API void TAMSEL_CALL GetStrValue(TamselText* value, TamselText* line, TamselScriptFile* ScriptFile) {
    boundary([&] { get_str_value(TextVar(value), TextVar(line), FileVar(ScriptFile)); });
}

// [8]
TAMSEL_API int16_t TAMSEL_CALL FindMacroInStack(TamselText name, TamselTable* table) {
    return boundary([&]() -> int16_t {
        expansion::TablesCall call;
        const TextRef held = TextRef::share(name);
        const TamselMacro* t = table != nullptr ? *table : nullptr;
        // The result is a signed 16-bit index, so only the first 32768 entries
        // of a larger table can be found.
        const std::ptrdiff_t i = find_macro(held.view(), t);
        return i >= 0 && i < static_cast<std::ptrdiff_t>(kMaxTableEntries) ? static_cast<int16_t>(i) : int16_t{-1};
    });
}

// [9]
TAMSEL_API void TAMSEL_CALL DeleteSpacing(TamselText* text) {
    boundary([&] { delete_spacing(TextVar(text)); });
}

// [10]
TAMSEL_API void TAMSEL_CALL DeleteDynamicMacros(TamselText line, TamselTable* DynamicMacros,
                                                TamselScriptFile* ScriptFile) {
    boundary([&] {
        expansion::TablesCall call;
        const TextRef held = TextRef::share(line);
        delete_dynamic_macros(held.get(), TableVar(DynamicMacros), FileVar(ScriptFile), call);
    });
}

// [11]
TAMSEL_API uint8_t TAMSEL_CALL ApplCommand(TamselText* line) {
    return boundary([&] { return recognise_directive(TextVar(line)); });
}

// [12]
TAMSEL_API void TAMSEL_CALL AddDynamicMacros(TamselText line, TamselTable* DynamicMacros, TamselTable* SpecialMacros,
                                             TamselTable* SystemMacros, TamselScriptFile* ScriptFile) {
    boundary([&] {
        expansion::TablesCall call(table_of(SpecialMacros), table_of(SystemMacros), table_of(DynamicMacros));
        const TextRef held = TextRef::share(line);
        add_dynamic_macros(held.get(), TableVar(DynamicMacros), TableVar(SpecialMacros), TableVar(SystemMacros),
                           FileVar(ScriptFile), call);
    });
}

}  // extern "C"
