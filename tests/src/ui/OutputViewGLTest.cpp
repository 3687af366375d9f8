// The output view: texel mapping, settings followed live, pointer state and model turning and zooming.
#include "tests/src/ui/EditorTestSupport.h"

#include "app/ZTConfigKeys.h"
#include "document/ZTRenderPass.h"
#include "ui/ZTOutputView.h"

namespace {

using zt_test::EditorApp;

// One row of the mapping table: a fit mode, the texture and view sizes, a point in view
// coordinates and the texel expected under it. The name is printed when a row fails, since all
// rows share one loop.
struct TexelCase {
    const char* name;
    int32_t fitMode;
    float texW, texH, viewW, viewH;
    glm::vec2 local;
    glm::vec2 texel;
};

TEST(OutputViewMapping, PlacesViewPointsOnTexturePixels)
{
    // Fit: 1280 x 720 in 1000 x 1000 scales by 0.78125 to 1000 x 562.5, which leaves bars of
    // 218.75 above and below. So y = 100 and y = 900 fall in the bars and clamp to 0 and 720.
    // Fill: one view unit is 720 / 1000 = 0.72 texels, so the left edge shows texel 640 - 360 =
    // 280. Natural size is one to one around the centre: (2000 - 1000) / 2 = 500. A zero size must
    // give 0, 0 and not a division by zero.
    const TexelCase cases[] = {
        {"fit centre", v::GUIImage::FIT_INSIDE, 1280, 720, 1000, 1000, {500, 500}, {640, 360}},
        {"fit bar above clamps", v::GUIImage::FIT_INSIDE, 1280, 720, 1000, 1000, {500, 100}, {640, 0}},
        {"fit bar below clamps", v::GUIImage::FIT_INSIDE, 1280, 720, 1000, 1000, {500, 900}, {640, 720}},
        {"fill crops sides", v::GUIImage::FIT_FILL, 1280, 720, 1000, 1000, {0, 0}, {1280.0f / 2 - 500 * 0.72f, 0}},
        {"stretch", 0, 1280, 720, 1000, 1000, {500, 250}, {640, 180}},
        {"stretch mode 1", 1, 100, 100, 200, 50, {100, 25}, {50, 50}},
        {"center larger texture", v::GUIImage::FIT_NATURAL, 2000, 2000, 1000, 1000, {0, 0}, {500, 500}},
        {"center clamps", v::GUIImage::FIT_NATURAL, 100, 100, 1000, 1000, {0, 0}, {0, 0}},
        {"empty texture", v::GUIImage::FIT_INSIDE, 0, 0, 1000, 1000, {500, 500}, {0, 0}},
        {"empty view", v::GUIImage::FIT_FILL, 1280, 720, 0, 0, {0, 0}, {0, 0}},
    };
    for (const TexelCase& c : cases) {
        const glm::vec2 texel = ZTOutputView::MapToTexel(c.fitMode, c.texW, c.texH, c.viewW, c.viewH, c.local);
        EXPECT_NEAR(texel.x, c.texel.x, 1e-3f) << c.name;
        EXPECT_NEAR(texel.y, c.texel.y, 1e-3f) << c.name;
    }
}

// Runs on the application's own document and settings, but the tests mostly look at views they
// make themselves. Such a view has a known size and gets its pointers and wheel steps by direct
// call, so the expected numbers don't depend on the window's layout.
class OutputView : public EditorApp {
protected:
    v::Config& Config() { return mApp->GetConfig(); }

    // A main-window instance of 1000 x 1000 showing the current master image.
    v::RefOwner<ZTOutputView> MakeView(bool outputWindow = false)
    {
        v::RefOwner<ZTOutputView> view(new ZTOutputView(outputWindow));
        view->SetFrame({0.0f, 0.0f, 1000.0f, 1000.0f});
        view->SetTexture(Document()->GetMasterTexture());
        return view;
    }

    // Hands the view a list of one pointer, past any search for the view under it, so x and y
    // arrive as given. The tests pass modifiers 1 for Shift; button 0 is the one the output
    // answers.
    static void Send(ZTOutputView& view, int32_t type, float x, float y, int32_t modifiers = 0, int32_t button = 0)
    {
        v::Pointer pointer;
        pointer.type = type;
        pointer.x = x;
        pointer.y = y;
        pointer.modifiers = modifiers;
        pointer.button = button;
        view.HandlePointers({pointer});
    }

