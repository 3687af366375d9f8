// Compiled once per back end: the 2D batch drawn offscreen on Mesa under Xvfb and read back at points.

#include "tests/v/graphics2d/Graphics2DGLSupport.h"
#include "v/graphics2d/render/v_Graphics2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace b = v::V_GL_NAMESPACE;
using namespace v::glc;

// A macro argument next to ## is pasted unexpanded, so V_CAT passes its arguments through one more
// macro to have V_GL_NAMESPACE replaced by its value before V_CAT2 joins the two with an
// underscore.
#define V_CAT2(a, c) a##_##c
#define V_CAT(a, c) V_CAT2(a, c)
// The name is not expanded again inside its own expansion. The fixture and its tests therefore
// carry the back end's name, which keeps the suites of different compiles apart.
#define Graphics2DGL V_CAT(Graphics2DGL, V_GL_NAMESPACE)

namespace {

using Pixel = std::array<int, 4>;
constexpr int kSize = 64;

using zt::test::Graphics2DTexture;

b::PdrRenderContext* Context()
{
    return zt::test::Graphics2DContext();
}

// Registered during static initialisation, so that it is in place before the tests run. GoogleTest
// takes ownership of the environment, so it must not be deleted here.
const testing::Environment* const sEnvironment =
    testing::AddGlobalTestEnvironment(new zt::test::Graphics2DEnvironment);


class Graphics2DGL : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Context(), nullptr);
        Context()->MakeCurrent();
        mTarget.SetColorTexture(0, &mColor.mTexture, true);
        mGraphics = std::make_unique<v::Graphics2D>(kSize, kSize, 16384, 65536);
    }

    // Clears the target, lets draw fill the batch, flushes and reads the target back.
    template <class Draw>
    void Render(const v::ColorRGBA& clear, Draw draw)
    {
        b::PdrRenderContext* context = Context();
        context->PushRenderTarget(&mTarget);
        const int32_t viewport[4] = {0, 0, kSize, kSize};
        std::copy(viewport, viewport + 4, context->mViewport);
        v::ClearState state;
        state.mFlags = v::ClearState::CLEAR_COLOR;
        state.mColor = clear;
        context->Clear(state);
        // Begin discards whatever an earlier call left in the batch, and the shapes reach the
        // target no later than Flush, so the read must come after it.
        mGraphics->Begin();
        draw(*mGraphics);
        mGraphics->Flush();
        // glReadPixels reads the bound framebuffer, so the target is bound for the read and popped
        // only afterwards.
        context->BindRenderTarget();
#if !defined(V_GL_API_ES2)
        b::glReadBuffer(GL_COLOR_ATTACHMENT0);
#endif
        std::vector<std::array<uint8_t, 4>> rows(size_t(kSize * kSize));
        // Four bytes per pixel make rows of 256 bytes, which the default pack alignment of 4
        // leaves without padding, so the array can be tightly packed.
        b::glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        context->PopRenderTarget();
        mPixels = std::move(rows);
    }

    // The pixel in drawing coordinates: origin top left, y down.
    Pixel At(int x, int y) const
    {
        // GL returns the bottom row first: y = 0 is found in row 63, starting at element 4032.
        // Neither coordinate is range checked.
        const auto& p = mPixels[size_t((kSize - 1 - y) * kSize + x)];
        return {p[0], p[1], p[2], p[3]};
    }

    static std::string Text(const Pixel& p)
    {
        return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
               std::to_string(p[3]) + ")";
    }

    // Compares red, green and blue only; the alpha in the expected pixel is not checked.
    void ExpectNear(int x, int y, const Pixel& expected, int tolerance = 2) const
    {
        const Pixel p = At(x, y);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_LE(std::abs(p[i] - expected[i]), tolerance)
                << "at " << x << ", " << y << ": " << Text(p) << " expected " << Text(expected);
    }

    // Declared before mTarget, which refers to its texture, and therefore destroyed after it.
    Graphics2DTexture mColor{kSize, kSize, v::TextureFormat::RGBA8, 4};
    v::RenderTarget mTarget;
    std::unique_ptr<v::Graphics2D> mGraphics;
    std::vector<std::array<uint8_t, 4>> mPixels;
};

