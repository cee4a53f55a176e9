// JSON for the language server (see json.hpp).
#include "json.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace tamsel::tool::lsp {

// A whole number is also held as an integer, so 5.0 is dumped as "5" and compares exactly. The
// bound of 9.2e18 lies below 2^63 (about 9.22e18), which keeps the cast within the range of int64.
Json::Json(double d) : type_(Type::Number), number_(d) {
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18) {
        integral_ = true;
        int_ = static_cast<std::int64_t>(d);
    }
}

// The members are taken as given, with no search for repeated names; find() would return the first
// of them.
Json Json::object(std::initializer_list<Member> members) {
    Json j = object();
    j.members_.assign(members.begin(), members.end());
    return j;
}

// Null stands both for a missing name and for a value that is not an object, so callers can look
// up without asking the type first. The search is linear, in member order.
const Json* Json::find(std::string_view name) const noexcept {
    if (type_ != Type::Object) return nullptr;
    for (const Member& m : members_)
        if (m.first == name) return &m.second;
    return nullptr;
}

// The const_cast is sound because this overload runs only on a non-const object.
Json* Json::find(std::string_view name) noexcept {
    return const_cast<Json*>(static_cast<const Json*>(this)->find(name));
}

// A null value turns into an object on first use, and a missing name is added as null. Nested
// members can thus be set in one go: on a null `j`, `j["a"]["b"]` makes both levels.
Json& Json::operator[](std::string_view name) {
    if (type_ == Type::Null) type_ = Type::Object;
    if (Json* j = find(name)) return *j;
    members_.emplace_back(std::string(name), Json());
    return members_.back().second;
}

// As with operator[], a null value becomes the container it is used as, here an array.
Json& Json::push(Json value) {
    if (type_ == Type::Null) type_ = Type::Array;
    items_.push_back(std::move(value));
    return items_.back();
}

// No search for the name, so that adding n members takes no n lookups. A caller that may add
// repeated names runs keep_first_members() when done, as the reader does at the closing brace.
void Json::append_member(std::string name, Json value) {
    if (type_ == Type::Null) type_ = Type::Object;
    members_.emplace_back(std::move(name), std::move(value));
}

// Drops each member whose name came earlier and keeps the others in order: a, b, a, c becomes a,
// b, c with the first a's value. The repeats are marked before anything moves, because the
// comparisons need every name in place.
void Json::keep_first_members() {
    const std::size_t n = members_.size();
    if (n < 2) return;
    std::vector<bool> repeated(n, false);
    bool any = false;
    if (n <= 8) {
        // Few members, as nearly every message has: compared in place.
        for (std::size_t i = 1; i < n; ++i)
            for (std::size_t k = 0; k < i && !repeated[i]; ++k)
                if (!repeated[k] && members_[k].first == members_[i].first) repeated[i] = any = true;
    } else {
        // The set holds views into the members' own names. They stay valid because the set is gone
        // before the first member is moved.
        std::unordered_set<std::string_view> seen;
        seen.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            if (!seen.insert(members_[i].first).second) repeated[i] = any = true;
    }
    if (!any) return;
    std::size_t w = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!repeated[i]) {
            // `w` is the next place to fill. Without the test, members in front of the first
            // repeat would be moved onto themselves, which may lose their contents.
            if (w != i) members_[w] = std::move(members_[i]);
            ++w;
        }
    members_.resize(w);
}

// Values of different types are never equal, so a Raw does not equal the parsed form of its text.
// Raw values are compared byte by byte, blanks included.
bool Json::operator==(const Json& o) const {
    if (type_ != o.type_) return false;
    switch (type_) {
    case Type::Null: return true;
    case Type::Bool: return bool_ == o.bool_;
    // Two integers are compared as such, since doubles would make 9007199254740993 and
    // 9007199254740992 equal.
    case Type::Number: return integral_ && o.integral_ ? int_ == o.int_ : number_ == o.number_;
    case Type::String:
    case Type::Raw: return string_ == o.string_;
    case Type::Array: return items_ == o.items_;
    // The order of the members counts: the same names and values in another order are not equal.
    case Type::Object: return members_ == o.members_;
    }
    return false;
}

