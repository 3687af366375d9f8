// The batch: commands merge while clip, texture and shader stay the same; clip and translation stacks;
// what a flush hands the render context; buffers that never overflow.
#include "Graphics2DTestSupport.h"

#include "v/gpu/buffers/v_VertexFormat.h"
#include "v/gpu/shaders/v_Shader.h"

#include <cmath>
#include <limits>

namespace g2dtest {
namespace {

using v::Rectangle;

// Position takes 8 bytes, the packed colour 4 and the texture coordinate 8, hence the stride of
// 20. The sizes follow from the capacities: 16384 vertices * 20 = 327680 bytes and 65536 indices *
// 2 = 131072 bytes.
TEST_F(Graphics2DTest, VertexFormatAndBuffersHaveTheBatchLayout)
{
    const v::VertexFormat& format = *mGraphics->mVertexFormat;
    ASSERT_EQ(format.GetAttributeCount(), 3);
    EXPECT_EQ(format.GetAttribute(0).mName, "a_position");
    EXPECT_EQ(format.GetAttribute(1).mName, "a_color");
    EXPECT_EQ(format.GetAttribute(2).mName, "a_texcoord");
    EXPECT_EQ(format.GetAttribute(0).mOffset, 0);
    EXPECT_EQ(format.GetAttribute(1).mOffset, 8);
    EXPECT_EQ(format.GetAttribute(2).mOffset, 12);
    EXPECT_FALSE(format.GetAttribute(1).mNormalized);
    EXPECT_EQ(format.mStrides[0], 20);
    EXPECT_EQ(mGraphics->mVertexBuffer->mSize, 327680u);
    EXPECT_EQ(mGraphics->mIndexBuffer->mSize, 131072u);
    EXPECT_EQ(mGraphics->mIndexBuffer->mElementSize, 2);
    EXPECT_EQ(mGraphics->mVertexBuffer->mBufferCount, 3);
    EXPECT_EQ(mGraphics->mVertexBuffer->mUsage, v::BUFFER_USAGE_DYNAMIC);
}

TEST_F(Graphics2DTest, ConstructionTakesTheShadersTheAtlasAndItsWhiteTexel)
{
    for (const v::Shader* shader :
         {mGraphics->mVertexShader.get(), mGraphics->mFragmentShader.get(), mGraphics->mImageShader.get(),
          mGraphics->mImageDepthShader.get(), mGraphics->mImageAlphaShader.get(), mGraphics->mColorSpaceShader.get(),
          mGraphics->mCheckerBoardShader.get(), mGraphics->mGridShader.get()})
        EXPECT_NE(shader, nullptr);
    ASSERT_NE(mGraphics->mAtlasTexture, nullptr);
    const float side = static_cast<float>(mGraphics->mAtlasTexture->GetWidth());
    EXPECT_FLOAT_EQ(mGraphics->mWhiteTexel.x, 3.0f / side);
    EXPECT_FLOAT_EQ(mGraphics->mWhiteTexel.y, 3.0f / side);
    // Column-major orthographic projection of the 200 x 100 viewport.
    const float expected[16] = {0.01f, 0, 0, 0, 0, -0.02f, 0, 0, 0, 0, -10, 0, -1, 1, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(mGraphics->mProjection[i], expected[i]) << i;
}

TEST_F(Graphics2DTest, ColoursPackRoundedAndClamped)
{
    struct Row {
        float channel;
        uint8_t packed;
    };
    // 0.5 * 255 = 127.5 must round up to 128, where truncation would give 127. NaN and infinity
    // have rows because converting them to an integer is undefined in C++, so they have to be
    // clamped before the cast.
    const Row rows[] = {
        {0.0f, 0}, {1.0f, 255}, {0.502f, 128}, {0.5f, 128},
        {1.2f, 255}, {-0.3f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 255},
    };
    for (const Row& row : rows) {
        const v::ColorRGBA8 packed = v::PackColorRGBA8({row.channel, 0.0f, 1.0f, row.channel});
        EXPECT_EQ(packed.r, row.packed) << row.channel;
        EXPECT_EQ(packed.a, row.packed) << row.channel;
        EXPECT_EQ(packed.b, 255);
    }
}

TEST_F(Graphics2DTest, ShapesWithEqualStateMergeAndAClipChangeSplitsThem)
{
    mGraphics->FillRect({0, 0, 10, 10}, kRed);
    mGraphics->FillRect({20, 0, 10, 10}, kRed);
    ASSERT_EQ(mGraphics->mCommands.size(), 1u);
    EXPECT_EQ(mGraphics->mCommands[0].mIndexCount, 12u);
    EXPECT_EQ(mGraphics->mVertexCount, 8u);
    // The second quad's indices continue from the first's vertices.
    EXPECT_EQ(std::vector<uint16_t>(Indices(), Indices() + 12),
              (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));

    mGraphics->Begin();
    mGraphics->FillRect({0, 0, 10, 10}, kRed);
    mGraphics->PushClipRect({0, 0, 50, 50});
    mGraphics->FillRect({20, 0, 10, 10}, kRed);
    ASSERT_EQ(mGraphics->mCommands.size(), 2u);
    // The first quad used indices 0 to 5, so the clipped one starts a new command at 6 although
    // both share the same buffers.
    EXPECT_EQ(mGraphics->mCommands[1].mFirstIndex, 6u);
    EXPECT_TRUE(mGraphics->mCommands[1].mClipEnabled);

    // No texture and the atlas texture named explicitly do not merge.
    mGraphics->Begin();
    // Commands are added directly, without geometry, since only the merge decision matters. It
    // compares the texture pointers as recorded, and null differs from the atlas pointer even if
    // both end up drawing with the atlas.
    mGraphics->AddDrawCommand(0, 6, nullptr, nullptr);
    mGraphics->AddDrawCommand(0, 6, mGraphics->mAtlasTexture, nullptr);
    EXPECT_EQ(mGraphics->mCommands.size(), 2u);
}

TEST_F(Graphics2DTest, ClipStackIntersectsAndRestores)
{
    v::Graphics2D& g = *mGraphics;
    g.PushClipRect({10, 10, 100, 50});
    EXPECT_TRUE(g.mClipEnabled);
    EXPECT_EQ(g.mClipRect, (Rectangle<int>{10, 10, 100, 50}));
    // The first clip spans x 10 to 110 and y 10 to 60, the new one x 50 to 150 and y 0 to 30.
    // Their overlap is x 50 to 110 and y 10 to 30, stored as position and size.
    g.PushClipRect({50, 0, 100, 30});
    EXPECT_EQ(g.mClipRect, (Rectangle<int>{50, 10, 60, 20}));
    // Sharing only the right edge x = 110 is no overlap.
    g.PushClipRect({110, 10, 20, 20});
    EXPECT_EQ(g.mClipRect, (Rectangle<int>{0, 0, 0, 0}));
    g.PopClipRect();
    EXPECT_EQ(g.mClipRect, (Rectangle<int>{50, 10, 60, 20}));
    g.PopClipRect();
    // The last matching pop brings back the unclipped state, with the rectangle reset to the full
    // viewport. The further pop below finds an empty stack and must change nothing.
    g.PopClipRect();
    EXPECT_FALSE(g.mClipEnabled);
    EXPECT_EQ(g.mClipRect, (Rectangle<int>{0, 0, 200, 100}));
    g.PopClipRect();
    EXPECT_FALSE(g.mClipEnabled);

    g.Translate({10.7f, -3.2f});
    // The translation is truncated towards zero before it is added: 10.7 becomes 10 and -3.2
    // becomes -3, giving 30 and 17. Adding first and truncating 16.8 would give 16.
    g.PushClipRectLocal({20, 20, 30, 30});
    EXPECT_EQ(g.mClipRect, (Rectangle<int>{30, 17, 30, 30}));
}

TEST_F(Graphics2DTest, TranslationStackRestoresAndAnUnmatchedPopKeepsTheTranslation)
{
    v::Graphics2D& g = *mGraphics;
    g.Translate({5, 6});
    g.PushTranslation();
    g.Translate({1, 1});
    // Vertices are written with the translation already added: x = 5 + 1 + 0.5 = 6.5 and the
    // bottom edge 6 + 1 + 0.5 + 10 = 17.5. A later pop does not move them.
    g.FillRect({0.5f, 0.5f, 10, 10}, kRed);
    EXPECT_FLOAT_EQ(Vertices()[0].x, 6.5f);
    EXPECT_FLOAT_EQ(Vertices()[3].y, 17.5f);
    g.PopTranslation();
    EXPECT_FLOAT_EQ(g.mTranslation.x, 5.0f);
    // The stack is empty by now, so (5, 6) has to stay instead of falling back to zero.
    g.PopTranslation();
    EXPECT_FLOAT_EQ(g.mTranslation.y, 6.0f);
}

TEST_F(Graphics2DTest, ShapesOutsideTheClipWriteNothing)
{
    mGraphics->PushClipRect({0, 0, 50, 50});
    // Touching counts as outside: the clip ends at x = 50, where this rectangle begins. The
    // ellipse ends at x = 0 and the image starts at y = 50 in the same way.
    mGraphics->FillRect({50, 0, 10, 10}, kRed);
    mGraphics->FillEllipse({-20, 0, 20, 20}, kRed, 0, 0);
    mGraphics->DrawAtlasImage({0, 50, 5, 5}, kRed, 1);
    EXPECT_EQ(mGraphics->mVertexCount, 0u);
    // One column of overlap is enough to record the whole quad; cutting it to the clip is left to
    // the scissor.
    mGraphics->FillRect({49, 0, 10, 10}, kRed);
    EXPECT_EQ(mGraphics->mVertexCount, 4u);
}

TEST_F(Graphics2DTest, FlushDrawsEachCommandWithItsScissorShaderAndTexture)
{
    v::Graphics2D& g = *mGraphics;
    g.SetViewport({0, 0, 200, 100});
    g.FillRect({0, 0, 10, 10}, kRed);
    g.PushClipRect({5, 6, 7, 8});
    g.FillRect({0, 0, 10, 10}, kRed);
    g.FillRect({0, 0, 10, 10}, kRed);
    g.PopClipRect();
    g.DrawColorSpace({0, 0, 10, 10});
    g.Flush();

    // A reference to the live list, so the size check after the second Flush sees draws added by
    // it.
    const auto& draws = mContext->mDraws;
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].mFirst, 0);
    EXPECT_EQ(draws[0].mCount, 6);
    EXPECT_EQ(draws[0].mPrimitive, v::PrimitiveType::TRIANGLES);
    // An unclipped command still has the scissor test enabled, with the viewport as its rectangle.
    EXPECT_EQ(draws[0].mScissor, (v::test::NullRenderContext::Rect{0, 0, 200, 100}));
    EXPECT_EQ(draws[0].mFragmentShader, g.mFragmentShader.get());
    EXPECT_EQ(draws[0].mTexture, static_cast<v::Texture*>(g.mAtlasTexture));
    EXPECT_EQ(draws[1].mFirst, 6);
    // The two clipped quads share state and merge into 12 indices. The pop and the colour field's
    // own shader then start the third command.
    EXPECT_EQ(draws[1].mCount, 12);
    EXPECT_EQ(draws[1].mScissor, (v::test::NullRenderContext::Rect{5, 6, 7, 8}));
    EXPECT_EQ(draws[2].mFragmentShader, g.mColorSpaceShader.get());
    for (const auto& draw : draws) {
        EXPECT_TRUE(draw.mScissorEnabled);
        EXPECT_TRUE(draw.mBlend);
        EXPECT_EQ(draw.mInstances, 1);
    }
    // The recorded indices name the recorded vertices: the clipped quads are the second and third.
    ASSERT_EQ(draws[1].mIndices.size(), 12u);
    // Index 6 of this draw opens the batch's third quad, whose vertices follow the 2 * 4 = 8 of
    // the first two.
    EXPECT_EQ(draws[1].mIndices[6], 8);
    EXPECT_EQ(mContext->mViewport[2], 200);
    EXPECT_EQ(g.mVertexCount, 0u);
    EXPECT_EQ(g.mIndexCount, 0u);
    EXPECT_TRUE(g.mCommands.empty());

