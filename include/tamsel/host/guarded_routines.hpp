// Host kit for C++ hosts on Windows (32- and 64-bit) built with GCC or clang: every
// call of one of the twelve routines made through tamsel::guarded (see
// tamsel/host/structured.hpp), so that a failure, which leaves the library as
// a structured exception on Windows, reaches the host as the C++ class of
// tamsel/errors.hpp, as on Linux.  Included ahead of a source (-include), as
// the tests, the fuzz targets and the command-line host do.  Only calls are
// redirected (function-like macros): a routine's name used otherwise, in a
// test's name or as an address, is left alone.
#ifndef TAMSEL_HOST_GUARDED_ROUTINES_HPP
#define TAMSEL_HOST_GUARDED_ROUTINES_HPP

#include "tamsel/detail/cxx20.hpp"

#include "tamsel/host/structured.hpp"
#include "tamsel/tamsel.h"

namespace tamsel::detail {

inline void guarded_FindSysMacro(TamselText* output, uint8_t kind, TamselText command, TamselVariant value) {
    guarded([&] { ::FindSysMacro(output, kind, command, value); });
}
inline void guarded_Symb(TamselText* output, char ch, uint16_t count) {
    guarded([&] { ::Symb(output, ch, count); });
}
inline void guarded_SortDynamicMacroses(TamselTable* table) {
    guarded([&] { ::SortDynamicMacroses(table); });
}
inline void guarded_ProcessMacros(TamselText* output, TamselText input, TamselTable* special, TamselTable* system,
                                  TamselTable* dynamic) {
    guarded([&] { ::ProcessMacros(output, input, special, system, dynamic); });
}
inline void guarded_LineRead(TamselText* line, TamselScriptFile* file) {
    guarded([&] { ::LineRead(line, file); });
}
inline uint8_t guarded_Identifer(TamselText* line) {
    return guarded([&] { return ::Identifer(line); });
}
inline void guarded_GetStrValue(TamselText* value, TamselText* line, TamselScriptFile* file) {
    guarded([&] { ::GetStrValue(value, line, file); });
}
inline int16_t guarded_FindMacroInStack(TamselText name, TamselTable* table) {
    return guarded([&] { return ::FindMacroInStack(name, table); });
}
inline void guarded_DeleteSpacing(TamselText* text) {
    guarded([&] { ::DeleteSpacing(text); });
}
inline void guarded_DeleteDynamicMacros(TamselText line, TamselTable* dynamic, TamselScriptFile* file) {
    guarded([&] { ::DeleteDynamicMacros(line, dynamic, file); });
}
inline uint8_t guarded_ApplCommand(TamselText* line) {
    return guarded([&] { return ::ApplCommand(line); });
}
inline void guarded_AddDynamicMacros(TamselText line, TamselTable* dynamic, TamselTable* special,
                                     TamselTable* system, TamselScriptFile* file) {
    guarded([&] { ::AddDynamicMacros(line, dynamic, special, system, file); });
}

}  // namespace tamsel::detail

#define FindSysMacro(...) ::tamsel::detail::guarded_FindSysMacro(__VA_ARGS__)
#define Symb(...) ::tamsel::detail::guarded_Symb(__VA_ARGS__)
#define SortDynamicMacroses(...) ::tamsel::detail::guarded_SortDynamicMacroses(__VA_ARGS__)
#define ProcessMacros(...) ::tamsel::detail::guarded_ProcessMacros(__VA_ARGS__)
#define LineRead(...) ::tamsel::detail::guarded_LineRead(__VA_ARGS__)
#define Identifer(...) ::tamsel::detail::guarded_Identifer(__VA_ARGS__)
#define GetStrValue(...) ::tamsel::detail::guarded_GetStrValue(__VA_ARGS__)
#define FindMacroInStack(...) ::tamsel::detail::guarded_FindMacroInStack(__VA_ARGS__)
#define DeleteSpacing(...) ::tamsel::detail::guarded_DeleteSpacing(__VA_ARGS__)
#define DeleteDynamicMacros(...) ::tamsel::detail::guarded_DeleteDynamicMacros(__VA_ARGS__)
#define ApplCommand(...) ::tamsel::detail::guarded_ApplCommand(__VA_ARGS__)
#define AddDynamicMacros(...) ::tamsel::detail::guarded_AddDynamicMacros(__VA_ARGS__)

#endif  // TAMSEL_HOST_GUARDED_ROUTINES_HPP
