// FindSysMacro through the exported routine: the number placeholder, the two
// list placeholders, and the output left alone on every failure.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "tamsel/tamsel.hpp"

using tamsel::ErrorKind;
using tamsel::Text;
using tamsel::Variant;

namespace {

// Drives placeholder replacement through tables of cases and a few separate tests. For a table
// case the test body fills an output with kUntouched, run makes the call and checks references,
// caller data and live blocks, and the body then compares the failure kind and the final text. The
// separate tests cover what one isolated call cannot show: an output that is also the command, a
// result that shares the value's text, and a memory request failing at each point of a call.
constexpr const char* kListB = "%@b1,b2,b3,b4,b5,b6,b7,b8%";
constexpr const char* kListP = "%@p1,p2,p3,p4,p5,p6,p7,p8%";
// Must not be empty: run counts on the output owning one block before the call, and an empty text
// owns none.
constexpr const char* kUntouched = "previous output";

// An unset expect alone does not mean failure: with error also unset, the call must succeed and
// change nothing, as when no placeholder is found. An expect of "" is different again, since the
// output must then become empty.
struct Case {
    const char* name;
    std::uint8_t kind;
    std::string command;
    // A function and not a ready value, so each run builds a fresh Variant whose text starts with
    // one reference, which the count check in run relies on.
    Variant (*value)();
    std::optional<std::string> expect;  // nullopt: the output keeps kUntouched
    std::optional<ErrorKind> error = std::nullopt;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// without it a failing parameter is printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string list(const char* placeholder, const char* before, const char* after) {
    return std::string(before) + placeholder + after;
}

// Runs one call with an output that held kUntouched; returns the failure kind
// if the call failed.  Checks that nothing leaked and the caller's value is
// as it was.
std::optional<ErrorKind> run(const Case& c, Text& out) {
    // Taken before command and value are built, so their blocks are not in it. The inner scope
    // destroys both before the second count.
    const int64_t live_before = TamselMMLiveBlocks();
    std::optional<ErrorKind> failure;
    {
        Text command(c.command);
        const Variant value = c.value();
        // A plain copy of the record. memcmp then compares a text payload by address, so even a
        // swap for an equal text would be noticed.
        const TamselVariant before = value.get();
        try {
            FindSysMacro(out.var(), c.kind, command.get(), value.get());
        } catch (const tamsel::Error& e) {
            failure = e.kind();
        }
        EXPECT_EQ(std::memcmp(&before, &value.get(), sizeof before), 0) << "the caller's variant is untouched";
        // An empty text has a null payload and so no reference count to read.
        if (value.tag() == TAMSEL_VT_TEXT && value.get().payload.text != nullptr) {
            // When the result is the value's own text, the output rightly holds a second
            // reference, and the expected count is 2 instead of 1.
            const int shared_with_output = out.get() == value.get().payload.text ? 1 : 0;
            EXPECT_EQ(tamsel::detail::ref_count(value.get().payload.text), 1 + shared_with_output)
                << "the routine's own reference was given up";
        }
        EXPECT_EQ(command, c.command) << "the command text is the caller's";
    }
    // The output owned one block on entry. Replacing its text keeps the total, while an output
    // that became empty has given its block back and lowers the total by one, as in
    // nothing_left_is_the_empty_text.
    EXPECT_EQ(TamselMMLiveBlocks(), live_before + (out.get() != nullptr ? 0 : -1)) << "nothing leaks";
    return failure;
}

class FindSysMacroCases : public ::testing::TestWithParam<Case> {};

TEST_P(FindSysMacroCases, ReplacesOrLeavesTheOutput) {
    const Case& c = GetParam();
    Text out(kUntouched);
    const std::optional<ErrorKind> failure = run(c, out);
    EXPECT_EQ(failure, c.error);
    EXPECT_EQ(out.str(), c.expect.value_or(kUntouched));
}

// Numbers are rounded half to even, so 2.5 gives 2 and 3.5 gives 4, and the low 32 bits are
// printed as signed: 1e10 leaves 10000000000 - 2 * 4294967296 = 1410065408. A zero goes in front
// unless the value exceeded 9 before rounding and cutting. So 9.4 gives 9, 8.6 gives 09, -3 gives
// 0-3, and unsigned 4294967295 gives -1. Currency counts ten-thousandths, so 90001 is 9.0001 and
// gets no zero. Text is not cut to 32 bits: 4294967295 as text fails.
INSTANTIATE_TEST_SUITE_P(
    NumberPlaceholder, FindSysMacroCases,
    ::testing::Values(
        Case{"seven_between_text", 0, "SET %nn%;", [] { return Variant::i4(7); }, "SET 07;"},
        Case{"zero", 0, "%nn%", [] { return Variant::i4(0); }, "00"},
        Case{"nine", 0, "%nn%", [] { return Variant::i4(9); }, "09"},
        Case{"ten", 0, "%nn%", [] { return Variant::i4(10); }, "10"},
        Case{"not_cut_to_two_digits", 0, "%nn%", [] { return Variant::i4(123); }, "123"},
        Case{"negative_gets_a_zero", 0, "%nn%", [] { return Variant::i4(-3); }, "0-3"},
        Case{"int32_min", 0, "%nn%", [] { return Variant::i4(INT32_MIN); }, "0-2147483648"},
        Case{"i1_ui1_i2", 0, "%nn%", [] { return Variant::i1(-128); }, "0-128"},
        Case{"ui1", 0, "%nn%", [] { return Variant::ui1(255); }, "255"},
        Case{"i2", 0, "%nn%", [] { return Variant::i2(5); }, "05"},
        Case{"ui2", 0, "%nn%", [] { return Variant::ui2(65535); }, "65535"},
        Case{"ui4_max_is_minus_one_and_greater", 0, "%nn%", [] { return Variant::ui4(4294967295u); }, "-1"},
        Case{"i8_low_bits", 0, "%nn%", [] { return Variant::i8(0x100000005LL); }, "5"},
        Case{"i8_negative_small", 0, "%nn%", [] { return Variant::i8(-7); }, "0-7"},
        Case{"real_9_4", 0, "%nn%", [] { return Variant::r8(9.4); }, "9"},
        Case{"real_8_6", 0, "%nn%", [] { return Variant::r8(8.6); }, "09"},
        Case{"real_2_5_to_even", 0, "%nn%", [] { return Variant::r8(2.5); }, "02"},
        Case{"real_3_5_to_even", 0, "%nn%", [] { return Variant::r8(3.5); }, "04"},
        Case{"real_minus_2_5", 0, "%nn%", [] { return Variant::r8(-2.5); }, "0-2"},
        Case{"real_9_5_greater_rounds_to_10", 0, "%nn%", [] { return Variant::r8(9.5); }, "10"},
        Case{"r4_half", 0, "%nn%", [] { return Variant::r4(4.5f); }, "04"},
        Case{"huge_real_low_bits", 0, "%nn%", [] { return Variant::r8(1e10); }, "1410065408"},
        Case{"real_two_to_the_100", 0, "%nn%", [] { return Variant::r8(std::ldexp(1.0, 100)); }, "0"},
        Case{"nan", 0, "%nn%", [] { return Variant::r8(std::numeric_limits<double>::quiet_NaN()); }, std::nullopt,
             ErrorKind::VariantTypeCast},
        Case{"currency_2_5", 0, "%nn%", [] { return Variant::currency(25000); }, "02"},
        Case{"currency_3_5", 0, "%nn%", [] { return Variant::currency(35000); }, "04"},
        Case{"currency_9_0001_greater", 0, "%nn%", [] { return Variant::currency(90001); }, "9"},
        Case{"boolean_true", 0, "%nn%", [] { return Variant::boolean(true); }, "0-1"},
        Case{"date", 0, "%nn%", [] { return Variant::date(45000.5); }, "45000"},
        Case{"text_digits", 0, "%nn%", [] { return Variant::text("42"); }, "42"},
        Case{"text_with_blanks", 0, "%nn%", [] { return Variant::text(" 7 "); }, "07"},
        Case{"text_half", 0, "%nn%", [] { return Variant::text("2.5"); }, "02"},
        Case{"text_exponent", 0, "%nn%", [] { return Variant::text("1.2e1"); }, "12"},
        Case{"text_negative", 0, "%nn%", [] { return Variant::text("-15"); }, "0-15"},
        Case{"wide_digits", 0, "%nn%", [] { return Variant::wide(u"31"); }, "31"},
        Case{"text_letters", 0, "x%nn%y", [] { return Variant::text("abc"); }, std::nullopt,
             ErrorKind::VariantTypeCast},
        Case{"text_empty", 0, "%nn%", [] { return Variant::text(""); }, std::nullopt, ErrorKind::VariantTypeCast},
        Case{"text_beyond_int32", 0, "%nn%", [] { return Variant::text("4294967295"); }, std::nullopt,
             ErrorKind::VariantTypeCast},
        Case{"empty", 0, "x%nn%y", [] { return Variant(); }, std::nullopt, ErrorKind::VariantInvalidOp},
        Case{"null", 0, "%nn%", [] { return Variant::null(); }, std::nullopt, ErrorKind::VariantTypeCast},
        Case{"object_class_none", 0, "%nn%", [] { return Variant::raw(TAMSEL_VT_DISPATCH, 0); }, std::nullopt,
             ErrorKind::VariantInvalidOp},
        Case{"unlisted_tag", 0, "%nn%", [] { return Variant::raw(21, 7); }, std::nullopt,
             ErrorKind::VariantUnsupported},
        Case{"by_reference_form", 0, "%nn%", [] { return Variant::raw(0x4003, 0x1234); }, std::nullopt,
             ErrorKind::VariantUnsupported}));

// The value matters only once the placeholder for the given kind is found: an empty value passes
// in no_placeholder_empty_value, though it fails when %nn% is present. In nul_bytes_kept the
// expected literal is split because \0 followed by 01 would be read as one octal escape, and the
// explicit lengths 8 and 6 carry the texts past their NUL bytes.
INSTANTIATE_TEST_SUITE_P(
    WhereAndWhich, FindSysMacroCases,
    ::testing::Values(
        Case{"no_placeholder", 0, "no placeholder here", [] { return Variant::i4(7); }, std::nullopt},
        Case{"capitals", 0, "a%NN%b", [] { return Variant::i4(7); }, std::nullopt},
        Case{"blank_inside", 0, "a%n n%b", [] { return Variant::i4(7); }, std::nullopt},
        Case{"only_first_of_two", 0, "%nn%-%nn%", [] { return Variant::i4(5); }, "05-%nn%"},
        Case{"at_the_end", 0, "GO %nn%", [] { return Variant::i4(12); }, "GO 12"},
        Case{"nul_bytes_kept", 0, std::string("a\0%nn%\0b", 8), [] { return Variant::i4(1); },
             std::string("a\0" "01\0b", 6)},
        Case{"kind_3_does_nothing", 3, "%nn% %@b1,b2,b3,b4,b5,b6,b7,b8%", [] { return Variant::i4(7); },
             std::nullopt},
        Case{"kind_255_does_nothing", 255, "%nn%", [] { return Variant(); }, std::nullopt},
        Case{"kind_3_unlisted_tag_does_nothing", 3, "%nn%", [] { return Variant::raw(999, 0); }, std::nullopt},
        Case{"no_placeholder_empty_value", 0, "abc", [] { return Variant(); }, std::nullopt},
        Case{"kind_0_ignores_list", 0, list(kListB, "a", "b"), [] { return Variant::i4(7); }, std::nullopt}));

// The text before, the value and the text after are added as variants, so the value's type decides
// the result. A text value joins them, while a numeric one turns the neighbours into numbers: 1 +
// 5 + 2 gives 8, currency 12500 is 1.25 and gives 2.5, and day 45000 + 1 + 0.5 gives noon of the
// next day. An empty or lettered neighbour then fails to convert. In wide text the euro sign
// becomes byte 0x80, and a character outside the code page becomes one ?, even when it takes two
// UTF-16 units.
INSTANTIATE_TEST_SUITE_P(
    ListPlaceholders, FindSysMacroCases,
    ::testing::Values(
        Case{"text_value", 1, list(kListB, "WR ", ";"), [] { return Variant::text("1,2,3"); }, "WR 1,2,3;"},
        Case{"empty_text_disappears", 1, list(kListB, "WR ", ";"), [] { return Variant::text(""); }, "WR ;"},
        Case{"nothing_left_is_the_empty_text", 1, kListB, [] { return Variant::text(""); }, ""},
        Case{"kind_2_text", 2, list(kListP, "[", "]"), [] { return Variant::text("x"); }, "[x]"},
        Case{"kind_1_ignores_kind_2", 1, list(kListP, "a", "b"), [] { return Variant::text("x"); }, std::nullopt},
        Case{"kind_2_ignores_kind_1", 2, list(kListB, "a", "b"), [] { return Variant::text("x"); }, std::nullopt},
        Case{"fewer_items", 1, "a%@b1,b2,b3,b4,b5,b6,b7%b", [] { return Variant::text("x"); }, std::nullopt},
        Case{"only_first", 1, list(kListB, "", kListB), [] { return Variant::text("x"); }, list(kListB, "x", "")},
        Case{"wide_text", 2, list(kListP, "<", ">"), [] { return Variant::wide(u"\u00e9\u20ac!"); },
             "<\xE9\x80!>"},
        Case{"wide_outside_code_page", 2, list(kListP, "<", ">"), [] { return Variant::wide(u"a\u4e2d\U0001F600b"); },
             "<a??b>"},
        Case{"empty_wide_text", 1, list(kListB, "<", ">"), [] { return Variant::wide(u""); }, "<>"},
        Case{"integer_with_letters", 1, list(kListB, "WR ", ""), [] { return Variant::i4(5); }, std::nullopt,
             ErrorKind::VariantTypeCast},
        Case{"integer_with_empty_after", 1, list(kListB, "1", ""), [] { return Variant::i4(5); }, std::nullopt,
             ErrorKind::VariantTypeCast},
        Case{"integer_between_numbers", 1, list(kListB, "1", "2"), [] { return Variant::i4(5); }, "8"},
        Case{"real_between_numbers", 2, list(kListP, "1", "2"), [] { return Variant::r8(0.5); }, "3.5"},
        Case{"currency_between_numbers", 1, list(kListB, "1", "0.25"), [] { return Variant::currency(12500); },
             "2.5"},
        Case{"date_between_numbers", 1, list(kListB, "1", "0.5"), [] { return Variant::date(45000); },
             "2023-03-16 12:00:00"},
        Case{"empty", 1, list(kListB, "a", "b"), [] { return Variant(); }, std::nullopt,
             ErrorKind::VariantInvalidOp},
        Case{"null_sum_has_no_text", 1, list(kListB, "a", "b"), [] { return Variant::null(); }, std::nullopt,
             ErrorKind::VariantTypeCast},
        Case{"unlisted_tag", 2, list(kListP, "a", "b"), [] { return Variant::raw(0x2008, 0); }, std::nullopt,
             ErrorKind::VariantUnsupported}));

TEST(FindSysMacro, SameVariableAsOutputAndCommand) {
    Text t("SET %nn% NOW");
    // The output is replaced while the command refers to the same text, so the old characters have
    // to stay readable until the result is built.
    FindSysMacro(t.var(), 0, t.get(), Variant::i4(4).get());
    EXPECT_EQ(t, "SET 04 NOW");

    Text u("no placeholder");
    const TamselText before = u.get();
    // Without a match the variable keeps the same block, and the count of 1 shows that no
    // reference taken during the call was left behind.
    FindSysMacro(u.var(), 0, u.get(), Variant::i4(4).get());
    EXPECT_EQ(u.get(), before) << "the very same text, not a copy";
    EXPECT_EQ(u.ref_count(), 1);
}

TEST(FindSysMacro, OutputThatSharesTheValuesTextIsCopiedBeforeItChanges) {
    // With nothing around the placeholder the sum is the value's own text,
    // shared; a later change to the output must not reach the value.
    const Variant value = Variant::text("  abc");
    Text out;
    FindSysMacro(out.var(), 1, Text(kListB).get(), value.get());
    EXPECT_EQ(out, "  abc");
    DeleteSpacing(out.var());
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(std::string(value.get().payload.text, 5), "  abc");
}

// Every get or resize request of a call, made to fail in turn: the output
// stays as it was and nothing leaks, until the call has what it needs.
TEST(FindSysMacro, OutOfMemoryAtEveryRequestLeavesTheOutputAndLeaksNothing) {
    struct Job {
        std::uint8_t kind;
        std::string command;
        Variant (*value)();
        std::string expect;
    };
    // The jobs take different routes: a rounded real in the number placeholder, a wide text that
    // needs converting, and an addition of numbers.
    const Job jobs[] = {
        {0, "SET %nn%;", [] { return Variant::r8(2.5); }, "SET 02;"},
        {1, list(kListB, "WR ", ";"), [] { return Variant::wide(u"1,2"); }, "WR 1,2;"},
        {2, list(kListP, "1", "2"), [] { return Variant::i4(5); }, "8"},
    };
    for (const Job& job : jobs) {
        // The number of requests in a call is not known beforehand, so the loop ends at the first
        // n the call does not reach. By then requests 1 to n - 1 have each been failed once.
        for (int n = 1;; ++n) {
            Text out(kUntouched);
            Text command(job.command);
            const Variant value = job.value();
            // Counted once output, command and value exist, so a failed call must bring the total
            // back to exactly this number.
            const int64_t live = TamselMMLiveBlocks();
            TamselMMFailRequest(n);
            bool failed = false;
            try {
                FindSysMacro(out.var(), job.kind, command.get(), value.get());
            } catch (const tamsel::OutOfMemoryError&) {
                failed = true;
            }
            // Switched off before the checks, since a countdown the call did not use up could hit
            // a later request, such as one for the next job's texts.
            TamselMMFailRequest(0);
            if (!failed) {
                EXPECT_EQ(out, job.expect);
                EXPECT_GT(n, 1) << "the call allocates at least once";
                break;
            }
            EXPECT_EQ(out, kUntouched) << "request " << n;
            EXPECT_EQ(TamselMMLiveBlocks(), live) << "request " << n;
            // Ends the test if no n ever lets the call succeed, which would otherwise loop
            // forever.
            ASSERT_LT(n, 100);
        }
    }
}

}  // namespace
