// The command's script stream (stream.hpp) read by the library's LineRead as
// a walk reads it, against the same bytes read through the host kit's
// in-memory script file: every line the library gets (LineRead passes over
// empty lines and remarks), and at every step the
// lines the stream keeps, their raw bytes, their cut form and the remarks it
// reports.  The scripts put line ends at every place around the stream's
// blocks, keep many lines across blocks (so the buffer moves and grows under
// them), hand over lines longer than a piece, and end with and without a
// line end, in both line-end modes.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "../stream.hpp"
#include "tamsel/tamsel.hpp"

namespace {

int failures = 0;

void fail(const std::string& script, const std::string& what) {
    if (++failures <= 20) std::printf("%s: %s\n", script.c_str(), what.c_str());
}

// The lines of `bytes` as they came: each with its LF (the last one perhaps
// without).
std::vector<std::string_view> source_lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        const std::size_t n = lf == std::string_view::npos ? bytes.size() : lf + 1;
        lines.push_back(bytes.substr(0, n));
        bytes.remove_prefix(n);
    }
    return lines;
}

// A line without its LF and a CR in front of it.
std::string_view without_end(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The lines LineRead gives for `bytes` read through the host kit.
std::vector<std::string> library_lines(const std::string& bytes, tamsel::LineEnds ends) {
    tamsel::ScriptFile f = tamsel::ScriptFile::memory(bytes, ends);
    std::vector<std::string> lines;
    tamsel::Text line;
    while (!tamsel::detail::end_test(f.get())) {
        LineRead(line.var(), f.get());
        lines.push_back(line.str());
    }
    return lines;
}

// Reads `bytes` through a ScriptStream, keeping the lines from `keep(n)` on
// while line n is read, and checks what it hands over and keeps.
template <class Keep>
void check_script(const std::string& name, const std::string& bytes, tamsel::LineEnds ends, Keep keep) {
    const std::vector<std::string> want = library_lines(bytes, ends);
    const std::vector<std::string_view> source = source_lines(bytes);
    tamsel::tool::ScriptStream stream(std::string_view(bytes), name, ends);
    std::vector<std::uint32_t> remarks;
    stream.on_remark([&](std::uint32_t n, std::string_view text) {
        remarks.push_back(n);
        if (n == 0 || n > source.size() || text != without_end(source[n - 1]))
            fail(name, "remark of line " + std::to_string(n) + " is not its text");
    });
    TamselScriptFile& record = stream.record();
    tamsel::Text line;
    std::string cut;
    std::size_t got = 0;
    while (!tamsel::detail::end_test(&record)) {
        const std::uint32_t first = keep(record.lines_read + 1);
        stream.keep_from(first);
        LineRead(line.var(), &record);
        ++got;
        if (got > want.size() || line.view() != want[got - 1]) {
            fail(name, "line " + std::to_string(got) + " differs from the host kit's");
            return;
        }
        const std::uint32_t last = stream.lines_fed();
        if (last != record.lines_read) fail(name, "lines fed " + std::to_string(last) + " after line " + std::to_string(got));
        // Every kept line's raw bytes, one at a time, all together and as the
        // library cuts them (where many are kept, at every 64th line read).
        const std::uint32_t from = std::min(first, last);
        if (!stream.has_line(from) || !stream.has_line(last) || stream.has_line(last + 1)) {
            fail(name, "lines " + std::to_string(from) + " to " + std::to_string(last) + " are not the ones kept");
            continue;
        }
        if (last - from > 100 && got % 64 != 0) continue;
        std::string span;
        for (std::uint32_t n = from; n <= last; ++n) {
            span += source[n - 1];
            if (stream.raw_line(n) != without_end(source[n - 1])) fail(name, "raw line " + std::to_string(n) + " differs");
        }
        if (stream.raw_span(from, last) != span) fail(name, "the kept lines from " + std::to_string(from) + " differ");
        std::uint32_t next = from;
        stream.each_raw_line(from, last, [&](std::uint32_t n, std::string_view raw) {
            if (n != next++ || raw != without_end(source[n - 1])) fail(name, "each_raw_line differs at " + std::to_string(n));
        });
        if (next != last + 1) fail(name, "each_raw_line stopped early");
        if (!stream.crlf() || bytes.find('\x1a') == std::string::npos) {
            stream.line(last, cut);
            if (cut != line.view()) fail(name, "line " + std::to_string(last) + " cut by the stream differs");
        }
    }
    if (got != want.size()) fail(name, std::to_string(got) + " lines read of " + std::to_string(want.size()));
    // Every line fed that begins with ";" (LineRead passes over them, and
    // over empty lines, within one call).
    std::vector<std::uint32_t> want_remarks;
    for (std::size_t i = 0; i < source.size() && i < record.lines_read; ++i)
        if (source[i][0] == ';') want_remarks.push_back(static_cast<std::uint32_t>(i + 1));
    if (remarks != want_remarks) fail(name, "the remarks reported differ");
}

}  // namespace