    // Null when the first pass is not a render pass. The tests use the result directly, so they
    // rely on the document starting with one.
    ZTRenderPass* FirstRenderPass() { return dynamic_cast<ZTRenderPass*>(Document()->GetPasses()[0]); }
};

TEST_F(OutputView, TheShellShowsOutputViewsOfTheCurrentDocument)
{
    // The shell holds both views by a more general type, so the casts also check that the output
    // view's own class was installed.
    auto* root = dynamic_cast<ZTOutputView*>(Root()->mOutputView);
    auto* full = dynamic_cast<ZTOutputView*>(mApp->GetOutputView());
    ASSERT_NE(root, nullptr);
    ASSERT_NE(full, nullptr);
    EXPECT_FALSE(root->IsOutputWindow());
    Turns(2);
    EXPECT_EQ(root->GetTexture(), Document()->GetMasterTexture());
}

TEST_F(OutputView, ScalingAndBackgroundFollowTheirOwnSettings)
{
    // Both views exist before a setting changes, so what follows tests the updating of live views
    // and not their construction.
    auto main = MakeView(false);
    auto window = MakeView(true);
    // Defaults: the main window fills (clipped), the output window fits.
    EXPECT_EQ(main->mFitMode, v::GUIImage::FIT_FILL);
    EXPECT_TRUE(main->GetFlag(v::GUIView::FLAG_CLIP));
    EXPECT_EQ(window->mFitMode, v::GUIImage::FIT_INSIDE);
    EXPECT_FALSE(window->GetFlag(v::GUIView::FLAG_CLIP));

    // Index to fit mode and clipping. Fill and natural size can reach past the view's frame and
    // need the clip; fit and stretch can't. Index 7 names no mode and gets the main window's
    // default, fill.
    const struct {
        int index;
        int32_t fitMode;
        bool clip;
    } table[] = {{0, v::GUIImage::FIT_INSIDE, false}, {1, v::GUIImage::FIT_FILL, true}, {2, 1, false},
                 {3, v::GUIImage::FIT_NATURAL, true}, {7, v::GUIImage::FIT_FILL, true}};
    for (const auto& row : table) {
        Config().Set<int>(kConfigOutputScaling, row.index);
        // The views are read only after a turn of the application, which gives the changed setting
        // time to reach them.
        Turns(1);
        EXPECT_EQ(main->mFitMode, row.fitMode) << row.index;
        EXPECT_EQ(main->GetFlag(v::GUIView::FLAG_CLIP), row.clip) << row.index;
        EXPECT_EQ(window->mFitMode, v::GUIImage::FIT_INSIDE) << "the output window ignores " << row.index;
    }
    Config().Set<int>(kConfigOutputExtScaling, 3);
    Config().Set<int>(kConfigOutputExtType, 3);
    // Red comes first and alpha last: FF is 1.0 and 80 is 128 of 255, about 0.502.
    Config().Set(kConfigOutputBackground, "FF000080");
    Turns(1);
    EXPECT_EQ(window->mFitMode, v::GUIImage::FIT_NATURAL);
    EXPECT_EQ(window->GetImageKind(), ZTOutputView::KIND_COMBINED);
    EXPECT_EQ(main->GetImageKind(), ZTOutputView::KIND_DISABLED);
    // Still the fill from index 7 above: the output window's scaling must not reach the main
    // window's view.
    EXPECT_EQ(main->mFitMode, v::GUIImage::FIT_FILL);
    EXPECT_NEAR(main->mBackgroundColor.r, 1.0f, 1e-3f);
    EXPECT_NEAR(main->mBackgroundColor.a, 128.0f / 255.0f, 1e-3f);
    // The background setting belongs to the main window alone, so the output window's red stays 0.
    EXPECT_EQ(window->mBackgroundColor.r, 0.0f);
}

TEST_F(OutputView, UnusableSettingsFallBackToTheirDefaults)
{
    // Written before the views are made, with no turn in between, so each view has to cope with
    // the values while it is being set up.
    Config().Set(kConfigOutputScaling, "wide");
    Config().Set(kConfigOutputExtScaling, "");
    Config().Set(kConfigOutputBackground, "not a colour");
    auto main = MakeView(false);
    auto window = MakeView(true);
    EXPECT_EQ(main->mFitMode, v::GUIImage::FIT_FILL);
    EXPECT_EQ(window->mFitMode, v::GUIImage::FIT_INSIDE);
    const v::ColorRGBA black{0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_EQ(main->mBackgroundColor.r, black.r);
    EXPECT_EQ(main->mBackgroundColor.a, black.a);
}

TEST_F(OutputView, PointerReachesTheMouseStateAndShiftDragTurnsTheModel)
{
    // Index 0 fits the whole texture into the view, so the view's centre at 500, 500 is the
    // texture's centre at w / 2, h / 2.
    Config().Set<int>(kConfigOutputScaling, 0);
    Turns(1);
    auto view = MakeView(false);
    ZTDocument* document = Document();
    const float w = static_cast<float>(document->GetMasterTexture()->GetWidth());
    const float h = static_cast<float>(document->GetMasterTexture()->GetHeight());

    Send(*view, v::Pointer::DOWN, 500, 500);
    EXPECT_TRUE(mApp->mOutputPointer.pressed);
    EXPECT_NEAR(mApp->mOutputPointer.pressX, w / 2, 1e-2f);
    EXPECT_NEAR(mApp->mOutputPointer.pressY, h / 2, 1e-2f);
    Send(*view, v::Pointer::DRAG, 600, 500);
    // Only the direction is checked, because the exact texel depends on the size of the master
    // texture.
    EXPECT_GT(mApp->mOutputPointer.x, w / 2);
    EXPECT_EQ(FirstRenderPass()->GetModelRotate(), glm::vec3(0.0f)) << "no Shift, no turn";
    Send(*view, v::Pointer::UP, 600, 500);
    EXPECT_FALSE(mApp->mOutputPointer.pressed);
    // The release comes at the point of the last drag, so the release position has to equal the
    // current one.
    EXPECT_NEAR(mApp->mOutputPointer.releaseX, mApp->mOutputPointer.x, 1e-3f);
    // Other buttons are not the output's.
    Send(*view, v::Pointer::DOWN, 100, 500, 0, 2);
    EXPECT_FALSE(mApp->mOutputPointer.pressed);

    // A Shift press never turns; the drag after it turns one degree per unit.
    Send(*view, v::Pointer::DOWN, 500, 500, 1);
    EXPECT_EQ(FirstRenderPass()->GetModelRotate(), glm::vec3(0.0f));
    // From 500, 500 to 510, 520 the pointer moves 10 across and 20 down. Movement down turns about
    // x and movement across about y, so 20 degrees (0.349 radians) are expected in x and 10
    // degrees (0.175) in y.
    Send(*view, v::Pointer::DRAG, 510, 520, 1);
    const glm::vec3 rotate = FirstRenderPass()->GetModelRotate();
    EXPECT_NEAR(rotate.x, 20 * 0.017453292f, 1e-5f);
    EXPECT_NEAR(rotate.y, 10 * 0.017453292f, 1e-5f);
    EXPECT_EQ(rotate.z, 0.0f);
}

TEST_F(OutputView, WheelScalesTheRenderPassModelAndNeverBelowZero)
{
    auto view = MakeView(false);
    // Two wheel units bring x and y to 1.2 together, while z stays at 1.
    view->OnScroll(0, 0, 0, 2.0f);
    EXPECT_NEAR(FirstRenderPass()->GetModelScale().x, 1.2f, 1e-5f);
    EXPECT_NEAR(FirstRenderPass()->GetModelScale().y, 1.2f, 1e-5f);
    EXPECT_EQ(FirstRenderPass()->GetModelScale().z, 1.0f);
    // Plain subtraction would carry a step this large far below zero. The test asks only for a
    // positive scale, not for a certain lower limit.
    view->OnScroll(0, 0, 0, -100.0f);
    EXPECT_GT(FirstRenderPass()->GetModelScale().x, 0.0f);
    EXPECT_GT(FirstRenderPass()->GetModelScale().y, 0.0f);

    // A compute pass has no model: neither the wheel nor Shift-drag do anything.
    const size_t before = Document()->GetPasses().size();
    Document()->AddComputePass();
    ASSERT_EQ(Document()->GetPasses().size(), before + 1);
    // The new pass is appended, so the old count is its index. It has to be selected, because the
    // wheel and the drag act on the selected pass.
    Document()->SetSelectedPassIndex(before);
    // Taken here because the large negative step left a scale whose exact value isn't fixed. The
    // first pass then shows that input meant for the compute pass isn't passed on to it.
    const glm::vec3 scale = FirstRenderPass()->GetModelScale();
    view->OnScroll(0, 0, 0, 3.0f);
    Send(*view, v::Pointer::DOWN, 500, 500, 1);
    Send(*view, v::Pointer::DRAG, 600, 600, 1);
    EXPECT_EQ(FirstRenderPass()->GetModelScale(), scale);
    EXPECT_EQ(FirstRenderPass()->GetModelRotate(), glm::vec3(0.0f));
}

} // namespace
