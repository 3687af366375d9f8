// Compiled once per back end: the root's frame, with a modal view over the dimmed window and a popup
// over both, drawn offscreen and read back at points; the frame kept in a texture of its own against the
// frame drawn straight.
#include "tests/v/graphics2d/Graphics2DGLSupport.h"

#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUIFrameCache.h"
#include "v/gui/widgets/v_GUIImage.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <cstdlib>
#include <vector>

namespace b = v::V_GL_NAMESPACE;
using namespace v::glc;

// Two levels are needed: operands of ## are pasted unexpanded, so V_CAT is there to expand
// V_GL_NAMESPACE before V_CAT2 joins the parts. With one level the suite would carry the macro's
// name instead of the back end's.
#define V_CAT2(a, c) a##_##c
#define V_CAT(a, c) V_CAT2(a, c)
// The macro's own name inside its replacement is not expanded again, so this ends after one round.
#define GUIRootGL V_CAT(GUIRootGL, V_GL_NAMESPACE)

namespace {

constexpr int kSize = 64;

// The variable exists for its initialiser, which registers the environment before main runs the
// tests. GoogleTest takes ownership of the object, so nothing deletes it here.
const testing::Environment* const sEnvironment =
    testing::AddGlobalTestEnvironment(new zt::test::Graphics2DEnvironment);

// A display with a size but no window behind it, so Recreate has nothing to do. Tests give it the
// render context by hand.
class WindowlessDisplay : public v::Display {
public:
    WindowlessDisplay() : v::Display(kSize, kSize, nullptr) {}
    void Recreate() override {}
};

// The caller owns the reference that comes with the new view and has to release it, also after
// handing the view to a root.
v::GUIView* MakeView(const v::Rectangle<float>& frame, const v::ColorRGBA& background)
{
    return new v::GUIView(frame, background);
}

TEST(GUIRootGL, ModalViewIsDrawnOverTheDimmedWindowAndPopupsOverBoth)
{
    b::PdrRenderContext* context = zt::test::Graphics2DContext();
    ASSERT_NE(context, nullptr);
    context->MakeCurrent();
    zt::test::Graphics2DTexture color(kSize, kSize, v::TextureFormat::RGBA8, 4);
    v::RenderTarget target;
    target.SetColorTexture(0, &color.mTexture, true);

    WindowlessDisplay display;
    // The context is in place before the root is asked for and drawn.
    display.mRenderContext = context;
    v::GUI* gui = v::GUI::Get(&display);
    ASSERT_NE(gui, nullptr);
    gui->mBackgroundColor = {0, 0, 0, 1};
    v::GUIView* modal = MakeView({0, 0, 20, 20}, {1, 0, 0, 1});
    v::GUIView* popup = MakeView({0, 0, 10, 10}, {0, 0, 1, 1});
    gui->ShowModal(modal, false, true);
    gui->ShowPopup(popup, nullptr, {0, 0, 0, 0}, 2, false);

    // What follows is drawn into the texture until the matching pop. The viewport is written after
    // the push so that it holds the size of this target.
    context->PushRenderTarget(&target);
    const int32_t viewport[4] = {0, 0, kSize, kSize};
    std::copy(viewport, viewport + 4, context->mViewport);
    gui->Draw();
    // Bound once more after drawing, so that the read below takes its pixels from this target
    // whatever the frame left bound.
    context->BindRenderTarget();
#if !defined(V_GL_API_ES2)
    // OpenGL ES 2 has no glReadBuffer, hence the condition.
    b::glReadBuffer(GL_COLOR_ATTACHMENT0);
#endif
    std::vector<std::array<uint8_t, 4>> pixels(size_t(kSize * kSize));
    b::glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    context->PopRenderTarget();

    // GL returns the bottom row first, while the GUI counts y from the top, so rows are flipped:
    // (5, 5) is in row 58, at index 58 * 64 + 5 = 3717. Alpha is left out.
    auto at = [&](int x, int y) {
        const auto& p = pixels[size_t((kSize - 1 - y) * kSize + x)];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // Two steps of 255 are allowed per channel, for rounding in the blend.
    auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(got[i] - want[i]) > 2)
                return false;
        return true;
    };
    // Black under 60 % of grey 0.25: 0.15.
    EXPECT_TRUE(near(at(60, 60), {38, 38, 38})) << at(60, 60)[0];
    // A view of 20 centred in 64 starts at (64 - 20) / 2 = 22 and ends at 42, so (32, 32) is its
    // middle.
    EXPECT_TRUE(near(at(32, 32), {255, 0, 0})) << "the modal view, centred at (22, 22)";
    EXPECT_TRUE(near(at(5, 5), {0, 0, 255})) << "the popup at the window origin, over the dimming";

