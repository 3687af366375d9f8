/*
 * Keeps a tab per pass in step with a document, in both directions. Document and pass events add,
 * remove, swap, select, rename and toggle tabs; tab selection, the tabs' checkboxes and the "+"
 * button change the document in turn. Handlers find a tab by its pass's index, so tab order must
 * equal pass order, with the "+" button last in the strip. A tab may begin with a plain
 * placeholder view, which MakePassView replaces by the real editor. Pass addresses stored as
 * properties are checked against the document before they are dereferenced.
 */
#include "ui/editor/ZTEditorDocumentView.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTUtil.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "mapping/ZTMapping.h"
#include "ui/editor/ZTEditorPassView.h"
#include "ui/editor/ZTEditorServices.h"

#include "v/app/application/v_App.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUITabBar.h"

namespace {

const v::ColorRGBA kBarBackground{0.0f, 0.0f, 0.0f, 0.25f};
const v::ColorRGBA kTransparent{0.0f, 0.0f, 0.0f, 0.0f};
const char* const kCheckName = "check";
const char* const kPassProperty = "pass";

bool ReadTabBarSetting()
{
    return v::App::GetInstance()->GetConfig().Get<bool>(kConfigEditorTabbar, false);
}

// Null when there is no App; the constructor and destructor then skip the observer.
v::NotificationCenter* Center()
{
    v::App* app = v::App::GetInstance();
    return app ? app->GetNotificationCenter() : nullptr;
}

using Handler = v::EventHandler<ZTEditorDocumentView, v::VoidEventArg>;
using PassHandler = v::EventHandler<ZTEditorDocumentView, ZTPass*>;
using SwapHandler = v::EventHandler<ZTEditorDocumentView, std::pair<unsigned long, unsigned long>>;
using ActionHandler = v::EventHandler<ZTEditorDocumentView, bool>;

} // namespace

ZTEditorDocumentView::ZTEditorDocumentView(ZTDocument* document) : mDocument(document)
{
    mContentArea->mBackgroundColor = kTransparent;
    mTabBar->SetVisible(ReadTabBarSetting());
    mTabBar->SetBackgroundColor(kBarBackground);
    mTabBar->SetSelectedColor(ZTUtil::kColorGrey37);
    // The opened passes get their editors when their tabs are first shown: a project of many passes or
    // long stage texts opens at the cost of the one pass it shows.
    for (ZTPass* pass : document->GetPasses()) {
        AddPassTab(pass, false);
        BindPass(pass);
    }
    // Selecting before the handlers are added keeps this first selection from being written back
    // to the document by OnControlChanged.
    SelectPassTab(document->GetSelectedPassIndex());
    document->mPassAddedEvent.AddHandler(PassHandler(this, &ZTEditorDocumentView::OnPassAdded));
    document->mPassRemovedEvent.AddHandler(PassHandler(this, &ZTEditorDocumentView::OnPassRemoved));
    document->mPassesSwappedEvent.AddHandler(SwapHandler(this, &ZTEditorDocumentView::OnPassesSwapped));
    document->mSelectedPassEvent.AddHandler(Handler(this, &ZTEditorDocumentView::OnPassSelected));
    mSelectionChangedEvent.AddHandler(Handler(this, &ZTEditorDocumentView::OnControlChanged));
    if (v::NotificationCenter* center = Center())
        center->AddObserver(v::NotificationHandler<ZTEditorDocumentView, v::ConfigNotification>(
            this, &ZTEditorDocumentView::OnConfigNotification));
}

