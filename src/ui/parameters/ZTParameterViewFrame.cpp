/*
 * Shows the frame counter with a reset button, and lets a parameter pick the render pass whose
 * resolution or earlier output it uses. The two pass views share ZTParameterViewPassChoice, which
 * follows the document's passes and their labels and translates between popup items and passes. A
 * user's choice goes to the parameter, and RefreshLists then refills the popup from the
 * parameter's state. A derived constructor must create its popups first, then call RefreshLists
 * and then BindDocument, because every later pass event refills those popups.
 */
#include "ui/parameters/ZTParameterViewFrame.h"

#include "app/ZTLocalization.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "document/ZTRenderPass.h"
#include "parameters/ZTParameterFrame.h"
#include "parameters/ZTParameterTexture.h"
#include "ui/parameters/ZTEditViewTexture.h"

#include "v/core/text/v_NumberReader.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUIRows.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies no more bytes than either side has and leaves the rest zero; two floats take at most 8
// bytes. The bytes are reinterpreted without conversion, so T must be the element type the uniform
// really holds.
template <class T, size_t N>
std::array<T, N> UniformValues(const ZTParameter* parameter)
{
    std::array<T, N> value{};
    const auto& bytes = parameter->GetUniform()->mValue;
    std::memcpy(value.data(), bytes.data(), std::min(sizeof(value), bytes.size()));
    return value;
}

} // namespace

// Frame number.

ZTParameterViewFrameNumber::ZTParameterViewFrameNumber(ZTParameter* parameter) : ZTParameterView(parameter)
{
    mResetButton = new v::GUIButton();
    mResetButton->mLabel->SetText(ZTLocalize(ZTText::RESET));
    mResetButton->mActionEvent.AddHandler(
        v::EventHandler<ZTParameterViewFrameNumber, bool>(this, &ZTParameterViewFrameNumber::OnResetClicked));
    v::AddRow(this, "", mResetButton);
    mValueField = v::AddTextFieldRow(this, ZTLocalize(ZTText::VALUE));
    mValueField->mChangeEvent.AddHandler(
        v::EventHandler<ZTParameterViewFrameNumber, v::VoidEventArg>(this, &ZTParameterViewFrameNumber::OnValueCommitted));
    v::VoidEventArg arg;
    ZTParameterViewFrameNumber::UpdateValue(this, arg);
}

// A focused value field may still commit after the view is gone, so its handler is taken off here.
ZTParameterViewFrameNumber::~ZTParameterViewFrameNumber()
{
    mValueField->mChangeEvent.RemoveHandler(
        v::EventHandler<ZTParameterViewFrameNumber, v::VoidEventArg>(this, &ZTParameterViewFrameNumber::OnValueCommitted));
}

// The counter is read as an integer, unlike the float values of the clock views.
bool ZTParameterViewFrameNumber::UpdateValue(void*, v::VoidEventArg&)
{
    if (const ZTParameter* parameter = mParameter.Get())
        mValueField->SetText(std::to_string(UniformValues<int32_t, 1>(parameter)[0]));
    return false;
}

bool ZTParameterViewFrameNumber::OnResetClicked(void*, bool& pressed)
{
    // The cast gives null both for a vanished parameter and for one of another class, so one test
    // covers both. The reset happens on the event that carries false.
    if (auto* frame = dynamic_cast<ZTParameterFrameNumber*>(mParameter.Get()); frame && !pressed)
        frame->Reset();
    return true;
}

// Text typed by the user stays in the field until the next UpdateValue writes the counter over it.
bool ZTParameterViewFrameNumber::OnValueCommitted(void*, v::VoidEventArg&)
{
    // The counter is the renderer's: a typed number is not applied.
    return true;
}

// Pass choice.

using PassHandler = v::EventHandler<ZTParameterViewPassChoice, ZTPass*>;
using LabelHandler = v::EventHandler<ZTParameterViewPassChoice, v::VoidEventArg>;

// Only stores the document. Filling the popup has to wait for the derived constructor, which
// creates it, and whose RefreshLists cannot be called from here.
ZTParameterViewPassChoice::ZTParameterViewPassChoice(ZTParameter* parameter, ZTDocument* document)
    : ZTParameterView(parameter), mDocument(document)
{
}

// Detaches from the passes the document holds now; a pass removed earlier was detached in
// OnPassRemoved. When the document is gone, there is nothing to detach from.
ZTParameterViewPassChoice::~ZTParameterViewPassChoice()
{
    ZTDocument* document = mDocument.Get();
    if (!document)
        return;
    document->mPassAddedEvent.RemoveHandler(PassHandler(this, &ZTParameterViewPassChoice::OnPassAdded));
    document->mPassRemovedEvent.RemoveHandler(PassHandler(this, &ZTParameterViewPassChoice::OnPassRemoved));
    for (ZTPass* pass : document->GetPasses())
        pass->mLabelEvent.RemoveHandler(LabelHandler(this, &ZTParameterViewPassChoice::OnPassLabelChanged));
}

