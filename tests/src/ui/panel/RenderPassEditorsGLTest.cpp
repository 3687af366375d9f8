// The render-state and transform editors of a render pass and the panels that hold them: what a new
// pass shows, one write per edit, refusals of bad or degenerate numbers, the per-pass sub-panel flags,
// and the handlers coming off the model when a view dies.
#include "tests/src/document/DocumentTestSupport.h"

#include "document/ZTRenderPass.h"
#include "ui/panel/ZTRenderPassRenderStateView.h"
#include "ui/panel/ZTRenderPassRenderTargetView.h"
#include "ui/panel/ZTRenderPassTransformView.h"

#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUIColorChooser.h"
#include "v/gui/widgets/v_GUIImage.h"
#include "v/gui/widgets/v_GUIPanelList.h"
#include "v/gui/widgets/v_GUIPopup.h"

#include <string>

namespace {

// Gives each test a document whose only pass is a render pass at index 0, already selected, so a
// view shows real values as soon as it is bound. The static helpers imitate a user by changing the
// widget first and then notifying its event by hand, which runs the editor's own handler. Tests
// then read both the pass and the widget, because a handler may also rewrite what the widget
// shows.
class PassEditorTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        mDocument = std::make_unique<ZTDocument>();
        mDocument->AddRenderPass();
        mDocument->SetSelectedPassIndex(0);
    }
    void TearDown() override
    {
        // The document goes before the base fixture is torn down, the reverse of the order in
        // SetUp. A test may already have destroyed it, since resetting an empty unique_ptr does
        // nothing.
        mDocument.reset();
        DocumentTest::TearDown();
    }

    // Gives null when the pass at that index is a compute pass, because the cast fails. Callers
    // dereference the result unchecked, so the index must be that of an existing render pass. The
    // pointer belongs to the document and dies with it.
    ZTRenderPass* RenderPass(uint64_t index) const
    {
        return dynamic_cast<ZTRenderPass*>(mDocument->GetPasses()[static_cast<std::ptrdiff_t>(index)]);
    }
    // As a person's Enter in the field: the text, then the field's commit event.
    static void Commit(v::GUITextField* field, const std::string& text)
    {
        // The text has to be in place before the event, because the handler takes the typed value
        // from the field. After a refusal the same field holds the stored value again, so tests
        // read it back after this call.
        field->SetText(text);
        v::VoidEventArg arg;
        field->mChangeEvent.Notify(field, arg);
    }
    static void Choose(v::GUIPopup* popup, int32_t index)
    {
        // The event is sent even when the index is the one already selected. Tests use this to
        // show that choosing the current value writes nothing.
        popup->SetSelectedIndex(index);
        v::VoidEventArg arg;
        popup->mChangeEvent.Notify(popup, arg);
    }
    static void Toggle(v::GUICheckbox* box)
    {
        // Flips whatever the box shows at the moment, so the outcome depends on the last refresh.
        // A box that starts checked, such as the depth write box, is off after one call.
        box->mChecked = !box->mChecked;
        v::VoidEventArg arg;
        box->mActionEvent.Notify(box, arg);
    }
    static void Click(v::GUIButton* button)
    {
        bool released = false;
        button->mActionEvent.Notify(button, released);
    }

    std::unique_ptr<ZTDocument> mDocument;
};

// Holds a counted view for the length of a test.
template <class View>
struct Owned {
    Owned() : view(new View()) {}
    // Gives back the one reference taken by new instead of deleting the view. As a local in a test
    // body it runs before TearDown, so the view normally dies while the document is still alive
    // and has to take its handlers off it.
    ~Owned() { view->Release(); }
    View* operator->() const { return view; }
    View* view;
};

