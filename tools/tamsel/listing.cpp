// The walk's listing lines and JSON records (see listing.hpp).
#include "listing.hpp"

#include <array>
#include <cstring>

#include "render.hpp"
#include "tamsel/tamsel.hpp"

namespace tamsel::tool {

namespace {

// A keyword and what follows it in a listing line or a JSON record, in one
// field that is copied whole; `size` bytes of it count.
template <std::size_t N>
struct Field {
    char text[N];
    std::size_t size;
};

// The keyword padded to thirteen characters, then ` "`.
constexpr std::size_t kPadded = 13;
constexpr auto kListingFields = [] {
    std::array<Field<16>, keyword_names.size()> t{};
    for (std::size_t k = 0; k < t.size(); ++k) {
        const std::string_view name = keyword_names[k];
        if (name.size() > kPadded) throw "a keyword longer than the listing's column";
        std::size_t i = 0;
        for (; i < name.size(); ++i) t[k].text[i] = name[i];
        for (; i < kPadded; ++i) t[k].text[i] = ' ';
        t[k].text[i++] = ' ';
        t[k].text[i++] = '"';
        t[k].size = i;
    }
    return t;
}();

// The keyword, then `", "command": `.
constexpr std::string_view kBehindKeyword = "\", \"command\": ";
constexpr auto kJsonFields = [] {
    std::array<Field<32>, keyword_names.size()> t{};
    for (std::size_t k = 0; k < t.size(); ++k) {
        const std::string_view name = keyword_names[k];
        if (name.size() + kBehindKeyword.size() > 32) throw "a keyword longer than its JSON field";
        std::size_t i = 0;
        for (char c : name) t[k].text[i++] = c;
        for (char c : kBehindKeyword) t[k].text[i++] = c;
        t[k].size = i;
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
// and the room stored into ahead of the numbers, the field and the command.
constexpr std::size_t kLineRoom = 64 + kStoreAhead;
// The same for a JSON record beyond six bytes for each byte of the command
// (20 for each number, the keyword 12 and the literals 15, 12, 14, 14, 2
// and 1 of it).
constexpr std::size_t kRecordRoom = 128 + kStoreAhead;

}  // namespace

void put_listing_line(Output& out, std::uint32_t line, unsigned number, std::string_view command) {
    if (number < kListingFields.size() && command.size() <= Output::kBufferSize / 4) {
        if (char* p = out.spare(kLineRoom + command.size() * 4)) {
            p = write_number(p, line, 5);
            *p++ = ' ';
            p = write_number(p, number, 3);
            *p++ = ' ';
            const Field<16>& f = kListingFields[number];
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
            p = put_literal(p, ", \"number\": ");
            p = write_number(p, number, 0);
            p = put_literal(p, ", \"keyword\": \"");
            const Field<32>& f = kJsonFields[number];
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
