// ProcessMacros with three tables and an input all taken from the fuzz input,
// through the exported routine and through every engine of the expansion,
// each compared with the plain-scan reference: the same text, the same
// failure, the same partial output in front of a failing block.
#include <algorithm>
#include <string>

#include "expansion_engine.hpp"
#include "fuzz_common.hpp"
#include "internal/expansion_outcome.hpp"

namespace {

namespace ex = tamsel::expansion;
using tamsel::reference::Outcome;
using tamsel::reference::through_engine;
using tamsel::reference::through_reference;

tamsel::Table table_from(tamsel::test::Input& in, std::size_t entries, char sep, std::size_t& longest) {
    tamsel::Table t;
    for (std::size_t i = 0; i < entries && !in.empty(); ++i) {
        const std::string_view name = in.until(sep), value = in.until(sep);
        t.push(name, value);
        longest = std::max({longest, name.size(), value.size()});
    }
    return t;
}

// An upper bound of the output's length: every opener's block, should it be
// complete, copies a body of at most the whole input, each character of which
// may grow to the longest entry text, once per number of its range.
std::size_t output_bound(std::string_view in, std::size_t longest) {
    std::size_t bound = in.size() * std::max<std::size_t>(longest, 1);
    for (std::size_t p = in.find("%$%"); p != std::string_view::npos; p = in.find("%$%", p + 1)) {
        const std::size_t dots = in.find("..", p + 3);
        const std::size_t dollar = dots == std::string_view::npos ? dots : in.find('$', dots + 2);
        if (dollar == std::string_view::npos) continue;
        try {
            const long a = tamsel::reference::number(in.substr(p + 3, dots - p - 3));
            const long b = tamsel::reference::number(in.substr(dots + 2, dollar - dots - 2));
            bound += static_cast<std::size_t>(std::abs(a - b) + 1) * (in.size() - dollar) *
                     std::max<std::size_t>(longest, 1);
        } catch (const tamsel::ConvertError&) {
        }
    }
    return bound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tamsel::test::NoLeak no_leak;
    tamsel::test::Input in(data, size);
    const std::uint8_t flags = in.byte();
    const char sep = static_cast<char>(in.byte());
    std::size_t longest = 0;
    tamsel::Table special = table_from(in, flags & 3, sep, longest);
    tamsel::Table system = table_from(in, (flags >> 2) & 7, sep, longest);
    // Mostly a few dynamic entries, now and then up to 248, for the index.
    const std::uint8_t dynamic_entries = in.byte();
    tamsel::Table dynamic =
        table_from(in, dynamic_entries < 224 ? dynamic_entries % 24 : (dynamic_entries - 223u) * 8u, sep, longest);
    if (flags & 0x20) SortDynamicMacroses(dynamic.var());
    const std::string_view input = in.rest();
    if (output_bound(input, longest) > (std::size_t{1} << 20)) return 0;

    const ex::Tables tables{special.get(), system.get(), dynamic.get()};
    const Outcome expected = through_reference(input, tables);
    for (ex::Engine e : {ex::Engine::automatic, ex::Engine::plain, ex::Engine::index, ex::Engine::filtered_index,
                         ex::Engine::index_single_buckets, ex::Engine::index_no_buckets, ex::Engine::linear})
        tamsel::test::check(through_engine(input, tables, e) == expected, "an engine differs from the plain reference, engine",
                    std::to_string(static_cast<int>(e)));

    // The exported routine, with the input in the output variable itself when
    // the flags say so (the routine holds its own reference to the input).
    tamsel::Text text(input);
    tamsel::Text output = (flags & 0x40) ? text : tamsel::Text("previous");
    Outcome exported;
    try {
        ProcessMacros(output.var(), text.get(), special.var(), system.var(), dynamic.var());
    } catch (const tamsel::ConvertError& e) {
        exported.error = e.message();
    }
    exported.text = output.str();
    tamsel::test::check(exported == expected, "ProcessMacros differs from the plain reference");
    tamsel::test::check(text == input, "the input text changed");
    tamsel::test::check_sole(output, "the output is the host's alone");
    return 0;
}
