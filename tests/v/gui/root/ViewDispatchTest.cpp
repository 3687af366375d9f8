// Views on their own: hit testing, pointer batches, drawing with clip and decorations, drawing into a
// texture.
#include "RootTestSupport.h"

#include "v/gpu/buffers/v_Buffer.h"
#include "v/gpu/textures/v_Texture.h"

#include <optional>
#include <stdexcept>

namespace roottest {
namespace {

using v::GUIView;

TEST_F(RootTest, HitTestsFollowVisibilityEnabledStateAndFlags)
{
    // Root {0,0,320,200}; panel {10,10,100,50} without the pointer flag holds a button {0,0,20,10} and a
    // child sticking out to the right {90,0,40,10}.
    Probe* panel = Add(new Probe("panel", {10, 10, 100, 50}, false));
    // In window coordinates the button covers x 10 to 30 and y 10 to 20, because the panel's
    // origin is added to its own frame.
    Probe* button = Add(new Probe("button", {0, 0, 20, 10}), panel);
    // The child spans x 100 to 140 in the window while the panel ends at 110, so the point (125,
    // 15) lies on the child but off its parent.
    Probe* outside = Add(new Probe("outside", {90, 0, 40, 10}), panel);
    struct Row {
        float x, y;
        size_t flag;
        GUIView* expected;
    };
    // Each row is one query against the same tree. (30, 20) is exactly the button's bottom right
    // corner and still counts. (50, 30) lies on bare panel, so the answer there depends on the
    // flag alone: a query for pointer targets passes through the panel, and FLAG_ANY stops at it.
    const Row rows[] = {
        {15, 15, GUIView::FLAG_POINTER_TARGET, button},
        {30, 20, GUIView::FLAG_POINTER_TARGET, button},    // right and bottom edges belong to the frame
        {50, 30, GUIView::FLAG_POINTER_TARGET, nullptr},   // the panel lacks the flag: transparent
        {50, 30, GUIView::FLAG_ANY, panel},
        {125, 15, GUIView::FLAG_POINTER_TARGET, outside},  // outside the parent's frame, still hit
        {300, 150, GUIView::FLAG_ANY, mGUI},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.x << "," << row.y << " flag " << row.flag);
        EXPECT_EQ(mGUI->HitTest({row.x, row.y}, row.flag), row.expected);
    }
    // Disabling the panel makes the whole branch drop out, so even FLAG_ANY at a point on the
    // button falls through to the root.
    panel->SetEnabled(false);
    EXPECT_EQ(mGUI->HitTest({15, 15}, GUIView::FLAG_ANY), mGUI) << "a disabled view and its children are skipped";
    // The panel has to be enabled again first, or the next query would miss it for the wrong
    // reason. Hiding just the button then uncovers the panel beneath it.
    panel->SetEnabled(true);
    button->SetVisible(false);
    EXPECT_EQ(mGUI->HitTest({15, 15}, GUIView::FLAG_ANY), panel);
    // A flag index out of range is reported by an exception and does not pass for a miss.
    EXPECT_THROW(mGUI->HitTest({15, 15}, 19), std::out_of_range);
}

TEST_F(RootTest, PointerBatchCallsTheSlotsInOrderAndSkipsUnknownTypes)
{
    Probe* view = Add(new Probe("v", {0, 0, 10, 10}));
    std::vector<v::Pointer> batch(4);
    // Type 7 sits between known types, so the test also shows that an unknown entry does not stop
    // the rest of the batch.
    const int32_t types[] = {1, 2, 7, 3};
    for (size_t i = 0; i < batch.size(); ++i) {
        batch[i].type = types[i];
        // x carries the index of the entry, which lets the log tell which entry reached which
        // slot: the up event must show x = 3, with nothing logged for index 2.
        batch[i].x = static_cast<float>(i);
    }
    view->HandlePointers(batch);
    EXPECT_EQ(TakeLog(), (Strings{"v down 0 0,0", "v drag 0 1,0", "v up 0 3,0"}));
}

// Records the 2D context's state when it draws its content, and optionally throws there.
class Recorder : public GUIView {
public:
    // The background is fully transparent, so the base class adds no fill of its own. With fail
    // set, DrawContent throws once it has recorded everything.
    Recorder(const v::Rectangle<float>& frame, bool fail = false) : GUIView(frame, {0, 0, 0, 0}), mFail(fail) {}
    void DrawContent(v::Graphics2D& graphics) override
    {
        mDrawn = true;
        mClipEnabled = graphics.mClipEnabled;
        mClip = graphics.mClipRect;
        mTranslation = {graphics.mTranslation.x, graphics.mTranslation.y};
        mViewport = graphics.mViewport;
        // Without a current context, mTarget stays null and mContextViewport keeps its zeros.
        if (auto* context = v::RenderContext::GetCurrent()) {
            mTarget = context->mRenderTarget;
            std::copy(context->mViewport, context->mViewport + 4, mContextViewport);
        }
        // Parent and frame are copied during the draw because RenderToTexture may swap them for
        // its duration; reading them afterwards would show just the restored values.
        mParentWhileDrawn = GetParent();
        mFrameWhileDrawn = GetFrame();
        // The throw comes last, so a failing recorder still proves through mDrawn that it was
        // reached.
        if (mFail)
            throw std::runtime_error("broken view");
    }

