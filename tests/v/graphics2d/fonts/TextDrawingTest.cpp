#include "FontTestSupport.h"

#include "v/assets/resources/v_Resources.h"
#include "v/gpu/buffers/v_Buffer.h"
#include "v/graphics2d/render/v_Graphics2D.h"

#include <VShaders.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Vertex = v::Graphics2D::Vertex;

// A drawing context on the null device; the fixture font at size 10 (boxes 8 x 7 on the baseline,
// advance 10, ascent 8, line height 10).
class TextDrawingTest : public FontSystemTest {
protected:
    void SetUp() override
    {
        FontSystemTest::SetUp();
        v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
        mContext.reset(static_cast<v::test::NullRenderContext*>(mDevice->CreateRenderContext({})));
        mContext->MakeCurrent();
        mGraphics = std::make_unique<v::Graphics2D>(200, 100, 16384, 65536);
        mGraphics->Begin();
    }

    void TearDown() override
    {
        mGraphics.reset();
        v::test::NullRenderContext::ClearCurrent();
        mContext.reset();
        FontSystemTest::TearDown();
    }

    std::vector<Vertex> Batch() const
    {
        const auto* vertices = reinterpret_cast<const Vertex*>(mGraphics->mVertexBuffer->mData);
        return {vertices, vertices + mGraphics->mVertexCount};
    }

    std::unique_ptr<v::test::NullRenderContext> mContext;
    std::unique_ptr<v::Graphics2D> mGraphics;
};

const v::ColorRGBA kWhite = {1, 1, 1, 1};

TEST_F(TextDrawingTest, TextInARectangleIsPlacedByDirectionAndAlignment)
{
    // "abcd" is 40 wide and inside the viewport in every row. The first glyph's vertex 0 lies at the origin
    // plus (0, -7) upright, (7, 0) turned down, (0, 7) upside down and (-7, 0) turned up.
    struct Row {
        int32_t direction;
        int32_t horizontal;
        int32_t vertical;
        float x;
        float y;
    } rows[] = {
        {0, 2, 2, 5 + 30, 47 + 8 + 5 - 7}, // centred: x + 30, baseline y + ascent + (20 - 10) / 2
        {0, 0, 0, 5, 47 + 8 - 7},
        {0, 1, 1, 5, 47 + 8 - 7},
        {0, 3, 3, 5 + 60, 47 + 8 + 10 - 7},
        {2, 1, 1, 5 + 100, 47 + 20 - 8 + 7},
        {2, 3, 3, 5 + 100 - 60, 47 + 20 - 8 - 10 + 7},
        {1, 1, 1, 5 + 100 - 8 + 7, 47},
        {1, 2, 3, 5 + 100 - 8 - 90 + 7, 47 + (20 - 40) * 0.5f},
        {3, 1, 1, 5 + 8 - 7, 47 + 20},
        {3, 3, 2, 5 + 8 + 45 - 7, 47 + 20 - (20 - 40)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.direction) + ": " + std::to_string(row.horizontal) + ", " +
                     std::to_string(row.vertical));
        mGraphics->Begin();
        // The rectangle's fraction is rounded away before placing.
        mGraphics->DrawTextInRect({5.3f, 46.8f, 100, 20}, 10, kWhite, row.horizontal, row.vertical, "abcd",
                                  mFixtureId, row.direction);
        const std::vector<Vertex> batch = Batch();
        ASSERT_EQ(batch.size(), 16u);
        EXPECT_FLOAT_EQ(batch[0].x, row.x);
        EXPECT_FLOAT_EQ(batch[0].y, row.y);
    }
}