TEST_F(PassEditorTest, ANewPassShowsTheDefaultRenderStateInAllFourEditors)
{
    Owned<ZTRenderPassRenderStateView> panel;
    panel->SetDocument(mDocument.get());
    const ZTRenderPassBlendStateView* blend = panel->mBlendView;
    EXPECT_FALSE(blend->mEnabledBox->mChecked);
    const std::pair<v::GUIPopup*, int32_t> popups[] = {
        {blend->mSrcRGBPopup, 4},      // SRC_ALPHA
        {blend->mSrcAlphaPopup, 1},    // ONE
        {blend->mDstRGBPopup, 5},      // ONE_MINUS_SRC_ALPHA
        {blend->mDstAlphaPopup, 5},    // ONE_MINUS_SRC_ALPHA
        {blend->mEquationRGBPopup, 0}, // ADD
        {blend->mEquationAlphaPopup, 0},
        {panel->mDepthView->mComparisonPopup, 2}, // LESS
        {panel->mCullView->mFrontFacePopup, 1},   // Counterclockwise
    };
    for (const auto& [popup, index] : popups)
        EXPECT_EQ(popup->GetSelectedIndex(), index);
    // Titles are checked besides indexes, since the right index in a wrongly ordered list would
    // still name another value.
    EXPECT_EQ(blend->mSrcRGBPopup->GetSelectedTitle(), "SRC_ALPHA");
    EXPECT_EQ(blend->mDstRGBPopup->GetSelectedTitle(), "ONE_MINUS_SRC_ALPHA");
    EXPECT_EQ(panel->mDepthView->mComparisonPopup->GetSelectedTitle(), "LESS");
    EXPECT_EQ(panel->mCullView->mFrontFacePopup->GetSelectedTitle(), "Counterclockwise");
    for (const v::GUICheckbox* box : {panel->mDepthView->mEnabledBox, panel->mDepthView->mWriteBox,
                                      panel->mCullView->mEnabledBox, panel->mColorMaskView->mRedBox,
                                      panel->mColorMaskView->mGreenBox, panel->mColorMaskView->mBlueBox,
                                      panel->mColorMaskView->mAlphaBox})
        EXPECT_TRUE(box->mChecked);
}

