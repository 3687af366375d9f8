/*
 * Shows and edits the render target of the selected pass: its size, colour format, clear values
 * and the two attachment textures. The main view follows the document's selection and the pass's
 * mRenderTargetEvent, and both lead to Refresh, which passes the render pass on to the two
 * attachment views and then updates its own controls. Edits go from a control's handler straight
 * into the pass. Text that cannot be used is dropped, and the refresh after it puts the pass's own
 * value back in the field.
 */
#include "ui/panel/ZTRenderPassRenderTargetView.h"

#include "app/ZTLocalization.h"
#include "app/ZTUtil.h"
#include "document/ZTDocument.h"
#include "document/ZTRenderPass.h"
#include "ui/panel/ZTRenderPassEditorView.h"

#include "v/core/text/v_NumberReader.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/textures/v_TextureFormat.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/widgets/v_GUIColorChooser.h"
#include "v/gui/widgets/v_GUIImage.h"
#include "v/gui/widgets/v_GUIPanelList.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUIRows.h"

#include <Poco/NumberFormatter.h>

#include <algorithm>
#include <string>

using TargetHandler = v::EventHandler<ZTRenderPassRenderTargetView, v::VoidEventArg>;

// Starts from the document's limit and lets each device limit lower it: with limits of 8192 and
// 4096 under a larger document limit the result is 4096. Values of 0 or less are skipped, since 0
// would shrink the result to nothing and a negative one would turn huge in the unsigned cast.
// Without a device the document's limit stands alone.
uint32_t ZTMaxTargetSize()
{
    uint32_t size = ZTDocument::MAX_SIZE;
    if (const v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false)) {
        for (int32_t limit : {device->mCapabilities.MAX_TEXTURE_SIZE, device->mCapabilities.MAX_RENDERBUFFER_SIZE})
            if (limit > 0)
                size = std::min(size, static_cast<uint32_t>(limit));
    }
    return size;
}

ZTRenderTargetAttachmentColorView::ZTRenderTargetAttachmentColorView()
{
    v::SetupRowPanel(this);
    const v::EventHandler<ZTRenderTargetAttachmentColorView, v::VoidEventArg> changed(
        this, &ZTRenderTargetAttachmentColorView::OnControlChanged);
    mFormatPopup = v::AddPopupRow(this, ZTLocalize(ZTText::FORMAT), {});
    // The format code travels as the item's name, so the order of the items is free. Refresh
    // selects by that name and OnControlChanged parses it back into the enum.
    for (const auto& [title, format] : {std::pair{"RGBA8", v::TextureFormat::RGBA8},
                                        std::pair{"RGBA16F", v::TextureFormat::RGBA16F},
                                        std::pair{"RGBA32F", v::TextureFormat::RGBA32F}})
        mFormatPopup->AddItem(title, std::to_string(static_cast<int32_t>(format)));
    mFormatPopup->mChangeEvent.AddHandler(changed);
    mClearColorChooser = v::AddColorChooserRow(this, ZTLocalize(ZTText::CLEAR_COLOR));
    mClearColorChooser->mChangedEvent.AddHandler(changed);
    mImage = v::AddImageRow(this, ZTLocalize(ZTText::IMAGE));
}

// Has no early return for the same pass: the main view's Refresh calls this each time, and that is
// how changed textures and values reach the controls.
void ZTRenderTargetAttachmentColorView::SetRenderPass(ZTRenderPass* pass)
{
    mPass.Set(pass);
    Refresh();
}

void ZTRenderTargetAttachmentColorView::Refresh()
{
    ZTRenderPass* pass = mPass.Get();
    if (!pass) {
        mFormatPopup->SetSelectedIndex(-1);
        mClearColorChooser->SetColor({0.0f, 0.0f, 0.0f, 0.0f});
        mImage->SetTexture(nullptr);
        return;
    }
    mFormatPopup->SelectByName(std::to_string(static_cast<int32_t>(pass->mColorFormat)));
    mClearColorChooser->SetColor(pass->mClearState.mColor);
    mImage->SetTexture(pass->GetColorTexture());
}

// The sender decides what is written, so a new clear colour leaves the format and the textures
// alone. A new format must be stored before UpdateTextures runs, and Refresh comes last so that
// the image row asks for the colour texture after the update.
bool ZTRenderTargetAttachmentColorView::OnControlChanged(void* sender, v::VoidEventArg&)
{
    ZTRenderPass* pass = mPass.Get();
    if (!pass)
        return false;
    if (sender == mClearColorChooser) {
        pass->mClearState.mColor = mClearColorChooser->GetColor();
    } else if (sender == mFormatPopup) {
        int32_t code = 0;
        if (v::ReadTypedNumber(mFormatPopup->GetSelectedName(), code)) {
            pass->mColorFormat = static_cast<v::TextureFormat>(code);
            pass->UpdateTextures();
        }
    }
    Refresh();
    return true;
}

