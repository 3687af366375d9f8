/*
 * Shows and edits blending, colour mask, culling and depth of the selected render pass, each in
 * its own editor, with the four stacked as sub-panels. A changed control calls its editor's
 * OnValueChanged, which reads back all of that editor's controls and hands them to the pass in one
 * setter call. Values travel the other way in UpdateValues, and the four editors follow the same
 * mRenderStateEvent. Most popups show fixed words whose position in the list is the number stored
 * in the pass.
 */
#include "ui/panel/ZTRenderPassRenderStateView.h"

#include "app/ZTLocalization.h"
#include "document/ZTRenderPass.h"

#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUIRows.h"

#include <array>

namespace {

// The stored value of each is its position in the list, and the project file uses the same words.
constexpr std::array<const char*, 9> kSourceFactors{
    "ZERO",      "ONE",       "DST_COLOR",           "ONE_MINUS_DST_COLOR", "SRC_ALPHA", "ONE_MINUS_SRC_ALPHA",
    "DST_ALPHA", "ONE_MINUS_DST_ALPHA", "SRC_ALPHA_SATURATE"};
// Index 2 is SRC_COLOR here but DST_COLOR among the source factors, and SRC_ALPHA_SATURATE has no
// entry, so the two lists cannot stand in for each other.
constexpr std::array<const char*, 8> kDestinationFactors{"ZERO",      "ONE",
                                                         "SRC_COLOR", "ONE_MINUS_SRC_COLOR",
                                                         "SRC_ALPHA", "ONE_MINUS_SRC_ALPHA",
                                                         "DST_ALPHA", "ONE_MINUS_DST_ALPHA"};
constexpr std::array<const char*, 5> kEquations{"ADD", "SUBTRACT", "REVERSE_SUBTRACT", "MIN", "MAX"};
constexpr std::array<const char*, 8> kComparisons{"NEVER", "ALWAYS",        "LESS",    "LESS_EQUAL",
                                                  "EQUAL", "GREATER_EQUAL", "GREATER", "NOT_EQUAL"};
// Stops the build when the word count and the last comparison constant drift apart. Only the
// length is checked: two swapped words would still compile and show the wrong comparison.
static_assert(kComparisons.size() == v::COMPARE_NOT_EQUAL + 1);

// Items are added in array order, which makes item index and stored value the same number. Their
// names stay empty because these popups are read and set by index.
template <size_t N>
v::GUIPopup* AddWordPopup(v::GUIView* panel, const std::string& title, const std::array<const char*, N>& words)
{
    v::GUIPopup* popup = v::AddPopupRow(panel, title, {});
    for (const char* word : words)
        popup->AddItem(word, "");
    return popup;
}

// Takes the concrete view type because the shared base class declares no OnValueChanged; each
// editor brings its own with the same signature.
template <class View>
v::EventHandler<View, v::VoidEventArg> ChangeHandler(View* view)
{
    return v::EventHandler<View, v::VoidEventArg>(view, &View::OnValueChanged);
}

} // namespace

// The six popups and the checkbox share one handler, since OnValueChanged reads every control
// whichever was touched. The reset button needs a handler of another type: its event carries a
// bool.
ZTRenderPassBlendStateView::ZTRenderPassBlendStateView() : ZTRenderPassEditorView(&ZTRenderPass::mRenderStateEvent)
{
    mResetButton = ZTAddResetRow(this);
    mResetButton->mActionEvent.AddHandler(
        v::EventHandler<ZTRenderPassBlendStateView, bool>(this, &ZTRenderPassBlendStateView::OnResetClicked));
    mEnabledBox = v::AddCheckboxRow(this, ZTLocalize(ZTText::ENABLED));
    mEnabledBox->mActionEvent.AddHandler(ChangeHandler(this));
    mSrcRGBPopup = AddWordPopup(this, "Src RGB", kSourceFactors);
    mSrcAlphaPopup = AddWordPopup(this, "Src A", kSourceFactors);
    mDstRGBPopup = AddWordPopup(this, "Dst RGB", kDestinationFactors);
    mDstAlphaPopup = AddWordPopup(this, "Dst A", kDestinationFactors);
    mEquationRGBPopup = AddWordPopup(this, "Eqn RGB", kEquations);
    mEquationAlphaPopup = AddWordPopup(this, "Eqn A", kEquations);
    for (v::GUIPopup* popup :
         {mSrcRGBPopup, mSrcAlphaPopup, mDstRGBPopup, mDstAlphaPopup, mEquationRGBPopup, mEquationAlphaPopup})
        popup->mChangeEvent.AddHandler(ChangeHandler(this));
    // No document is bound while the constructor runs, so this returns at the null check and the
    // controls keep their initial state until a pass is selected.
    UpdateValues();
}

