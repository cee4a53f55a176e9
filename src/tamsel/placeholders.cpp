// FindSysMacro: a run-time placeholder of a stored command text replaced by
// the number or the values of the moment.
#include "runtime/numbers.hpp"
#include "runtime/variant.hpp"
#include "uTamsel_Main.hpp"

namespace tamsel {

namespace {

constexpr std::string_view kPlaceholders[] = {
    "%nn%",
    "%@b1,b2,b3,b4,b5,b6,b7,b8%",
    "%@p1,p2,p3,p4,p5,p6,p7,p8%",
};

// Before, "0" when the value is not greater than 9, the value as a decimal
// integer, after.
char* number_substitution(std::string_view before, std::string_view after, const TamselVariant& value) {
    const bool greater = variant_greater(value, 9);
    const std::int32_t number = variant_to_int32(value);
    char digits[kMaxDecimalDigits];
    const std::size_t written = write_decimal(number, digits);
    TextBuilder out;
    out.reserve(before.size() + 1 + written + after.size());
    out.append(before);
    if (!greater) out.push_back('0');
    out.append(digits, written);
    out.append(after);
    return out.finish();
}

// (before + value) + after by variant addition, as text.  For a text value
// both additions are joins, so the result is built in one go.
char* list_substitution(std::string_view before, std::string_view after, const TamselVariant& value) {
    if (variant_class(value) == VariantClass::Text) {
        const TextRef middle = TextRef::adopt(variant_to_text(value));
        TextBuilder out;
        out.reserve(before.size() + text_length(middle.get()) + after.size());
        out.append(before);
        out.append(middle.view());
        out.append(after);
        return out.finish();
    }
    const TextRef before_text = TextRef::adopt(text_make(before));
    const TextRef after_text = TextRef::adopt(text_make(after));
    VariantHold sum = variant_from_text(before_text.get());
    variant_add(sum, value);
    const VariantHold tail = variant_from_text(after_text.get());
    variant_add(sum, tail.get());
    return variant_to_text(sum.get());
}

}  // namespace

std::string_view sys_macro_placeholder(std::uint8_t kind) noexcept {
    return kind < std::size(kPlaceholders) ? kPlaceholders[kind] : std::string_view{};
}

void find_sys_macro(TamselText* output, std::uint8_t kind, std::string_view command, const TamselVariant& value) {
    const std::string_view placeholder = sys_macro_placeholder(kind);
    if (placeholder.empty()) return;
    const std::size_t p = command.find(placeholder);
    if (p == std::string_view::npos) return;
    const std::string_view before = command.substr(0, p);
    const std::string_view after = command.substr(p + placeholder.size());
    TextRef result = TextRef::adopt(kind == 0 ? number_substitution(before, after, value)
                                              : list_substitution(before, after, value));
    // One assignment at the very end: a failure above leaves the output as it
    // was.  A constant result (a text value the host made constant) is copied.
    text_assign(output, result.get());
}

}  // namespace tamsel