    // An empty batch draws nothing.
    g.Flush();
    EXPECT_EQ(draws.size(), 3u);
}

TEST_F(Graphics2DTest, BeginDropsWhatWasRecordedAndResetsTheStacks)
{
    v::Graphics2D& g = *mGraphics;
    g.Translate({3, 4});
    g.PushTranslation();
    g.PushClipRect({0, 0, 10, 10});
    g.FillRect({0, 0, 10, 10}, kRed);
    g.Begin();
    // This Flush shows that Begin dropped the recorded rectangle instead of drawing it; otherwise
    // one draw would appear.
    g.Flush();
    EXPECT_TRUE(mContext->mDraws.empty());
    EXPECT_FALSE(g.mClipEnabled);
    EXPECT_TRUE(g.mClipStack.empty());
    EXPECT_TRUE(g.mTranslationStack.empty());
    EXPECT_FLOAT_EQ(g.mTranslation.x, 0.0f);
}

TEST_F(Graphics2DTest, RoomCheckFlushesWhenTheShapeWouldReachTheCapacity)
{
    // Capacity 12: two quads fit (8 vertices); the third would reach 12 and flushes first.
    v::Graphics2D g(200, 100, 12, 1000);
    g.Begin();
    g.FillRect({0, 0, 1, 1}, kRed);
    g.FillRect({0, 0, 1, 1}, kRed);
    EXPECT_TRUE(mContext->mDraws.empty());
    g.FillRect({0, 0, 1, 1}, kRed);
    EXPECT_EQ(mContext->mDraws.size(), 1u);
    EXPECT_EQ(g.mVertexCount, 4u);

    // A joint of 16 vertices cannot fit even an empty batch of 12: it is dropped, not written past the end.
    g.DrawLineJoint({0, 0}, {10, 0}, {10, 10}, kRed, 0, 2, 0, v::Graphics2D::JOIN_MITER);
    EXPECT_EQ(g.mVertexCount, 0u);
    EXPECT_TRUE(g.mCommands.empty());
    // An ellipse gets only as many segments as fit: (12 - 1) / 2.
    g.FillEllipse({0, 0, 100, 100}, kRed, 0, 0);
    EXPECT_EQ(g.mVertexCount, 11u);

    // Oversized requests are cut to the limits that the layout test's buffer sizes are based on.
    v::Graphics2D large(200, 100, 1000000, 1000000);
    EXPECT_EQ(large.mVertexCapacity, 16384u);
    EXPECT_EQ(large.mIndexCapacity, 65536u);
}

TEST_F(Graphics2DTest, FlushWithoutARenderContextDropsTheBatch)
{
    // With no current context there is nowhere to draw, yet the counters must still be reset, or
    // the stale batch would go on filling the buffers.
    v::test::NullRenderContext::ClearCurrent();
    mGraphics->FillRect({0, 0, 10, 10}, kRed);
    mGraphics->Flush();
    EXPECT_EQ(mGraphics->mVertexCount, 0u);
    EXPECT_TRUE(mGraphics->mCommands.empty());
    EXPECT_TRUE(mContext->mDraws.empty());
}

TEST_F(Graphics2DTest, ViewportChangesRecomputeTheProjection)
{
    mGraphics->SetViewport({0, 0, 400, 50});
    EXPECT_FLOAT_EQ(mGraphics->mProjection[0], 2.0f / 400.0f);
    EXPECT_FLOAT_EQ(mGraphics->mProjection[5], -2.0f / 50.0f);
    v::ShaderParameter* mvp = mGraphics->mVertexShader->FindParameter("vs_pcs.mvp", v::ShaderParameter::FLOAT_MAT44);
    ASSERT_NE(mvp, nullptr);
    // The flag is cleared by hand so that the next call can show that an unchanged viewport does
    // not mark the matrix for another upload.
    mvp->mDirty = false;
    mGraphics->SetViewport({0, 0, 400, 50});
    EXPECT_FALSE(mvp->mDirty);
    // An empty viewport keeps the matrix finite.
    mGraphics->SetViewport({0, 0, 0, 0});
    EXPECT_TRUE(std::isfinite(mGraphics->mProjection[0]));
}

TEST_F(Graphics2DTest, ScaleSetsThePixelSizeAndRefusesNonsense)
{
    mGraphics->SetScale(2.0f);
    EXPECT_FLOAT_EQ(mGraphics->mPixelSize, 0.5f);
    // Each refused value must leave both the scale and its reciprocal, the pixel size, as they
    // were.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        mGraphics->SetScale(bad);
    EXPECT_FLOAT_EQ(mGraphics->mScale, 2.0f);
    EXPECT_FLOAT_EQ(mGraphics->mPixelSize, 0.5f);
}

// Large amounts of geometry are cut into batches that fit; ASan watches the buffers.
TEST_F(Graphics2DTest, HugeShapesAndManyQuadsStayInsideTheBuffers)
{
    v::Graphics2D& g = *mGraphics;
    const int32_t image = v::Graphics2DResources::GetInstance().AddImage(nullptr, 4, 4);
    ASSERT_GT(image, 0);
    // The quads need 40000 vertices. A batch takes 4095 of them, since 4095 * 4 = 16380 and
    // another quad would reach 16384, so several draws are needed. The exact total below proves
    // that no quad is lost or drawn twice at a cut.
    for (int i = 0; i < 10000; ++i)
        g.DrawAtlasImage({float(i % 200), float(i / 200), 4, 4}, kRed, image);
    EXPECT_LE(g.mVertexCount, g.mVertexCapacity);
    g.Flush();
    size_t quads = 0;
    for (const auto& draw : mContext->mDraws) {
        EXPECT_LE(draw.mFirst + draw.mCount, 65536);
        quads += size_t(draw.mCount) / 6;
    }
    EXPECT_EQ(quads, 10000u);
    EXPECT_GT(mContext->mDraws.size(), 1u);

    mContext->mDraws.clear();
    // From here only the bounds matter, not the picture. The calls combine huge sizes, a sweep of
    // 1e9 degrees, a NaN radius and very long curves, which a segment count derived from size or
    // angle has to survive.
    g.FillEllipse({-1e6f, -1e6f, 2e6f, 2e6f}, kRed, 0, 0);
    g.DrawEllipse({-1e6f, -1e6f, 2e6f, 2e6f}, kRed, 0, 0, 2.0f);
    g.FillPie({0, 0}, kRed, kRed, 1e6f, 0.0f, 1e9f);
    g.DrawArc({0, 0}, kRed, true, 1e6f, 2.0f, 0.0f, 1e9f);
    // At two vertices per segment this request exceeds the signed 32-bit range, so the segment
    // count has to be limited before it is multiplied.
    g.FillEllipse({0, 0, 10, 10}, kRed, std::numeric_limits<int32_t>::max(), 0);
    g.FillPie({0, 0}, kRed, kRed, std::numeric_limits<float>::quiet_NaN(), 0.0f, 90.0f);
    g.DrawBezier({0, 0}, {1e30f, 0}, {0, 1e30f}, {1, 1}, kRed, 1.0f, 0);
    g.DrawDashedEllipse({-1e9f, -1e9f, 2e9f, 2e9f}, kRed, 0, 0, 2.0f, 1.0f);
    g.Flush();
    for (const auto& draw : mContext->mDraws)
        EXPECT_LE(draw.mIndices.size(), 65536u);
    EXPECT_EQ(g.mVertexCount, 0u);
}

} // namespace
} // namespace g2dtest
