/*
 * Tests the CP1251 and UTF-8 converters: single bytes against iconv, round trips, malformed input,
 * and the helpers that count characters rather than bytes.
 */
#include "base/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace
{

// glibc's own table is the reference for every assigned byte.
std::string IconvToUtf8(unsigned char byte)
{
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    // iconv_open signals failure with -1, not null. The marker text makes the comparison fail
    // visibly.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "<no iconv>";
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char *ip = in;
    char *op = out;
    size_t il = 1, ol = sizeof out;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        return "<unassigned>";
    // ol holds the bytes left unused, so a three-byte sign leaves 5 of 8 and yields a string of 3.
    return std::string(out, sizeof out - ol);
}

TEST(Codepage, MatchesIconvForEveryAssignedByte)
{
    for (int b = 0; b < 256; ++b) {
        const std::string ours = Cp1251ToUtf8(std::string(1, static_cast<char>(b)));
        const std::string ref = IconvToUtf8(static_cast<unsigned char>(b));
        // CP1251 assigns no character to 0x98, so iconv offers no reference to compare with.
        if (b == 0x98) {
            EXPECT_EQ(ref, "<unassigned>");
            continue;
        }
        EXPECT_EQ(ours, ref) << "byte " << b;
    }
}

TEST(Codepage, EveryByteSurvivesTheRoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    // The run includes 0x98 and the zero byte, so even the unassigned byte needs a reversible
    // form.
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

TEST(Codepage, ThreeByteSignsInALongRun)
{
    // "‹" (0x8B) takes three bytes in UTF-8: a run of them is the largest growth.
    const std::string run = "[" + std::string(40, '\x8B') + "]ab";
    const std::string utf8 = Cp1251ToUtf8(run);
    // The sum is 1 + 120 + 3 = 124 bytes from 44.
    EXPECT_EQ(utf8.size(), 1 + 40 * 3 + 3u);
    EXPECT_EQ(Utf8ToCp1251(utf8), run);
}

TEST(Codepage, CyrillicBothWays)
{
    EXPECT_EQ(Cp1251ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2, \xA8\xB8 \xB9"), "Привет, Ёё №");
    EXPECT_EQ(Utf8ToCp1251("Привет, Ёё №"), "\xCF\xF0\xE8\xE2\xE5\xF2, \xA8\xB8 \xB9");
}

TEST(Codepage, UnmappableAndMalformedBecomeQuestionMarks)
{
    EXPECT_EQ(Utf8ToCp1251("a\xE4\xB8\xAD"
                           "b"),
              "a?b");                                 // U+4E2D has no code
    EXPECT_EQ(Utf8ToCp1251("\xF0\x9F\x98\x80"), "?"); // emoji
    EXPECT_EQ(Utf8ToCp1251("x\xC3"), "x?");           // cut sequence
    // A well-formed but unmappable sequence costs one mark, whereas here each rejected byte gets
    // its own.
    EXPECT_EQ(Utf8ToCp1251("\xC0\xAF"), "??");        // overlong "/"
    EXPECT_EQ(Utf8ToCp1251("\xED\xA0\x80"), "???");   // surrogate
    // The explicit length keeps the zero byte inside the string.
    EXPECT_EQ(Utf8ToCp1251(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Codepage, CharacterCounting)
{
    EXPECT_EQ(Utf8Length("Склад 1"), 7u);
    EXPECT_EQ(Utf8Left("Склад 1", 3), "Скл");
    EXPECT_EQ(Utf8Left("ab", 5), "ab");
    EXPECT_EQ(Utf8Left("Склад", 0), "");
}

} // namespace