// Undoes the constructor's registrations. The document is reached through a link that may already
// be empty, in which case there is nothing left to unhook from it or its passes.
ZTEditorDocumentView::~ZTEditorDocumentView()
{
    if (v::NotificationCenter* center = Center())
        center->RemoveObserver(v::NotificationHandler<ZTEditorDocumentView, v::ConfigNotification>(
            this, &ZTEditorDocumentView::OnConfigNotification));
    // Passes and the document may outlive the editor (a closed tab, a deferred deletion).
    if (ZTDocument* document = mDocument.Get()) {
        for (ZTPass* pass : document->GetPasses())
            UnbindPass(pass);
        document->mPassAddedEvent.RemoveHandler(PassHandler(this, &ZTEditorDocumentView::OnPassAdded));
        document->mPassRemovedEvent.RemoveHandler(PassHandler(this, &ZTEditorDocumentView::OnPassRemoved));
        document->mPassesSwappedEvent.RemoveHandler(SwapHandler(this, &ZTEditorDocumentView::OnPassesSwapped));
        document->mSelectedPassEvent.RemoveHandler(Handler(this, &ZTEditorDocumentView::OnPassSelected));
    }
    if (mAddButton)
        mAddButton->mActionEvent.RemoveHandler(ActionHandler(this, &ZTEditorDocumentView::OnAddButton));
    mDocument.Set(nullptr);
}

// Must stay the mirror of UnbindPass: a handler added here and not removed there would outlive
// this view on the pass.
void ZTEditorDocumentView::BindPass(ZTPass* pass)
{
    pass->mEnabledEvent.AddHandler(Handler(this, &ZTEditorDocumentView::OnPassEnabled));
    pass->mLabelEvent.AddHandler(Handler(this, &ZTEditorDocumentView::OnPassLabel));
}

void ZTEditorDocumentView::UnbindPass(ZTPass* pass)
{
    pass->mEnabledEvent.RemoveHandler(Handler(this, &ZTEditorDocumentView::OnPassEnabled));
    pass->mLabelEvent.RemoveHandler(Handler(this, &ZTEditorDocumentView::OnPassLabel));
}

// Null while the tab still holds its placeholder, so callers can tell whether the editor has been
// made.
ZTEditorPassView* ZTEditorDocumentView::GetPassView(size_t index) const
{
    return dynamic_cast<ZTEditorPassView*>(GetTabContent(index));
}

// Returns the tab's editor, making it on first use. Repeated calls are cheap and give the same
// editor; null means there is no such tab or its pass has left the document.
ZTEditorPassView* ZTEditorDocumentView::MakePassView(size_t index)
{
    v::GUIView* page = GetTabContent(index);
    if (!page)
        return nullptr;
    if (auto* made = dynamic_cast<ZTEditorPassView*>(page))
        return made;
    // Only a pass this document still holds: the property is a raw address.
    const int64_t passIndex = IndexOfPass(reinterpret_cast<const void*>(
        static_cast<intptr_t>(page->GetProperty<int64_t>(kPassProperty, 0))));
    if (passIndex < 0)
        return nullptr;
    auto* editor = new ZTEditorPassView(mDocument.Get()->GetPasses()[static_cast<size_t>(passIndex)]);
    editor->SetFlag(v::GUIView::FLAG_FOCUS_GROUP, true);
    // Copied before the placeholder is removed, since the page may not survive that. The editor
    // then goes in at the same index, which keeps contents and tab buttons paired.
    editor->SetVisible(page->IsVisible());
    mContentArea->RemoveViewAt(index);
    mContentArea->InsertView(index, editor);
    editor->Release();
    return editor;
}

void ZTEditorDocumentView::SelectPassTab(size_t index)
{
    // The editor is made first, so that the tab switch shows it and not the empty placeholder.
    MakePassView(index);
    SetSelectedTab(static_cast<int32_t>(index));
}

// An editor made by MakePassView carries no pass property, hence the two ways to look. The address
// from a placeholder is not checked against the document, so compare the result but do not
// dereference it without IndexOfPass.
ZTPass* ZTEditorDocumentView::PassOfTab(size_t index) const
{
    if (const ZTEditorPassView* editor = GetPassView(index))
        return editor->GetPass();
    const v::GUIView* page = GetTabContent(index);
    return page ? reinterpret_cast<ZTPass*>(static_cast<intptr_t>(page->GetProperty<int64_t>(kPassProperty, 0)))
                : nullptr;
}

