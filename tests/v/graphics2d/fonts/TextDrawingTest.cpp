#include "FontTestSupport.h"

#include "v/assets/resources/v_Resources.h"
#include "v/gpu/buffers/v_Buffer.h"
#include "v/graphics2d/render/v_Graphics2D.h"

#include <VShaders.h>

#include <memory>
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
    // "abcd" is 40 wide. The first glyph's vertex 0 lies at the origin plus (0, -7) upright, (7, 0)
    // turned down, (0, 7) upside down and (-7, 0) turned up.
    struct Row {
        int32_t direction;
        int32_t horizontal;
        int32_t vertical;
        float x;
        float y;
    } rows[] = {
        {0, 2, 2, 5 + 30, 7 + 8 + 5 - 7}, // centred: x + 30, baseline y + ascent + (20 - 10) / 2
        {0, 0, 0, 5, 7 + 8 - 7},
        {0, 1, 1, 5, 7 + 8 - 7},
        {0, 3, 3, 5 + 60, 7 + 8 + 10 - 7},
        {2, 1, 1, 5 + 100, 7 + 20 - 8 + 7},
        {2, 3, 3, 5 + 100 - 60, 7 + 20 - 8 - 10 + 7},
        {1, 1, 1, 5 + 100 - 8 + 7, 7},
        {1, 2, 3, 5 + 100 - 8 - 90 + 7, 7 + (20 - 40) * 0.5f},
        {3, 1, 1, 5 + 8 - 7, 7 + 20},
        {3, 3, 2, 5 + 8 + 45 - 7, 7 + 20 - (20 - 40)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.direction) + ": " + std::to_string(row.horizontal) + ", " +
                     std::to_string(row.vertical));
        mGraphics->Begin();
        // The rectangle's fraction is rounded away before placing.
        mGraphics->DrawTextInRect({5.3f, 6.8f, 100, 20}, 10, kWhite, row.horizontal, row.vertical, "abcd",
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

TEST_F(TextDrawingTest, GlyphsWhollyLeftOfTheClipAreDroppedButCounted)
{
    mGraphics->PushClipRect({25, 0, 100, 100});
    // Glyphs at 0, 10, 20 and 30: the first two end (8, 18) before x 25; the third reaches into it.
    EXPECT_EQ(mGraphics->DrawText({0, 50}, 10, kWhite, "abcd", mFixtureId, 0, 0), 4);
    const std::vector<Vertex> batch = Batch();
    ASSERT_EQ(batch.size(), 8u);
    EXPECT_FLOAT_EQ(batch[0].x, 20.0f);
    // Other directions and rectangles are left to the scissor.
    mGraphics->Begin();
    mGraphics->PushClipRect({25, 0, 100, 100});
    mGraphics->DrawText({0, 50}, 10, kWhite, "abcd", mFixtureId, 0, 2);
    EXPECT_EQ(Batch().size(), 16u);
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
    // 10,000 glyphs need 40,000 vertices: more than twice what the batch holds.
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
