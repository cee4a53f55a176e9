// The JSON of the language server's messages: a value, a reader and a writer.
//
// Strings hold UTF-8 bytes as they came (escapes decoded, "\uD83D\uDE00"
// pairs joined); the writer escapes the double quote, the backslash and every
// byte below 32, passes valid UTF-8 through and writes each byte that is no
// part of valid UTF-8 as U+FFFD, so that what it writes is always UTF-8,
// whatever bytes a request brought.  Numbers are kept as double and, when they are integers within 64
// bits, as an integer too, so that request ids and positions come back
// exactly.  Objects keep their members in the order read or added; a lookup
// takes the first member of the name.
#ifndef TAMSEL_TOOL_LSP_JSON_HPP
#define TAMSEL_TOOL_LSP_JSON_HPP

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamsel::tool::lsp {

class Json {
public:
    enum class Type { Null, Bool, Number, String, Array, Object, Raw };
    using Member = std::pair<std::string, Json>;

    Json() = default;
    Json(std::nullptr_t) {}
    Json(bool b) : type_(Type::Bool), bool_(b) {}
    Json(int n) : Json(static_cast<std::int64_t>(n)) {}
    Json(unsigned n) : Json(static_cast<std::int64_t>(n)) {}
    Json(std::int64_t n) : type_(Type::Number), integral_(true), int_(n), number_(static_cast<double>(n)) {}
    Json(std::uint64_t n) : Json(static_cast<std::int64_t>(n)) {}
    Json(double d);
    Json(const char* s) : type_(Type::String), string_(s) {}
    Json(std::string s) : type_(Type::String), string_(std::move(s)) {}
    Json(std::string_view s) : type_(Type::String), string_(s) {}

    static Json array() { Json j; j.type_ = Type::Array; return j; }
    static Json object() { Json j; j.type_ = Type::Object; return j; }
    static Json object(std::initializer_list<Member> members);
    // JSON text written out as it stands: a large answer made as text
    // rather than as a tree of values.  The caller vouches that it is JSON.
    static Json raw(std::string text) { Json j; j.type_ = Type::Raw; j.string_ = std::move(text); return j; }

    Type type() const noexcept { return type_; }
    bool is_null() const noexcept { return type_ == Type::Null; }
    bool is_bool() const noexcept { return type_ == Type::Bool; }
    bool is_number() const noexcept { return type_ == Type::Number; }
    bool is_integer() const noexcept { return type_ == Type::Number && integral_; }
    bool is_string() const noexcept { return type_ == Type::String; }
    bool is_array() const noexcept { return type_ == Type::Array; }
    bool is_object() const noexcept { return type_ == Type::Object; }

    bool as_bool() const noexcept { return bool_; }
    std::int64_t as_integer() const noexcept { return int_; }
    double as_number() const noexcept { return number_; }
    const std::string& as_string() const noexcept { return string_; }
    std::string& as_string() noexcept { return string_; }
    const std::vector<Json>& items() const noexcept { return items_; }
    std::vector<Json>& items() noexcept { return items_; }
    const std::vector<Member>& members() const noexcept { return members_; }

    // The member `name` of an object; nullptr when absent or not an object.
    const Json* find(std::string_view name) const noexcept;
    Json* find(std::string_view name) noexcept;
    // The member `name`, added (null) when absent; makes a null an object.
    Json& operator[](std::string_view name);
    // Appends to an array; makes a null an array.
    Json& push(Json value);
    // Appends a member to an object as it stands, without looking for one of
    // the same name; makes a null an object.
    void append_member(std::string name, Json value);
    // Drops every member whose name an earlier member has: in time linear in
    // the members.
    void keep_first_members();

    bool operator==(const Json& other) const;

    // The JSON text, with no white space.
    std::string dump() const;
    void dump(std::string& out) const;

private:
    Type type_ = Type::Null;
    bool bool_ = false;
    bool integral_ = false;
    std::int64_t int_ = 0;
    double number_ = 0;
    std::string string_;
    std::vector<Json> items_;
    std::vector<Member> members_;
};

// A text that is no JSON; the message says where and why.
struct JsonError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads one JSON value that makes up the whole of `text` (white space around
// it allowed).  Arrays and objects nest at most `max_depth` deep, so hostile
// input cannot exhaust the stack.  Throws JsonError.
Json parse_json(std::string_view text, int max_depth = 200);

// Appends `s` as a JSON string, quotes included.
void append_json_string(std::string& out, std::string_view s);

}  // namespace tamsel::tool::lsp

#endif  // TAMSEL_TOOL_LSP_JSON_HPP