int main() {
    using tamsel::LineEnds;
    std::mt19937 rng(11);
    const auto each_line = [](std::uint32_t n) { return n; };
    const auto in_fives = [](std::uint32_t n) { return n - (n - 1) % 5; };
    const auto all = [](std::uint32_t) { return std::uint32_t{1}; };
    const auto last_eighty = [](std::uint32_t n) { return n > 80 ? n - 80 : 1; };

    // Short lines of random length: their ends fall at every place around
    // the 64 KiB blocks; with CRs inside, CR LF ends and remarks.
    std::string short_lines;
    while (short_lines.size() < 600000) {
        const std::size_t n = rng() % 200;
        std::string l(n, 'a');
        for (char& c : l) c = static_cast<char>(' ' + rng() % 95);
        if (n != 0 && rng() % 4 == 0) l[rng() % n] = '\r';
        if (n != 0 && rng() % 9 == 0) l[0] = ';';
        short_lines += l + (rng() % 3 == 0 ? "\r\n" : "\n");
    }
    for (LineEnds ends : {LineEnds::Lf, LineEnds::CrLf}) {
        check_script("short lines, each kept alone", short_lines, ends, each_line);
        check_script("short lines, kept in fives", short_lines, ends, in_fives);
        check_script("short lines, the last eighty kept", short_lines, ends, last_eighty);
        // Kept from the first line on, so the buffer grows under them.
        const std::string start = short_lines.substr(0, short_lines.find('\n', 200000) + 1);
        check_script("short lines, all kept", start, ends, all);
        check_script("short lines, the last without LF", short_lines + "devok \"x\"", ends, in_fives);
    }
    // Lines of about a block and of several pieces of the largest handed
    // over at once (1 MiB), between short ones.
    for (std::size_t n : {65535u, 65536u, 65537u, 131071u, 2621440u + 3u}) {
        const std::string bytes = "a\n" + std::string(n, 'x') + "\nb\r\n" + std::string(n / 3, 'y') + "\n\nc";
        check_script("a line of " + std::to_string(n) + " bytes", bytes, LineEnds::Lf, each_line);
        check_script("a line of " + std::to_string(n) + " bytes, all kept", bytes, LineEnds::CrLf, all);
    }
    // A character 26 in CR LF mode ends the input; the bytes behind it are
    // counted.  In LF mode it is an ordinary character.
    {
        const std::string bytes = "a\nb\x1a" "cd\nmore\n";
        check_script("a character 26", bytes, LineEnds::CrLf, each_line);
        check_script("a character 26 in LF mode", bytes, LineEnds::Lf, each_line);
        tamsel::tool::ScriptStream stream(std::string_view(bytes), "eof", LineEnds::CrLf);
        tamsel::Text line;
        while (!tamsel::detail::end_test(&stream.record())) LineRead(line.var(), &stream.record());
        if (stream.bytes_behind_eof_char(100) != 8 || stream.bytes_behind_eof_char(3) != 3)
            fail("a character 26", "the bytes behind it are miscounted");
    }
    for (const char* tiny : {"", "\n", "\r\n", "x", ";", "\n\n\n"}) check_script("a tiny script", tiny, LineEnds::CrLf, in_fives);
    if (failures != 0) std::printf("%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
