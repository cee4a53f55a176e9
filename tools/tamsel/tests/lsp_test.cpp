// The language server's JSON and documents: the reader against hostile
// texts, and the mapping between protocol positions and script bytes over
// edits (ISO 8859-1 characters one byte and one column; others their UTF-8
// bytes and their UTF-16 units).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../lsp/document.hpp"
#include "../lsp/json.hpp"
#include "../lsp/transport.hpp"
#include "expect.hpp"

using namespace tamsel::tool::lsp;

using tamsel::tool::testing::expect;

namespace {


void json_cases() {
    // Texts the reader must refuse, each with a message and no crash.
    const std::vector<std::string> bad = {
        "", "{", "[1,]", "{\"a\" 1}", "{\"a\":1,}", "tru", "01", "1.", "-", "\"\\x\"", "\"a", "\"\\u12G4\"",
        std::string("\"a\0b\"", 5), "[1] 2", std::string(100000, '['), "{\"a\":" + std::string(500, '['),
    };
    for (const std::string& t : bad) {
        bool refused = false;
        try {
            parse_json(t);
        } catch (const JsonError&) {
            refused = true;
        }
        expect(refused, "refused: " + t.substr(0, 30));
    }
    // Values read, and written back as the same text.
    const std::vector<std::pair<std::string, std::string>> good = {
        {" {\"id\": 12, \"method\": \"x\", \"params\": {}} ", "{\"id\":12,\"method\":\"x\",\"params\":{}}"},
        {"[true,false,null,-0.5,1e3,9007199254740993]", "[true,false,null,-0.5,1000,9007199254740993]"},
        {"\"\\u00e9\\ud83d\\ude00\\n\\u0000\"", std::string("\"\xC3\xA9\xF0\x9F\x98\x80\\n\\u0000\"")},
        {"{\"a\":1,\"a\":2}", "{\"a\":1}"},
        // The first of a name kept, among few members and among many.
        {"{\"a\":1,\"b\":2,\"a\":3,\"b\":4,\"c\":5}", "{\"a\":1,\"b\":2,\"c\":5}"},
        {"{\"a\":0,\"b\":1,\"c\":2,\"d\":3,\"e\":4,\"f\":5,\"a\":6,\"g\":7,\"h\":8,\"i\":9,\"g\":10,\"j\":11}",
         "{\"a\":0,\"b\":1,\"c\":2,\"d\":3,\"e\":4,\"f\":5,\"g\":7,\"h\":8,\"i\":9,\"j\":11}"},
        // Bytes that are no UTF-8 written as U+FFFD, valid UTF-8 as it came.
        {"\"\xff\xfe ok\"", "\"\\ufffd\\ufffd ok\""},
        {"\"\xC3\xA9\xC3 \xE2\x82\xAC\xE2\x82 \xF0\x9F\x98\x80\xF0\x9F\x98\"",
         "\"\xC3\xA9\\ufffd \xE2\x82\xAC\\ufffd\\ufffd \xF0\x9F\x98\x80\\ufffd\\ufffd\\ufffd\""},
        {"\"\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\"",  // overlong, a surrogate, above U+10FFFF
         "\"\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\""},
        {"\"\\ud800x\"", "\"\\ufffd\\ufffd\\ufffdx\""},  // a lone surrogate, escaped
    };
    for (const auto& [in, out] : good) {
        try {
            expect(parse_json(in).dump() == out, "read and written: " + in + " -> " + parse_json(in).dump());
        } catch (const JsonError& e) {
            expect(false, in + ": " + e.what());
        }
    }
}

void document_cases() {
    // "é" one byte and one column, "€" three bytes and one column, the emoji
    // four bytes and two columns, a byte that is no UTF-8 one of each.
    Document d("ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xFFq\r\nsecond\nthird");
    std::string room;
    const std::string script = std::string(d.script(room));
    expect(script == "ab\xE9\xE2\x82\xAC\xF0\x9F\x98\x80z\xFFq\r\nsecond\nthird", "the script's bytes");
    expect(d.line_count() == 3, "three lines");
    struct Case {
        std::uint32_t column;
        std::size_t byte;
    };
    // column -> byte, and back where the column starts a character.
    const Case cases[] = {{0, 0}, {2, 2}, {3, 3}, {4, 6}, {6, 10}, {7, 11}, {8, 12}, {9, 13}, {100, 13}};
    for (const Case& c : cases) {
        expect(d.byte_of_column(0, c.column) == c.byte,
               "column " + std::to_string(c.column) + " is byte " + std::to_string(d.byte_of_column(0, c.column)));
    }
    expect(d.column_of_byte(0, 6) == 4 && d.column_of_byte(0, 10) == 6 && d.column_of_byte(0, 12) == 8,
           "bytes back to columns");
    expect(d.columns(0) == 9, "the line's columns leave out its CR");
    // Inside the emoji's two units a position stands for its start.
    expect(d.byte_of_column(0, 5) == 6, "the middle of a surrogate pair");
    // Edits in columns: one behind the emoji, one over a line end, one past the end.
    expect(d.edit({0, 6}, {0, 7}, "Z"), "edit behind the emoji");
    expect(d.line(0) == "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80Z\xFFq\r", "the emoji kept, z replaced");
    expect(d.edit({0, 8}, {1, 3}, "-"), "edit over a line end");
    expect(d.line(0) == "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80Z\xFF-ond" && d.line_count() == 2, "lines joined");
    expect(d.edit({7, 1}, {9, 0}, "\nend"), "edit past the end");
    expect(d.line(2) == "end" && d.line_count() == 3, "appended at the end: " + std::string(d.line(2)));
    expect(!d.edit({1, 2}, {1, 1}, "x"), "a range backwards is refused");
    // CR LF line ends: the end of a line's columns is in front of its CR.
    Document crlf("ab\r\ncd\r\n");
    expect(crlf.columns(0) == 2 && crlf.line_count() == 3, "CR LF: two columns, three lines");
    expect(crlf.edit({0, 2}, {0, 99}, "X"), "edit at the end of a CR LF line");
    expect(crlf.text() == "abX\r\ncd\r\n", "CR LF kept: " + crlf.text());
    // A text of ASCII alone is the script without a copy.
    Document plain("devok \"x\"\n");
    std::string none;
    expect(plain.script(none).data() == plain.text().data(), "ASCII: no copy");
    expect(bytes_to_text("\xE9\x01") == "\xC3\xA9\x01", "bytes as text");
}

// The frames of `input` fed in pieces of `piece` bytes (0: all at once),
// each written "M:body" or "E:error" (bad header) or "L:error" (too large).
std::vector<std::string> frames_of(const std::string& input, std::size_t piece, std::uint64_t max_body) {
    FrameReader reader(max_body);
    std::vector<Frame> frames;
    if (piece == 0) piece = input.size() + 1;
    for (std::size_t at = 0; at < input.size(); at += piece)
        reader.feed(std::string_view(input).substr(at, piece), frames);
    std::vector<std::string> out;
    for (const Frame& f : frames)
        out.push_back(f.kind == Frame::Kind::Message ? "M:" + f.body
                      : f.kind == Frame::Kind::BadFrame ? "E:" + f.error
                                                        : "L:" + f.error);
    return out;
}

void transport_cases() {
    using namespace std::string_literals;
    const std::string too_long_line = "X-Pad: " + std::string(FrameReader::kLongestHeaderLine, 'a');
    struct Case {
        std::string input;
        std::uint64_t max_body;
        std::vector<std::string> frames;
    };
    const std::vector<Case> cases = {
        {"Content-Length: 2\r\n\r\n{}", 100, {"M:{}"}},
        {"\r\n\r\ncontent-length:3\r\nContent-Type: x\r\n\r\n[1]Content-Length: 0\n\n", 100, {"M:[1]", "M:"}},
        {"Content-Length: -5\r\n\r\n", 100,
         {"E:a Content-Length that is not a number of bytes (decimal digits alone): \"-5\""}},
        {"Content-Length: +5\r\n\r\n", 100,
         {"E:a Content-Length that is not a number of bytes (decimal digits alone): \"+5\""}},
        {"Content-Length: 2\0\r\n\r\n"s, 100,
         {"E:a Content-Length that is not a number of bytes (decimal digits alone): \"2\\x00\""}},
        {"Content-Length: 1 2\r\n\r\n", 100,
         {"E:a Content-Length that is not a number of bytes (decimal digits alone): \"1 2\""}},
        {"Content-Length: \xff\xfe\r\n\r\n", 100,
         {"E:a Content-Length that is not a number of bytes (decimal digits alone): \"\\xff\\xfe\""}},
        {"Content-Length: 99999999999999999999\r\n\r\n", 100,
         {"E:a Content-Length that is not a number of bytes (decimal digits alone): \"99999999999999999999\""}},
        {"Content-Type: x\r\n\r\n", 100, {"E:a message without a Content-Length header"}},
        {"Content-Length: 2\r\nContent-Length: 3\r\n\r\n", 100, {"E:two Content-Length fields that disagree"}},
        {"junk\r\n\r\n", 100, {"E:a header line without a colon: \"junk\""}},
        {too_long_line + "\r\nContent-Length: 2\r\n\r\n", 100, {"E:a header line longer than 4096 bytes"}},
        // A body over the limit is read past; the next message is read as usual.
        {"Content-Length: 13\r\n\r\n[1,2,3,4,5,6]Content-Length: 2\r\n\r\n[]", 12,
         {"L:a message of 13 bytes, over the limit of 12 (lsp --max-message)", "M:[]"}},
    };
    for (const Case& c : cases) {
        // Whole, a byte at a time and in pieces of 7: the same frames.
        for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
            const std::vector<std::string> got = frames_of(c.input, piece, c.max_body);
            std::string shown;
            for (const std::string& g : got) shown += "[" + g + "]";
            expect(got == c.frames, "frames of " + c.input.substr(0, 40) + " in pieces of " + std::to_string(piece) +
                                        ": " + shown);
        }
    }
    // The longest header line taken, with and without its CR.
    const std::string longest = "X-Pad: " + std::string(FrameReader::kLongestHeaderLine - 7, 'a');
    for (const char* end : {"\r\n", "\n"})
        expect(frames_of(longest + end + "Content-Length: 1\r\n\r\n7", 5, 100) == std::vector<std::string>{"M:7"},
               std::string("a header line of the longest length, ended by ") + (end[0] == '\r' ? "CR LF" : "LF"));

    // A large announced length costs nothing before its bytes come: the body
    // grows with what arrived.
    FrameReader reader(std::uint64_t{1} << 40);
    std::vector<Frame> frames;
    reader.feed("Content-Length: 1000000000\r\n\r\n0123456789", frames);
    expect(frames.empty() && reader.inside_frame(), "a body short of its length is not handed out");
    expect(reader.pending_body() == "0123456789", "the body so far");
    expect(reader.pending_body().capacity() < 4096,
           "no room taken before the bytes came: " + std::to_string(reader.pending_body().capacity()));
    FrameReader idle(100);
    idle.feed("\r\n", frames);
    expect(!idle.inside_frame(), "blank lines between messages are no frame begun");
    idle.feed("Content-Len", frames);
    expect(idle.inside_frame(), "a header begun");
}

}  // namespace

int main() {
    json_cases();
    transport_cases();
    document_cases();
    if (tamsel::tool::testing::failures != 0) return tamsel::tool::testing::exit_status();
    std::puts("lsp json, transport and documents: all cases hold");
    return 0;
}
