// The part of a long source line a diagnostic shows, measured only around
// the caret, against the same line measured whole: random lines of 101 to
// 3,000 bytes, printable or with escapes sparse and dense (a tab, control
// bytes, bytes from 128 on), and every kind of caret place (the start, near
// it, the middle, near the end, the end).
#include <cstdint>
#include <random>
#include <string>

#include "../diagnostics.hpp"
#include "expect.hpp"

using namespace tamsel::tool;
using tamsel::tool::testing::expect;

namespace {

// The shown text of a window, as the text form writes it.
std::string shown_text(const SourceWindow& w) {
    const std::string whole = shown(w.bytes);
    return (w.cut_front ? "..." : "") + whole.substr(w.from, w.to - w.from) + (w.cut_back ? "..." : "");
}

}  // namespace

int main() {
    std::mt19937 random(31);
    const double densities[] = {0.0, 0.01, 0.2, 0.9};
    for (int round = 0; round < 4000; ++round) {
        const std::size_t size = 101 + random() % 2900;
        const double density = densities[round % 4];
        std::string line(size, 'a');
        std::bernoulli_distribution escape(density);
        for (char& c : line) {
            if (escape(random)) {
                const unsigned char kinds[] = {'\t', 1, 27, 127, 128, 255};
                c = static_cast<char>(kinds[random() % 6]);
            } else {
                c = static_cast<char>('a' + random() % 26);
            }
        }
        const std::size_t places[] = {0, random() % 50, size / 2, size - 1 - random() % 50, size};
        for (const std::size_t column : places) {
            const SourceWindow whole = source_window(line, column, SIZE_MAX);
            const SourceWindow measured = source_window(line, column, 0);
            const std::string what = "line of " + std::to_string(size) + " bytes, density " + std::to_string(density) +
                                     ", caret at " + std::to_string(column);
            expect(shown_text(whole) == shown_text(measured), what + ": shown " + shown_text(measured) + ", not " + shown_text(whole));
            expect(whole.caret == measured.caret, what + ": caret " + std::to_string(measured.caret) + ", not " + std::to_string(whole.caret));
            expect(whole.cut_front == measured.cut_front && whole.cut_back == measured.cut_back, what + ": the cuts differ");
        }
    }
    return tamsel::tool::testing::exit_status();
}
