// Recognition of the directive words and the device keywords that begin a
// script line.
#include <array>
#include <iterator>

#include "tamsel/keywords.h"

#include "uTamsel_Main.hpp"

namespace tamsel {
namespace {

constexpr char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// True when the line's first word.size() characters, with A to Z folded to a
// to z, are the word.  A line shorter than the word never begins with it.
bool begins_with_folded(std::string_view line, std::string_view word) noexcept {
    if (line.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (ascii_lower(line[i]) != word[i]) return false;
    return true;
}

// The numbers of the words of a table that begin with each character,
// highest first (the filler, entry 0, is none of them).
struct Candidates {
    std::uint8_t count = 0;
    std::uint8_t numbers[4] = {};
};

template <std::size_t N>
constexpr std::array<Candidates, 256> candidates_of(const char* const (&words)[N]) {
    std::array<Candidates, 256> table{};
    for (std::size_t number = N; number-- > 1;) {
        Candidates& c = table[static_cast<unsigned char>(words[number][0])];
        c.numbers[c.count++] = static_cast<std::uint8_t>(number);  // more than four: not a constant
    }
    return table;
}

constexpr const char* kDirectiveWords[] = TAMSEL_DIRECTIVE_NAMES;
constexpr const char* kKeywordWords[] = TAMSEL_KEYWORD_NAMES;
constexpr std::array<Candidates, 256> kDirectiveCandidates = candidates_of(kDirectiveWords);
constexpr std::array<Candidates, 256> kKeywordCandidates = candidates_of(kKeywordWords);

// Tries the words from the highest number down, so that of two words where
// one begins the other the longer one, numbered higher, is tried first.  On a
// match other than the filler the word and the blanks and tabs behind it leave
// the line; otherwise the line stays exactly as it came.  While the tables
// stand as loaded (`candidates` their words by first character), only the
// words the line's first character can begin are tried, in the same order:
// no other can match, and the filler (a NUL) matches only where nothing is
// left to recognise.
std::uint8_t recognise(TamselText* line, char* const* words, std::size_t count,
                       const std::array<Candidates, 256>& candidates) {
    const std::string_view text = text_view(*line);
    // The first character, folded once, rules out most words at one compare.
    const char first = text.empty() ? '\0' : ascii_lower(text[0]);
    // Word `number` when it begins the line: the word and the spacing behind
    // it leave the line (not for the filler, a line that begins with NUL).
    const auto takes = [&](std::size_t number) {
        const std::string_view word = text_view(words[number]);
        if (!begins_with_folded(text, word)) return false;
        if (number != 0) text_drop_front(line, word.size() + leading_spacing(text.substr(word.size())));
        return true;
    };
    if (word_tables_loaded()) {
        const Candidates& c = candidates[static_cast<unsigned char>(first)];
        for (std::size_t i = 0; i < c.count; ++i)
            if (takes(c.numbers[i])) return c.numbers[i];
        return 0;
    }
    for (std::size_t number = count; number-- > 0;) {
        const char* w = words[number];
        if (w != nullptr && (text.empty() || w[0] != first)) continue;
        if (takes(number)) return static_cast<std::uint8_t>(number);
    }
    return 0;
}

}  // namespace

static_assert(std::size(kDirectiveWords) == std::size(Commands) && std::size(kKeywordWords) == std::size(Identifiers));

std::uint8_t recognise_directive(TamselText* line) {
    return recognise(line, Commands, std::size(Commands), kDirectiveCandidates);
}

std::uint8_t recognise_keyword(TamselText* line) {
    return recognise(line, Identifiers, std::size(Identifiers), kKeywordCandidates);
}

}  // namespace tamsel
