// The host kit's variants: each maker sets the tag and payload of the boundary
// layout, text and wide text values own what they refer to, and releasing
// them frees it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "tamsel/tamsel.hpp"

using tamsel::Text;
using tamsel::Variant;
using tamsel::WideText;

namespace {

// The layout is fixed at compile time: a payload that moves or a record that grows stops the build
// here, before a test runs.
static_assert(sizeof(TamselVariant) == 16);
static_assert(offsetof(TamselVariant, payload) == 8);

TEST(HostVariant, MakersSetTagAndPayload) {
    EXPECT_EQ(Variant().tag(), TAMSEL_VT_EMPTY);
    EXPECT_EQ(Variant::null().tag(), TAMSEL_VT_NULL);
    // The values are picked so that a wrong sign or width shows: 200 read as a signed byte would
    // be -56, and 60000 does not fit a signed 16-bit number.
    EXPECT_EQ(Variant::i1(-2).get().payload.i1, -2);
    EXPECT_EQ(Variant::ui1(200).get().payload.ui1, 200);
    EXPECT_EQ(Variant::i2(-300).get().tag, TAMSEL_VT_I2);
    EXPECT_EQ(Variant::ui2(60000).get().payload.ui2, 60000);
    EXPECT_EQ(Variant::i4(-7).get().payload.i4, -7);
    EXPECT_EQ(Variant::ui4(4000000000u).get().tag, TAMSEL_VT_UI4);
    EXPECT_EQ(Variant::i8(-1).get().payload.i8, -1);
    EXPECT_EQ(Variant::r4(1.5f).get().tag, TAMSEL_VT_R4);
    EXPECT_EQ(Variant::r8(2.5).get().payload.r8, 2.5);
    EXPECT_EQ(Variant::currency(25000).get().tag, TAMSEL_VT_CURRENCY);
    EXPECT_EQ(Variant::date(1.5).get().tag, TAMSEL_VT_DATE);
    // True is stored as -1, not 1, so code that compares the payload with 1 would miss it.
    EXPECT_EQ(Variant::boolean(true).get().payload.boolean, -1);
    EXPECT_EQ(Variant::boolean(false).get().payload.boolean, 0);

    // The tag and the 64 payload bits are taken as given, and the third argument lands in
    // reserved2. Reading i8 covers all eight payload bytes.
    const Variant raw = Variant::raw(0x4003, 0x1122334455667788ull, 9);
    EXPECT_EQ(raw.tag(), 0x4003);
    EXPECT_EQ(raw.get().reserved2, 9);
    EXPECT_EQ(raw.get().payload.i8, 0x1122334455667788LL);
}

TEST(HostVariant, TextValueSharesAndReleasesItsText) {
    // Taken before the inner block, whose end destroys the texts and variants. The comparison
    // after it therefore counts only blocks that were not given back.
    const int64_t live = TamselMMLiveBlocks();
    {
        Text t("abc");
        Variant v = Variant::text(t);
        EXPECT_EQ(v.tag(), TAMSEL_VT_TEXT);
        EXPECT_EQ(v.get().payload.text, t.get());
        // The variant is a holder beside t, so the count is 2. The copy makes it 3, and clearing
        // the copy brings it back to 2.
        EXPECT_EQ(t.ref_count(), 2);
        Variant copy = v;
        EXPECT_EQ(t.ref_count(), 3);
        copy.clear();
        EXPECT_EQ(copy.tag(), TAMSEL_VT_EMPTY);
        EXPECT_EQ(t.ref_count(), 2);
        Variant empty = Variant::text("");
        EXPECT_EQ(empty.get().payload.text, nullptr) << "the empty text is a null reference";
    }
    EXPECT_EQ(TamselMMLiveBlocks(), live);
}

TEST(HostVariant, WideTextHasTheAutomationLayoutAndIsCopiedWhole) {
    const int64_t live = TamselMMLiveBlocks();
    {
        const Variant w = Variant::wide(u"\u00e9\u20ac");
        const TamselWideText chars = w.get().payload.wide;
        ASSERT_NE(chars, nullptr);
        std::uint32_t bytes = 0;
        // The length lies in the four bytes before the first character. It counts bytes, not
        // characters, and leaves out the terminator: two 16-bit units give 4.
        std::memcpy(&bytes, reinterpret_cast<const char*>(chars) - 4, 4);
        EXPECT_EQ(bytes, 4u);
        EXPECT_EQ(chars[2], 0);
        EXPECT_EQ(w.wide_view(), u"\u00e9\u20ac");

        const Variant copy = w;
        EXPECT_NE(copy.get().payload.wide, chars) << "a wide text is copied, not shared";
        EXPECT_EQ(copy.wide_view(), w.wide_view());
        EXPECT_EQ(Variant::wide(u"").get().payload.wide, nullptr);

        // A move hands the pointer over and leaves null behind, so only one of the two objects
        // frees the block.
        WideText moved(u"xyz");
        WideText other = std::move(moved);
        EXPECT_EQ(moved.get(), nullptr);
        EXPECT_EQ(other.view(), u"xyz");
    }
    EXPECT_EQ(TamselMMLiveBlocks(), live);
}

TEST(HostVariant, RawValueOwnsNothing) {
    const int64_t live = TamselMMLiveBlocks();
    {
        // Looks like a text value, but the kit must not release the bogus pointer.
        Variant raw = Variant::raw(TAMSEL_VT_TEXT, 0x10);
        // The copy takes the bits alone. Treating 0x10 as a shared text would mean reaching for a
        // reference count near that address.
        Variant copy = raw;
        EXPECT_EQ(copy.get().payload.i8, 0x10);
    }
    EXPECT_EQ(TamselMMLiveBlocks(), live);
}

}  // namespace
