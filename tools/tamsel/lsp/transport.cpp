// Content-Length framing (see transport.hpp).
#include "transport.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace tamsel::tool::lsp {

namespace {

// Cuts a stream of bytes into frames, and puts the header in front of a body on its way out.
// feed() switches between two states: in Header it gathers one line up to its LF and passes it to
// header_line(), which calls end_of_header() at the blank line; that reports a bad header or
// switches to Body, where the announced bytes are counted off. The first problem of a header waits
// in problem_ until the blank line, so one bad header gives one BadFrame. All state lives in
// members between calls, so the input may be split at any byte.
bool ascii_equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A header value as an error message shows it: printable ASCII as it is,
// every other byte as \xHH, at most 40 bytes of it.  So a reply never
// carries a byte the client sent that is not text.
std::string shown(std::string_view value) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < value.size() && i < 40; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        // Quote and backslash are escaped too, so the quoted text ends only at its own closing
        // quote: a"b is shown as "a\x22b".
        if (c >= 32 && c < 127 && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (value.size() > 40) out += "...";
    return out + "\"";
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

FrameReader::FrameReader(std::uint64_t max_body) : max_body_(max_body) {}

// A header counts as begun once a byte of a line is held, a line was dropped for its length (line_
// may be empty then), or a line has been counted.
bool FrameReader::inside_frame() const noexcept {
    return state_ == State::Body || !line_.empty() || line_too_long_ || lines_ > 0;
}

void FrameReader::header_line(std::vector<Frame>& out) {
    // Lines may end in CR LF or in LF alone; a line of one CR thus reads as blank.
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    const bool too_long = line_too_long_;
    line_too_long_ = false;
    // An overlong line may have left line_ empty, so the flag must be tested as well, or that line
    // would pass for the blank one that ends the header.
    if (line_.empty() && !too_long) {
        if (lines_ == 0) return;  // blank lines between messages
        end_of_header(out);
        return;
    }
    ++lines_;
    // Later lines are still counted and dropped, so the first problem stands and the header is
    // read to its end.
    if (!problem_.empty()) {
        line_.clear();
        return;
    }
    if (too_long) {
        problem_ = "a header line longer than " + std::to_string(kLongestHeaderLine) + " bytes";
    } else if (lines_ > kMostHeaderLines) {
        problem_ = "a header of more than " + std::to_string(kMostHeaderLines) + " lines";
    } else if (const std::size_t colon = line_.find(':'); colon == std::string::npos) {
        problem_ = "a header line without a colon: " + shown(line_);
    } else if (ascii_equal_nocase(trimmed(std::string_view(line_).substr(0, colon)), "content-length")) {
        const std::string_view value = trimmed(std::string_view(line_).substr(colon + 1));
        // Decimal digits alone: no sign, no blank or NUL inside, at most 19 of them.
        std::uint64_t n = 0;
        // The largest value of 19 digits, 9999999999999999999, is below 2^64, so n cannot wrap for
        // an accepted number; a longer one may wrap, but digits is already false.
        bool digits = !value.empty() && value.size() <= 19;
        for (const char c : value) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            n = n * 10 + static_cast<unsigned>(c - '0');
        }
        if (!digits)
            problem_ = "a Content-Length that is not a number of bytes (decimal digits alone): " + shown(value);
        else if (have_length_ && n != length_)
            problem_ = "two Content-Length fields that disagree";
        // A repeated field is taken if it agrees: 12 and 12 pass, 12 and 13 are refused above.
        have_length_ = true;
        length_ = n;
    }
    line_.clear();
}

void FrameReader::end_of_header(std::vector<Frame>& out) {
    const bool have = have_length_;
    // The header's members are reset before the outcome is decided, so the next header starts
    // afresh either way.
    std::string problem = std::move(problem_);
    problem_.clear();
    have_length_ = false;
    lines_ = 0;
    if (problem.empty() && !have) problem = "a message without a Content-Length header";
    if (!problem.empty()) {
        // The state stays Header: without a usable length there is no body to count off.
        out.push_back(Frame{Frame::Kind::BadFrame, {}, std::move(problem)});
        return;
    }
    left_ = length_;
    keep_ = length_ <= max_body_;
    body_.clear();
    state_ = State::Body;
    // An empty body must be handed out here, as feed() enters its Body branch only when more bytes
    // are there, and the message would wait for them.
    if (left_ == 0) {
        state_ = State::Header;
        out.push_back(Frame{Frame::Kind::Message, {}, {}});
    }
}

void FrameReader::feed(std::string_view bytes, std::vector<Frame>& out) {
    while (!bytes.empty()) {
        if (state_ == State::Header) {
            const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
            const std::size_t n = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data())
                                     : bytes.size();
            // A line may hold one byte more than the longest, its CR.
            line_.append(bytes.data(), std::min(n, kLongestHeaderLine + 2 - line_.size()));
            // What passes this test is at most 4097 bytes, the last then a CR, so the subtraction
            // in the append above leaves room for at least one byte.
            if (line_.size() > kLongestHeaderLine + 1 ||
                (line_.size() == kLongestHeaderLine + 1 && line_.back() != '\r')) {
                line_too_long_ = true;
                line_.clear();
            }
            if (lf == nullptr) return;
            bytes.remove_prefix(n + 1);
            header_line(out);
            continue;
        }
        // The minimum is taken in 64 bits and never exceeds bytes.size(), so the cast loses
        // nothing. With 10 bytes left and 25 at hand, 10 are taken and the other 15 go round again
        // as the next header.
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left_, bytes.size()));
        if (keep_) {
            try {
                body_.append(bytes.data(), take);
            } catch (const std::bad_alloc&) {
                // Read past like one over the limit.
                keep_ = false;
                std::string().swap(body_);
            }
        }
        bytes.remove_prefix(take);
        left_ -= take;
        if (left_ > 0) return;
        state_ = State::Header;
        if (keep_) {
            out.push_back(Frame{Frame::Kind::Message, std::move(body_), {}});
        } else {
            // keep_ is false for two reasons, the limit or a failed allocation; the length tells
            // which.
            const bool over = length_ > max_body_;
            out.push_back(Frame{Frame::Kind::TooLarge, {},
                                over ? "a message of " + std::to_string(length_) + " bytes, over the limit of " +
                                           std::to_string(max_body_) + " (lsp --max-message)"
                                     : "no memory for a message of " + std::to_string(length_) + " bytes"});
        }
        // The body may have been moved from, so a fresh string makes pending_body() empty between
        // frames.
        body_ = std::string();
    }
}

// The length counts bytes, as the reader does: the body {} goes out as "Content-Length: 2", a
// blank line and the two bytes.
std::string frame(std::string_view body) {
    std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out.append(body);
    return out;
}

}  // namespace tamsel::tool::lsp
