#include "FontTestSupport.h"

#include "v/graphics2d/fonts/v_Graphics2DText.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using Vertex = v::Graphics2DText::Vertex;

// The fixture at size 10: every glyph advances 10; a box is 8 wide and 7 high, standing on the baseline.
class TextLayoutTest : public FontSystemTest {
protected:
    void SetUp() override
    {
        FontSystemTest::SetUp();
        mText = std::make_unique<v::Graphics2DText>(*mFonts);
    }

    std::vector<Vertex> Layout(const std::string& text, float maxWidth = 0.0f, int32_t direction = 0,
                               float* width = nullptr)
    {
        std::vector<Vertex> vertices;
        float w = -1.0f;
        mText->LayoutText(vertices, w, 10.0f, {0.0f, 1.0f, 0.0f, 1.0f}, text, maxWidth, mFixtureId, direction);
        if (width)
            *width = w;
        return vertices;
    }

    std::unique_ptr<v::Graphics2DText> mText;
};

const std::string ESC = "\x1b";

TEST_F(TextLayoutTest, HitIndexSelectsACharacterUpToHalfItsWidth)
{
    const std::string markup = ESC + "cFF0000FF" + ESC;
    struct Row {
        std::string text;
        float x;
        int64_t index;
    } rows[] = {
        {"abcd", 4.8f, 0},
        {"abcd", 5.0f, 1},
        {"abcd", 14.9f, 1},
        {"abcd", 15.0f, 2},
        {"abcd", 0.0f, 0},
        {"abcd", -3.0f, 0},
        {"abcd", NAN, 0},
        {"abcd", 500.0f, 4},
        // Markup counts in the index but takes no room.
        {markup + "abcd", 5.0f, 12},
        {"", 5.0f, 0},
        // An invalid byte is one character, as wide as U+FFFD.
        {"a\xff" "b", 15.0f, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text + " @ " + std::to_string(row.x));
        EXPECT_EQ(mText->GetCharIndexAt(10.0f, row.text, mFixtureId, row.x), row.index);
    }
    EXPECT_EQ(mText->GetCharIndexAt(10.0f, "abcd", 77, 15.0f), 0);
}

TEST_F(TextLayoutTest, FitTextModesStopAtTheLimitDifferently)
{
    struct Row {
        int32_t mode;
        float max;
        int64_t count;
        float width;
        bool stopped;
    } rows[] = {
        {v::Graphics2DText::FIT, 25.0f, 2, 20.0f, true},
        {v::Graphics2DText::REACH, 25.0f, 3, 30.0f, true},
        // 25 - 20 is not greater than 30 - 25.
        {v::Graphics2DText::NEAREST, 25.0f, 2, 20.0f, true},
        {v::Graphics2DText::NEAREST, 26.0f, 3, 30.0f, true},
        {v::Graphics2DText::FIT, 30.0f, 3, 30.0f, true},
        {v::Graphics2DText::FIT, 100.0f, 4, 40.0f, false},
        {v::Graphics2DText::REACH, 100.0f, 4, 40.0f, false},
        {7, 25.0f, 0, 0.0f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.mode) + " / " + std::to_string(row.max));
        int64_t count = -1;
        float width = -1.0f;
        bool stopped = true;
        // The colour markup is skipped and not counted.
        mText->FitText(10.0f, "ab" + ESC + "c00FF00FF" + ESC + "cd", count, width, stopped, row.max, row.mode,
                       mFixtureId);
        EXPECT_EQ(count, row.count);
        EXPECT_FLOAT_EQ(width, row.width);
        EXPECT_EQ(stopped, row.stopped);
    }
}

