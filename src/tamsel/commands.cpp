// Recognition of the directive words and the device keywords that begin a
// script line.
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "tamsel/keywords.h"

#include "uTamsel_Main.hpp"

namespace tamsel {
namespace {

constexpr char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Each byte of `x` with A to Z folded to a to z, all bytes at once: a byte
// below 128 gets bit 5 where it lies from 'A' to 'Z' (no sum carries out of
// its byte), a byte from 128 on stays as it is.
template <class Word>
constexpr Word folded(Word x) noexcept {
    constexpr Word ones = static_cast<Word>(~Word{0}) / 0xFF, high = ones * 0x80, low = ones * 0x7F;
    const Word from_a = (x & low) + ones * (0x80 - 'A');     // high bit: the byte is 'A' or above
    const Word past_z = (x & low) + ones * (0x80 - 'Z' - 1);  // high bit: the byte is above 'Z'
    return x | ((from_a & ~past_z & ~x & high) >> 2);
}
static_assert(folded<std::uint32_t>(0x5A41405Bu) == 0x7A61405Bu && folded<std::uint32_t>(0xC1DA7A61u) == 0xC1DA7A61u);

template <class Word>
Word load(const char* p) noexcept {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// True when the line's first word.size() characters, with A to Z folded to a
// to z, are the word.  A line shorter than the word never begins with it.
// Words of four bytes or more are compared a machine word at a time, the
// last one overlapping the one before it.
bool begins_with_folded(std::string_view line, std::string_view word) noexcept {
    const std::size_t n = word.size();
    if (line.size() < n) return false;
    const char* a = line.data();
    const char* b = word.data();
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (folded(load<std::uint64_t>(a + i)) != load<std::uint64_t>(b + i)) return false;
        return folded(load<std::uint64_t>(a + n - 8)) == load<std::uint64_t>(b + n - 8);
    }
    if (n >= 4)
        return folded(load<std::uint32_t>(a)) == load<std::uint32_t>(b) &&
               folded(load<std::uint32_t>(a + n - 4)) == load<std::uint32_t>(b + n - 4);
    for (std::size_t i = 0; i < n; ++i)
        if (ascii_lower(a[i]) != b[i]) return false;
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