ZTRenderTargetAttachmentDepthView::ZTRenderTargetAttachmentDepthView()
{
    v::SetupRowPanel(this);
    mClearValueField = v::AddTextFieldRow(this, ZTLocalize(ZTText::CLEAR_VALUE));
    mClearValueField->mChangeEvent.AddHandler(v::EventHandler<ZTRenderTargetAttachmentDepthView, v::VoidEventArg>(
        this, &ZTRenderTargetAttachmentDepthView::OnClearValueCommitted));
    mImage = v::AddImageRow(this, ZTLocalize(ZTText::IMAGE));
}

void ZTRenderTargetAttachmentDepthView::SetRenderPass(ZTRenderPass* pass)
{
    mPass.Set(pass);
    Refresh();
}

void ZTRenderTargetAttachmentDepthView::Refresh()
{
    ZTRenderPass* pass = mPass.Get();
    mImage->SetTexture(pass ? pass->GetDepthTexture() : nullptr);
    mClearValueField->SetText(pass ? Poco::NumberFormatter::format(pass->mClearState.mDepth) : std::string());
}

// Typing 0.5 stores 0.5 as the clear depth; unreadable text stores nothing. Either way the field
// is then rewritten from the pass.
bool ZTRenderTargetAttachmentDepthView::OnClearValueCommitted(void* sender, v::VoidEventArg&)
{
    ZTRenderPass* pass = mPass.Get();
    if (!pass || sender != mClearValueField)
        return true;
    double value = 0.0;
    if (v::ReadTypedNumber(mClearValueField->GetText(), value))
        pass->mClearState.mDepth = value;
    Refresh();
    return true;
}

ZTRenderPassRenderTargetView::ZTRenderPassRenderTargetView()
{
    v::SetupRowPanel(this);
    const TargetHandler changed(this, &ZTRenderPassRenderTargetView::OnControlChanged);
    const auto fields = v::AddTextFieldPairRow(this, ZTLocalize(ZTText::RESOLUTION));
    mWidthField = fields[0];
    mHeightField = fields[1];
    for (v::GUITextField* field : fields) {
        field->SetEnabled(false);
        field->mChangeEvent.AddHandler(changed);
    }
    // The item index is passed to the pass as its resolution mode and set from it again in
    // Refresh, so the items must stay in the order of the mode values.
    mModePopup = v::AddPopupRow(this, " ",
                                {ZTLocalize(ZTText::PROJECT_RESOLUTION), ZTLocalize(ZTText::PROJECT_RESOLUTION_HALF),
                                 ZTLocalize(ZTText::CUSTOM)});
    mModePopup->SetSelectedIndex(0);
    mModePopup->mChangeEvent.AddHandler(changed);

    mPanelList = new v::GUIPanelList(1);
    mPanelList->SetSizing({v::GUISizingMode::STRETCH, v::GUISizingMode::FIT, 1.0f, 1.0f});
    AddView(mPanelList);
    mPanelList->Release();
    mColorView = new ZTRenderTargetAttachmentColorView();
    mDepthView = new ZTRenderTargetAttachmentDepthView();
    const v::ColorRGBA color = ZTUtil::kColorRenderPassHeader;
    // Colour becomes panel 0 and depth panel 1, the numbers OnPanelToggled tests for. The list
    // keeps each view after the Release, so the member pointers stay usable.
    for (const auto& [title, view] : {std::pair<ZTText::Row, v::GUIView*>{ZTText::COLOR, mColorView},
                                      std::pair<ZTText::Row, v::GUIView*>{ZTText::DEPTH, mDepthView}}) {
        mPanelList->AddPanel(ZTLocalize(title), view);
        v::GUIPanelHeader* header = mPanelList->GetPanelHeader(mPanelList->GetPanelCount() - 1);
        header->mBackgroundColor = color;
        // The hover colour is a fifth brighter with the same alpha: a channel of 0.5 becomes 0.6.
        header->mHoverColor = {color.r * 1.2f, color.g * 1.2f, color.b * 1.2f, color.a};
        view->Release();
    }
    mPanelList->mToggleEvent.AddHandler(TargetHandler(this, &ZTRenderPassRenderTargetView::OnPanelToggled));
    Refresh();
}

// Both events hold handlers that point to this view and would call into a destroyed object if they
// stayed. A handler is removed by building an equal one from the same object and method.
ZTRenderPassRenderTargetView::~ZTRenderPassRenderTargetView()
{
    UnbindPass();
    if (ZTDocument* document = mDocument.Get())
        document->mSelectedPassEvent.RemoveHandler(TargetHandler(this, &ZTRenderPassRenderTargetView::OnSelectedPassChanged));
}

void ZTRenderPassRenderTargetView::UnbindPass()
{
    if (ZTRenderPass* pass = mPass.Get())
        pass->mRenderTargetEvent.RemoveHandler(TargetHandler(this, &ZTRenderPassRenderTargetView::OnRenderTargetChanged));
}

