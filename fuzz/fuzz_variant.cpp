// FindSysMacro and the variant operations on arbitrary tags and payloads: a
// text or wide text from the input where the tag refers to one, the payload
// bytes as they come for every other tag (those the library does not support
// included, which it must never look into).  Every call either succeeds or
// raises one of the library's failures; the caller's value is untouched, a
// failure leaves the output as it was, and for integer values the number
// placeholder is checked digit for digit.
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz_common.hpp"
#include "runtime/counted.hpp"
#include "runtime/variant.hpp"
#include "tamsel/host/variant.hpp"

namespace {

constexpr std::uint16_t kTags[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 16, 17, 18, 19, 20, 256, 9, 10, 12, 13, 14, 15, 21};

tamsel::Variant value_from(tamsel::test::Input& in) {
    const std::uint8_t pick = in.byte();
    const std::uint16_t tag = pick < 0xf0 ? kTags[pick % std::size(kTags)] : in.u16();
    if (tag == TAMSEL_VT_TEXT) return tamsel::Variant::text(in.until('\n', 64));
    if (tag == TAMSEL_VT_WIDE_TEXT) {
        const std::string_view bytes = in.until('\n', 128);
        std::u16string wide;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const auto low = static_cast<std::uint8_t>(bytes[i]), high = static_cast<std::uint8_t>(bytes[i + 1]);
            wide += static_cast<char16_t>(low | high << 8);
        }
        return tamsel::Variant::wide(wide);
    }
    std::uint64_t payload = 0;
    for (int i = 0; i < 8; ++i) payload |= std::uint64_t{in.byte()} << (8 * i);
    return tamsel::Variant::raw(tag, payload, in.u16());
}

// The number placeholder's text for an integer tag, worked out plainly;
// empty for other tags.
std::string number_text(const TamselVariant& v) {
    std::int64_t n = 0;
    const auto& p = v.payload;
    switch (v.tag) {
    case TAMSEL_VT_I1: n = p.i1; break;
    case TAMSEL_VT_UI1: n = p.ui1; break;
    case TAMSEL_VT_I2: n = p.i2; break;
    case TAMSEL_VT_UI2: n = p.ui2; break;
    case TAMSEL_VT_I4: n = p.i4; break;
    case TAMSEL_VT_UI4: n = p.ui4; break;
    case TAMSEL_VT_I8: n = p.i8; break;
    default: return {};
    }
    const bool greater = n > 9;
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(n)));
    std::string text(greater ? "" : "0");
    text += std::to_string(low);
    return text;
}

constexpr std::string_view kPlaceholders[] = {"%nn%", "%@b1,b2,b3,b4,b5,b6,b7,b8%", "%@p1,p2,p3,p4,p5,p6,p7,p8%"};

void check_find_sys_macro(std::uint8_t kind, const tamsel::Variant& value, std::string_view command_bytes) {
    const tamsel::Text command(command_bytes);
    tamsel::Text output("previous");
    const TamselText before_call = output.get();
    const TamselVariant copy = value.get();
    try {
        FindSysMacro(output.var(), kind, command.get(), value.get());
    } catch (const tamsel::Error& e) {
        tamsel::test::check(e.kind() != tamsel::ErrorKind::OutOfMemory && e.kind() != tamsel::ErrorKind::InvalidPointer,
                    "unexpected failure:", e.message());
        tamsel::test::check(output.get() == before_call && output == "previous", "a failure changed the output");
    }
    tamsel::test::check(std::memcmp(&copy, &value.get(), sizeof copy) == 0, "the caller's variant changed");
    tamsel::test::check(command == command_bytes, "the command text changed");
    const std::size_t at = kind < 3 ? command_bytes.find(kPlaceholders[kind]) : std::string_view::npos;
    if (at == std::string_view::npos) {
        tamsel::test::check(output.get() == before_call, "output written without a placeholder");
        return;
    }
    if (output.get() == before_call) return;  // the call failed
    tamsel::test::check_sole(output, "the output is the host's alone");
    const std::string_view before = command_bytes.substr(0, at);
    const std::string_view after = command_bytes.substr(at + kPlaceholders[kind].size());
    if (kind == 0 || value.get().tag == TAMSEL_VT_TEXT || value.get().tag == TAMSEL_VT_WIDE_TEXT) {
        tamsel::test::check(output.view().substr(0, before.size()) == before, "text in front of the placeholder");
        tamsel::test::check(output.size() >= before.size() + after.size() &&
                        output.view().substr(output.size() - after.size()) == after,
                    "text behind the placeholder");
    }
    if (kind == 0 && !number_text(value.get()).empty())
        tamsel::test::check(output == std::string(before) + number_text(value.get()) + std::string(after),
                    "number placeholder:", output.view());
    if (kind != 0 && value.get().tag == TAMSEL_VT_TEXT)
        tamsel::test::check(
            output == std::string(before) + tamsel::Text::share(value.get().payload.text).str() + std::string(after),
            "list placeholder with a text value");
}

// The operations themselves, on the same value: each succeeds or raises one
// of the variant failures.
void check_operations(const tamsel::Variant& value, std::uint8_t small, const tamsel::Variant& other) {
    const auto guarded = [](auto&& op) {
        try {
            op();
        } catch (const tamsel::VariantError&) {
        }
    };
    guarded([&] { (void)tamsel::variant_greater(value.get(), small); });
    guarded([&] { (void)tamsel::variant_to_int32(value.get()); });
    guarded([&] { tamsel::text_release(tamsel::variant_to_text(value.get())); });
    guarded([&] {
        tamsel::VariantHold left(other.get());
        tamsel::variant_add(left, value.get());
        tamsel::text_release(tamsel::variant_to_text(left.get()));
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tamsel::test::NoLeak no_leak;
    tamsel::test::Input in(data, size);
    const std::uint8_t kind_byte = in.byte();
    const std::uint8_t kind = kind_byte < 0xf0 ? kind_byte % 4 : kind_byte;
    const tamsel::Variant value = value_from(in);
    const tamsel::Variant other = value_from(in);
    const std::uint8_t small = in.byte();
    std::string command(in.rest());
    if (kind < 3 && command.find(kPlaceholders[kind]) == std::string::npos && (kind_byte & 0x80))
        command.insert(command.size() / 2, kPlaceholders[kind]);  // most runs have the placeholder
    check_find_sys_macro(kind, value, command);
    check_operations(value, small, other);
    return 0;
}
