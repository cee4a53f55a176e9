// The exported routines.  Each adapts its boundary parameters (a text handed
// in by value is held for the call) and calls the subsystem code; failures
// leave through `boundary`.  The export list with names and ordinals lives in
// Tamsel.def beside this file.
#include "runtime/boundary.hpp"
#include "runtime/variant.hpp"
#include "uTamsel_Main.hpp"

using namespace tamsel;

extern "C" {

// [1]
TAMSEL_API void TAMSEL_CALL FindSysMacro(TamselText* output, uint8_t kind, TamselText command, TamselVariant value) {
    boundary([&] {
        const TextRef held = TextRef::share(command);
        const VariantHold own(value);
        find_sys_macro(output, kind, held.view(), own.get());
    });
}

// [2]
TAMSEL_API void TAMSEL_CALL Symb(TamselText* output, char ch, uint16_t count) {
    boundary([&] { symb(output, ch, count); });
}

// [3]
TAMSEL_API void TAMSEL_CALL SortDynamicMacroses(TamselTable* table) {
    boundary([&] { sort_dynamic_macros(table); });
}

// [4]
TAMSEL_API void TAMSEL_CALL ProcessMacros(TamselText* output, TamselText input, TamselTable* SpecialMacros,
                                          TamselTable* SystemMacros, TamselTable* DynamicMacros) {
    boundary([&] {
        const TextRef held = TextRef::share(input);
        const auto table = [](TamselTable* var) -> const TamselMacro* { return var ? *var : nullptr; };
        process_macros(output, held.view(), table(SpecialMacros), table(SystemMacros), table(DynamicMacros));
    });
}

// [5]
TAMSEL_API void TAMSEL_CALL LineRead(TamselText* line, TamselScriptFile* ScriptFile) {
    boundary([&] { line_read(line, ScriptFile); });
}

// [6]
TAMSEL_API uint8_t TAMSEL_CALL Identifer(TamselText* line) {
    return boundary([&] { return recognise_keyword(line); });
}

// [7]
TAMSEL_API void TAMSEL_CALL GetStrValue(TamselText* value, TamselText* line, TamselScriptFile* ScriptFile) {
    boundary([&] { get_str_value(value, line, ScriptFile); });
}

// [8]
TAMSEL_API int16_t TAMSEL_CALL FindMacroInStack(TamselText name, TamselTable* table) {
    return boundary([&]() -> int16_t {
        const TextRef held = TextRef::share(name);
        const TamselMacro* t = *table;
        // The result is a signed 16-bit index, so only the first 32768 entries
        // of a larger table can be found.
        const std::ptrdiff_t i = find_macro(held.view(), t);
        return i >= 0 && i < static_cast<std::ptrdiff_t>(kMaxTableEntries) ? static_cast<int16_t>(i) : int16_t{-1};
    });
}

// [9]
TAMSEL_API void TAMSEL_CALL DeleteSpacing(TamselText* text) {
    boundary([&] { delete_spacing(text); });
}

// [10]
TAMSEL_API void TAMSEL_CALL DeleteDynamicMacros(TamselText line, TamselTable* DynamicMacros,
                                                TamselScriptFile* ScriptFile) {
    boundary([&] {
        const TextRef held = TextRef::share(line);
        delete_dynamic_macros(held.get(), DynamicMacros, ScriptFile);
    });
}

// [11]
TAMSEL_API uint8_t TAMSEL_CALL ApplCommand(TamselText* line) {
    return boundary([&] { return recognise_directive(line); });
}

// [12]
TAMSEL_API void TAMSEL_CALL AddDynamicMacros(TamselText line, TamselTable* DynamicMacros, TamselTable* SpecialMacros,
                                             TamselTable* SystemMacros, TamselScriptFile* ScriptFile) {
    boundary([&] {
        const TextRef held = TextRef::share(line);
        add_dynamic_macros(held.get(), DynamicMacros, SpecialMacros, SystemMacros, ScriptFile);
    });
}

}  // extern "C"
