// The checker of the command held to the library: the checker reads a
// statement's literal values from its own copy of the statement's lines (the
// library's scan over tools/tamsel/value_scan.hpp) and its repetition numbers
// with tools/tamsel/numbers.hpp; here both are compared with what GetStrValue
// and the expansion do with the same bytes.  Used by the fuzz target
// fuzz_check_scan and by the differential test of tools/tamsel/tests.
#ifndef TAMSEL_FUZZ_CHECK_SCAN_COMPARE_HPP
#define TAMSEL_FUZZ_CHECK_SCAN_COMPARE_HPP

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "expansion_engine.hpp"
#include "numbers.hpp"
#include "tamsel/tamsel.hpp"
#include "check/value_scan.hpp"

namespace tamsel::test::check_scan {

// What went wrong, empty when nothing did.
using Verdict = std::string;

// The lines of `script` as the library cuts them.
inline std::vector<std::string> library_lines(std::string_view script, LineEnds ends) {
    ScriptFile file = ScriptFile::memory(script, ends);
    std::vector<std::string> lines;
    while (!file.eof()) lines.push_back(file.read_line());
    return lines;
}

// One value read from byte `start` of `first`, the script's other lines
// behind it: GetStrValue against the checker's scan.
inline Verdict compare_value(std::string_view first, std::string_view script, LineEnds ends, std::size_t start) {
    if (start > first.size()) start = first.size();
    ScriptFile file = ScriptFile::memory(script, ends);
    Text line(first.substr(start)), value;
    GetStrValue(value.var(), line.var(), file.get());

    std::vector<std::string> lines = library_lines(script, ends);
    lines.insert(lines.begin(), std::string(first));
    std::vector<std::string_view> views(lines.begin(), lines.end());
    std::string scanned;
    tool::ValueMap map;
    const tool::ValueEnd end = tool::scan_value(views.data(), views.size(), 0, start, &scanned, &map);

    if (scanned != value.view()) return "the checker's value differs from GetStrValue's";
    if (end.line != file.lines_read()) return "the checker's value ends on another line than GetStrValue's";
    if (end.rest != line.view()) return "the checker's value ends elsewhere on its line than GetStrValue's";
    // Every byte of the value comes from a place of the script that holds it.
    for (std::size_t i = 0; i < scanned.size(); ++i) {
        std::uint32_t l = 0, b = 0;
        if (!map.place(i, l, b) || l >= views.size() || b >= views[l].size()) return "a byte of the value has no place";
        const char at = views[l][b];
        if (at != scanned[i] && at != '#' && !(at == '"' && scanned[i] == '"'))
            return "the place of a byte of the value holds another byte";
    }
    return {};
}

// A repetition number: the checker's reading against the expansion's.
inline Verdict compare_number(std::string_view text) {
    long long n = 0;
    const bool read = tool::repetition_number(text, n);
    try {
        const std::uint16_t value = expansion::convert_number(text);
        if (!read) return "the checker refuses a number the expansion reads";
        if ((static_cast<unsigned long long>(n) & 0xFFFFu) != value) return "the checker reads another number";
    } catch (const ConvertError&) {
        if (read) return "the checker reads a number the expansion refuses";
    }
    return {};
}

// A block of `input` whose number does not convert: the failure's place is
// the text the checker refuses, standing behind "%$%" or "..".
inline Verdict compare_failure_place(std::string_view input) {
    Text out;
    Table special, system, dynamic;
    try {
        ProcessMacros(out.var(), Text(input).get(), special.var(), system.var(), dynamic.var());
    } catch (const ConvertError& e) {
        if (e.offset() == ConvertError::npos || e.offset() + e.length() > input.size()) return "the failure has no place";
        const std::string_view text = input.substr(e.offset(), e.length());
        long long n = 0;
        if (tool::repetition_number(text, n)) return "the failure's place holds a number the checker reads";
        const std::string_view before = input.substr(0, e.offset());
        const auto ends_with = [&](std::string_view s) {
            return before.size() >= s.size() && before.substr(before.size() - s.size()) == s;
        };
        if (!ends_with("%$%") && !ends_with(".."))
            return "the failure's place stands behind neither \"%$%\" nor \"..\"";
    }
    return {};
}

inline void enforce(const Verdict& v, std::string_view input) {
    if (v.empty()) return;
    std::fprintf(stderr, "check scan differs from the library: %s (input of %zu bytes)\n", v.c_str(), input.size());
    std::abort();
}

}  // namespace tamsel::test::check_scan

#endif  // TAMSEL_FUZZ_CHECK_SCAN_COMPARE_HPP
