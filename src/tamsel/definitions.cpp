// Definition and undefinition of macros from script lines.
#include "kept/session.hpp"
#include "uTamsel_Main.hpp"

namespace tamsel {
namespace {

constexpr std::string_view kSpecialNames[] = {"%%", "%0%"};

bool is_special_name(std::string_view name) noexcept {
    for (std::string_view special : kSpecialNames)
        if (name == special) return true;
    return false;
}

bool is_defined(std::string_view name, const TamselMacro* dynamic, const TamselMacro* special,
                const TamselMacro* system) noexcept {
    return find_macro(name, dynamic) >= 0 || find_macro(name, special) >= 0 || find_macro(name, system) >= 0;
}

// Reads the value behind the bar into the new entry at `index` of the target:
// the value is read (a block takes further lines of the script file) and
// expanded against the tables as they now stand, the new entry included with
// its empty name, so that a value naming its own macro keeps that name.  The
// value is stored before the name.
void complete_entry(TamselText* line, TamselTable* target, std::size_t index, TextRef& name, const TamselTable* dynamic,
                    const TamselTable* special, const TamselTable* system, TamselScriptFile* file,
                    expansion::TablesCall& call, expansion::Session& session) {
    text_drop_front(line, 1);  // the bar
    TextRef value;
    get_str_value(value.var(), line, file);
    TextRef expanded;
    process_macros(expanded.var(), value.view(), *special, *system, *dynamic, call, &session);
    TamselMacro& entry = (*target)[index];  // still empty: storing releases nothing
    entry.Value = text_fit(expanded.release());  // kept for as long as the definition
    entry.Name = name.release();
}

}  // namespace

void add_dynamic_macros(TamselText line, TamselTable* dynamic, TamselTable* special, const TamselTable* system,
                        TamselScriptFile* file, expansion::TablesCall& call) {
    // The kept view of the tables answers the look-ups and the expansion
    // when it can; it is told of each change made here, in the order made.
    // It is fitted to the tables first, before anything can fail.
    expansion::Session session(call, *special, *system, *dynamic);
    TextRef rest = TextRef::share(line);  // the routine's own copy: changes never reach the caller

    delete_spacing(rest.var());
    TextRef name;
    get_str_value(name.var(), rest.var(), file);
    delete_spacing(rest.var());

    // Refusals read nothing more: a value spanning lines stays in the script
    // file for the host's next line.
    const int known = session.defined(name.view());
    if (known < 0 ? is_defined(name.view(), *dynamic, *special, *system) : known != 0) return;
    const std::string_view after_name = rest.view();
    if (after_name.size() < 3 || after_name.front() != '|') return;
    const bool to_special = is_special_name(name.view());
    TamselTable* target = to_special ? special : dynamic;
    const std::size_t index = table_count(*target);
    if (index >= kMaxTableEntries) return;  // full: refused like a name already defined

    table_set_count(target, index + 1);
    session.appended(to_special, *target);
    try {
        complete_entry(rest.var(), target, index, name, dynamic, special, system, file, call, session);
    } catch (...) {
        // Reading or expanding the value failed: the appended entry goes, so
        // every table is as it was, and the failure goes on to the host.
        session.lost();
        table_truncate(target, index);
        throw;
    }
    session.stored(to_special, *target);
    if (!to_special && !session.sort_last(dynamic)) {
        sort_dynamic_macros(dynamic, call);
        session.resorted(*dynamic);
    }
}

void delete_dynamic_macros(TamselText line, TamselTable* dynamic, TamselScriptFile* file, expansion::TablesCall& call) {
    const std::size_t count = table_count(*dynamic);
    if (count == 0) return;  // the name is not even read

    TextRef rest = TextRef::share(line);
    delete_spacing(rest.var());
    TextRef name;
    get_str_value(name.var(), rest.var(), file);

    const std::ptrdiff_t found = find_macro(name.view(), *dynamic);
    if (found < 0) return;
    TamselMacro* table = table_unique(dynamic);
    const std::size_t index = static_cast<std::size_t>(found);
    const std::size_t last = count - 1;
    if (index != last) {
        // The last entry is copied over the one removed; the emptied last
        // entry is then dropped.
        text_release_quiet(table[index].Name);
        text_release_quiet(table[index].Value);
        table[index] = table[last];
        table[last] = TamselMacro{nullptr, nullptr};
    }
    table_truncate(dynamic, last);
    sort_dynamic_macros(dynamic, call);
}

}  // namespace tamsel
