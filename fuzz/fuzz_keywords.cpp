// ApplCommand and Identifer on arbitrary lines, against the recognition rule
// written out plainly: the highest-numbered word that the line's first
// characters spell, ASCII letters folded, is removed with the blanks and tabs
// behind it.
#include <array>
#include <string>

#include "fuzz_common.hpp"

namespace {

// A word's index is the number the routine must return, so slot 0 holds a one-byte filler that
// recognise never compares. Inserting or reordering words shifts the expected numbers.
constexpr std::array<std::string_view, 3> kCommands = {std::string_view("\0", 1), "define", "undefine"};
constexpr std::array<std::string_view, 16> kIdentifiers = {
    std::string_view("\0", 1), "firstinit", "devok", "deverror", "initdev", "initansw", "profinfo", "profinfoansw",
    "profw", "profr", "settimeout", "setinchan", "setinprior", "messigon", "messigoff", "setnr"};

template <std::size_t N>
std::uint8_t recognise(const std::array<std::string_view, N>& words, std::string& line) {
    // The test runs before the decrement, so n goes from N - 1 down to 1. Going downwards settles
    // words that begin alike: "profinfoansw" gives 7, where an upward search would stop at
    // "profinfo" with 6 and leave "answ" on the line.
    for (std::size_t n = N; n-- > 1;) {
        const std::string_view w = words[n];
        if (line.size() < w.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < w.size() && same; ++i) {
            char c = line[i];
            // Only the line's character is folded, so the words in the tables must be lower case
            // to match at all.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == w[i];
        }
        if (!same) continue;
        line.erase(0, w.size());
        // When only blanks or nothing follows the word, the search yields npos, and std::min turns
        // that into erasing the whole remainder.
        line.erase(0, std::min(line.find_first_not_of(" \t"), line.size()));
        return static_cast<std::uint8_t>(n);
    }
    return 0;
}

template <std::size_t N>
void check_routine(std::uint8_t (TAMSEL_CALL* routine)(TamselText*), const std::array<std::string_view, N>& words,
                   std::string_view text, bool shared) {
    tamsel::Text line(text);
    // The second reference is taken before the routine runs, so a routine that edited the shared
    // characters in place would show up in holder.
    tamsel::Text holder = shared ? line : tamsel::Text();
    std::string expected(text);
    const std::uint8_t number = recognise(words, expected);
    tamsel::test::check(routine(line.var()) == number, "keyword number differs:", text);
    tamsel::test::check(line == expected, "line left differs:", text);
    if (shared) tamsel::test::check(holder == text, "a second holder's line changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tamsel::test::NoLeak no_leak;
    tamsel::test::Input in(data, size);
    const bool shared = (in.byte() & 1) != 0;
    const std::string_view text = in.rest();
    check_routine(&ApplCommand, kCommands, text, shared);
    check_routine(&Identifer, kIdentifiers, text, shared);
    return 0;
}
