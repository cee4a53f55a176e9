// The whole walk of a script as the command-line host does it (the host
// kit's walker, tamsel/host/walker.hpp), on a script taken from the input,
// with every keyword's command then filled in by FindSysMacro.  Checks after every
// statement: a definition adds at most one entry, a new name, to the dynamic
// table (kept longest name first) or, for "%%" and "%0%", to the end of the
// special table; an undefinition removes at most one entry of the dynamic
// table; the system table never changes; a failure is one of the library's
// own and changes no table (some runs have the source fail instead of
// ending).
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_common.hpp"
#include "tamsel/host/variant.hpp"
#include "tamsel/host/walker.hpp"

namespace {

using Names = std::vector<std::string>;

Names names_of(const tamsel::Table& t) {
    Names n;
    for (std::size_t i = 0; i < t.size(); ++i) n.emplace_back(t.name(i));
    return n;
}

bool holds(const Names& n, std::string_view name) { return std::find(n.begin(), n.end(), name) != n.end(); }

void check_dynamic_order(const tamsel::Table& t) {
    for (std::size_t i = 1; i < t.size(); ++i)
        tamsel::test::check(t.name(i - 1).size() >= t.name(i).size(), "dynamic table not longest name first");
}

void check_statement(tamsel::LineKind kind, const Names& dyn0, const Names& special0,
                     const tamsel::Tables& t, bool failed) {
    const Names dyn = names_of(t.dynamic), special = names_of(t.special);
    check_dynamic_order(t.dynamic);
    if (failed || kind == tamsel::LineKind::Keyword || kind == tamsel::LineKind::Other) {
        tamsel::test::check(dyn == dyn0 && special == special0, "a table changed where nothing was defined");
        return;
    }
    if (kind == tamsel::LineKind::Define) {
        if (special.size() == special0.size() + 1) {
            tamsel::test::check(dyn == dyn0, "a special definition changed the dynamic table");
            tamsel::test::check(std::equal(special0.begin(), special0.end(), special.begin()), "special table reordered");
            tamsel::test::check(special.back() == "%%" || special.back() == "%0%", "an ordinary name in the special table");
            tamsel::test::check(!holds(special0, special.back()) && !holds(dyn0, special.back()),
                        "a special name defined twice");
        } else if (dyn.size() == dyn0.size() + 1) {
            tamsel::test::check(special == special0, "an ordinary definition changed the special table");
            Names added = dyn;
            for (const std::string& n : dyn0) added.erase(std::find(added.begin(), added.end(), n));
            tamsel::test::check(added.size() == 1 && !holds(dyn0, added[0]) && !holds(special0, added[0]),
                        "a name defined twice");
            tamsel::test::check(added[0] != "%%" && added[0] != "%0%", "a special name in the dynamic table");
        } else {
            tamsel::test::check(dyn == dyn0 && special == special0, "a definition changed more than one entry");
        }
        return;
    }
    tamsel::test::check(special == special0, "an undefinition changed the special table");
    tamsel::test::check(dyn.size() == dyn0.size() || dyn.size() + 1 == dyn0.size(), "an undefinition removed more than one");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tamsel::test::NoLeak no_leak;
    tamsel::test::Input in(data, size);
    const std::uint8_t flags = in.byte();
    tamsel::ScriptFile::MemoryOptions options;
    options.line_ends = (flags & 1) ? tamsel::LineEnds::CrLf : tamsel::LineEnds::Lf;
    options.chunk = (flags & 2) ? 7 : 0;
    if (flags & 4) options.fail_code = 5;  // the source fails instead of ending
    tamsel::ScriptFile file = tamsel::ScriptFile::memory(in.rest(), options);
    tamsel::Tables tables;
    const Names system0 = names_of(tables.system);
    tamsel::Walker walker(*file.get(), tables);
    const tamsel::Variant values[] = {tamsel::Variant::i4(7), tamsel::Variant::text("v"), tamsel::Variant::r8(9.5)};

    tamsel::Statement s;
    for (int statements = 0; statements < 10000; ++statements) {
        try {
            if (!walker.read(s)) break;
        } catch (const tamsel::InOutError& e) {
            tamsel::test::check(e.code() == options.fail_code, "failure code:", e.message());
            break;
        }
        const Names dyn0 = names_of(tables.dynamic), special0 = names_of(tables.special);
        bool failed = false;
        try {
            walker.perform(s);
        } catch (const tamsel::ConvertError&) {
            failed = true;
        } catch (const tamsel::InOutError& e) {
            tamsel::test::check(e.code() == options.fail_code, "failure code:", e.message());
            failed = true;
        }
        check_statement(s.kind, dyn0, special0, tables, failed);
        tamsel::test::check(names_of(tables.system) == system0, "the system table changed");
        if (s.kind != tamsel::LineKind::Keyword || failed) continue;
        for (std::uint8_t kind = 0; kind < 3; ++kind) {
            tamsel::Text filled = s.command;
            try {
                FindSysMacro(filled.var(), kind, s.command.get(), values[(kind + s.number) % 3].get());
            } catch (const tamsel::VariantError&) {
            }
        }
    }
    tamsel::test::check(tables.dynamic.size() <= TAMSEL_MAX_TABLE && tables.special.size() <= TAMSEL_MAX_TABLE,
                "a table grew past the limit");
    return 0;
}
