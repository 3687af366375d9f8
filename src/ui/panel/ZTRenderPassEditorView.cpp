/*
 * Keeps editors and collapsible panels in step with the selected render pass. Both classes listen
 * to the document's selection event and look the pass up with ZTSelectedRenderPass. An editor view
 * also listens to one event of that pass, picked by the member pointer given to its constructor,
 * and answers with UpdateValues. The panel list copies the pass's flags to its panels on a
 * selection and writes a flag back when a panel is toggled.
 */
#include "ui/panel/ZTRenderPassEditorView.h"

#include "app/ZTLocalization.h"
#include "app/ZTUtil.h"
#include "document/ZTDocument.h"
#include "document/ZTRenderPass.h"

#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIRows.h"

using EditorHandler = v::EventHandler<ZTRenderPassEditorView, v::VoidEventArg>;
using PanelHandler = v::EventHandler<ZTRenderPassPanelList, v::VoidEventArg>;

// Null means no document, a selected index past the end, or a selected pass of another kind, so
// callers need only one test.
ZTRenderPass* ZTSelectedRenderPass(ZTDocument* document)
{
    if (!document)
        return nullptr;
    const auto passes = document->GetPasses();
    const uint64_t index = document->GetSelectedPassIndex();
    if (index >= passes.size())
        return nullptr;
    return dynamic_cast<ZTRenderPass*>(passes[static_cast<std::ptrdiff_t>(index)]);
}

v::GUIButton* ZTAddResetRow(v::GUIView* panel)
{
    auto* button = new v::GUIButton();
    button->mLabel->SetText(ZTLocalize(ZTText::RESET));
    v::AddRow(panel, "", button);
    return button;
}

std::array<v::GUITextField*, 3> ZTAddVectorRow(v::GUIView* panel, const std::string& title)
{
    auto fields = v::AddTextFieldTripleRow(panel, title);
    for (v::GUITextField* field : fields)
        field->SetAlignment(1, 2);
    return fields;
}

ZTRenderPassEditorView::ZTRenderPassEditorView(PassEvent passEvent) : mPassEvent(passEvent)
{
    v::SetupRowPanel(this);
}

// The handlers are removed directly because SetDocument(nullptr) would also run UpdateValues on a
// view that is being destroyed.
ZTRenderPassEditorView::~ZTRenderPassEditorView()
{
    if (ZTRenderPass* pass = mPass.Get())
        (pass->*mPassEvent).RemoveHandler(EditorHandler(this, &ZTRenderPassEditorView::OnPassValuesChanged));
    if (ZTDocument* document = mDocument.Get())
        document->mSelectedPassEvent.RemoveHandler(EditorHandler(this, &ZTRenderPassEditorView::OnSelectedPassChanged));
}

void ZTRenderPassEditorView::SetDocument(ZTDocument* document)
{
    if (document == mDocument.Get())
        return;
    if (ZTDocument* old = mDocument.Get())
        old->mSelectedPassEvent.RemoveHandler(EditorHandler(this, &ZTRenderPassEditorView::OnSelectedPassChanged));
    mDocument.Set(document);
    if (document)
        document->mSelectedPassEvent.AddHandler(EditorHandler(this, &ZTRenderPassEditorView::OnSelectedPassChanged));
    // The handler is called by hand to move over to the new document's pass; it ignores both
    // arguments. With a null document it lets go of the old pass and still runs UpdateValues.
    v::VoidEventArg arg;
    OnSelectedPassChanged(nullptr, arg);
}

// mPass still holds the previous pass here, so its handler must come off before Set replaces it.
bool ZTRenderPassEditorView::OnSelectedPassChanged(void*, v::VoidEventArg&)
{
    if (ZTRenderPass* old = mPass.Get())
        (old->*mPassEvent).RemoveHandler(EditorHandler(this, &ZTRenderPassEditorView::OnPassValuesChanged));
    ZTRenderPass* pass = ZTSelectedRenderPass(mDocument.Get());
    mPass.Set(pass);
    if (pass)
        (pass->*mPassEvent).AddHandler(EditorHandler(this, &ZTRenderPassEditorView::OnPassValuesChanged));
    UpdateValues();
    return false;
}

bool ZTRenderPassEditorView::OnPassValuesChanged(void*, v::VoidEventArg&)
{
    UpdateValues();
    return false;
}

ZTRenderPassPanelList::ZTRenderPassPanelList() : v::GUIPanelList(1)
{
    SetSizing({v::GUISizingMode::STRETCH, v::GUISizingMode::FIT, 1.0f, 1.0f});
    mToggleEvent.AddHandler(PanelHandler(this, &ZTRenderPassPanelList::OnPanelToggled));
}

ZTRenderPassPanelList::~ZTRenderPassPanelList()
{
    if (ZTDocument* document = mDocument.Get())
        document->mSelectedPassEvent.RemoveHandler(PanelHandler(this, &ZTRenderPassPanelList::OnSelectedPassChanged));
}

// Titles and flags are stored side by side, and OnPanelToggled uses a panel's index directly in
// mFlags. All panels must therefore be added through here, or the two would no longer match. The
// caller's reference to content is given up here, so the caller must not release it again.
void ZTRenderPassPanelList::AddPassPanel(const std::string& title, v::GUIView* content, PassFlag flag)
{
    AddPanel(title, content);
    v::GUIPanelHeader* header = GetPanelHeader(GetPanelCount() - 1);
    const v::ColorRGBA color = ZTUtil::kColorRenderPassHeader;
    header->mBackgroundColor = color;
    header->mHoverColor = {color.r * 1.2f, color.g * 1.2f, color.b * 1.2f, color.a};
    content->Release();
    mTitles.push_back(title);
    mFlags.push_back(flag);
}

void ZTRenderPassPanelList::SetDocument(ZTDocument* document)
{
    if (document == mDocument.Get())
        return;
    if (ZTDocument* old = mDocument.Get())
        old->mSelectedPassEvent.RemoveHandler(PanelHandler(this, &ZTRenderPassPanelList::OnSelectedPassChanged));
    mDocument.Set(document);
    SetSubViewDocument(document);
    if (document)
        document->mSelectedPassEvent.AddHandler(PanelHandler(this, &ZTRenderPassPanelList::OnSelectedPassChanged));
    v::VoidEventArg arg;
    OnSelectedPassChanged(nullptr, arg);
}

// Without a render pass the panels keep the state they have.
bool ZTRenderPassPanelList::OnSelectedPassChanged(void*, v::VoidEventArg&)
{
    ZTRenderPass* pass = ZTSelectedRenderPass(mDocument.Get());
    mPass.Set(pass);
    if (!pass)
        return false;
    // mSyncOrder holds positions in mTitles and mFlags, not panel numbers, and they are not
    // range-checked. The panel itself is looked up by title, and one that is not found is skipped.
    for (size_t index : mSyncOrder) {
        const int32_t panel = FindPanelByTitle(mTitles[index]);
        if (panel >= 0)
            ExpandPanel(static_cast<uint64_t>(panel), pass->*mFlags[index], false);
    }
    return false;
}

// The flag is stored in the pass, so each pass remembers which of its panels are open. An index
// with no flag is ignored.
bool ZTRenderPassPanelList::OnPanelToggled(void*, v::VoidEventArg&)
{
    ZTRenderPass* pass = mPass.Get();
    if (!mDocument.Get() || !pass)
        return true;
    const uint64_t index = mLastClickedIndex;
    if (index < mFlags.size())
        pass->*mFlags[index] = IsPanelExpanded(index);
    return true;
}