    gui->CloseAllPopups();
    gui->CloseModalView();
    // Closing comes first; these calls then give back the references the test got from MakeView.
    modal->Release();
    popup->Release();
    context->MakeCurrent();
}

// Shows a picture that changes every frame.
class LiveImage : public v::GUIImage {
public:
    // Tells the root that the picture may differ in each frame although no property of the view
    // changes.
    bool IsLive() const override { return true; }
};

// A checkerboard over the view, as a swatch of a translucent colour has.
class Checker : public v::GUIView {
public:
    using v::GUIView::GUIView;
    void DrawContent(v::Graphics2D& g) override { g.DrawCheckerBoard(GetFrame(), 2.0f); }
};

using Pixels = std::vector<std::array<uint8_t, 4>>;
// What Frame clears the window to.
const v::ColorRGBA kBlack{0, 0, 0, 1};

// A window's root with a panel, the live picture on it, a half-transparent bar over the picture and a small
// button beside.
struct Window {
    explicit Window(v::RenderContext* context, v::Texture2D* picture)
    {
        mDisplay.mRenderContext = context;
        mGUI = v::GUI::Get(&mDisplay);
        mGUI->mBackgroundColor = {0.1f, 0.1f, 0.1f, 1.0f};
        mPanel = MakeView({0, 0, kSize, kSize}, {0.2f, 0.3f, 0.4f, 1.0f});
        mLive = new LiveImage();
        // Set off by half a pixel on purpose: the edges at 8.5 and 40.5 run through pixel centres,
        // where the cached and the straight drawing could easily round differently.
        mLive->SetFrame({8.5f, 8.5f, 32, 32});
        mLive->mBackgroundColor = {0, 0, 1, 1};
        mLive->mForegroundColor = {1, 1, 1, 1};
        mLive->SetTexture(picture);
        // The bar spans x from 4 to 52 and so sticks out of the picture on both sides: it is
        // blended over the picture in the middle and over the panel at its ends.
        mBar = MakeView({4, 20, 48, 10}, {1, 1, 1, 0.5f});
        mButton = MakeView({50, 50, 6, 6}, {1, 0, 0, 1});
        // Views added later are drawn later, which puts the bar over the picture. The cast gives
        // the braced list one element type, without which the loop would not compile.
        for (v::GUIView* view : {mPanel, static_cast<v::GUIView*>(mLive), mBar, mButton}) {
            mGUI->AddView(view);
            // From here on the root keeps the view alive; the members are plain pointers, good for
            // as long as the view stays in it.
            view->Release();
        }
    }
    // The views go while the display and its root still exist, since members are destroyed only
    // after this body.
    ~Window() { mGUI->RemoveAllViews(); }

    WindowlessDisplay mDisplay;
    v::GUI* mGUI = nullptr;
    v::GUIView* mPanel = nullptr;
    LiveImage* mLive = nullptr;
    v::GUIView* mBar = nullptr;
    v::GUIView* mButton = nullptr;
};

// The same window twice, one keeping its frame in a texture, the other drawing it straight.
class FrameCacheGL : public testing::Test {
protected:
    void SetUp() override
    {
        mContext = zt::test::Graphics2DContext();
        ASSERT_NE(mContext, nullptr);
        mContext->MakeCurrent();
        mTarget.SetColorTexture(0, &mWindow.mTexture, true);
        mPictureTarget.SetColorTexture(0, &mPicture.mTexture, true);
        mCached = std::make_unique<Window>(mContext, &mPicture.mTexture);
        mStraight = std::make_unique<Window>(mContext, &mPicture.mTexture);
        mCached->mGUI->SetFrameCached(true, kBlack);
        // Gives the picture defined content, yellow, before any frame shows it.
        Paint({1, 1, 0, 1});
    }