TEST_F(TextLayoutTest, MarkupAndInvalidBytesMeasureAsDrawn)
{
    struct Row {
        std::string text;
        float drawnWidth;
    } rows[] = {
        {"abc", 30.0f},
        {ESC + "cFF0000FF" + ESC + "abc", 30.0f},
        // Measuring keeps the call's size; drawing enlarges what follows.
        {"a" + ESC + "s+4" + ESC + "bc", 38.0f},
        {"ab" + ESC + "i" + ESC + "c" + ESC + "c" + ESC, 30.0f},
        {"\xe6\x97\xa5\x62\x63", 30.0f}, // 日 has no glyph here: drawn and measured as "?"
        {"\xff\xfe" "a", 30.0f},         // two invalid bytes: two U+FFFD
        {"\xe6\x97" "ab", 30.0f},        // a cut sequence is one U+FFFD
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_FLOAT_EQ(mText->GetTextWidth(10.0f, row.text, mFixtureId), 30.0f);
        float width = 0.0f;
        EXPECT_EQ(Layout(row.text, 0.0f, 0, &width).size(), 12u);
        EXPECT_FLOAT_EQ(width, row.drawnWidth);
    }
    EXPECT_FLOAT_EQ(mText->GetTextWidth(10.0f, "", mFixtureId), 0.0f);
    EXPECT_FLOAT_EQ(mText->GetTextWidth(10.0f, "abc", 77), 0.0f);
    EXPECT_FLOAT_EQ(mText->GetTextWidth(0.0f, "abc", mFixtureId), 0.0f);
    EXPECT_FLOAT_EQ(mText->GetTextWidth(NAN, "abc", mFixtureId), 0.0f);

    // At scale 2 glyphs render at 20 px and measure the same in logical units.
    mText->SetScale(2.0f);
    EXPECT_FLOAT_EQ(mText->GetTextWidth(10.0f, "abc", mFixtureId), 30.0f);
    EXPECT_EQ(mText->GetDeviceSize(10.0f), 20);
}

TEST_F(TextLayoutTest, FourDirectionsTurnTheGlyphsAroundThePen)
{
    // The second box of "ab": L 0, T 7, W 8, H 7; the pen has moved one advance along the direction.
    struct Row {
        int32_t direction;
        float x[4];
        float y[4];
        bool turned;
    } rows[] = {
        {0, {10, 18, 10, 18}, {-7, -7, 0, 0}, false},
        {1, {7, 0, 7, 0}, {10, 10, 18, 18}, true},
        {2, {-10, -18, -10, -18}, {7, 7, 0, 0}, false},
        {3, {-7, 0, -7, 0}, {-10, -10, -18, -18}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.direction);
        float width = 0.0f;
        const std::vector<Vertex> vertices = Layout("ab", 0.0f, row.direction, &width);
        ASSERT_EQ(vertices.size(), 8u);
        EXPECT_FLOAT_EQ(width, 20.0f);
        const v::Graphics2DFont::Glyph* glyph = mFonts->GetGlyph(mFixture, 10, 'b');
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(vertices[4 + i].x, row.x[i]);
            EXPECT_FLOAT_EQ(vertices[4 + i].y, row.y[i]);
            // Turned glyphs swap the middle texture corners.
            const bool right = row.turned ? i >= 2 : (i & 1) != 0;
            const bool bottom = row.turned ? (i & 1) != 0 : i >= 2;
            EXPECT_FLOAT_EQ(vertices[4 + i].u, right ? glyph->mS1 : glyph->mS0);
            EXPECT_FLOAT_EQ(vertices[4 + i].v, bottom ? glyph->mT1 : glyph->mT0);
        }
    }
}

TEST_F(TextLayoutTest, MaximumWidthCutsBeforeTheGlyphThatPassesIt)
{
    float width = 0.0f;
    EXPECT_EQ(Layout("abcd", 25.0f, 0, &width).size(), 8u);
    EXPECT_FLOAT_EQ(width, 20.0f);
    EXPECT_EQ(Layout("abcd", 0.0f).size(), 16u);
    EXPECT_EQ(Layout("abcd", -5.0f).size(), 16u);
    EXPECT_EQ(Layout("abcd", 0.0f, 0, &width).size(), 16u);
    EXPECT_FLOAT_EQ(width, 40.0f);
    EXPECT_TRUE(Layout("").empty());
    std::vector<Vertex> vertices;
    mText->LayoutText(vertices, width, 10.0f, {1, 1, 1, 1}, "abc", 0.0f, 77, 0);
    EXPECT_TRUE(vertices.empty());
}