void ZTEditorDocumentView::AddPassTab(ZTPass* pass, bool withEditor)
{
    // The "+" button sits in the strip as its last tab, so it is taken out, the pass's tab is
    // appended and a new "+" follows: [A, +] becomes [A], [A, B], then [A, B, +]. On the first
    // call the strip is empty and nothing is removed.
    if (mAddButton) {
        mAddButton->mActionEvent.RemoveHandler(ActionHandler(this, &ZTEditorDocumentView::OnAddButton));
        mAddButton = nullptr;
    }
    if (mTabBar->GetTabCount() > 0)
        mTabBar->RemoveTab(mTabBar->GetTabCount() - 1);

    v::GUIView* page = withEditor ? new ZTEditorPassView(pass) : new v::GUIView();
    page->mProperties[kPassProperty] = static_cast<int64_t>(reinterpret_cast<intptr_t>(pass));
    AddTab(pass->GetLabel(), page);
    page->Release();

    auto* check = new v::GUICheckbox(pass->IsEnabled());
    check->mName = kCheckName;
    // Cast to ZTMappable before the address becomes a number: with more than one base it can
    // differ from the ZTPass address, and the number alone cannot be adjusted later. The "pass"
    // property below keeps the ZTPass address, which is the one IndexOfPass compares.
    const auto target = static_cast<int64_t>(reinterpret_cast<intptr_t>(static_cast<ZTMappable*>(pass)));
    check->mProperties["pass"] = static_cast<int64_t>(reinterpret_cast<intptr_t>(pass));
    check->SetSize(13.0f, 13.0f);
    check->SetMargins({0.0f, 0.0f, 5.0f, 0.0f});
    check->mBackgroundColor = {0.6f, 0.6f, 0.6f, 0.6f};
    check->mHoverColor = {0.7f, 0.7f, 0.7f, 0.7f};
    check->SetSizing({1, 1, 1.0f, 1.0f});
    check->SetAlignment({1, 2});
    check->mProperties[ZTMappingTag::TARGET] = target;
    check->mProperties[ZTMappingTag::FUNCTION] = static_cast<signed char>(1);
    check->mProperties[ZTMappingTag::MODE] = static_cast<int32_t>(ZTMappingMode::TOGGLE);
    check->mActionEvent.AddHandler(Handler(this, &ZTEditorDocumentView::OnControlChanged));
    // The last button is the new pass's tab only because "+" has not been put back yet.
    mTabBar->GetTabButtons().back()->AddView(check);
    check->Release();

    auto* add = new v::GUIButton();
    add->SetWidth(40.0f);
    add->mLabel->SetText("+");
    add->mLabel->SetFontSize(15);
    add->mActionEvent.AddHandler(ActionHandler(this, &ZTEditorDocumentView::OnAddButton));
    mTabBar->mStrip->AddView(add);
    add->Release();
    // A borrowed pointer, the strip holds the button; it is cleared above before the button is
    // removed.
    mAddButton = add;
}

// Only compares addresses and never reads through the pointer, so a stale one is harmless. Gives
// -1 when the pass is not in the document or the document is gone.
int64_t ZTEditorDocumentView::IndexOfPass(const void* pass) const
{
    ZTDocument* document = mDocument.Get();
    if (!document)
        return -1;
    const auto passes = document->GetPasses();
    for (size_t i = 0; i < passes.size(); ++i)
        if (passes[i] == pass)
            return static_cast<int64_t>(i);
    return -1;
}

bool ZTEditorDocumentView::OnPassAdded(void*, ZTPass*& pass)
{
    BindPass(pass);
    AddPassTab(pass);
    return false;
}

bool ZTEditorDocumentView::OnPassRemoved(void*, ZTPass*& pass)
{
    UnbindPass(pass);
    // The button row counts the add button after the tabs.
    const size_t count = mTabBar->GetTabButtons().size();
    // Written as i + 1 < count because count is unsigned and count - 1 would wrap at zero. With
    // three passes and "+" the count is 4 and i runs from 0 to 2.
    for (size_t i = 0; i + 1 < count; ++i) {
        if (PassOfTab(i) == pass) {
            RemoveTab(i);
            break;
        }
    }
    return false;
}

bool ZTEditorDocumentView::OnPassesSwapped(void*, std::pair<unsigned long, unsigned long>& indices)
{
    // The document's indices serve directly as tab indices, and swapping the tabs keeps that true.
    SwapTabs(indices.first, indices.second);
    return false;
}