    bool mFail;
    bool mDrawn = false;
    bool mClipEnabled = false;
    v::Rectangle<int> mClip;
    glm::vec2 mTranslation{0, 0};
    v::Rectangle<int> mViewport;
    // Borrowed pointer. The texture test dereferences it after drawing, so it relies on the target
    // outliving the call that used it.
    v::RenderTarget* mTarget = nullptr;
    int32_t mContextViewport[4] = {};
    GUIView* mParentWhileDrawn = nullptr;
    v::Rectangle<float> mFrameWhileDrawn;
};

// Draws a small tree in which one child throws, then checks that translation and clip are unwound
// both after the exception and at the end of the clipping view.
TEST_F(RootTest, ClippingCutsChildrenAndAFailingChildLeavesTheStacksBalanced)
{
    v::Graphics2D& graphics = *mGUI->GetGraphics();
    Probe* outer = Add(new Probe("outer", {5, 5, 200, 100}));
    Probe* clipped = Add(new Probe("clipped", {10, 20, 50, 40}), outer);
    clipped->SetFlag(GUIView::FLAG_CLIP, true);
    // The failing child comes before its sibling in the child order, so whatever the exception
    // left behind would show up in the state that the sibling records.
    Recorder* failing = Add(new Recorder({1, 1, 5, 5}, true), clipped);
    Recorder* after = Add(new Recorder({2, 3, 100, 100}), clipped);
    Recorder* sibling = Add(new Recorder({0, 0, 5, 5}), outer);

    graphics.Begin();
    // The qualified call runs GUIView's own Draw directly, whatever Probe may override.
    EXPECT_NO_THROW(outer->GUIView::Draw(graphics));
    EXPECT_TRUE(failing->mDrawn);
    ASSERT_TRUE(after->mDrawn) << "a failing child does not stop its siblings";
    EXPECT_TRUE(after->mClipEnabled);
    // Window coordinates: the frames of the clipping view and its ancestors added up.
    EXPECT_EQ(after->mClip, (v::Rectangle<int>{15, 25, 50, 40}));
    // The recorder's own origin {2, 3} is not part of the translation: content is drawn in the
    // space of the parent, and the view's frame is relative to that.
    EXPECT_EQ(after->mTranslation, glm::vec2(15, 25));
    ASSERT_TRUE(sibling->mDrawn);
    EXPECT_FALSE(sibling->mClipEnabled) << "the clip ends with the clipping view";
    EXPECT_EQ(sibling->mTranslation, glm::vec2(5, 5));
    // Empty stacks mean that each push was matched by a pop, also on the path the exception took.
    EXPECT_TRUE(graphics.mTranslationStack.empty());
    EXPECT_TRUE(graphics.mClipStack.empty());
    EXPECT_EQ(graphics.mTranslation.x, 0.0f);
}

TEST_F(RootTest, FillFollowsStateAndDecorationsDrawWithoutBackground)
{
    v::Graphics2D& graphics = *mGUI->GetGraphics();
    Probe* view = Add(new Probe("v", {0, 0, 10, 10}));
    // Draws the view afresh and returns the colour of the first vertex, or nothing when the draw
    // produced no vertices.
    auto firstColour = [&]() -> std::optional<v::ColorRGBA8> {
        // Starting a new batch for each draw makes vertex 0 belong to this draw and not to the one
        // before.
        graphics.Begin();
        view->GUIView::Draw(graphics);
        // The count has to be checked first, since the buffer may still hold data from an earlier
        // draw.
        if (graphics.mVertexCount == 0)
            return std::nullopt;
        return reinterpret_cast<const v::Graphics2D::Vertex*>(graphics.mVertexBuffer->mData)[0].color;
    };
    EXPECT_FALSE(firstColour().has_value()) << "transparent background, no decorations: nothing";
    view->SetFlag(GUIView::FLAG_OUTLINE, true);
    view->mOutlineColor = {0, 0, 1, 1};
    ASSERT_TRUE(firstColour().has_value());
    EXPECT_EQ(firstColour()->b, 255) << "the outline draws without a fill";
    // With the outline off again, the first vertex can only come from the fill.
    view->SetFlag(GUIView::FLAG_OUTLINE, false);

    view->mBackgroundColor = {1, 0, 0, 1};
    EXPECT_EQ(firstColour()->a, 255);
    view->SetEnabled(false);
    // Half of 255 is 127.5, which ends up as 128.
    EXPECT_EQ(firstColour()->a, 128) << "disabled: half the alpha";
}

// Renders an attached view into a 64 x 32 texture, once resized to fit and once as it is. The
// recorder shows the state during the draw, and the checks after each call show what was put back.
TEST_F(RootTest, DrawingIntoATextureWithResizeBorrowsFrameAndParentAndRestoresEverything)
{
    v::Resources& resources = v::Resources::GetInstance();
    resources.CreateTextureResource("roottest.target", v::TextureFormat::RGBA8, 64, 32, 4, 0, false, 0);
    v::Texture2D texture(resources.GetTextureResource("roottest.target"));
    ASSERT_EQ(texture.GetWidth(), 64);

    Probe* parent = Add(new Probe("parent", {0, 0, 300, 100}));
    Recorder* view = Add(new Recorder({7, 8, 20, 10}), parent);
    // The first call below passes null for both context and graphics, so the current display is
    // set beforehand.
    v::Display::SetCurrentDisplay(mDisplay.get());
    v::Graphics2D& graphics = *mGUI->GetGraphics();
    // The scale and the context's viewport get distinctive values, so that restoring them can be
    // told from resetting them to defaults.
    graphics.SetScale(2.0f);
    const v::Rectangle<int> viewport = graphics.mViewport;
    mContext->mViewport[2] = 320;
    mContext->mViewport[3] = 200;
    int resizes = 0;
    struct Counter {
        int* count;
        // Counts the event through the pointer; the comma expression then yields false as the
        // handler's result.
        bool On(void*, v::VoidEventArg&) { return ++*count, false; }
    } counter{&resizes};
    view->mResizeEvent.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&counter, &Counter::On));

    view->RenderToTexture(&texture, true, nullptr, nullptr);
    ASSERT_TRUE(view->mDrawn);
    // While drawing with resize, the view has no parent and its frame is the whole texture at the
    // origin.
    EXPECT_EQ(view->mParentWhileDrawn, nullptr);
    EXPECT_EQ(view->mFrameWhileDrawn, (v::Rectangle<float>{0, 0, 64, 32}));
    EXPECT_EQ(view->mViewport, (v::Rectangle<int>{0, 0, 64, 32}));
    EXPECT_EQ(std::vector<int32_t>(view->mContextViewport, view->mContextViewport + 4), (std::vector<int32_t>{0, 0, 64, 32}));
    ASSERT_NE(view->mTarget, nullptr);
    EXPECT_EQ(view->mTarget->GetColorTexture(0), nullptr) << "the target lets go of the texture afterwards";

    EXPECT_EQ(view->GetParent(), parent);
    EXPECT_EQ(view->GetFrame(), (v::Rectangle<float>{7, 8, 20, 10}));
    // One resize comes from growing to 64 x 32, the other from going back to 20 x 10.
    EXPECT_EQ(resizes, 2);
    EXPECT_EQ(mContext->mRenderTarget, nullptr);
    EXPECT_EQ(mContext->mViewport[2], 320);
    EXPECT_EQ(graphics.mViewport, viewport);
    EXPECT_EQ(graphics.mScale, 2.0f);

    // Again without resizing: the same target is reused and the frame is left alone.
    v::RenderTarget* first = view->mTarget;
    view->RenderToTexture(&texture, false, mContext.get(), &graphics);
    // Getting the same pointer back shows that the target is kept between calls, although its
    // texture was detached.
    EXPECT_EQ(view->mTarget, first);
    EXPECT_EQ(view->mParentWhileDrawn, parent);
    EXPECT_EQ(view->mFrameWhileDrawn, (v::Rectangle<float>{7, 8, 20, 10}));
    // A null texture has to be tolerated even when resizing is asked for; the call just has to
    // return.
    view->RenderToTexture(nullptr, true, nullptr, nullptr);
    // The counter lives on this stack frame, so its handler must be gone before the test ends. A
    // newly built handler with the same object and method is enough to identify it.
    view->mResizeEvent.RemoveHandler(v::EventHandler<Counter, v::VoidEventArg>(&counter, &Counter::On));
}

} // namespace
} // namespace roottest
