// Compiled once per back end: a tab panel with three pages in the first pane of a split view, drawn
// offscreen on Mesa under Xvfb and read back at points.
#include "tests/v/graphics2d/Graphics2DGLSupport.h"
#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/widgets/v_GUISplitView.h"
#include "v/gui/widgets/v_GUITabBar.h"
#include "v/gui/widgets/v_GUITabPanel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace b = v::V_GL_NAMESPACE;
using namespace v::glc;

#define V_CAT2(a, c) a##_##c
#define V_CAT(a, c) V_CAT2(a, c)
#define ContainersGL V_CAT(ContainersGL, V_GL_NAMESPACE)

namespace {

using Pixel = std::array<int, 3>;
constexpr int kWidth = 256;
constexpr int kHeight = 128;

using zt::test::Graphics2DTexture;

const testing::Environment* const sEnvironment =
    testing::AddGlobalTestEnvironment(new zt::test::Graphics2DEnvironment);

class ContainersGL : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(zt::test::Graphics2DContext(), nullptr);
        zt::test::Graphics2DContext()->MakeCurrent();
        mTarget.SetColorTexture(0, &mColor.mTexture, true);
        mGraphics = std::make_unique<v::Graphics2D>(kWidth, kHeight, 16384, 65536);
    }
    void TearDown() override
    {
        mTarget.SetColorTexture(0, nullptr, false);
    }

    void Render(v::GUIView& view)
    {
        b::PdrRenderContext* context = zt::test::Graphics2DContext();
        context->PushRenderTarget(&mTarget);
        const int32_t viewport[4] = {0, 0, kWidth, kHeight};
        std::copy(viewport, viewport + 4, context->mViewport);
        v::ClearState state;
        state.mFlags = v::ClearState::CLEAR_COLOR;
        state.mColor = {0, 0, 0, 1};
        context->Clear(state);
        mGraphics->Begin();
        view.Draw(*mGraphics);
        mGraphics->Flush();
        context->BindRenderTarget();
#if !defined(V_GL_API_ES2)
        b::glReadBuffer(GL_COLOR_ATTACHMENT0);
#endif
        mPixels.assign(size_t(kWidth * kHeight), {});
        b::glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, mPixels.data());
        context->PopRenderTarget();
    }

    // Drawing coordinates: origin top left, y down.
    void Expect(int x, int y, const Pixel& expected) const
    {
        const auto& p = mPixels[size_t((kHeight - 1 - y) * kWidth + x)];
        for (size_t i = 0; i < 3; ++i)
            EXPECT_LE(std::abs(p[i] - expected[i]), 2) << "at " << x << ", " << y << ": " << int(p[0]) << ", "
                                                        << int(p[1]) << ", " << int(p[2]) << " expected "
                                                        << expected[0] << ", " << expected[1] << ", " << expected[2];
    }

    Graphics2DTexture mColor{kWidth, kHeight, v::TextureFormat::RGBA8, 4};
    v::RenderTarget mTarget;
    std::unique_ptr<v::Graphics2D> mGraphics;
    std::vector<std::array<uint8_t, 4>> mPixels;
};

TEST_F(ContainersGL, SelectedTabAndItsPageShowInTheFirstPane)
{
    v::GUISplitView split;
    split.SetFrame({0, 0, kWidth, kHeight});
    auto* panel = new v::GUITabPanel();
    split.mFirstPane->AddView(panel);
    panel->Release();
    panel->mTabBar->SetTabWidth(30);
    const v::ColorRGBA colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (const v::ColorRGBA& colour : colours) {
        auto* page = new v::GUIView();
        page->mBackgroundColor = colour;
        panel->AddTab("", page);
        page->Release();
    }
    panel->SetSelectedTab(1);
    split.mSecondPane->mBackgroundColor = {1, 0, 1, 1};

    // Panes of (256 - 9) / 2, rounded: the splitter spans x 124 to 133; the bar is 25 high, the
    // content area starts 1 below it; tabs of 30 with gaps of 1.
    Render(split);
    const Pixel selected = {102, 102, 102};
    const Pixel unselected = {26, 26, 26};
    // Near the bottom of the tabs, where the buttons' shade has faded out.
    Expect(46, 23, selected);
    Expect(15, 23, unselected);
    Expect(77, 23, unselected);
    Expect(60, 80, {0, 255, 0});
    Expect(120, 120, {0, 255, 0});
    Expect(126, 10, {0, 0, 0});
    // The splitter's grip: half-transparent grey over black.
    Expect(128, 64, {64, 64, 64});
    Expect(200, 64, {255, 0, 255});

    // A click on the third tab shows the third page.
    v::GUIView* tab = panel->mTabBar->GetTabButton(2);
    const glm::vec2 c = tab->ConvertToWindow({tab->GetX() + 5, tab->GetY() + 5});
    tab->OnPointerDown(0, c.x, c.y, 0);
    tab->OnPointerUp(0, c.x, c.y, 0);
    Render(split);
    Expect(77, 23, selected);
    Expect(46, 23, unselected);
    Expect(60, 80, {0, 0, 255});

    // Collapsed onto the second pane, only it shows.
    split.SetSplitPosition(0.0f);
    Render(split);
    Expect(60, 80, {255, 0, 255});
    Expect(4, 10, {0, 0, 0});
}

} // namespace