// The opposite way to OnControlChanged: there the tab sets the document's index, here the
// document's index sets the tab. Each passes on the index the other side already has.
bool ZTEditorDocumentView::OnPassSelected(void*, v::VoidEventArg&)
{
    if (ZTDocument* document = mDocument.Get())
        SelectPassTab(document->GetSelectedPassIndex());
    return false;
}

bool ZTEditorDocumentView::OnPassEnabled(void* sender, v::VoidEventArg&)
{
    // The sender is taken for a ZTPass only after it was found in the document; the cast below
    // relies on that.
    const int64_t index = IndexOfPass(sender);
    if (index < 0)
        return false;
    v::GUIView* button = mTabBar->GetTabButton(static_cast<size_t>(index));
    if (auto* check = button ? dynamic_cast<v::GUICheckbox*>(button->FindChild(kCheckName)) : nullptr)
        check->SetChecked(static_cast<ZTPass*>(sender)->IsEnabled());
    return false;
}

bool ZTEditorDocumentView::OnPassLabel(void* sender, v::VoidEventArg&)
{
    const int64_t index = IndexOfPass(sender);
    if (index >= 0)
        mTabBar->SetTabTitle(static_cast<size_t>(index), static_cast<ZTPass*>(sender)->GetLabel());
    return false;
}

bool ZTEditorDocumentView::OnControlChanged(void* sender, v::VoidEventArg&)
{
    ZTDocument* document = mDocument.Get();
    if (!document)
        return false;
    // This handler serves two kinds of sender: the view itself when its selected tab changes, and
    // otherwise a pass's checkbox, which is what makes the cast further down valid. A negative
    // index means no tab is selected and leaves the document alone.
    if (sender == this) {
        if (GetSelectedIndex() >= 0) {
            MakePassView(static_cast<size_t>(GetSelectedIndex()));
            document->SetSelectedPassIndex(static_cast<uint64_t>(GetSelectedIndex()));
        }
        return false;
    }
    auto* check = static_cast<v::GUICheckbox*>(sender);
    // Only a pass this document still holds: the property is a raw address.
    const auto address = check->GetProperty<int64_t>("pass", 0);
    const int64_t index = IndexOfPass(reinterpret_cast<const void*>(static_cast<intptr_t>(address)));
    if (index >= 0)
        document->GetPasses()[static_cast<size_t>(index)]->SetEnabled(check->mChecked);
    return false;
}

bool ZTEditorDocumentView::OnAddButton(void*, bool& pressed)
{
    // Acts on the release, so the press is only marked as handled.
    if (pressed || !mAddButton)
        return true;
    // The button's position is relative to its parent, while the menu's anchor is wanted in window
    // coordinates; without a parent the position is used as it is.
    const glm::vec2 origin = mAddButton->GetParent()
                                 ? mAddButton->GetParent()->ConvertToWindow({mAddButton->GetX(), mAddButton->GetY()})
                                 : glm::vec2{mAddButton->GetX(), mAddButton->GetY()};
    const v::Rectangle<float> anchor{origin.x, origin.y, mAddButton->GetWidth(), mAddButton->GetHeight()};
    // The menu may outlive this view; the callback reaches it only while it lives.
    v::Link<v::GUIView> self(this);
    ZTEditorServices::Get().ShowAddPassMenu(mAddButton, anchor, [self](const std::string& item) {
        if (auto* view = dynamic_cast<ZTEditorDocumentView*>(self.Get()))
            view->OnAddMenu(item);
    });
    return true;
}

// Makes no tab itself: that is left to OnPassAdded, when the document reports the new pass. Items
// other than these two are ignored.
void ZTEditorDocumentView::OnAddMenu(const std::string& item)
{
    ZTDocument* document = mDocument.Get();
    if (!document)
        return;
    if (item == "renderpass_add")
        document->AddRenderPass();
    else if (item == "computepass_add")
        document->AddComputePass();
}

void ZTEditorDocumentView::OnConfigNotification(v::ConfigNotification* notification)
{
    // Reads the setting again from the configuration instead of taking a value from the
    // notification; other keys change nothing.
    if (notification && notification->mKey == kConfigEditorTabbar)
        mTabBar->SetVisible(ReadTabBarSetting());
}
