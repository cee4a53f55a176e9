// Placeholder values from the command line (see fill.hpp).
#include "fill.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "render.hpp"

namespace tamsel::tool {

namespace {

// The names are tried first. Otherwise the whole text must be digits: "12x", "-1", "256" and the
// empty text give nullopt.
std::optional<std::uint8_t> parse_kind(std::string_view s) {
    if (s == "nn") return 0;
    if (s == "b") return 1;
    if (s == "p") return 2;
    unsigned kind = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), kind);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || kind > 255) return std::nullopt;
    return static_cast<std::uint8_t>(kind);
}

std::optional<std::int32_t> parse_integer(std::string_view s) {
    // from_chars takes a minus but no plus, so the plus is dropped first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int32_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}

std::optional<double> parse_real(std::string_view s) {
    // strtod takes the C locale's form; blanks in front are not allowed here.
    if (s.empty() || s.front() == ' ' || s.front() == '\t') return std::nullopt;
    // strtod needs a terminating zero, which a string_view does not promise.
    const std::string copy(s);
    char* end = nullptr;
    // strtod sets errno on failure but does not clear it on success, so an old ERANGE would refuse
    // a good number.
    errno = 0;
    const double x = std::strtod(copy.c_str(), &end);
    // The whole text must be read. "1e999" fails by ERANGE; "inf" and "nan" are read without an
    // error and fail by isfinite.
    if (end != copy.c_str() + copy.size() || errno == ERANGE || !std::isfinite(x)) return std::nullopt;
    return x;
}

// On a mismatch `s` is left as it was, which lets parse_fill try one prefix after another on the
// same value.
bool take_prefix(std::string_view& s, std::string_view prefix) {
    if (s.substr(0, prefix.size()) != prefix) return false;
    s.remove_prefix(prefix.size());
    return true;
}

}  // namespace

// KIND is not looked at here. parse_fill alone does not tell this case apart: it reads an untyped
// 3000000000 as a real, and gives nullopt for int:3000000000 as for any malformed integer.
bool integer_out_of_range(std::string_view arg) {
    const std::size_t eq = arg.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view value = arg.substr(eq + 1);
    take_prefix(value, "int:");
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) value.remove_prefix(1);
    // Past this check the value is a sign at most and digits, so parse_integer can fail only by
    // range.
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) return false;
    // Parsed anew from `arg`, since the sign was dropped from `value` and matters: -2147483648
    // fits, 2147483648 does not.
    return !parse_integer(arg.substr(eq + 1 + (arg.substr(eq + 1, 4) == "int:" ? 4 : 0)));
}

std::optional<FillValue> parse_fill(std::string_view arg, bool escaped) {
    // The first '=' splits, so a text may hold more of them: "nn=a=b" is the text a=b.
    const std::size_t eq = arg.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const auto kind = parse_kind(arg.substr(0, eq));
    if (!kind) return std::nullopt;
    FillValue v;
    v.kind = *kind;
    std::string_view value = arg.substr(eq + 1);
    if (take_prefix(value, "int:")) {
        const auto n = parse_integer(value);
        if (!n) return std::nullopt;
        v.type = FillValue::Type::Integer;
        v.integer = *n;
    } else if (take_prefix(value, "real:")) {
        const auto x = parse_real(value);
        if (!x) return std::nullopt;
        v.type = FillValue::Type::Real;
        // Without a prefix, what reads neither as an integer nor as a real is a text, the empty
        // value included. "text:12" stays a text because the prefix is tested before the numbers.
        v.real = *x;
    } else if (take_prefix(value, "text:") || (!parse_integer(value) && !parse_real(value))) {
        auto bytes = escaped ? unescape(value) : std::optional<std::string>(std::string(value));
        if (!bytes) return std::nullopt;
        v.type = FillValue::Type::Text;
        v.text = std::move(*bytes);
    } else if (const auto n = parse_integer(value)) {
        v.type = FillValue::Type::Integer;
        v.integer = *n;
    } else {
        v.type = FillValue::Type::Real;
        // parse_real has a value here: the branches above took the integers and whatever is no
        // number.
        v.real = *parse_real(value);
    }
    return v;
}

std::string describe_fill(const FillValue& value) {
    std::string what;
    switch (value.type) {
    case FillValue::Type::Integer: what = "the integer " + std::to_string(value.integer); break;
    case FillValue::Type::Real: {
        char digits[40];
        // 17 significant digits tell any two doubles apart, at the cost of showing 9.4 as
        // 9.4000000000000004. The longest form, 24 characters, fits the buffer.
        std::snprintf(digits, sizeof digits, "%.17g", value.real);
        what = std::string("the real ") + digits;
        break;
    }
    case FillValue::Type::Text: what = "the text " + quote(value.text); break;
    }
    // Kinds past the table of names are shown by number, which also keeps the index within it.
    if (value.kind < placeholder_names.size()) what += " for " + quote(placeholder_names[value.kind]);
    else what += " for kind " + std::to_string(value.kind);
    return what;
}

void fill_command(Text& command, const FillValue& value) {
    // Only the field that `type` names is read.
    const Variant v = value.type == FillValue::Type::Integer ? Variant::i4(value.integer)
                      : value.type == FillValue::Type::Real  ? Variant::r8(value.real)
                                                             : Variant::text(value.text);
    FindSysMacro(command.var(), value.kind, command.get(), v.get());
}

}  // namespace tamsel::tool