TEST_F(PassEditorTest, RenderStateEditsFireOnlyOnChangeAndRefreshEveryEditor)
{
    Owned<ZTRenderPassRenderStateView> panel;
    panel->SetDocument(mDocument.get());
    ZTRenderPass* pass = RenderPass(0);
    Recorder<v::VoidEventArg> events;
    pass->mRenderStateEvent.AddHandler(events.Handler());

    // On a new pass these three edits ask for what is already stored: the default blend state,
    // source factor 4 and front face 1. None of them may raise an event.
    Click(panel->mBlendView->mResetButton);
    Choose(panel->mBlendView->mSrcRGBPopup, 4);
    Choose(panel->mCullView->mFrontFacePopup, 1);
    EXPECT_EQ(events.mValues.size(), 0u);

    // Another writer's change shows in the controls; the depth editor then writes the whole state
    // back with only its members changed.
    pass->SetColorMask(true, false, true, true);
    // The alpha destination factor 2 differs from the default 5, so an editor that wrote back an
    // outdated copy of the state would be caught below.
    v::BlendState blend;
    blend.enabled = true;
    blend.dstBlendA = 2;
    pass->SetBlendState(blend);
    EXPECT_FALSE(panel->mColorMaskView->mGreenBox->mChecked);
    EXPECT_TRUE(panel->mBlendView->mEnabledBox->mChecked);
    Choose(panel->mDepthView->mComparisonPopup, 7);
    Toggle(panel->mDepthView->mWriteBox);
    // This is a reference into the pass, not a copy, so the expectations after the later edits
    // read the live state through it.
    const v::RenderState& state = pass->GetRenderState();
    EXPECT_EQ(state.mDepthTest.func, v::COMPARE_NOT_EQUAL);
    EXPECT_FALSE(state.mDepthWrite);
    EXPECT_TRUE(state.mDepthTest.enabled);
    EXPECT_TRUE(state.mBlend.enabled);
    EXPECT_EQ(state.mBlend.dstBlendA, 2);
    EXPECT_FALSE(state.mColorMask.g);
    EXPECT_TRUE(state.mCull.enabled);
    // One event for each real change: the colour mask, the blend state, the comparison popup and
    // the depth write box. The three edits at the start added nothing.
    EXPECT_EQ(events.mValues.size(), 4u);

    Choose(panel->mCullView->mFrontFacePopup, 0);
    EXPECT_FALSE(state.mCull.ccw);
    // The box was checked by the refresh that followed SetBlendState, so this toggle switches
    // blending off. The factor 2 has to survive, as only the enabled flag was edited.
    Toggle(panel->mBlendView->mEnabledBox);
    EXPECT_FALSE(state.mBlend.enabled);
    EXPECT_EQ(state.mBlend.dstBlendA, 2);
    // Now the state differs from the default, so the same reset button does write: the factor goes
    // from 2 back to 5, and the popup index equals the enum value.
    Click(panel->mBlendView->mResetButton);
    EXPECT_EQ(state.mBlend.dstBlendA, v::BLEND_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(panel->mBlendView->mDstAlphaPopup->GetSelectedIndex(), v::BLEND_ONE_MINUS_SRC_ALPHA);
}

TEST_F(PassEditorTest, AComputePassKeepsTheControlsAndIgnoresEdits)
{
    Owned<ZTRenderPassRenderStateView> panel;
    panel->SetDocument(mDocument.get());
    // Red is switched off first so that the display kept under the compute pass can be told apart
    // from the default, where it is on.
    RenderPass(0)->SetColorMask(false, true, true, true);
    mDocument->AddComputePass();
    mDocument->SetSelectedPassIndex(1);
    EXPECT_EQ(panel->GetPass(), nullptr);
    EXPECT_EQ(panel->mColorMaskView->GetPass(), nullptr);
    EXPECT_FALSE(panel->mColorMaskView->mRedBox->mChecked);
    // With no render pass bound the box turns on but nothing is stored. Selecting pass 0 again
    // refreshes the box from the pass, so it ends unchecked.
    Toggle(panel->mColorMaskView->mRedBox);
    Click(panel->mBlendView->mResetButton);
    mDocument->SetSelectedPassIndex(0);
    EXPECT_FALSE(RenderPass(0)->GetRenderState().mColorMask.r);
    EXPECT_FALSE(panel->mColorMaskView->mRedBox->mChecked);
}

// Expansion is stored as flags on each pass and copied into the panels when the selection changes.
// The document here holds render passes at 0 and 1 and a compute pass at 2.
TEST_F(PassEditorTest, SubPanelsOpenAsEachPassLeftThem)
{
    Owned<ZTRenderPassRenderStateView> states;
    Owned<ZTRenderPassTransformView> transforms;
    mDocument->AddRenderPass();
    mDocument->AddComputePass();
    states->SetDocument(mDocument.get());
    transforms->SetDocument(mDocument.get());
    ZTRenderPass* first = RenderPass(0);
    ZTRenderPass* second = RenderPass(1);
    mDocument->SetSelectedPassIndex(1);
    for (uint64_t index = 0; index < 4; ++index)
        EXPECT_FALSE(states->IsPanelExpanded(index)) << index;

    // A click on "Blending" and one on "Model" go into those flags of the selected pass only.
    states->mLastClickedIndex = 2;
    states->TogglePanel(2, false);
    v::VoidEventArg arg;
    states->mToggleEvent.Notify(states.view, arg);
    transforms->mLastClickedIndex = 2;
    transforms->TogglePanel(2, false);
    transforms->mToggleEvent.Notify(transforms.view, arg);
    EXPECT_TRUE(second->mUIExpandedBlendState);
    EXPECT_FALSE(second->mUIExpandedDepthState);
    EXPECT_TRUE(second->mUIExpandedModel);
    EXPECT_FALSE(second->mUIExpandedProjection);
    EXPECT_FALSE(first->mUIExpandedBlendState);
    // Binding the bound document again redoes nothing.
    second->mUIExpandedCullState = true;
    states->SetDocument(mDocument.get());
    EXPECT_FALSE(states->IsPanelExpanded(0));
    second->mUIExpandedCullState = false;

    mDocument->SetSelectedPassIndex(0);
    EXPECT_FALSE(states->IsPanelExpanded(2));
    EXPECT_FALSE(transforms->IsPanelExpanded(2));
    // A compute pass changes neither the sub-panels nor, when toggled, any pass.
    mDocument->SetSelectedPassIndex(1);
    mDocument->SetSelectedPassIndex(2);
    EXPECT_TRUE(states->IsPanelExpanded(2));
    states->mLastClickedIndex = 0;
    states->TogglePanel(0, false);
    states->mToggleEvent.Notify(states.view, arg);
    EXPECT_FALSE(first->mUIExpandedCullState);
    EXPECT_FALSE(second->mUIExpandedCullState);
}

TEST_F(PassEditorTest, ModelFieldsWriteOneComponentThroughTheSharedNumberReader)
{
    // Before a document is bound there is no pass to read, so the fields are blank rather than
    // showing zeros or ones.
    Owned<ZTRenderPassTransformModelView> view;
    for (v::GUITextField* field : view->mScaleFields)
        EXPECT_EQ(field->GetText(), "");
    view->SetDocument(mDocument.get());
    ZTRenderPass* pass = RenderPass(0);
    Recorder<v::VoidEventArg> events;
    pass->mModelTransformEvent.AddHandler(events.Handler());

    // Only y changes. The other components keep their default of 1, and the single edit raises a
    // single event.
    Commit(view->mScaleFields[1], "2");
    EXPECT_EQ(pass->GetModelScale(), glm::vec3(1.0f, 2.0f, 1.0f));
    EXPECT_EQ(events.mValues.size(), 1u);

    struct Row {
        const char* typed;
        const char* shown;
    };
    // Accepted text is shown again in normal form: commas are dropped, a trailing f is allowed and
    // needless zeros go. Refused text includes 1e39, which is beyond the float range of about
    // 3.4e38, as well as nan and inf.
    const Row rows[] = {
        {"2.50", "2.5"}, {"1,000", "1000"}, {"1.5f", "1.5"},    {"1e3", "1000"}, {" 3 ", "3"},
        {"1000000", "1e+6"}, {"0.000001", "0.000001"}, {"-0.0", "0"},
        {"abc", "0"}, // refused: the stored value shows again
        {"", "0"},      {"nan", "0"},        {"1e39", "0"}, {"inf", "0"},
    };
    for (const Row& row : rows) {
        // Zero is stored before every row, so a refused text shows "0" and not a value left by the
        // row before.
        pass->SetModelTranslate(0.0f, 0.0f, 0.0f);
        Commit(view->mTranslateFields[0], row.typed);
        EXPECT_EQ(view->mTranslateFields[0]->GetText(), row.shown) << row.typed;
    }
    Commit(view->mRotateFields[2], "3.14159");
    EXPECT_EQ(pass->GetModelRotate().z, 3.14159f);
    EXPECT_EQ(view->mRotateFields[2]->GetText(), "3.14159");

    // The transform is already at its defaults when the button is clicked, yet one event is
    // expected. The model reset therefore always notifies, unlike the blend reset, which stays
    // silent when nothing changes.
    pass->ResetModelTransform();
    events.mValues.clear();
    Click(view->mResetButton);
    EXPECT_EQ(events.mValues.size(), 1u);
    EXPECT_EQ(view->mScaleFields[0]->GetText(), "1");
}

TEST_F(PassEditorTest, ViewFieldsChangeOnlyTheirVectorAndRefuseALookWithoutDirection)
{
    Owned<ZTRenderPassTransformViewView> view;
    view->SetDocument(mDocument.get());
    ZTRenderPass* pass = RenderPass(0);
    // The eye starts at (0, 0, 4), so this gives (0, 2, 4) while centre and up stay as they were.
    Commit(view->mEyeFields[1], "2");
    EXPECT_EQ(pass->GetViewEye(), glm::vec3(0.0f, 2.0f, 4.0f));
    EXPECT_EQ(pass->GetViewCenter(), glm::vec3(0.0f));
    EXPECT_EQ(pass->GetViewUp(), glm::vec3(0.0f, 1.0f, 0.0f));

    Commit(view->mUpFields[2], "x");
    EXPECT_EQ(view->mUpFields[2]->GetText(), "0");
    // Up along the direction, or the eye on the centre, would leave the view matrix without numbers.
    Commit(view->mUpFields[1], "0");
    // The centre becomes (0, 2, 0), which is accepted because the eye is still 4 away along z. The
    // next edit would move it to (0, 2, 4), exactly onto the eye, so it is refused and its field
    // returns to "0".
    Commit(view->mCenterFields[1], "2");
    Commit(view->mCenterFields[2], "4");
    EXPECT_EQ(pass->GetViewUp(), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(pass->GetViewCenter(), glm::vec3(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(view->mCenterFields[2]->GetText(), "0");
    EXPECT_FALSE(std::isnan(pass->GetViewMatrix()[0][0]));

    Click(view->mResetButton);
    EXPECT_EQ(pass->GetViewEye(), glm::vec3(0.0f, 0.0f, 4.0f));
    EXPECT_EQ(view->mCenterFields[1]->GetText(), "0");
}

TEST_F(PassEditorTest, ProjectionShowsTheActiveKindAndRefusesDegenerateValues)
{
    Owned<ZTRenderPassTransformProjectionView> view;
    view->SetDocument(mDocument.get());
    ZTRenderPass* pass = RenderPass(0);
    EXPECT_EQ(view->mProjectionPopup->GetSelectedIndex(), 0);
    // Visibility is asked of the field's parent, as the whole row is hidden and not just the
    // field.
    EXPECT_FALSE(view->mFovField->GetParent()->IsVisible());
    EXPECT_EQ(view->mLeftField->GetText(), "-1");
    EXPECT_EQ(view->mNearField->GetText(), "-10");
    EXPECT_EQ(view->mFarField->GetText(), "10");
    // A comma is dropped, not read as a decimal point, so "2,5" means 25. Left may lie beyond
    // right, which is still 1; only equal bounds are refused, as the next edit shows by trying 25
    // for right too.
    Commit(view->mLeftField, "2,5");
    EXPECT_EQ(pass->GetOrthographicBounds().x, 25.0f);
    Commit(view->mRightField, "25");
    EXPECT_EQ(pass->GetOrthographicBounds().y, 1.0f);

    Choose(view->mProjectionPopup, 1);
    EXPECT_TRUE(pass->IsPerspective());
    for (const v::GUITextField* field : {view->mLeftField, view->mRightField, view->mBottomField, view->mTopField})
        EXPECT_FALSE(field->GetParent()->IsVisible());
    EXPECT_TRUE(view->mFovField->GetParent()->IsVisible());
    EXPECT_EQ(view->mFovField->GetText(), "60");
    // Near and far share their fields between both kinds but are stored separately, so the switch
    // brings up 1 and 1000 in place of -10 and 10.
    EXPECT_EQ(view->mNearField->GetText(), "1");
    EXPECT_EQ(view->mFarField->GetText(), "1000");

    Recorder<v::VoidEventArg> events;
    pass->mProjectionEvent.AddHandler(events.Handler());
    Choose(view->mProjectionPopup, 1);
    EXPECT_EQ(events.mValues.size(), 0u);
    // The edit goes to the active kind only: the perspective range becomes 0.1 to 1000 and the
    // orthographic one stays -10 to 10.
    Commit(view->mNearField, "0.1");
    EXPECT_EQ(pass->GetPerspectiveZ(), glm::vec2(0.1f, 1000.0f));
    EXPECT_EQ(pass->GetOrthographicZ(), glm::vec2(-10.0f, 10.0f));
    const glm::mat4 before = pass->GetProjectionMatrix();
    // Fields of view of 0, 180 and -5 degrees are refused, and so is a far value equal to the near
    // value of 0.1, which would leave no depth range. Each field goes back to its stored number,
    // so its text differs from what was typed.
    for (const auto& [field, text] : {std::pair{view->mFovField, "0"}, std::pair{view->mFovField, "180"},
                                      std::pair{view->mFovField, "-5"}, std::pair{view->mFarField, "0.1"}}) {
        Commit(field, text);
        EXPECT_NE(field->GetText(), text);
    }
    EXPECT_EQ(pass->GetProjectionMatrix(), before);
    EXPECT_EQ(pass->GetPerspectiveFov(), 60.0f);

    // The reset keeps the perspective kind but restores the values of both kinds. Switching back
    // then shows left as -1, not the 25 entered earlier.
    Click(view->mResetButton);
    EXPECT_EQ(view->mProjectionPopup->GetSelectedIndex(), 1);
    EXPECT_EQ(view->mNearField->GetText(), "1");
    Choose(view->mProjectionPopup, 0);
    EXPECT_EQ(view->mLeftField->GetText(), "-1");
}

TEST_F(PassEditorTest, WithoutARenderPassTheTransformFieldsAreEmptyAndInert)
{
    Owned<ZTRenderPassTransformView> panel;
    panel->SetDocument(mDocument.get());
    mDocument->AddComputePass();
    mDocument->SetSelectedPassIndex(1);
    // Unlike the render-state controls, which keep their last display under a compute pass, the
    // transform fields go blank.
    EXPECT_EQ(panel->mModelView->mScaleFields[0]->GetText(), "");
    EXPECT_EQ(panel->mProjectionView->mFovField->GetText(), "");
    Commit(panel->mModelView->mScaleFields[0], "3");
    Commit(panel->mProjectionView->mLeftField, "3");
    Click(panel->mViewView->mResetButton);
    // The edits above must not reach the render pass that was bound before. Its scale stays 1 and
    // its left bound stays -1, though 3 was typed into both.
    EXPECT_EQ(RenderPass(0)->GetModelScale(), glm::vec3(1.0f));
    EXPECT_EQ(RenderPass(0)->GetOrthographicBounds().x, -1.0f);
}

TEST_F(PassEditorTest, TargetSizeFollowsTheModeAndRefusesSizesTheDeviceCannotHold)
{
    mDocument->SetSize(1280, 720);
    Owned<ZTRenderPassRenderTargetView> panel;
    panel->SetDocument(mDocument.get());
    ZTRenderPass* pass = RenderPass(0);
    // Half of 1280 x 720 is 640 x 360. The fields show that size but are locked, because it
    // follows from the document.
    Choose(panel->mModePopup, ZTRenderPass::PROJECT_HALF);
    EXPECT_EQ(pass->GetRenderTargetWidth(), 640u);
    EXPECT_EQ(panel->mWidthField->GetText(), "640");
    EXPECT_EQ(panel->mHeightField->GetText(), "360");
    EXPECT_FALSE(panel->mWidthField->IsEnabled());
    // Custom mode starts from the size in force, so the height is still 360 and the fields can now
    // be edited.
    Choose(panel->mModePopup, ZTRenderPass::CUSTOM);
    EXPECT_TRUE(panel->mHeightField->IsEnabled());
    EXPECT_EQ(panel->mHeightField->GetText(), "360");

    // Each refused text leaves 640 x 360 and both fields showing it again.
    for (const auto& [field, text] :
         {std::pair{panel->mWidthField, "abc"}, std::pair{panel->mHeightField, "0"},
          std::pair{panel->mWidthField, "-16"}, std::pair{panel->mHeightField, "4294967295"},
          std::pair{panel->mWidthField, ""}}) {
        Commit(field, text);
        EXPECT_EQ(pass->GetRenderTargetWidth(), 640u) << text;
        EXPECT_EQ(pass->GetRenderTargetHeight(), 360u) << text;
        EXPECT_EQ(panel->mWidthField->GetText(), "640") << text;
        EXPECT_EQ(panel->mHeightField->GetText(), "360") << text;
    }
    Commit(panel->mWidthField, "1,920");
    EXPECT_EQ(pass->GetRenderTargetWidth(), 1920u);
    // A number that reads as a valid size but is too large is cut to the device limit. This
    // differs from 4294967295 above, which is refused and leaves the old size.
    Commit(panel->mWidthField, "2000000000");
    EXPECT_EQ(pass->GetRenderTargetWidth(), ZTMaxTargetSize());
    EXPECT_LE(ZTMaxTargetSize(), ZTDocument::MAX_SIZE);
}

TEST_F(PassEditorTest, AttachmentViewsWriteFormatAndClearValuesIntoThePass)
{
    Owned<ZTRenderPassRenderTargetView> panel;
    panel->SetDocument(mDocument.get());
    ZTRenderPass* pass = RenderPass(0);
    ZTRenderTargetAttachmentColorView* color = panel->mColorView;
    // The popup index is not the format code: index 0 gives RGBA8, while index 2 gives code 17,
    // shown as RGBA32F.
    Choose(color->mFormatPopup, 0);
    EXPECT_EQ(pass->mColorFormat, v::TextureFormat::RGBA8);
    Choose(color->mFormatPopup, 2);
    EXPECT_EQ(static_cast<int32_t>(pass->mColorFormat), 17);
    EXPECT_EQ(color->mFormatPopup->GetSelectedTitle(), "RGBA32F");
    ASSERT_NE(pass->GetColorTexture(), nullptr);
    // The preview has to show the texture the pass holds now, after the format was changed twice.
    EXPECT_EQ(color->mImage->GetTexture(), pass->GetColorTexture());

    Commit(panel->mDepthView->mClearValueField, "0.5");
    EXPECT_EQ(pass->mClearState.mDepth, 0.5);
    Commit(panel->mDepthView->mClearValueField, "deep");
    EXPECT_EQ(panel->mDepthView->mClearValueField->GetText(), "0.5");

    // A code the popup does not list leaves its selection standing.
    pass->mColorFormat = v::TextureFormat::RGBA16F;
    color->Refresh();
    pass->mColorFormat = static_cast<v::TextureFormat>(3);
    color->Refresh();
    EXPECT_EQ(color->mFormatPopup->GetSelectedTitle(), "RGBA16F");

    // Set directly while the pass is already selected, so the panel only picks it up when the pass
    // is selected again at the end. Sub-panel 1 is then open and 0 is still closed.
    pass->mUIExpandedRenderTargetDepth = true;
    mDocument->AddComputePass();
    mDocument->SetSelectedPassIndex(1);
    EXPECT_EQ(color->mFormatPopup->GetSelectedIndex(), -1);
    EXPECT_EQ(color->mClearColorChooser->GetColor(), (v::ColorRGBA{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(panel->mDepthView->mClearValueField->GetText(), "");
    EXPECT_EQ(panel->mDepthView->mImage->GetTexture(), nullptr);
    // The size fields keep the numbers of the last render pass, while the attachment views beside
    // them are emptied.
    EXPECT_EQ(panel->mWidthField->GetText(), std::to_string(pass->GetRenderTargetWidth()));
    mDocument->SetSelectedPassIndex(0);
    EXPECT_TRUE(panel->mPanelList->IsPanelExpanded(1));
    EXPECT_FALSE(panel->mPanelList->IsPanelExpanded(0));
}

// Covers both orders of destruction: the views before the document, then the document before a
// view.
TEST_F(PassEditorTest, DeadPanelsLeaveTheDocumentAndPassEvents)
{
    {
        Owned<ZTRenderPassRenderStateView> states;
        Owned<ZTRenderPassTransformView> transforms;
        Owned<ZTRenderPassRenderTargetView> target;
        states->SetDocument(mDocument.get());
        transforms->SetDocument(mDocument.get());
        target->SetDocument(mDocument.get());
    }
    // Under the address sanitizer a handler left behind is a use after free here.
    mDocument->AddRenderPass();
    // From here on, the calls change the selection and the state the dead panels were showing:
    // render state, model, projection, view and target size. A handler still registered would be
    // called on a destroyed view.
    mDocument->SetSelectedPassIndex(1);
    RenderPass(0)->SetColorMask(false, false, false, false);
    RenderPass(0)->ResetModelTransform();
    RenderPass(0)->ResetProjection();
    RenderPass(0)->ResetViewTransform();
    RenderPass(0)->SetRenderTargetResolutionMode(ZTRenderPass::CUSTOM);

    // A document that dies first leaves the editors unbound.
    Owned<ZTRenderPassTransformView> panel;
    panel->SetDocument(mDocument.get());
    // The panel is still bound when the document dies, so it and its child view must both drop
    // their pointers. The panel itself is released only at the end of the test, when there is no
    // document left to unregister from.
    mDocument.reset();
    EXPECT_EQ(panel->GetDocument(), nullptr);
    EXPECT_EQ(panel->mModelView->GetPass(), nullptr);
}

} // namespace