namespace {

// The length of the valid UTF-8 sequence at `i` (its first byte 0x80 or
// above), or 0 where none starts there: no overlong form, no surrogate,
// nothing above U+10FFFF.
std::size_t utf8_length(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t n;
    // Narrowing the second byte is enough to shut out the bad forms: E0 80 80 is overlong, ED A0
    // 80 would be the surrogate U+D800, and F4 90 80 80 would lie above U+10FFFF. The first bytes
    // C0, C1 and F5 upwards fall through to 0.
    unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) n = 2;
    else if (b0 == 0xE0) n = 3, lo = 0xA0;
    else if (b0 >= 0xE1 && b0 <= 0xEC) n = 3;
    else if (b0 == 0xED) n = 3, hi = 0x9F;
    else if (b0 >= 0xEE && b0 <= 0xEF) n = 3;
    else if (b0 == 0xF0) n = 4, lo = 0x90;
    else if (b0 >= 0xF1 && b0 <= 0xF3) n = 4;
    else if (b0 == 0xF4) n = 4, hi = 0x8F;
    else return 0;
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (s.size() - i < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
    }
    return n;
}

}  // namespace

// `run` marks the first byte not yet written. Bytes that need no escape only move `i` on; an
// escape first copies the run in front of it, then starts a new run behind itself.
void append_json_string(std::string& out, std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 32 && c < 0x80 && c != '"' && c != '\\') continue;
        if (c >= 0x80) {
            const std::size_t n = utf8_length(s, i);
            if (n != 0) {
                // One less than the length, because the loop's own step adds the last byte.
                i += n - 1;
                continue;
            }
            out.append(s.data() + run, i - run);
            run = i + 1;
            // Each byte that starts no valid sequence gives one replacement character, and reading
            // goes on at the next byte. The output is therefore valid UTF-8 whatever the input.
            out += "\\ufffd";
            continue;
        }
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    // The last run has no escape behind it to copy it out.
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

// Appends to `out`, so nested values share one string instead of building and joining their own.
void Json::dump(std::string& out) const {
    switch (type_) {
    case Type::Null: out += "null"; break;
    case Type::Bool: out += bool_ ? "true" : "false"; break;
    // 17 significant digits are enough to read the same double back. JSON has no infinity or NaN,
    // so these become null.
    case Type::Number: {
        char buf[40];
        if (integral_) std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(int_));
        else if (std::isfinite(number_)) std::snprintf(buf, sizeof buf, "%.17g", number_);
        else std::snprintf(buf, sizeof buf, "null");
        out += buf;
        break;
    }
    case Type::String: append_json_string(out, string_); break;
    // Copied without escaping or checks: the string must already be one complete JSON value.
    case Type::Raw: out += string_; break;
    case Type::Array:
        out += '[';
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (i != 0) out += ',';
            items_[i].dump(out);
        }
        out += ']';
        break;
    case Type::Object:
        out += '{';
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (i != 0) out += ',';
            append_json_string(out, members_[i].first);
            out += ':';
            members_[i].second.dump(out);
        }
        out += '}';
        break;
    }
}

std::string Json::dump() const {
    std::string out;
    dump(out);
    return out;
}

namespace {

// A recursive descent parser. `i_` is the next unread byte, and each method leaves it just behind
// what it took. Errors leave through fail(), whose JsonError carries the offset `i_` has at that
// moment.
class Reader {
public:
    Reader(std::string_view text, int max_depth) : s_(text), max_depth_(max_depth) {}

    Json document() {
        Json j = value(0);
        blanks();
        // Blanks may follow the value, but a second value such as in "1 2" is an error.
        if (i_ != s_.size()) fail("text behind the value");
        return j;
    }

private:
    [[noreturn]] void fail(const char* why) const {
        throw JsonError(std::string(why) + " at offset " + std::to_string(i_));
    }

    void blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }

    // Moves on only when the whole word matches, so the words can be tried in turn. In "truex" the
    // word is taken and the caller then fails at the x.
    bool word(std::string_view w) {
        if (s_.substr(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }

    // `depth` counts the arrays and objects around the value; plain values add nothing. With a
    // limit of 1, "[1]" is read and "[[1]]" is refused.
    Json value(int depth) {
        blanks();
        if (i_ >= s_.size()) fail("a value expected");
        const char c = s_[i_];
        if (c == '{') return object(depth + 1);
        if (c == '[') return array(depth + 1);
        if (c == '"') return Json(string());
        if (word("true")) return Json(true);
        if (word("false")) return Json(false);
        if (word("null")) return Json();
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        fail("a value expected");
    }

    Json object(int depth) {
        // Checked before going deeper, so the limit also bounds the recursion.
        if (depth > max_depth_) fail("nested too deep");
        ++i_;
        Json j = Json::object();
        blanks();
        if (i_ < s_.size() && s_[i_] == '}') {
            ++i_;
            return j;
        }
        for (;;) {
            blanks();
            if (i_ >= s_.size() || s_[i_] != '"') fail("a member name expected");
            std::string name = string();
            blanks();
            if (i_ >= s_.size() || s_[i_] != ':') fail("\":\" expected");
            ++i_;
            j.append_member(std::move(name), value(depth));
            blanks();
            if (i_ < s_.size() && s_[i_] == ',') {
                ++i_;
                // Behind a comma the loop demands another name, so a trailing comma is an error.
                continue;
            }
            if (i_ < s_.size() && s_[i_] == '}') {
                ++i_;
                j.keep_first_members();  // a lookup takes the first of a name
                return j;
            }
            fail("\",\" or \"}\" expected");
        }
    }

    Json array(int depth) {
        if (depth > max_depth_) fail("nested too deep");
        ++i_;
        Json j = Json::array();
        blanks();
        if (i_ < s_.size() && s_[i_] == ']') {
            ++i_;
            return j;
        }
        for (;;) {
            // Behind a comma value() must find something, so "[1,]" fails at the bracket.
            j.push(value(depth));
            blanks();
            if (i_ < s_.size() && s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < s_.size() && s_[i_] == ']') {
                ++i_;
                return j;
            }
            fail("\",\" or \"]\" expected");
        }
    }

    Json number() {
        const std::size_t start = i_;
        if (s_[i_] == '-') ++i_;
        auto digits = [&] {
            const std::size_t from = i_;
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
            return i_ - from;
        };
        const std::size_t int_start = i_;
        if (digits() == 0) fail("digits expected");
        // "0" and "0.5" pass, "01" does not.
        if (s_[int_start] == '0' && i_ - int_start > 1) fail("a number with a leading zero");
        bool fraction = false;
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            fraction = true;
            if (digits() == 0) fail("digits expected");
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            fraction = true;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (digits() == 0) fail("digits expected");
        }
        // The C functions need a terminating zero, which a view into the text does not have.
        const std::string text(s_.substr(start, i_ - start));
        // At most 18 characters always fit an int64. A longer integer goes through a double and
        // may be rounded: 1234567890123456789 becomes 1234567890123456768. A form like "1.0" also
        // takes that way, and the constructor makes it an integer again.
        if (!fraction && text.size() <= 18) return Json(static_cast<std::int64_t>(std::strtoll(text.c_str(), nullptr, 10)));
        return Json(std::strtod(text.c_str(), nullptr));
    }

    unsigned hex4() {
        // Checked for all four digits at once, so the loop can read without a test of its own.
        if (s_.size() - i_ < 4) fail("four hexadecimal digits expected");
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else fail("a hexadecimal digit expected");
        }
        return v;
    }

    // Each form puts the high bits in its first byte and six bits in each byte behind: U+20AC
    // becomes E2 82 AC. Surrogates are not turned away here; they take the three byte form.
    static void utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::string string() {
        // Called with `i_` on the opening quote, which is stepped over here.
        ++i_;
        std::string out;
        for (;;) {
            // A run of plain bytes at a time: document texts are long.
            const std::size_t from = i_;
            while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\\' && static_cast<unsigned char>(s_[i_]) >= 32) ++i_;
            out.append(s_.data() + from, i_ - from);
            if (i_ >= s_.size()) fail("unterminated string");
            const char c = s_[i_++];
            if (c == '"') return out;
            if (c != '\\') {
                // Back onto the control character, so that the error names its offset.
                --i_;
                fail("a control character in a string");
            }
            if (i_ >= s_.size()) fail("unterminated string");
            switch (s_[i_++]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned cp = hex4();
                if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(i_, 2) == "\\u") {
                    const std::size_t back = i_;
                    i_ += 2;
                    const unsigned low = hex4();
                    if (low >= 0xDC00 && low < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    else i_ = back;  // a lone high surrogate, kept as it is
                }
                utf8(out, cp);
                break;
            }
            default: --i_; fail("an unknown escape");
            }
        }
    }

    // A view only: the text must outlive the reader, which it does in parse_json, where the reader
    // lasts for one expression.
    std::string_view s_;
    std::size_t i_ = 0;
    int max_depth_;
};

}  // namespace

Json parse_json(std::string_view text, int max_depth) {
    return Reader(text, max_depth).document();
}

}  // namespace tamsel::tool::lsp
