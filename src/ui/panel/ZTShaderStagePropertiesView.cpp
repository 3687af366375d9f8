/*
 * Builds a form for one shader stage and keeps it in step with the selected pass of a document.
 * SetDocument subscribes to the document's pass selection, OnSelectedPassChanged moves the
 * subscriptions from the old pass to the new one, and the pass's events lead to UpdateValues,
 * which rereads the whole form. In the other direction OnValueChanged picks a setter by the
 * sending control, then refreshes. The view stores no slot of its own: it asks the pass for the
 * selected one each time.
 */
#include "ui/panel/ZTShaderStagePropertiesView.h"

#include "app/ZTLocalization.h"
#include "app/ZTNotification.h"
#include "app/ZTUtil.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "mapping/ZTMapping.h"
#include "ui/editor/ZTEditorServices.h"

#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIRows.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

namespace {

namespace Mode = v::GUISizingMode;

constexpr int32_t kShaderSourceFileType = 1;
constexpr uint64_t kVertexSlot = 0;
constexpr uint64_t kFragmentSlot = 4;

using StageHandler = v::EventHandler<ZTShaderStagePropertiesView, v::VoidEventArg>;
using StageSlotHandler = v::EventHandler<ZTShaderStagePropertiesView, v::ShaderStage::Type>;
using StageButtonHandler = v::EventHandler<ZTShaderStagePropertiesView, bool>;

void SetIconInsets(v::GUICheckbox* box, float inset)
{
    for (float& side : box->mIcon->mInsets)
        side = inset;
}

} // namespace

ZTShaderStagePropertiesView::ZTShaderStagePropertiesView()
{
    v::SetupRowPanel(this);
    const StageHandler changed(this, &ZTShaderStagePropertiesView::OnValueChanged);

    mNameLabel = v::AddLabelRow(this, ZTLocalize(ZTText::NAME));
    mEnabledBox = v::AddCheckboxRow(this, ZTLocalize(ZTText::ENABLED));
    // Only the mode is fixed for the life of the box; target and function depend on the pass and
    // stage shown, so UpdateValues fills them in.
    mEnabledBox->mProperties[ZTMappingTag::MODE] = static_cast<int32_t>(ZTMappingMode::TOGGLE);
    mEnabledBox->mActionEvent.AddHandler(changed);
    mLockedBox = v::AddCheckboxRow(this, ZTLocalize(ZTText::LOCKED));
    mLockedBox->mIcon->mType = v::GUIStandardIcon::PADLOCK;
    SetIconInsets(mLockedBox, 0.0f);
    mLockedBox->mActionEvent.AddHandler(changed);

    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing({1.0f, 0.0f});
    layout->SetDefaultSizing({Mode::DEFAULT, Mode::STRETCH, 1.0f, 1.0f});
    auto* watchRow = new v::GUIView();
    watchRow->SetLayout(layout);
    mWatchBox = new v::GUICheckbox();
    mWatchBox->SetWidth(24.0f);
    SetIconInsets(mWatchBox, 1.5f);
    mWatchBox->mActionEvent.AddHandler(changed);
    watchRow->AddView(mWatchBox);
    mWatchBox->Release();
    mWatchPathField = new v::GUITextField();
    mWatchPathField->SetSizing({Mode::STRETCH, Mode::STRETCH, 1.0f, 1.0f});
    mWatchPathField->SetAlignment(3, 2);
    mWatchPathField->mChangeEvent.AddHandler(changed);
    watchRow->AddView(mWatchPathField);
    mWatchPathField->Release();
    mBrowseButton = new v::GUIButton();
    mBrowseButton->SetWidth(24.0f);
    mBrowseButton->mLabel->SetText("...");
    mBrowseButton->mLabel->mForegroundColor = {1.0f, 1.0f, 1.0f, 1.0f};
    mBrowseButton->mActionEvent.AddHandler(StageButtonHandler(this, &ZTShaderStagePropertiesView::OnBrowseWatchFile));
    watchRow->AddView(mBrowseButton);
    mBrowseButton->Release();
    v::AddRow(this, ZTLocalize(ZTText::WATCH_FILE), watchRow);
}

ZTShaderStagePropertiesView::~ZTShaderStagePropertiesView()
{
    // With a document bound, this also reaches OnSelectedPassChanged, which takes the handlers off
    // the pass; otherwise the events could call into a dead view.
    SetDocument(nullptr);
}

void ZTShaderStagePropertiesView::SetDocument(ZTDocument* document)
{
    ZTDocument* old = mDocument.Get();
    if (document == old)
        return;
    const StageHandler selected(this, &ZTShaderStagePropertiesView::OnSelectedPassChanged);
    if (old)
        old->mSelectedPassEvent.RemoveHandler(selected);
    mDocument.Set(document);
    if (document)
        document->mSelectedPassEvent.AddHandler(selected);
    v::VoidEventArg arg;
    // Run by hand to pick up the pass already selected in the new document, or to let go of the
    // old pass on null. The handler uses neither argument.
    OnSelectedPassChanged(nullptr, arg);
}