void ZTRenderPassBlendStateView::UpdateValues()
{
    ZTRenderPass* pass = GetPass();
    if (!pass)
        return;
    const v::BlendState& blend = pass->GetRenderState().mBlend;
    mEnabledBox->SetChecked(blend.enabled);
    mSrcRGBPopup->SetSelectedIndex(blend.srcBlendRGB);
    mDstRGBPopup->SetSelectedIndex(blend.dstBlendRGB);
    mEquationRGBPopup->SetSelectedIndex(blend.equationRGB);
    mSrcAlphaPopup->SetSelectedIndex(blend.srcBlendA);
    mDstAlphaPopup->SetSelectedIndex(blend.dstBlendA);
    mEquationAlphaPopup->SetSelectedIndex(blend.equationA);
}

bool ZTRenderPassBlendStateView::OnValueChanged(void*, v::VoidEventArg&)
{
    ZTRenderPass* pass = GetPass();
    if (!pass)
        return true;
    // Starts from defaults, not from the pass, so each member must be filled from a control. One
    // added to v::BlendState without a line here would overwrite the pass's value with its
    // default.
    v::BlendState blend;
    blend.enabled = mEnabledBox->mChecked;
    blend.srcBlendRGB = mSrcRGBPopup->GetSelectedIndex();
    blend.dstBlendRGB = mDstRGBPopup->GetSelectedIndex();
    blend.srcBlendA = mSrcAlphaPopup->GetSelectedIndex();
    blend.dstBlendA = mDstAlphaPopup->GetSelectedIndex();
    blend.equationRGB = mEquationRGBPopup->GetSelectedIndex();
    blend.equationA = mEquationAlphaPopup->GetSelectedIndex();
    pass->SetBlendState(blend);
    return true;
}

// The event also arrives with true, which is passed over. The controls are not touched here; they
// follow when the pass reports its change.
bool ZTRenderPassBlendStateView::OnResetClicked(void*, bool& pressed)
{
    if (ZTRenderPass* pass = GetPass(); pass && !pressed)
        pass->SetBlendState(v::BlendState());
    return true;
}

ZTRenderPassColorMaskView::ZTRenderPassColorMaskView() : ZTRenderPassEditorView(&ZTRenderPass::mRenderStateEvent)
{
    mRedBox = v::AddCheckboxRow(this, ZTLocalize(ZTText::RED));
    mGreenBox = v::AddCheckboxRow(this, ZTLocalize(ZTText::GREEN));
    mBlueBox = v::AddCheckboxRow(this, ZTLocalize(ZTText::BLUE));
    mAlphaBox = v::AddCheckboxRow(this, ZTLocalize(ZTText::ALPHA));
    for (v::GUICheckbox* box : {mRedBox, mGreenBox, mBlueBox, mAlphaBox})
        box->mActionEvent.AddHandler(ChangeHandler(this));
    UpdateValues();
}

void ZTRenderPassColorMaskView::UpdateValues()
{
    ZTRenderPass* pass = GetPass();
    if (!pass)
        return;
    const v::ColorMask& mask = pass->GetRenderState().mColorMask;
    mRedBox->SetChecked(mask.r);
    mGreenBox->SetChecked(mask.g);
    mBlueBox->SetChecked(mask.b);
    mAlphaBox->SetChecked(mask.a);
}

// The four channels are written together: with only blue unticked the call is SetColorMask(true,
// true, false, true).
bool ZTRenderPassColorMaskView::OnValueChanged(void*, v::VoidEventArg&)
{
    if (ZTRenderPass* pass = GetPass())
        pass->SetColorMask(mRedBox->mChecked, mGreenBox->mChecked, mBlueBox->mChecked, mAlphaBox->mChecked);
    return true;
}

ZTRenderPassCullStateView::ZTRenderPassCullStateView() : ZTRenderPassEditorView(&ZTRenderPass::mRenderStateEvent)
{
    mEnabledBox = v::AddCheckboxRow(this, ZTLocalize(ZTText::ENABLED));
    mEnabledBox->mActionEvent.AddHandler(ChangeHandler(this));
    mFrontFacePopup = v::AddPopupRow(this, ZTLocalize(ZTText::FRONT_FACE),
                                     {ZTLocalize(ZTText::CLOCKWISE), ZTLocalize(ZTText::COUNTERCLOCKWISE)});
    mFrontFacePopup->mChangeEvent.AddHandler(ChangeHandler(this));
    UpdateValues();
}