TEST_F(Graphics2DGL, RectangleIsExactAndCircleEdgeIsSoft)
{
    Render({0, 0, 0, 1}, [](v::Graphics2D& g) {
        g.FillRect({8, 8, 16, 16}, {1, 0, 0, 1});
        g.FillCircle({44, 44}, {1, 1, 1, 1}, 0, 0, 10);
    });
    // The rectangle covers 8 up to but not including 24, so pixels 8 and 23 are full red while 7
    // and 24 keep the clear colour.
    for (const auto& [x, y] : {std::pair{8, 8}, {23, 23}, {15, 20}})
        EXPECT_EQ(At(x, y), (Pixel{255, 0, 0, 255})) << x << ", " << y;
    EXPECT_EQ(At(7, 8), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(At(24, 10), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(At(44, 44), (Pixel{255, 255, 255, 255}));
    // The pixel whose centre lies half a pixel beyond the radius falls inside the fringe.
    const Pixel edge = At(54, 44);
    EXPECT_GT(edge[0], 30) << Text(edge);
    EXPECT_LT(edge[0], 225) << Text(edge);
    EXPECT_EQ(At(44, 60), (Pixel{0, 0, 0, 255}));
}

// The colour field's formula at a pixel centre.
Pixel ColorSpaceAt(int x, int y)
{
    const float u = (float(x) + 0.5f) / kSize;
    const float l = 1.0f - (float(y) + 0.5f) / kSize;
    const float h = u * 3.0f / 3.14159265f;
    const float k[3] = {0.0f, 4.0f, 2.0f};
    Pixel p = {0, 0, 0, 255};
    for (int i = 0; i < 3; ++i) {
        const float rgb = std::clamp(std::fabs(std::fmod(6.0f * h + k[i], 6.0f) - 3.0f) - 1.0f, 0.0f, 1.0f);
        const float c = l + (rgb - 0.5f) * (1.0f - std::fabs(2.0f * l - 1.0f));
        p[size_t(i)] = int(std::lround(c * 255.0f));
    }
    return p;
}

TEST_F(Graphics2DGL, ColourFieldIsWhiteAtTheTopBlackAtTheBottomAndRedMiddleLeft)
{
    Render({0, 0, 1, 1}, [](v::Graphics2D& g) { g.DrawColorSpace({0, 0, kSize, kSize}); });
    ExpectNear(10, 0, ColorSpaceAt(10, 0));
    ExpectNear(40, 63, ColorSpaceAt(40, 63));
    ExpectNear(0, 32, ColorSpaceAt(0, 32));
    ExpectNear(50, 20, ColorSpaceAt(50, 20));
    ExpectNear(30, 0, {255, 255, 255, 255}, 6);
    ExpectNear(30, 63, {0, 0, 0, 255}, 6);
    ExpectNear(0, 32, {255, 0, 0, 255}, 12);
}

TEST_F(Graphics2DGL, CheckerBoardCellsBlendOverTheClearColour)
{
    // Grey g with alpha g over blue: red g * g, blue g * g + (1 - g).
    Render({0, 0, 1, 1}, [](v::Graphics2D& g) { g.DrawCheckerBoard({0, 0, kSize, kSize}, 8); });
    // Cells whose column and row add up to an even number have g = 0.5: red 0.25 is 64, blue 0.25
    // + 0.5 is 191. The others have g = 0.4: red 0.16 is 41, blue 0.16 + 0.6 is 194.
    ExpectNear(4, 4, {64, 64, 191, 255});
    ExpectNear(12, 4, {41, 41, 194, 255});
    ExpectNear(12, 12, {64, 64, 191, 255});
    ExpectNear(60, 4, {41, 41, 194, 255});
}

TEST_F(Graphics2DGL, DepthImageShowsDepthRaisedToThePowerSeventy)
{
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false);
    if (!device->mCapabilities.TEXTURE_DEPTH)
        GTEST_SKIP() << "no depth textures on this back end";
    Graphics2DTexture depth(kSize, kSize, v::TextureFormat::DEPTH24, 1);
    Graphics2DTexture colour(kSize, kSize, v::TextureFormat::RGBA8, 4);
    v::RenderTarget target;
    target.SetColorTexture(0, &colour.mTexture, true);
    target.SetDepthTexture(&depth.mTexture);
    b::PdrRenderContext* context = Context();
    // The depth image is made by a clear alone, in a target of its own. That target is popped
    // before Render samples the texture, so it is not read while attached to the bound target.
    context->PushRenderTarget(&target);
    const int32_t viewport[4] = {0, 0, kSize, kSize};
    std::copy(viewport, viewport + 4, context->mViewport);
    v::ClearState clear;
    clear.mDepth = 0.99;
    context->Clear(clear);
    context->PopRenderTarget();

    Render({1, 0, 0, 1}, [&](v::Graphics2D& g) {
        g.DrawImage({0, 0, kSize, kSize}, {1, 1, 1, 1}, &depth.mTexture, false, false, 0, {0, 0}, {1, 1}, {});
    });
    // 0.99 to the power 70 is about 0.495, a grey of 126. The red clear colour would show up as
    // unequal channels.
    const int grey = int(std::lround(std::pow(0.99, 70.0) * 255.0));
    ExpectNear(32, 32, {grey, grey, grey, 255});
}

TEST_F(Graphics2DGL, ImagesAreTintedAndClippedByTheScissor)
{
    Graphics2DTexture green(2, 2, v::TextureFormat::RGBA8, 4);
    green.mResource.mData = std::vector<uint8_t>(16, 255);
    for (size_t i = 0; i < 16; i += 4)
        green.mResource.mData[i] = 0;
    Render({0, 0, 0, 1}, [&](v::Graphics2D& g) {
        g.PushClipRect({0, 0, 32, 64});
        // The texels are (0, 255, 255) and the tint halves blue, hence 128. The quad spans the
        // whole target, so only the scissor can keep x = 40 black.
        g.DrawImage({0, 0, kSize, kSize}, {1, 1, 0.5f, 1}, &green.mTexture, false, false, 0, {0, 0}, {1, 1}, {});
        g.PopClipRect();
    });
    ExpectNear(10, 10, {0, 255, 128, 255});
    ExpectNear(40, 10, {0, 0, 0, 255});
}

TEST_F(Graphics2DGL, GridDrawsMajorOverMinorLines)
{
    // Pixel x samples at x + 0.5: major lines where (x + 2) mod 32 < 2, minor ones where (x + 1.5) mod 8 < 1.
    Render({0, 0, 1, 1}, [](v::Graphics2D& g) {
        g.DrawGrid({0, 0, kSize, kSize}, {8, 8}, {1, 1}, {0, 1, 0, 1}, {32, 32}, {2, 2}, {1, 0, 0, 1}, {0, 0});
    });
    ExpectNear(7, 3, {0, 255, 0, 255});
    // Pixel 31 satisfies both conditions, 33 mod 32 = 1 and 32.5 mod 8 = 0.5, so its red shows
    // that the major line wins.
    ExpectNear(31, 3, {255, 0, 0, 255});
    ExpectNear(3, 30, {255, 0, 0, 255});
    ExpectNear(3, 3, {0, 0, 255, 255});
}

TEST_F(Graphics2DGL, OneChannelImageShowsItsCoverageAsGrey)
{
    Graphics2DTexture coverage(2, 2, v::TextureFormat::A8, 1);
    coverage.mResource.mData = std::vector<uint8_t>(4, 128);
    Render({1, 0, 0, 1}, [&](v::Graphics2D& g) {
        // Coverage has to end up in the colour with full opacity. Used as alpha, it would let the
        // red background through and give about (255, 128, 128).
        g.DrawImage({0, 0, kSize, kSize}, {1, 1, 1, 1}, &coverage.mTexture, false, false, 0, {0, 0}, {1, 1}, {});
    });
    ExpectNear(32, 32, {128, 128, 128, 255});
}

} // namespace