TEST_F(TextDrawingTest, DrawTextRoundsTheOriginAndCountsWhatItLaidOut)
{
    mGraphics->Translate({0.4f, 0.0f});
    EXPECT_EQ(mGraphics->DrawText({10.3f, 20.6f}, 10, kWhite, "abcd", mFixtureId, 25, 0), 2);
    std::vector<Vertex> batch = Batch();
    ASSERT_EQ(batch.size(), 8u);
    EXPECT_FLOAT_EQ(batch[0].x, 11.0f);
    EXPECT_FLOAT_EQ(batch[0].y, 21.0f - 7.0f);
    EXPECT_FLOAT_EQ(batch[5].x, 29.0f);
    EXPECT_EQ(mGraphics->mIndexCount, 12u);
    const auto* indices = reinterpret_cast<const uint16_t*>(mGraphics->mIndexBuffer->mData);
    EXPECT_EQ((std::vector<uint16_t>(indices, indices + 12)), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    // Text and shapes share the atlas texture and the basic shader: one command.
    mGraphics->FillRect({0, 0, 5, 5}, kWhite);
    EXPECT_EQ(mGraphics->mCommands.size(), 1u);

    EXPECT_EQ(mGraphics->DrawText({0, 0}, 10, kWhite, "", mFixtureId, 0, 0), 0);
    EXPECT_EQ(mGraphics->DrawText({0, 0}, 10, kWhite, "abc", 77, 0, 0), 0);
    // Invalid bytes draw as U+FFFD, as they measure.
    EXPECT_EQ(mGraphics->DrawText({0, 0}, 10, kWhite, "a\xff", mFixtureId, 0, 0), 2);
}

// Glyphs are laid out only where they show, in the clip rectangle or, without one, the viewport (200 x
// 100), in every direction; those walked before the first that shows are counted.
TEST_F(TextDrawingTest, OnlyGlyphsInsideTheClipOrTheViewportAreLaidOut)
{
    // Ten glyphs of advance 10, each box 8 wide along the text from its pen position.
    const std::string text = "abcdefghij";
    const struct {
        const char* name;
        int32_t direction;
        v::Point2f position;
        std::optional<v::Rectangle<int>> clip;
        size_t quads;
        float firstX;
    } rows[] = {
        // The first two end (8, 18) before x 25; the third reaches into it.
        {"clip on the left", 0, {0, 50}, v::Rectangle<int>{25, 0, 100, 100}, 8, 20},
        // Glyph 3 begins at 30, inside the clip's edge; glyph 4 at 40 beyond it.
        {"clip on the right", 0, {0, 50}, v::Rectangle<int>{0, 0, 35, 100}, 4, 0},
        {"upside down, running out on the left", 2, {60, 50}, std::nullopt, 7, 60},
        {"top to bottom, running out below", 1, {100, 50}, std::nullopt, 6, 107},
        {"bottom to top, running out above", 3, {100, 50}, std::nullopt, 6, 93},
        {"nothing inside", 0, {300, 50}, std::nullopt, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        mGraphics->Begin();
        if (row.clip)
            mGraphics->PushClipRect(*row.clip);
        mGraphics->DrawText(row.position, 10, kWhite, text, mFixtureId, 0, row.direction);
        if (row.clip)
            mGraphics->PopClipRect();
        const std::vector<Vertex> batch = Batch();
        ASSERT_EQ(batch.size(), 4 * row.quads);
        if (row.quads > 0) {
            EXPECT_FLOAT_EQ(batch[0].x, row.firstX);
        }
    }
    mGraphics->Begin();
    mGraphics->PushClipRect({25, 0, 100, 100});
    EXPECT_EQ(mGraphics->DrawText({0, 50}, 10, kWhite, "abcd", mFixtureId, 0, 0), 4);
}

// What is drawn and kept of a text of a million characters is what a window shows of it, wherever it is
// aligned: no quad, and no room for one, for the rest.
TEST_F(TextDrawingTest, ATextOfAMillionCharactersCostsWhatShows)
{
    const std::string text(1000000, 'x');
    const struct {
        const char* name;
        int32_t horizontal;
        int32_t direction;
    } rows[] = {
        {"at the start", 1, 0},
        {"centred", 2, 0},
        {"at the end", 3, 0},
        {"top to bottom, centred", 2, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        mGraphics->Begin();
        mGraphics->DrawTextInRect({0, 0, 200, 100}, 10, kWhite, row.horizontal, 2, text, mFixtureId, row.direction);
        const std::vector<Vertex> batch = Batch();
        ASSERT_FALSE(batch.empty());
        // 200 (100 turned) units of glyphs ten apart, and one cut at each edge.
        EXPECT_LE(batch.size(), 4u * (row.direction == 0 ? 22 : 12));
        const auto [left, right] = std::minmax_element(batch.begin(), batch.end(),
                                                       [](const Vertex& a, const Vertex& b) { return a.x < b.x; });
        EXPECT_GE(left->x, -10.0f);
        EXPECT_LE(right->x, 210.0f);
        EXPECT_LT(mGraphics->mGlyphScratch.capacity(), 4096u);
    }
}

TEST_F(TextDrawingTest, ShadowsAreDrawnFirstInTheShadowColour)
{
    const v::ColorRGBA shadow = {0, 0, 0, 0.5f};
    EXPECT_EQ(mGraphics->DrawTextWithShadow({10, 20}, 10, kWhite, "ab", mFixtureId, 0, 0, {1, 2}, shadow), 2);
    std::vector<Vertex> batch = Batch();
    ASSERT_EQ(batch.size(), 16u);
    EXPECT_FLOAT_EQ(batch[0].x, 11.0f);
    EXPECT_FLOAT_EQ(batch[0].y, 20.0f - 7.0f + 2.0f);
    EXPECT_EQ(batch[3].color, (v::ColorRGBA8{0, 0, 0, 128}));
    EXPECT_FLOAT_EQ(batch[8].x, 10.0f);
    EXPECT_EQ(batch[8].color, (v::ColorRGBA8{255, 255, 255, 255}));

    mGraphics->Begin();
    mGraphics->DrawTextInRectWithShadow({0, 0, 100, 20}, 10, kWhite, 2, 2, "abcd", mFixtureId, 0, {-1, -1}, shadow);
    batch = Batch();
    ASSERT_EQ(batch.size(), 32u);
    EXPECT_FLOAT_EQ(batch[0].x, 29.0f);
    EXPECT_FLOAT_EQ(batch[16].x, 30.0f);
    EXPECT_EQ(batch[16].color, (v::ColorRGBA8{255, 255, 255, 255}));
}

TEST_F(TextDrawingTest, TextLongerThanTheBatchIsDrawnInChunks)
{
    // 10,000 glyphs need 40,000 vertices: more than twice what the batch holds. The viewport shows them all.
    mGraphics->SetViewport({0, 0, 200000, 200000});
    const std::string text(10000, 'x');
    EXPECT_EQ(mGraphics->DrawText({0, 50}, 10, kWhite, text, mFixtureId, 0, 1), 10000);
    EXPECT_EQ(mContext->mDrawCalls, 2);
    EXPECT_EQ(mGraphics->mVertexCount, 4u * (10000 - 2 * 4096));
    mGraphics->DrawTextInRect({0, 0, 100, 20}, 10, kWhite, 1, 1, text, mFixtureId, 0);
    EXPECT_EQ(mContext->mDrawCalls, 5);
    EXPECT_LE(mGraphics->mVertexCount, v::Graphics2D::VERTEX_BUFFER_SIZE);
}

TEST_F(TextDrawingTest, FontQueriesFollowTheScale)
{
    mGraphics->SetScale(2.0f);
    // At scale 2 the fixture renders at 20 px; metrics come back in logical units.
    EXPECT_FLOAT_EQ(mGraphics->GetFontAscender(10, mFixtureId), 8.0f);
    EXPECT_FLOAT_EQ(mGraphics->GetFontDescender(10, mFixtureId), -2.0f);
    EXPECT_FLOAT_EQ(mGraphics->GetFontLineHeight(10, mFixtureId), 10.0f);
    EXPECT_FLOAT_EQ(mGraphics->GetFontLineGap(10, mFixtureId), 0.0f);
    EXPECT_FLOAT_EQ(mGraphics->GetTextWidth(10, "abc", mFixtureId), 30.0f);
    EXPECT_EQ(mGraphics->GetCharIndexAt(10, "abc", mFixtureId, 15.0f), 2);
    EXPECT_FLOAT_EQ(mGraphics->GetFontAscender(10, 77), 0.0f);
    EXPECT_TRUE(mGraphics->IsFontMonospaced(mFixtureId));
    EXPECT_FALSE(mGraphics->IsFontMonospaced(1));
    EXPECT_FALSE(mGraphics->IsFontMonospaced(77));
    ASSERT_NE(mFixture->mSizes.find(20), mFixture->mSizes.end());
}

} // namespace
