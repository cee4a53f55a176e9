// The walk's listing lines and JSON records (see listing.hpp).
#include "listing.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "render.hpp"
#include "tamsel/tamsel.hpp"

namespace tamsel::tool {

namespace {

// What a listing line or a JSON record holds for its keyword (number and
// word, and what stands between and behind them), made once for each
// keyword, in one field that is copied whole; `size` bytes of it count.
struct Field {
    char text[64];
    std::size_t size;
};
constexpr std::size_t kPadded = 13;  // the listing's keyword column

// Appends `text` to the field; throws (at compile time) when it does not fit.
constexpr void append(Field& f, std::string_view text) {
    if (f.size + text.size() > sizeof f.text) throw "a keyword longer than its field";
    for (char c : text) f.text[f.size++] = c;
}
// The keyword's number in decimal.
constexpr void append_number(Field& f, std::size_t n, std::size_t width) {
    char digits[3] = {' ', ' ', static_cast<char>('0' + n % 10)};
    if (n >= 10) digits[1] = static_cast<char>('0' + n / 10 % 10);
    if (n >= 100) throw "a keyword number of three digits";
    const std::size_t count = n >= 10 ? 2 : 1;
    append(f, std::string_view(digits + 3 - std::max(width, count), std::max(width, count)));
}

// The listing: the number right-aligned in three characters, a blank, the
// keyword padded to thirteen, then ` "`.
constexpr auto kListingFields = [] {
    std::array<Field, keyword_names.size()> t{};
    for (std::size_t k = 0; k < t.size(); ++k) {
        append_number(t[k], k, 3);
        append(t[k], " ");
        const std::string_view name = keyword_names[k];
        if (name.size() > kPadded) throw "a keyword longer than the listing's column";
        append(t[k], name);
        for (std::size_t i = name.size(); i < kPadded; ++i) append(t[k], " ");
        append(t[k], " \"");
    }
    return t;
}();

// JSON: `, "number": N, "keyword": "WORD", "command": `.
constexpr std::string_view kBehindKeyword = "\", \"command\": ";
constexpr auto kJsonFields = [] {
    std::array<Field, keyword_names.size()> t{};
    for (std::size_t k = 0; k < t.size(); ++k) {
        append(t[k], ", \"number\": ");
        append_number(t[k], k, 0);
        append(t[k], ", \"keyword\": \"");
        append(t[k], keyword_names[k]);
        append(t[k], kBehindKeyword);
    }
    return t;
}();

// Copies a literal of known size.
template <std::size_t N>
char* put_literal(char* out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + (N - 1);
}

// The room a listing line takes in one go beyond four bytes for each byte of
// the command: at least what its pieces ask for one by one (20 for each
// number, the keyword and its padding 13, the quotes 2 and 2, the blanks 2),
// and the room stored into ahead of the line's number, the field (copied
// whole) and the command.
constexpr std::size_t kLineRoom = 96 + kStoreAhead;
// The same for a JSON record beyond six bytes for each byte of the command
// (20 for each number, the keyword 12 and the literals 15, 12, 14, 14, 2
// and 1 of it).
constexpr std::size_t kRecordRoom = 160 + kStoreAhead;

}  // namespace

void put_listing_line(Output& out, std::uint32_t line, unsigned number, std::string_view command) {
    if (number < kListingFields.size() && command.size() <= Output::kBufferSize / 4) {
        if (char* p = out.spare(kLineRoom + command.size() * 4)) {
            p = write_number(p, line, 5);
            *p++ = ' ';
            const Field& f = kListingFields[number];
            std::memcpy(p, f.text, sizeof f.text);
            p = escape_ahead(p + f.size, command);
            out.commit(put_literal(p, "\"\n"));
            return;
        }
    }
    out.put_number(line, 5);
    out.put(' ');
    out.put_number(number, 3);
    out.put(' ');
    out.put_padded(keyword_name(number), kPadded);
    out.put(" \"");
    out.put_escaped(command);
    out.put("\"\n");
}

void put_json_command(Output& out, bool first, std::uint32_t line, unsigned number, std::string_view command) {
    if (number < kJsonFields.size() && command.size() <= Output::kBufferSize / 6) {
        if (char* p = out.spare(kRecordRoom + command.size() * 6)) {
            p = first ? put_literal(p, "\n    {\"line\": ") : put_literal(p, ",\n    {\"line\": ");
            p = write_number(p, line, 0);
            const Field& f = kJsonFields[number];
            std::memcpy(p, f.text, sizeof f.text);
            p = json_ahead(p + f.size, command);
            *p++ = '}';
            out.commit(p);
            return;
        }
    }
    out.put(first ? "\n    {\"line\": " : ",\n    {\"line\": ");
    out.put_number(line);
    out.put(", \"number\": ");
    out.put_number(number);
    out.put(", \"keyword\": \"");
    out.put(keyword_name(number));
    out.put(kBehindKeyword);
    out.put_json(command);
    out.put('}');
}

}  // namespace tamsel::tool