// Both branches must list the same events, or a pass no longer shown would go on calling this
// view. The three flag events share a handler because the refresh rereads all values, whichever
// slot changed.
void ZTShaderStagePropertiesView::BindPass(ZTPass* pass, bool bind)
{
    const StageHandler selected(this, &ZTShaderStagePropertiesView::OnStageSelected);
    const StageSlotHandler changed(this, &ZTShaderStagePropertiesView::OnStageChanged);
    if (bind) {
        pass->mSelectedShaderStageEvent.AddHandler(selected);
        pass->mShaderStageEnabledEvent.AddHandler(changed);
        pass->mShaderStageLockedEvent.AddHandler(changed);
        pass->mShaderStageFileWatchEvent.AddHandler(changed);
    } else {
        pass->mSelectedShaderStageEvent.RemoveHandler(selected);
        pass->mShaderStageEnabledEvent.RemoveHandler(changed);
        pass->mShaderStageLockedEvent.RemoveHandler(changed);
        pass->mShaderStageFileWatchEvent.RemoveHandler(changed);
    }
}

bool ZTShaderStagePropertiesView::OnSelectedPassChanged(void*, v::VoidEventArg&)
{
    // Unbinds before the link changes, while the old pass can still be reached. This happens even
    // when the same pass is selected again, so the bind below leaves one set of handlers and not
    // two.
    if (ZTPass* old = mPass.Get())
        BindPass(old, false);
    ZTDocument* document = mDocument.Get();
    ZTPass* pass = document ? document->GetSelectedPass() : nullptr;
    if (pass != mPass.Get())
        mPass.Set(pass);
    if (pass) {
        BindPass(pass, true);
        UpdateValues();
    }
    return false;
}

bool ZTShaderStagePropertiesView::OnStageSelected(void*, v::VoidEventArg&)
{
    UpdateValues();
    return false;
}

bool ZTShaderStagePropertiesView::OnStageChanged(void*, v::ShaderStage::Type&)
{
    UpdateValues();
    return false;
}

void ZTShaderStagePropertiesView::UpdateValues()
{
    ZTPass* pass = mPass.Get();
    if (!pass)
        return;
    const uint64_t slot = pass->GetSelectedShaderStageIndex();
    // The pass's queries answer false and "" for an empty slot or one past the end.
    const bool present = pass->GetShaderStage(slot) != nullptr;
    // The range test comes before the narrowing to int, so a selection past the last stage gives
    // an empty name and no lookup.
    mNameLabel->SetText(slot < ZTPass::STAGE_COUNT ? ZTUtil::GetShaderStageName(static_cast<int>(slot)) : "");
    mEnabledBox->SetChecked(pass->IsShaderStageEnabled(slot));
    // Vertex and fragment show their state but can't be switched here. With a filled slot 2 the
    // box is usable and gets a target; with slot 4 it is disabled and the target is erased.
    const bool fixed = slot == kVertexSlot || slot == kFragmentSlot;
    mEnabledBox->SetEnabled(present && !fixed);
    if (!present || fixed) {
        mEnabledBox->mProperties.erase(ZTMappingTag::TARGET);
    } else {
        // The cast to ZTMappable must come before the integer cast: a base can sit at another
        // address than the whole object. The number is a bare address and holds no reference to
        // the pass.
        mEnabledBox->mProperties[ZTMappingTag::TARGET] =
            static_cast<int64_t>(reinterpret_cast<intptr_t>(static_cast<ZTMappable*>(pass)));
        mEnabledBox->mProperties[ZTMappingTag::FUNCTION] =
            static_cast<signed char>(ZTPass::GetStageEnableFunctionIndex(static_cast<int32_t>(slot)));
    }
    mLockedBox->SetChecked(pass->IsShaderStageLocked(slot));
    mWatchBox->SetChecked(pass->IsShaderStageFileWatch(slot));
    mWatchPathField->SetText(pass->GetShaderStageFileWatchPath(slot));
}

bool ZTShaderStagePropertiesView::OnValueChanged(void* sender, v::VoidEventArg&)
{
    ZTPass* pass = mPass.Get();
    if (!pass)
        return true;
    // A model handler may drop the page's last reference; the refresh below still runs on it.
    Retain();
    const v::RefOwner<const v::GUIView> keepAlive(this);
    const uint64_t slot = pass->GetSelectedShaderStageIndex();
    if (sender == mEnabledBox)
        pass->SetShaderStageEnabled(slot, mEnabledBox->mChecked);
    else if (sender == mLockedBox)
        pass->SetShaderStageLocked(slot, mLockedBox->mChecked);
    else if (sender == mWatchBox)
        pass->SetShaderStageFileWatch(slot, mWatchBox->mChecked);
    else if (sender == mWatchPathField)
        pass->SetShaderStageFileWatchPath(slot, mWatchPathField->GetText());
    // A refused change fires no event: the boxes go back to what the pass holds.
    if (mPass.Get() == pass)
        UpdateValues();
    return true;
}

bool ZTShaderStagePropertiesView::OnBrowseWatchFile(void*, bool& pressed)
{
    // The event comes for press and release alike; acting on the release alone gives one request
    // per click.
    if (pressed)
        return true;
    auto* request = new ZTFileNotification(v::FileNotification::kOpen, "", kShaderSourceFileType);
    request->mProperties["file_watch"] = true;
    ZTEditorServices::Get().PostToMainLoop(request);
    return true;
}
