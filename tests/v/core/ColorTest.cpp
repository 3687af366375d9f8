/*
 * These tests fix the text form of v::ColorRGBA in both directions. Reading takes a table of
 * accepted and rejected strings, where a rejected one gives all four channels as 0; writing takes
 * a table of in-range, out-of-range and non-finite channels. A last test sends colours through the
 * writer and then the reader to bound the rounding error.
 */
#include "v/core/math/v_Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr float k80 = 128.0f / 255.0f;
constexpr float k40 = 64.0f / 255.0f;

TEST(ColorText, ReadsTwoFourSixAndEightDigitsElseTransparent)
{
    const v::ColorRGBA none{0, 0, 0, 0};
    struct Row {
        std::string text;
        v::ColorRGBA expected;
    };
    // Two digits give an opaque grey and four give grey plus alpha, so "#8040" is grey 0x80 with
    // alpha 0x40. Six digits are red, green and blue, and eight add alpha.
    const Row rows[] = {
        {"80", {k80, k80, k80, 1}},
        {"#8040", {k80, k80, k80, k40}},
        {"#FF8000", {1, k80, 0, 1}},
        {"ff8000", {1, k80, 0, 1}},
        {"FF800040", {1, k80, 0, k40}},
        {"#00000000", none},
        {" F", {15 / 255.0f, 15 / 255.0f, 15 / 255.0f, 1}}, // a leading blank inside a pair
        {"+F", {15 / 255.0f, 15 / 255.0f, 15 / 255.0f, 1}}, // one plus sign
        {"\t+", none},                                      // no digit after blank and sign
        {"++", none},
        {"+ ", none},
        {"F ", none},      // trailing blank
        {"FF8 00", none},  // blank after a digit
        {"  0000", none},  // a pair of blanks only
        {"_F", none},
        {"-1", none},
        {"0x", none},
        {"#GG0000", none},
        {"FF80000", none}, // seven digits
        {"#FF80", {1, 1, 1, k80}},
        {"#FF800", none},  // six characters with '#'
        {"#", none},
        {"", none},
        {"##FF", none},
        {"FF8000FF00", none}, // ten digits
    };
    for (const Row& row : rows) {
        // The quotes make leading and trailing blanks visible in a failure message.
        SCOPED_TRACE("\"" + row.text + "\"");
        const v::ColorRGBA c = v::ColorFromHexString(row.text);
        EXPECT_FLOAT_EQ(c.r, row.expected.r);
        EXPECT_FLOAT_EQ(c.g, row.expected.g);
        EXPECT_FLOAT_EQ(c.b, row.expected.b);
        EXPECT_FLOAT_EQ(c.a, row.expected.a);
    }
}

TEST(ColorText, WritesEightUpperCaseDigitsClampedToTheRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        v::ColorRGBA color;
        std::string expected;
    };
    // Channels are scaled by 255 and rounded: 0.3 gives 76.5, then 77, written 4D. Infinities go
    // to the nearer end and NaN becomes 00.
    const Row rows[] = {
        {{1, 0.5f, 0, 1}, "FF8000FF"}, // 127.5 rounds up to 0x80
        {{0, 0, 0, 0}, "00000000"},
        {{0.1f, 0.3f, 0.66f, 0.97f}, "1A4DA8F7"},
        {{1.2f, 1.5f, 0.15f * 1.2f, 1}, "FFFF2EFF"}, // brightened past 1: full, not wrapped
        {{-0.5f, -inf, inf, nan}, "0000FF00"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(v::ColorToHexString(row.color), row.expected);
}

TEST(ColorText, WrittenTextReadsBackWithinHalfAStep)
{
    for (int i = 0; i <= 1000; ++i) {
        const float f = static_cast<float>(i) / 1000.0f;
        const v::ColorRGBA c{f, 1.0f - f, f * f, 0.5f};
        const v::ColorRGBA back = v::ColorFromHexString(v::ColorToHexString(c));
        // One byte step is 1/255, so rounding is off by at most 1/510. Alpha 0.5 reaches that
        // bound, reading back as 128/255, hence the small extra for float error.
        ASSERT_NEAR(back.r, c.r, 1.0 / 510.0 + 1e-6) << f;
        ASSERT_NEAR(back.g, c.g, 1.0 / 510.0 + 1e-6) << f;
        ASSERT_NEAR(back.b, c.b, 1.0 / 510.0 + 1e-6) << f;
        ASSERT_NEAR(back.a, c.a, 1.0 / 510.0 + 1e-6) << f;
    }
}

} // namespace