// Meant to be called once, at the end of the derived set-up. It covers the passes already present;
// later ones get their label handler in OnPassAdded.
void ZTParameterViewPassChoice::BindDocument()
{
    ZTDocument* document = mDocument.Get();
    if (!document)
        return;
    document->mPassAddedEvent.AddHandler(PassHandler(this, &ZTParameterViewPassChoice::OnPassAdded));
    document->mPassRemovedEvent.AddHandler(PassHandler(this, &ZTParameterViewPassChoice::OnPassRemoved));
    for (ZTPass* pass : document->GetPasses())
        pass->mLabelEvent.AddHandler(LabelHandler(this, &ZTParameterViewPassChoice::OnPassLabelChanged));
}

// Item 0 is the entry that stands for no particular pass, and item n is the nth pass of the
// document. With three passes and the second one chosen, the loop selects item 2. If the chosen
// pass is null or not in the document, item 0 stays selected.
void ZTParameterViewPassChoice::FillPassPopup(const std::string& first, const ZTPass* chosen)
{
    mPassPopup->RemoveAllItems();
    mPassPopup->AddItem(first, "");
    mPassPopup->SetSelectedIndex(0);
    const ZTDocument* document = mDocument.Get();
    if (!document)
        return;
    int32_t index = 0;
    for (const ZTPass* pass : document->GetPasses()) {
        mPassPopup->AddItem(pass->GetLabel(), "");
        // Raised before the comparison, since item 0 is already taken and the first pass is item
        // 1.
        ++index;
        if (chosen && pass == chosen)
            mPassPopup->SetSelectedIndex(index);
    }
}

// The inverse of FillPassPopup, so both must walk the passes in the same order and count every
// one. Item 2 gives the second pass; item 0, a negative index and one past the end give null.
ZTPass* ZTParameterViewPassChoice::PassOfItem(int32_t index) const
{
    const ZTDocument* document = mDocument.Get();
    if (!document || index < 1)
        return nullptr;
    int32_t position = 1;
    for (ZTPass* pass : document->GetPasses()) {
        // A pass that is not a render pass still has an item, to keep the numbering in step, but
        // choosing it gives null, the same as item 0.
        if (position++ == index)
            return dynamic_cast<ZTRenderPass*>(pass) ? pass : nullptr;
    }
    return nullptr;
}

// Returns false like the other handlers that only follow the document.
bool ZTParameterViewPassChoice::OnPassAdded(void*, ZTPass*& pass)
{
    RefreshLists();
    if (pass) {
        const LabelHandler handler(this, &ZTParameterViewPassChoice::OnPassLabelChanged);
        // Removing before adding leaves a single handler even if the pass was already bound, so a
        // renamed pass does not refill the popup twice.
        pass->mLabelEvent.RemoveHandler(handler);
        pass->mLabelEvent.AddHandler(handler);
    }
    return false;
}

// The label handler must go now, because the destructor walks only the passes still in the
// document.
bool ZTParameterViewPassChoice::OnPassRemoved(void*, ZTPass*& pass)
{
    RefreshLists();
    if (pass)
        pass->mLabelEvent.RemoveHandler(LabelHandler(this, &ZTParameterViewPassChoice::OnPassLabelChanged));
    return false;
}

// The popup items hold the label text given when they were added, so a rename means filling the
// list again.
bool ZTParameterViewPassChoice::OnPassLabelChanged(void*, v::VoidEventArg&)
{
    RefreshLists();
    return false;
}

// Frame resolution.

ZTParameterViewFrameResolution::ZTParameterViewFrameResolution(ZTParameter* parameter)
    : ZTParameterViewPassChoice(parameter, dynamic_cast<ZTParameterFrameResolution*>(parameter)->GetDocument())
{
    // The popup and the label row must stand before RefreshLists and UpdateValue, which write to
    // them. The parameter's class was already relied on in the initializer above, where the cast
    // is dereferenced to get the document.
    mPassPopup = v::AddPopupRow(this, ZTLocalize(ZTText::RENDER_PASS), {});
    mPassPopup->mChangeEvent.AddHandler(
        v::EventHandler<ZTParameterViewFrameResolution, v::VoidEventArg>(this, &ZTParameterViewFrameResolution::OnPassChanged));
    v::AddLabelPairRow(this, ZTLocalize(ZTText::RESOLUTION));
    RefreshLists();
    BindDocument();
    v::VoidEventArg arg;
    ZTParameterViewFrameResolution::UpdateValue(this, arg);
}

ZTParameterViewFrameResolution::~ZTParameterViewFrameResolution() = default;