    void TearDown() override
    {
        // The windows go first because their views show mPicture. The context is then made current
        // again for the fixture's own members, which are destroyed after this.
        mCached.reset();
        mStraight.reset();
        mContext->MakeCurrent();
    }

    // The renderer's side: the picture drawn anew.
    void Paint(const v::ColorRGBA& color)
    {
        v::ClearState clear;
        clear.mColor = color;
        // The texture is changed through a render target and no view is told, so the cached window
        // has to pick up the new picture by itself.
        mContext->PushRenderTarget(&mPictureTarget);
        mContext->Clear(clear);
        mContext->PopRenderTarget();
    }

    Pixels Frame(Window& window)
    {
        mContext->PushRenderTarget(&mTarget);
        const int32_t viewport[4] = {0, 0, kSize, kSize};
        std::copy(viewport, viewport + 4, mContext->mViewport);
        // Both windows draw into the same target, so it is cleared for each frame; otherwise
        // pixels of the other window could hide a gap in this one.
        mContext->Clear(v::ClearState());
        window.mGUI->Draw();
        mContext->BindRenderTarget();
#if !defined(V_GL_API_ES2)
        b::glReadBuffer(GL_COLOR_ATTACHMENT0);
#endif
        Pixels pixels(size_t(kSize * kSize));
        b::glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        mContext->PopRenderTarget();
        return pixels;
    }

    // The cached window's frame: every pixel as drawn straight, within 2 where the half-transparent bar lies
    // over the live picture and the texture's rounding shows; the first few that are not are reported.
    Pixels ExpectLikeStraight(const char* what)
    {
        // Frame returns a copy of the pixels, so the second call may overwrite the target. Dirty
        // afterwards still tells of the cached window's frame, as the other one has no part in it.
        const Pixels cached = Frame(*mCached);
        const Pixels straight = Frame(*mStraight);
        const v::Rectangle<float> live = mCached->mLive->GetFrame();
        int wrong = 0;
        for (size_t i = 0; i < straight.size(); ++i) {
            // Index to pixel centre, with y flipped: index 0 is the bottom left pixel at (0.5,
            // 63.5). The row i / kSize is at most 63, so the unsigned subtraction cannot wrap.
            const float x = float(i % kSize) + 0.5f;
            const float y = float(kSize - 1 - i / kSize) + 0.5f;
            // The lower bounds are included and the upper ones are not: for the picture at 8.5
            // with width 32 this takes pixels 8 to 39.
            const bool inLive = x >= live.x && x < live.x + live.width && y >= live.y && y < live.y + live.height;
            // Alpha is compared too. The count goes up only when a difference exceeds the limit,
            // and the && order makes the fourth and later ones count without a report.
            for (size_t c = 0; c < 4; ++c)
                if (std::abs(int(cached[i][c]) - int(straight[i][c])) > (inLive ? 2 : 0) && ++wrong <= 3)
                    ADD_FAILURE() << what << ": pixel " << x << "," << y << " channel " << c << " is "
                                  << int(cached[i][c]) << ", drawn straight " << int(straight[i][c]);
        }
        EXPECT_EQ(wrong, 0) << what;
        return cached;
    }

    // Applied to both windows.
    template <class F>
    void Change(F change)
    {
        change(*mCached);
        change(*mStraight);
    }

    // In window pixels, for the cached window's latest frame. It needs the frame cache to exist,
    // so a frame has to be drawn first.
    const std::vector<v::Rectangle<int>>& Dirty() const { return mCached->mGUI->GetFrameCache()->GetDirtyRects(); }

