// Diagnostics (see diagnostics.hpp).
#include "diagnostics.hpp"

#include <algorithm>
#include <cstring>

namespace tamsel::tool::lsp {

namespace {

// The printed text a message begins with: `"..."` up to the first quote
// not escaped.
std::string_view leading_quote(std::string_view message) {
    if (message.empty() || message.front() != '"') return {};
    for (std::size_t i = 1; i < message.size(); ++i) {
        if (message[i] == '\\') {
            ++i;
            continue;
        }
        if (message[i] == '"') return message.substr(0, i + 1);
    }
    return {};
}

// The X of a message that ends `did you mean "X"?`.
std::string_view suggestion(std::string_view message) {
    constexpr std::string_view kAsk = "did you mean \"";
    const std::size_t at = message.rfind(kAsk);
    if (at == std::string_view::npos || message.size() < at + kAsk.size() + 2 || message.substr(message.size() - 2) != "\"?")
        return {};
    return message.substr(at + kAsk.size() - 1, message.size() - 1 - (at + kAsk.size() - 1));
}

}  // namespace

void refine(std::vector<Finding>& findings, std::string_view bytes) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n') starts.push_back(i + 1);
    const auto line = [&](std::uint32_t n) -> std::string_view {
        if (n == 0 || n > starts.size()) return {};
        const std::size_t to = n < starts.size() ? starts[n] - 1 : bytes.size();
        return bytes.substr(starts[n - 1], to - starts[n - 1]);
    };
    for (Finding& f : findings) {
        if (f.where.line == 0) continue;
        const std::string_view l = line(f.where.line);
        const std::string_view named = leading_quote(f.message);
        const std::optional<std::string> name = named.empty() ? std::nullopt : unprinted(named);
        // The text named stands at the place: mark it alone.
        const bool here = name && !name->empty() && f.where.begin <= l.size() &&
                          l.substr(f.where.begin, name->size()) == *name;
        if (!here) continue;
        const Span exact{f.where.line, f.where.begin, f.where.begin + name->size()};
        if (!f.end_known && f.replacements.empty()) f.where = exact;
        if (!f.replacements.empty()) continue;
        const std::string_view hint = suggestion(f.message);
        if (hint.empty()) continue;
        if (std::optional<std::string> with = unprinted(hint); with && *with != *name)
            f.replacements.push_back(Replacement{exact, std::move(*with)});
    }
}

std::vector<Finding> diagnostics(std::string_view bytes, const std::string& name, const Settings& settings) {
    std::vector<Finding> findings = check(bytes, name, settings);
    refine(findings, bytes);
    return findings;
}

}  // namespace tamsel::tool::lsp
