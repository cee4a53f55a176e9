// HexToInt of the companion module, called as the library calls it: with the
// address of a short text (a length byte, then the characters).
#include <gtest/gtest.h>

#include <string>

#include "tamsel/kervproc.h"
#include "tamsel/tamsel.hpp"

namespace {

// The length must fit its single byte, so chars may hold at most 255 characters.
int32_t hex(const std::string& chars) {
    std::string short_text(1, static_cast<char>(chars.size()));
    short_text += chars;
    return HexToInt(reinterpret_cast<const unsigned char*>(short_text.data()));
}

TEST(HexToInt, ConvertsHexadecimalDigits) {
    EXPECT_EQ(hex("41"), 0x41);
    EXPECT_EQ(hex("0d"), 13);
    EXPECT_EQ(hex("fF"), 255);
    EXPECT_EQ(hex("Ab"), 0xAB);
    EXPECT_EQ(hex("00"), 0);
    EXPECT_EQ(hex("7FFFFFFF"), 0x7FFFFFFF);
    EXPECT_EQ(hex("123456789"), 0x23456789) << "the low 32 bits";
    // The longest text a length byte can count: its low 32 bits are 0xFFFFFFFF, which is -1 as a
    // signed result.
    EXPECT_EQ(hex(std::string(255, 'f')), -1);
}

TEST(HexToInt, StopsAtTheFirstCharacterThatIsNoDigit) {
    EXPECT_EQ(hex("1G"), 1);
    EXPECT_EQ(hex("G1"), 0);
    EXPECT_EQ(hex(" 1"), 0);
    // The literal is split so that \0 and 1 are not read as one octal escape, and the explicit
    // length keeps the leading NUL.
    EXPECT_EQ(hex(std::string("\0" "1", 2)), 0);
    EXPECT_EQ(hex("g"), 0);
    EXPECT_EQ(hex("x"), 0);
}

TEST(HexToInt, FewerThanTwoCharacters) {
    EXPECT_EQ(hex(""), 0);
    EXPECT_EQ(hex("A"), 10);
    EXPECT_EQ(hex("7"), 7);
    EXPECT_EQ(HexToInt(nullptr), 0);
}

TEST(HexToInt, ReadsOnlyTheCharactersItsLengthByteCounts) {
    // The uncounted b and c are hexadecimal digits too, so reading past the length would show as
    // 0xABC instead of 10.
    const unsigned char short_text[] = {1, 'a', 'b', 'c'};
    EXPECT_EQ(HexToInt(short_text), 10);
}

TEST(HexToInt, GivesGetStrValueItsCharacterCodes) {
    tamsel::ScriptFile f = tamsel::ScriptFile::memory("");
    std::string line, want;
    for (int c = 0; c < 256; ++c) {
        static const char digits[] = "0123456789abcdef";
        // Each code becomes # and two digits, high half first: 171 gives #ab.
        line += '#';
        line += digits[c >> 4];
        line += digits[c & 15];
        want += static_cast<char>(c);
    }
    tamsel::Text value, l(line);
    GetStrValue(value.var(), l.var(), f.get());
    EXPECT_EQ(value.view(), want);
}

}  // namespace
