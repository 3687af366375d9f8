// Compiled once per back end: the root's frame, with a modal view over the dimmed window and a popup
// over both, drawn offscreen and read back at points.
#include "tests/v/graphics2d/Graphics2DGLSupport.h"

#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/views/v_GUI.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace b = v::V_GL_NAMESPACE;
using namespace v::glc;

#define V_CAT2(a, c) a##_##c
#define V_CAT(a, c) V_CAT2(a, c)
#define GUIRootGL V_CAT(GUIRootGL, V_GL_NAMESPACE)

namespace {

constexpr int kSize = 64;

const testing::Environment* const sEnvironment =
    testing::AddGlobalTestEnvironment(new zt::test::Graphics2DEnvironment);

class WindowlessDisplay : public v::Display {
public:
    WindowlessDisplay() : v::Display(kSize, kSize, nullptr) {}
    void Recreate() override {}
};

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
    display.mRenderContext = context;
    v::GUI* gui = v::GUI::Get(&display);
    ASSERT_NE(gui, nullptr);
    gui->mBackgroundColor = {0, 0, 0, 1};
    v::GUIView* modal = MakeView({0, 0, 20, 20}, {1, 0, 0, 1});
    v::GUIView* popup = MakeView({0, 0, 10, 10}, {0, 0, 1, 1});
    gui->ShowModal(modal, false, true);
    gui->ShowPopup(popup, nullptr, {0, 0, 0, 0}, 2, false);

    context->PushRenderTarget(&target);
    const int32_t viewport[4] = {0, 0, kSize, kSize};
    std::copy(viewport, viewport + 4, context->mViewport);
    gui->Draw();
    context->BindRenderTarget();
#if !defined(V_GL_API_ES2)
    b::glReadBuffer(GL_COLOR_ATTACHMENT0);
#endif
    std::vector<std::array<uint8_t, 4>> pixels(size_t(kSize * kSize));
    b::glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    context->PopRenderTarget();

    auto at = [&](int x, int y) {
        const auto& p = pixels[size_t((kSize - 1 - y) * kSize + x)];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(got[i] - want[i]) > 2)
                return false;
        return true;
    };
    // Black under 60 % of grey 0.25: 0.15.
    EXPECT_TRUE(near(at(60, 60), {38, 38, 38})) << at(60, 60)[0];
    EXPECT_TRUE(near(at(32, 32), {255, 0, 0})) << "the modal view, centred at (22, 22)";
    EXPECT_TRUE(near(at(5, 5), {0, 0, 255})) << "the popup at the window origin, over the dimming";

    gui->CloseAllPopups();
    gui->CloseModalView();
    modal->Release();
    popup->Release();
    context->MakeCurrent();
}

} // namespace