void ZTRenderPassCullStateView::UpdateValues()
{
    ZTRenderPass* pass = GetPass();
    if (!pass)
        return;
    const v::CullState& cull = pass->GetRenderState().mCull;
    mEnabledBox->SetChecked(cull.enabled);
    mFrontFacePopup->SetSelectedIndex(cull.ccw ? 1 : 0);
}

bool ZTRenderPassCullStateView::OnValueChanged(void*, v::VoidEventArg&)
{
    // The braces fill v::CullState by position, the enabled flag first and the winding second, so
    // the order of the two values matters.
    if (ZTRenderPass* pass = GetPass())
        pass->SetCullState({mEnabledBox->mChecked, mFrontFacePopup->GetSelectedIndex() != 0});
    return true;
}

ZTRenderPassDepthStateView::ZTRenderPassDepthStateView() : ZTRenderPassEditorView(&ZTRenderPass::mRenderStateEvent)
{
    mEnabledBox = v::AddCheckboxRow(this, ZTLocalize(ZTText::ENABLED));
    mWriteBox = v::AddCheckboxRow(this, ZTLocalize(ZTText::WRITE));
    mComparisonPopup = AddWordPopup(this, ZTLocalize(ZTText::COMPARISON), kComparisons);
    mEnabledBox->mActionEvent.AddHandler(ChangeHandler(this));
    mWriteBox->mActionEvent.AddHandler(ChangeHandler(this));
    mComparisonPopup->mChangeEvent.AddHandler(ChangeHandler(this));
    UpdateValues();
}

void ZTRenderPassDepthStateView::UpdateValues()
{
    ZTRenderPass* pass = GetPass();
    if (!pass)
        return;
    const v::RenderState& state = pass->GetRenderState();
    mEnabledBox->SetChecked(state.mDepthTest.enabled);
    mWriteBox->SetChecked(state.mDepthWrite);
    mComparisonPopup->SetSelectedIndex(state.mDepthTest.func);
}

bool ZTRenderPassDepthStateView::OnValueChanged(void*, v::VoidEventArg&)
{
    ZTRenderPass* pass = GetPass();
    if (!pass)
        return true;
    // Starts from the pass's current state because a default one would reset the culling, blending
    // and colour mask that the other editors show.
    v::RenderState state = pass->GetRenderState();
    state.mDepthTest.enabled = mEnabledBox->mChecked;
    state.mDepthWrite = mWriteBox->mChecked;
    state.mDepthTest.func = mComparisonPopup->GetSelectedIndex();
    pass->SetRenderState(state);
    return true;
}

// The order of the AddPassPanel calls fixes the panel indexes: culling 0, depth 1, blending 2,
// colour mask 3. mSyncOrder refers to these indexes, so a panel added or moved here needs its
// entry changed too. The member pointers hold no reference of their own.
ZTRenderPassRenderStateView::ZTRenderPassRenderStateView()
{
    mCullView = new ZTRenderPassCullStateView();
    AddPassPanel(ZTLocalize(ZTText::BACK_FACE_CULLING), mCullView, &ZTRenderPass::mUIExpandedCullState);
    mDepthView = new ZTRenderPassDepthStateView();
    AddPassPanel(ZTLocalize(ZTText::DEPTH_TEST), mDepthView, &ZTRenderPass::mUIExpandedDepthState);
    mBlendView = new ZTRenderPassBlendStateView();
    AddPassPanel(ZTLocalize(ZTText::BLENDING), mBlendView, &ZTRenderPass::mUIExpandedBlendState);
    mColorMaskView = new ZTRenderPassColorMaskView();
    AddPassPanel(ZTLocalize(ZTText::COLOR_MASK), mColorMaskView, &ZTRenderPass::mUIExpandedColorMask);
    mSyncOrder = {0, 1, 2, 3};
}

void ZTRenderPassRenderStateView::SetSubViewDocument(ZTDocument* document)
{
    mCullView->SetDocument(document);
    mDepthView->SetDocument(document);
    mBlendView->SetDocument(document);
    mColorMaskView->SetDocument(document);
}