// Leaves the old document before the link is overwritten, because the link is the only way back to
// it here. The selection handler is then called by hand, since binding is not itself a selection
// change; with null that call still lets go of the old pass.
void ZTRenderPassRenderTargetView::SetDocument(ZTDocument* document)
{
    if (document == mDocument.Get())
        return;
    if (ZTDocument* old = mDocument.Get())
        old->mSelectedPassEvent.RemoveHandler(TargetHandler(this, &ZTRenderPassRenderTargetView::OnSelectedPassChanged));
    mDocument.Set(document);
    if (document)
        document->mSelectedPassEvent.AddHandler(TargetHandler(this, &ZTRenderPassRenderTargetView::OnSelectedPassChanged));
    v::VoidEventArg arg;
    OnSelectedPassChanged(nullptr, arg);
}

// The old handler comes off while mPass still points to the previous pass. If the same pass is
// selected again, removing before adding keeps it at one handler.
bool ZTRenderPassRenderTargetView::OnSelectedPassChanged(void*, v::VoidEventArg&)
{
    UnbindPass();
    ZTRenderPass* pass = ZTSelectedRenderPass(mDocument.Get());
    mPass.Set(pass);
    if (pass)
        pass->mRenderTargetEvent.AddHandler(TargetHandler(this, &ZTRenderPassRenderTargetView::OnRenderTargetChanged));
    Refresh();
    return false;
}

// The attachment views are updated before the null check so that they are cleared when no render
// pass is selected. Width and height can be edited in custom mode only, but show the pass's size
// in every mode.
void ZTRenderPassRenderTargetView::Refresh()
{
    ZTRenderPass* pass = mPass.Get();
    mColorView->SetRenderPass(pass);
    mDepthView->SetRenderPass(pass);
    if (!pass)
        return;
    for (const auto& [title, expanded] : {std::pair{ZTText::COLOR, pass->mUIExpandedRenderTargetColor},
                                          std::pair{ZTText::DEPTH, pass->mUIExpandedRenderTargetDepth}}) {
        const int32_t index = mPanelList->FindPanelByTitle(ZTLocalize(title));
        if (index >= 0)
            mPanelList->ExpandPanel(static_cast<uint64_t>(index), expanded, false);
    }
    const int32_t mode = pass->GetRenderTargetResolutionMode();
    mModePopup->SetSelectedIndex(mode);
    mWidthField->SetEnabled(mode == ZTRenderPass::CUSTOM);
    mHeightField->SetEnabled(mode == ZTRenderPass::CUSTOM);
    mWidthField->SetText(std::to_string(pass->GetRenderTargetWidth()));
    mHeightField->SetText(std::to_string(pass->GetRenderTargetHeight()));
}

bool ZTRenderPassRenderTargetView::OnRenderTargetChanged(void*, v::VoidEventArg&)
{
    Refresh();
    return false;
}

bool ZTRenderPassRenderTargetView::OnControlChanged(void* sender, v::VoidEventArg&)
{
    ZTRenderPass* pass = mPass.Get();
    if (!pass)
        return true;
    // The mode change returns without a refresh; the size fields catch up through the pass's
    // mRenderTargetEvent.
    if (sender != mWidthField && sender != mHeightField) {
        if (sender == mModePopup)
            pass->SetRenderTargetResolutionMode(mModePopup->GetSelectedIndex());
        return true;
    }
    int32_t width = 0;
    int32_t height = 0;
    // Sizes of 0 or less are refused; larger ones than the device can allocate are brought down to its limit.
    if (v::ReadTypedNumber(mWidthField->GetText(), width) && v::ReadTypedNumber(mHeightField->GetText(), height) &&
        width > 0 && height > 0) {
        // Each side is limited on its own, so the proportions can change: with a limit of 4096,
        // 5000 by 300 becomes 4096 by 300.
        const uint32_t limit = ZTMaxTargetSize();
        pass->SetRenderTargetSize(std::min(static_cast<uint32_t>(width), limit),
                                  std::min(static_cast<uint32_t>(height), limit));
    }
    Refresh();
    return true;
}

bool ZTRenderPassRenderTargetView::OnPanelToggled(void*, v::VoidEventArg&)
{
    ZTRenderPass* pass = mPass.Get();
    if (!mDocument.Get() || !pass)
        return true;
    // The event argument carries no index, so the panel is taken from the list's last click, and
    // its state is read as it stands after the toggle.
    const uint64_t index = mPanelList->mLastClickedIndex;
    const bool expanded = mPanelList->IsPanelExpanded(index);
    if (index == 0)
        pass->mUIExpandedRenderTargetColor = expanded;
    else if (index == 1)
        pass->mUIExpandedRenderTargetDepth = expanded;
    return true;
}
