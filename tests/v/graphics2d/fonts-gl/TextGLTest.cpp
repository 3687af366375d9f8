// Compiled once per back end: text drawn offscreen on Mesa under Xvfb and read back at points.
#include "tests/v/graphics2d/Graphics2DGLSupport.h"
#include "v/graphics2d/fonts/v_Graphics2DResources.h"
#include "v/graphics2d/render/v_Graphics2D.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace b = v::V_GL_NAMESPACE;
using namespace v::glc;

// V_CAT expands V_GL_NAMESPACE before V_CAT2 pastes it, since ## joins its operands unexpanded.
// Each back end thus gets its own suite name; GoogleTest fails tests that share a suite name but
// not the fixture class.
#define V_CAT2(a, c) a##_##c
#define V_CAT(a, c) V_CAT2(a, c)
#define TextGL V_CAT(TextGL, V_GL_NAMESPACE)

namespace {

using Pixel = std::array<int, 4>;
constexpr int kWidth = 128;
constexpr int kHeight = 64;

using zt::test::Graphics2DTexture;

b::PdrRenderContext* Context()
{
    return zt::test::Graphics2DContext();
}

// Registered during static initialisation, so before RUN_ALL_TESTS sets the environments up.
// GoogleTest owns the object and deletes it.
const testing::Environment* const sEnvironment =
    testing::AddGlobalTestEnvironment(new zt::test::Graphics2DEnvironment);

// The fixture font at size 10: boxes 8 wide and 7 high on the baseline, advancing 10; ascent 8, line 10.
class TextGL : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Context(), nullptr);
        Context()->MakeCurrent();
        mFixture = v::Graphics2DResources::GetInstance().OpenFont(ZT_FIXTURE_FONT);
        ASSERT_GT(mFixture, 0);
        mTarget.SetColorTexture(0, &mColor.mTexture, true);
        mGraphics = std::make_unique<v::Graphics2D>(kWidth, kHeight, 16384, 65536);
    }

    // Clears the target to opaque black, draws one batch through the callback and copies the
    // result into mPixels. At and Expect index mPixels, so they need a Render first.
    template <class Draw>
    void Render(Draw draw)
    {
        b::PdrRenderContext* context = Context();
        context->PushRenderTarget(&mTarget);
        const int32_t viewport[4] = {0, 0, kWidth, kHeight};
        std::copy(viewport, viewport + 4, context->mViewport);
        v::ClearState state;
        state.mFlags = v::ClearState::CLEAR_COLOR;
        state.mColor = {0, 0, 0, 1};
        context->Clear(state);
        mGraphics->Begin();
        draw(*mGraphics);
        // Submits what is still batched; the pixels read below would lack it otherwise.
        mGraphics->Flush();
        // glReadPixels takes the framebuffer bound at that moment, so the reading stays between
        // this bind and PopRenderTarget.
        context->BindRenderTarget();
#if !defined(V_GL_API_ES2)
        b::glReadBuffer(GL_COLOR_ATTACHMENT0);
#endif
        mPixels.assign(size_t(kWidth * kHeight), {});
        b::glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, mPixels.data());
        context->PopRenderTarget();
    }

    // The pixel in drawing coordinates: origin top left, y down.
    Pixel At(int x, int y) const
    {
        // GL returns the bottom row first: At(40, 29) reads row 64 - 1 - 29 = 34, index 34 * 128 +
        // 40 = 4392.
        const auto& p = mPixels[size_t((kHeight - 1 - y) * kWidth + x)];
        return {p[0], p[1], p[2], p[3]};
    }

    void Expect(int x, int y, const Pixel& expected) const
    {
        const Pixel p = At(x, y);
        // Only red, green and blue are compared, each within 2; alpha is ignored.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_LE(std::abs(p[i] - expected[i]), 2) << "at " << x << ", " << y << ": " << p[0] << ", " << p[1]
                                                        << ", " << p[2] << " expected " << expected[0] << ", "
                                                        << expected[1] << ", " << expected[2];
    }

    int32_t mFixture = -1;
    Graphics2DTexture mColor{kWidth, kHeight, v::TextureFormat::RGBA8, 4};
    v::RenderTarget mTarget;
    std::unique_ptr<v::Graphics2D> mGraphics;
    std::vector<std::array<uint8_t, 4>> mPixels;
};

const Pixel kBlack = {0, 0, 0, 255};
const Pixel kWhite = {255, 255, 255, 255};
const Pixel kRed = {255, 0, 0, 255};

TEST_F(TextGL, CentredTextStartsThirtyUnitsIntoTheRectangle)
{
    // 40 wide in 100 x 20 at (10, 20): glyphs from x 40, baseline 20 + 8 + 5, so rows 26 to 32.
    Render([&](v::Graphics2D& g) { g.DrawTextInRect({10, 20, 100, 20}, 10, {1, 1, 1, 1}, 2, 2, "abcd", mFixture, 0); });
    Expect(39, 29, kBlack);
    Expect(40, 29, kWhite);
    Expect(47, 29, kWhite);
    // The first box covers x 40 to 47 and the advance of 10 leaves 48 and 49 empty; the fourth
    // covers 70 to 77.
    Expect(48, 29, kBlack);
    Expect(50, 29, kWhite);
    Expect(77, 29, kWhite);
    Expect(78, 29, kBlack);
    Expect(44, 25, kBlack);
    Expect(44, 26, kWhite);
    Expect(44, 32, kWhite);
    Expect(44, 33, kBlack);
}

TEST_F(TextGL, ColourMarkupTurnsTheFollowingGlyphsRed)
{
    // The literal is split because a hex escape would swallow the c after it as another digit.
    // Markup takes no room, so the boxes start at x 10, 20, 30, 40 and 50, and the bare c command
    // brings back white for the e.
    const std::string text = "ab\x1b" "cFF0000FF\x1b" "cd\x1b" "c\x1b" "e";
    Render([&](v::Graphics2D& g) { g.DrawText({10, 50}, 10, {1, 1, 1, 1}, text, mFixture, 0, 0); });
    Expect(13, 46, kWhite);
    Expect(23, 46, kWhite);
    Expect(33, 46, kRed);
    Expect(43, 46, kRed);
    Expect(53, 46, kWhite);
    Expect(58, 46, kBlack);
}

} // namespace