TEST_F(TextLayoutTest, MarkupChangesColourSizeAndSlantOfWhatFollows)
{
    const auto colorOf = [](const Vertex& vertex) {
        return std::vector<int>{vertex.color.r, vertex.color.g, vertex.color.b, vertex.color.a};
    };
    const std::vector<int> green = {0, 255, 0, 255};
    const std::vector<int> red = {255, 0, 0, 255};

    std::vector<Vertex> v = Layout("a" + ESC + "cFF0000FF" + ESC + "b" + ESC + "c" + ESC + "c");
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(colorOf(v[0]), green);
    EXPECT_EQ(colorOf(v[4]), red);
    EXPECT_EQ(colorOf(v[7]), red);
    EXPECT_EQ(colorOf(v[8]), green);
    // "c" with another length than 8 and unknown commands change nothing.
    v = Layout(ESC + "cFF00" + ESC + ESC + "x" + ESC + ESC + ESC + "a");
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(colorOf(v[0]), green);

    // Size: +4 device pixels, then back; a box at 14 px is taller than at 10.
    v = Layout("a" + ESC + "s+4" + ESC + "b" + ESC + "s" + ESC + "c");
    ASSERT_EQ(v.size(), 12u);
    const v::Graphics2DFont::Glyph* big = mFonts->GetGlyph(mFixture, 14, 'b');
    ASSERT_NE(big, nullptr);
    EXPECT_FLOAT_EQ(v[6].y - v[4].y, static_cast<float>(big->mHeight));
    EXPECT_FLOAT_EQ(v[8].x, 10.0f + static_cast<float>(big->mAdvanceX));
    EXPECT_FLOAT_EQ(v[10].y - v[8].y, 7.0f);

    struct SizeRow {
        std::string command;
        int32_t size;
    } sizes[] = {
        {"s-3", 7},
        {"s 1,0", 20},   // white space and a thousands separator
        {"s+-3", 10},    // not an integer: no change
        {"sabc", 10},
        {"s-1000", 1},   // clamped below
        {"s99999999999999", v::Graphics2DText::kMaxMarkupSize},
    };
    for (const SizeRow& row : sizes) {
        SCOPED_TRACE(row.command);
        v = Layout(ESC + row.command + ESC + "a");
        ASSERT_EQ(v.size(), 4u);
        const v::Graphics2DFont::Glyph* glyph = mFonts->GetGlyph(mFixture, row.size, 'a');
        ASSERT_NE(glyph, nullptr);
        EXPECT_FLOAT_EQ(v[1].x - v[0].x, static_cast<float>(glyph->mWidth));
    }

    // Italic shears the top to the right by H x 0.17633049; a second "i" ends it.
    v = Layout(ESC + "i" + ESC + "a" + ESC + "i" + ESC + "b");
    ASSERT_EQ(v.size(), 8u);
    EXPECT_FLOAT_EQ(v[0].x, 7.0f * v::Graphics2DText::kItalicShear);
    EXPECT_FLOAT_EQ(v[2].x, 0.0f);
    EXPECT_FLOAT_EQ(v[4].x, 10.0f);

    // A text that ends inside markup draws only what came before it.
    EXPECT_EQ(Layout("ab" + ESC + "cFF0000FF").size(), 8u);
    EXPECT_EQ(Layout("ab" + ESC).size(), 8u);
}

TEST_F(TextLayoutTest, DecodesInvalidUTF8AsReplacementCharacters)
{
    struct Row {
        std::string text;
        std::vector<uint32_t> codePoints;
    } rows[] = {
        {"a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80", {'a', 0xE9, 0x65E5, 0x1F600}},
        {"\xc0\x80", {0xFFFD}},             // overlong: lead and its continuation
        {"\xed\xa0\x80" "a", {0xFFFD, 'a'}}, // surrogate
        {"\xf4\x90\x80\x80", {0xFFFD}},     // above U+10FFFF
        {"\x80\x80" "a", {0xFFFD, 0xFFFD, 'a'}},
        {"\xe6\x97", {0xFFFD}},             // cut at the end
        {"\xe6" "ab", {0xFFFD, 'a', 'b'}},
        {"\xff", {0xFFFD}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::vector<uint32_t> decoded;
        for (size_t pos = 0; pos < row.text.size();)
            decoded.push_back(v::Graphics2DText::NextCodePoint(row.text, pos));
        EXPECT_EQ(decoded, row.codePoints);
    }
}

} // namespace