    b::PdrRenderContext* mContext = nullptr;
    zt::test::Graphics2DTexture mWindow{kSize, kSize, v::TextureFormat::RGBA8, 4};
    zt::test::Graphics2DTexture mPicture{16, 16, v::TextureFormat::RGBA8, 4};
    v::RenderTarget mTarget;
    v::RenderTarget mPictureTarget;
    std::unique_ptr<Window> mCached;
    std::unique_ptr<Window> mStraight;
};

TEST_F(FrameCacheGL, CachedFrameLooksAsTheFrameDrawnStraight)
{
    ExpectLikeStraight("first frame");
    ASSERT_NE(mCached->mGUI->GetFrameCache(), nullptr);
    EXPECT_EQ(Dirty(), (std::vector<v::Rectangle<int>>{{0, 0, kSize, kSize}})) << "the first frame is drawn whole";

    ExpectLikeStraight("unchanged frame");
    EXPECT_TRUE(Dirty().empty()) << "nothing changed, nothing is drawn again";
}

TEST_F(FrameCacheGL, NewPictureShowsWithoutDrawingTheRestAgain)
{
    ExpectLikeStraight("first frame");
    Paint({0, 1, 0, 1});
    const Pixels pixels = ExpectLikeStraight("new picture under the bar");
    // The picture changed on screen although no rectangle was drawn again, so it is not part of
    // what the kept frame has to redraw.
    EXPECT_TRUE(Dirty().empty());
    // Pixel (12, 12) lies in the picture, which starts at 8.5, and above the bar, which starts at
    // y 20, so the plain green of the new picture must show.
    const auto& pixel = pixels[size_t((kSize - 1 - 12) * kSize + 12)];
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255) << "the new picture";
}

TEST_F(FrameCacheGL, ChangedViewIsDrawnAgainInItsRectangleOnly)
{
    ExpectLikeStraight("first frame");
    Change([](Window& w) { w.mButton->mBackgroundColor = {0, 1, 0, 1}; });
    ExpectLikeStraight("changed button");
    // The button's {50, 50, 6, 6} grown by one pixel on each side.
    EXPECT_EQ(Dirty(), (std::vector<v::Rectangle<int>>{{49, 49, 8, 8}}));

    // A moved live view uncovers what lay under it.
    Change([](Window& w) { w.mLive->SetX(20.5f); });
    ExpectLikeStraight("moved picture");
    // The old place spans x 8.5 to 40.5 and the new one 20.5 to 52.5, together 44 wide and 32
    // high. On the half pixel, x 8.5 comes out as 8 and y 8.5 as 9.
    EXPECT_EQ(Dirty(), (std::vector<v::Rectangle<int>>{{8, 9, 44, 32}}));
}

// Checkerboards of two sizes keep their own cells in the kept frame, also where only one is drawn again.
TEST_F(FrameCacheGL, CheckerboardsKeepTheirCellsWhenDrawnAgain)
{
    std::vector<v::GUIView*> dots;
    for (Window* window : {mCached.get(), mStraight.get()}) {
        // The dot lies on the wide board only. The small board is well below it, so the redraw of
        // the dot's rectangle repeats one board and leaves the other as kept.
        v::GUIView* views[3] = {new Checker({0, 44, 44, 4}, {0, 0, 0, 0}), new Checker({0, 56, 6, 6}, {0, 0, 0, 0}),
                                MakeView({20, 45, 2, 2}, {1, 0, 0, 1})};
        for (v::GUIView* view : views) {
            window->mGUI->AddView(view);
            view->Release();
        }
        // Only the dots are needed later, one from each window, so that both can be changed alike.
        dots.push_back(views[2]);
    }
    ExpectLikeStraight("two checkerboards");
    for (v::GUIView* dot : dots)
        dot->mBackgroundColor = {0, 1, 0, 1};
    ExpectLikeStraight("the wide one drawn again under the dot");
    // The dot's {20, 45, 2, 2} with its margin of one pixel. It cuts through the wide board, whose
    // redrawn cells must meet the kept ones around them; the comparison above would show a shift.
    EXPECT_EQ(Dirty(), (std::vector<v::Rectangle<int>>{{19, 44, 4, 4}}));
}

} // namespace