// Without a parameter the chosen pass is null, which leaves the project entry selected.
void ZTParameterViewFrameResolution::RefreshLists()
{
    const auto* resolution = dynamic_cast<ZTParameterFrameResolution*>(mParameter.Get());
    FillPassPopup(ZTLocalize(ZTText::PROJECT), resolution ? resolution->GetRenderPass() : nullptr);
}

// A uniform of 1920 and 1080 puts 1920 in the first label and 1080 in the second.
bool ZTParameterViewFrameResolution::UpdateValue(void*, v::VoidEventArg&)
{
    if (const ZTParameter* parameter = mParameter.Get()) {
        const auto size = UniformValues<float, 2>(parameter);
        ZTSetRowLabelPair(this, ZTLocalize(ZTText::RESOLUTION), v::FormatShortest(size[0]), v::FormatShortest(size[1]));
    }
    return false;
}

bool ZTParameterViewFrameResolution::UpdateLists(void*, v::VoidEventArg&)
{
    RefreshLists();
    return false;
}

// Choosing the project entry passes null to SetRenderPass. The list is filled again afterwards, so
// the selection shows the pass the parameter now holds, not merely the item clicked.
bool ZTParameterViewFrameResolution::OnPassChanged(void* sender, v::VoidEventArg&)
{
    auto* resolution = dynamic_cast<ZTParameterFrameResolution*>(mParameter.Get());
    if (sender != mPassPopup || !resolution)
        return true;
    resolution->SetRenderPass(dynamic_cast<ZTRenderPass*>(PassOfItem(mPassPopup->GetSelectedIndex())));
    RefreshLists();
    return true;
}

// Previous pass.

ZTParameterViewPrevPass::ZTParameterViewPrevPass(ZTParameter* parameter)
    : ZTParameterViewPassChoice(parameter, dynamic_cast<ZTParameterPrevPass*>(parameter)->GetDocument())
{
    // One handler serves both popups; OnPopupChanged tells them apart by the sender.
    const v::EventHandler<ZTParameterViewPrevPass, v::VoidEventArg> handler(this, &ZTParameterViewPrevPass::OnPopupChanged);
    mPassPopup = v::AddPopupRow(this, ZTLocalize(ZTText::RENDER_PASS), {});
    mPassPopup->mChangeEvent.AddHandler(handler);
    // The order is fixed by the attachment flag: depth is item 0 for false and color is item 1 for
    // true. RefreshLists and OnPopupChanged both rely on it.
    mAttachmentPopup = v::AddPopupRow(this, ZTLocalize(ZTText::ATTACHMENT), {ZTLocalize(ZTText::DEPTH), ZTLocalize(ZTText::COLOR)});
    mAttachmentPopup->mChangeEvent.AddHandler(handler);
    mTextureEditor = new ZTEditViewTexture2D(parameter);
    // The texture comes from a pass, not from a file.
    mTextureEditor->SetFileRowVisible(false);
    AddView(mTextureEditor);
    // Drops the reference from new; the view holds the editor as a child, and mTextureEditor is a
    // borrowed pointer.
    mTextureEditor->Release();
    RefreshLists();
    BindDocument();
}

ZTParameterViewPrevPass::~ZTParameterViewPrevPass() = default;

// Also writes the attachment popup, so both popups must exist before the first call. Without a
// parameter the attachment selection is left as it was.
void ZTParameterViewPrevPass::RefreshLists()
{
    const auto* previous = dynamic_cast<ZTParameterPrevPass*>(mParameter.Get());
    FillPassPopup(ZTLocalize(ZTText::PREVIOUS), previous ? previous->GetRenderPass() : nullptr);
    if (previous)
        mAttachmentPopup->SetSelectedIndex(previous->GetAttachment() ? 1 : 0);
}

bool ZTParameterViewPrevPass::UpdateLists(void*, v::VoidEventArg&)
{
    RefreshLists();
    return false;
}

// A pass choice refills the lists, because an item without a render pass ends up as null in the
// parameter and the selection has to follow. The attachment choice has two plain items and needs
// no refill.
bool ZTParameterViewPrevPass::OnPopupChanged(void* sender, v::VoidEventArg&)
{
    auto* previous = dynamic_cast<ZTParameterPrevPass*>(mParameter.Get());
    if (!previous)
        return true;
    if (sender == mPassPopup) {
        previous->SetRenderPass(dynamic_cast<ZTRenderPass*>(PassOfItem(mPassPopup->GetSelectedIndex())));
        RefreshLists();
    } else if (sender == mAttachmentPopup) {
        // Only an index above 0 means color; 0, or a negative index, means depth.
        previous->SetAttachment(mAttachmentPopup->GetSelectedIndex() > 0);
    }
    return true;
}
