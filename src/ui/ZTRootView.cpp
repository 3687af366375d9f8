/*
 * Assembles the main window from panels supplied by registered makers, and passes commands, tab
 * selections and settings changes on to them. The main split sets the third split beside the
 * control panel, the third split sets the content area over the mapping panel, and SetDisplayMode
 * rearranges the editor and the output inside the content area. Makers have to be registered
 * before a root view is constructed, since the constructor reads them once. Settings notifications
 * drive the display mode and the visibility of the mapping and control panels, and SaveLayout
 * writes the split positions back.
 */
#include "ui/ZTRootView.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTNotification.h"
#include "app/ZTUtil.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "ui/editor/ZTEditorDocumentView.h"
#include "ui/editor/ZTEditorPassView.h"
#include "ui/editor/ZTEditorServices.h"
#include "ui/editor/ZTEditorShaderStageView.h"
#include "ui/ZTMenubar.h"

#include "v/app/application/v_App.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUISplitView.h"
#include "v/gui/widgets/v_GUITabBar.h"
#include "v/gui/widgets/v_GUITabPanel.h"

namespace {

constexpr float kMenubarHeight = 24.0f;
const v::ColorRGBA kBarBackground{0.0f, 0.0f, 0.0f, 0.25f};
const v::ColorRGBA kTransparent{0.0f, 0.0f, 0.0f, 0.0f};
const v::Sizing kStretch{2, 2, 1.0f, 1.0f};

// Needs an existing application. Center below, which the destructor uses too, copes without one.
v::Config& Settings()
{
    return v::App::GetInstance()->GetConfig();
}

v::NotificationCenter* Center()
{
    v::App* app = v::App::GetInstance();
    return app ? app->GetNotificationCenter() : nullptr;
}

// An unset maker and a maker that returns null both lead to a default-constructed T, so the result
// is never null. Without a control panel maker, for example, the root view gets a plain
// ZTKontrolPanel whose minimum width is 0.
template <class T>
T* MakeOr(const std::function<T*()>& maker)
{
    T* made = maker ? maker() : nullptr;
    return made ? made : new T();
}

// Empties a split pane and gives it one view.
void SetPane(v::GUIView* pane, v::GUIView* view)
{
    pane->RemoveAllViews();
    pane->AddView(view);
}

using RootConfigHandler = v::NotificationHandler<ZTRootView, v::ConfigNotification>;
using RootFocusHandler = v::NotificationHandler<ZTRootView, ZTEditorFocusNotification>;

} // namespace

ZTRootPanelMakers& ZTRootPanelMakers::Get()
{
    // Created on the first call, so makers can be registered before any root view exists.
    static ZTRootPanelMakers makers;
    return makers;
}

void ZTRootView::Install()
{
    ZTRootPanelMakers& makers = ZTRootPanelMakers::Get();
    // A menu bar maker registered earlier stays in force.
    if (!makers.mMenubar)
        makers.mMenubar = []() -> ZTMenubarPanel* { return new ZTMenubar(); };
    // Only stores a maker. The root view is built when the maker is called, so panels registered
    // after Install but before that call are still picked up.
    ZTGetShellParts().mRootView = []() -> ZTRootViewInterface* {
        auto* root = new ZTRootView();
        // Mode 0 is the constructed one; choosing it again would store the editor as shown before the
        // application reads whether it was hidden.
        const int mode = Settings().Get<int>(kConfigGeneralDisplayMode, 0);
        // Any other stored value keeps the constructed mode 0.
        if (mode == 1 || mode == 2)
            root->SetDisplayMode(mode);
        return root;
    };
}

ZTRootView::ZTRootView()
{
    auto* layout = new v::GUILayoutVertical();
    layout->SetSpacing({0.0f, 1.0f});
    layout->SetDefaultSizing({2, 0, 1.0f, 1.0f});
    SetLayout(layout);

    const ZTRootPanelMakers& makers = ZTRootPanelMakers::Get();
    mMenubar = MakeOr(makers.mMenubar);
    mMenubar->LoadRecent();
    mMenubar->SetHeight(kMenubarHeight);
    AddView(mMenubar);
    // The view tree now holds the menu bar, so the creation reference is given up; mMenubar stays
    // valid as a plain pointer.
    mMenubar->Release();

    mOutputView = MakeOr(makers.mOutputView);
    // No Release follows, because the owner takes over the creation reference. This keeps the view
    // alive while SetDisplayMode has it out of the tree.
    mHeldOutputView.reset(mOutputView);
    mKontrolPanel = MakeOr(makers.mKontrolPanel);
    mHeldKontrolPanel.reset(mKontrolPanel);
    mMappingView = MakeOr(makers.mMappingView);
    mHeldMappingView.reset(mMappingView);
    mFileBrowser = MakeOr(makers.mFileBrowser);
    mFileBrowser->SetVisible(false);
    mHeldFileBrowser.reset(mFileBrowser);
    mStockBrowser = MakeOr(makers.mStockBrowser);
    mStockBrowser->SetVisible(false);
    mHeldStockBrowser.reset(mStockBrowser);

    mEditorTabPanel = new v::GUITabPanel();
    mHeldEditorTabPanel.reset(mEditorTabPanel);
    mEditorTabPanel->mContentArea->mBackgroundColor = kTransparent;
    mEditorTabPanel->mTabBar->SetBackgroundColor(kBarBackground);
    mEditorTabPanel->mTabBar->SetSelectedColor(ZTUtil::kColorGrey37);
    mEditorTabPanel->mSelectionChangedEvent.AddHandler(
        v::EventHandler<ZTRootView, v::VoidEventArg>(this, &ZTRootView::OnTabSelected));
    mEditorTabPanel->mTabBar->SetVisible(false);

    mContentArea = new v::GUIView();
    mHeldContentArea.reset(mContentArea);
    auto* stack = new v::GUILayoutStack();
    stack->SetDefaultSizing(kStretch);
    mContentArea->SetLayout(stack);
    mContentArea->SetSizing(kStretch);
    // The order makes display mode 0: the editor is added after the output and so lies over it.
    // SetDisplayMode has to add them in the same order.
    mContentArea->AddView(mOutputView);
    mContentArea->AddView(mEditorTabPanel);
    mContentArea->SetFlag(FLAG_CLIP, true);

    const v::Config& settings = Settings();
    // Not placed in the tree here, as mode 0 does without it. It exists in every mode all the
    // same, so SaveLayout can read its position at any time.
    mEditorSplit = new v::GUISplitView();
    mHeldEditorSplit.reset(mEditorSplit);
    mEditorSplit->SetSplitPosition(static_cast<float>(settings.Get<double>(kConfigGeneralUiWindowSplit1, 0.5)));

    mMainSplit = new v::GUISplitView();
    mMainSplit->SetSizing(kStretch);
    mMainSplit->SetSplitPosition(static_cast<float>(settings.Get<double>(kConfigGeneralUiWindowSplit2, 0.75)));
    // The editor side gives way before the control panel's rows would be cut.
    mMainSplit->SetMinimumLength(1, mKontrolPanel->GetMinimumWidth());

    mThirdSplit = new v::GUISplitView();
    mThirdSplit->SetSizing(kStretch);
    mThirdSplit->SetSplitPosition(static_cast<float>(settings.Get<double>(kConfigGeneralUiWindowSplit3, 0.75)));

    // The mapping panel docks under the editor and output, beside the control panel.
    mThirdSplit->SetOrientation(1);
    SetPane(mThirdSplit->mFirstPane, mContentArea);
    SetPane(mThirdSplit->mSecondPane, mMappingView);
    SetPane(mMainSplit->mFirstPane, mThirdSplit);
    mThirdSplit->Release();
    SetPane(mMainSplit->mSecondPane, mKontrolPanel);
    AddView(mMainSplit);
    mMainSplit->Release();
    // Comes after the panes are filled because it works on the third split's second pane and
    // splitter.
    ShowMappingPanel(settings.Get<bool>(kConfigGeneralUiMappingpanel, false));

    // Without a notification center the window still works, but it does not follow later settings
    // changes.
    if (v::NotificationCenter* center = Center()) {
        center->AddObserver(RootFocusHandler(this, &ZTRootView::OnEditorFocusNotification));
        center->AddObserver(RootConfigHandler(this, &ZTRootView::OnConfigNotification));
    }
}

ZTRootView::~ZTRootView()
{
    // The center can be gone by now. The handlers built here must name the same object and methods
    // as those the constructor added.
    if (v::NotificationCenter* center = Center()) {
        center->RemoveObserver(RootFocusHandler(this, &ZTRootView::OnEditorFocusNotification));
        center->RemoveObserver(RootConfigHandler(this, &ZTRootView::OnConfigNotification));
    }
    // The tab panel is still alive at this point, since mHeldEditorTabPanel is destroyed only
    // after this body.
    mEditorTabPanel->mSelectionChangedEvent.RemoveHandler(
        v::EventHandler<ZTRootView, v::VoidEventArg>(this, &ZTRootView::OnTabSelected));
}

// Tab indexes double as document indexes: OnTabSelected and OnDocumentTabClose pass them to
// ZTEditorServices unchanged. Tabs therefore have to be added and removed in step with the
// documents.
void ZTRootView::AddDocumentTab(ZTDocument* document)
{
    if (!document)
        return;
    auto* editor = new ZTEditorDocumentView(document);
    mEditorTabPanel->AddTab(document->GetName(), editor);
    editor->Release();
}

void ZTRootView::RemoveDocumentTab(size_t index)
{
    mEditorTabPanel->RemoveTab(index);
}

void ZTRootView::SelectDocumentTab(size_t index)
{
    mEditorTabPanel->SetSelectedTab(static_cast<int32_t>(index));
}

void ZTRootView::SetControlPanelDocument(ZTDocument* document)
{
    mKontrolPanel->SetDocument(document);
}

ZTEditorDocumentView* ZTRootView::FindEditorDocumentView(ZTDocument* document) const
{
    if (!document)
        return nullptr;
    const size_t count = mEditorTabPanel->mContentArea->GetChildren().size();
    for (size_t i = 0; i < count; ++i) {
        // Tabs that hold some other kind of view turn into null and are skipped.
        auto* view = dynamic_cast<ZTEditorDocumentView*>(mEditorTabPanel->GetTabContent(i));
        if (view && view->GetDocument() == document)
            return view;
    }
    return nullptr;
}

// Goes from document to pass to stage, and a null at any step carries through to the result.
ZTEditorShaderStageView* ZTRootView::FindEditorStageView(ZTDocument* document, size_t passIndex, size_t slot) const
{
    ZTEditorDocumentView* editor = FindEditorDocumentView(document);
    ZTEditorPassView* passView = editor ? editor->GetPassView(passIndex) : nullptr;
    return passView ? passView->GetStageView(slot) : nullptr;
}

v::GUIView* ZTRootView::FindEditorStageView(ZTDocument* document)
{
    if (!document)
        return nullptr;
    const auto passes = document->GetPasses();
    const uint64_t passIndex = document->GetSelectedPassIndex();
    // Covers a document without passes as well: with no passes, even index 0 is out of range.
    if (passIndex >= passes.size())
        return nullptr;
    return FindEditorStageView(document, passIndex, passes[passIndex]->GetSelectedShaderStageIndex());
}

// Asks for an editor in every slot of every pass and skips the slots that have none. A null
// document counts as zero passes, so nothing is committed.
void ZTRootView::CommitStageEditors(ZTDocument* document)
{
    const size_t passCount = document ? document->GetPasses().size() : 0;
    for (size_t pass = 0; pass < passCount; ++pass)
        for (size_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot)
            if (ZTEditorShaderStageView* editor = FindEditorStageView(document, pass, slot))
                editor->CommitToStage();
}

// Takes every view out of its old place before putting it into the new one, so none sits in two
// parents. The editor panel, the output view and the split survive this only through the
// references the root view holds.
void ZTRootView::SetDisplayMode(int32_t mode)
{
    // Every mode change shows the editor again and stores that. In modes 1 and 2 ToggleEditor does
    // nothing, so an editor hidden before the change could not be brought back with it.
    Settings().Set<bool>(kConfigGeneralUiEditor, true);
    mEditorTabPanel->SetVisible(true);
    mEditorSplit->mFirstPane->RemoveAllViews();
    mEditorSplit->mSecondPane->RemoveAllViews();
    mContentArea->RemoveAllViews();
    if (mode == 1 || mode == 2) {
        mDisplayMode = mode;
        // Orientation 1 stacks the panes, as in the third split, which puts the editor above the
        // output in mode 1; mode 2 sets them side by side.
        mEditorSplit->SetOrientation(mode == 1 ? 1 : 0);
        SetPane(mEditorSplit->mFirstPane, mEditorTabPanel);
        SetPane(mEditorSplit->mSecondPane, mOutputView);
        mContentArea->AddView(mEditorSplit);
    } else {
        // Any value other than 1 or 2 ends here, so a mode of 5 is recorded as 0.
        mDisplayMode = 0;
        mContentArea->AddView(mOutputView);
        mContentArea->AddView(mEditorTabPanel);
    }
}

void ZTRootView::ToggleEditor()
{
    // In modes 1 and 2 the editor has a pane of its own instead of covering the output, and it
    // stays shown.
    if (mDisplayMode != 0)
        return;
    const bool wasVisible = mEditorTabPanel->IsVisible();
    mEditorTabPanel->SetVisible(!wasVisible);
    Settings().Set<bool>(kConfigGeneralUiEditor, !wasVisible);
    // Only needed when the editor comes back into view, not when it is hidden.
    if (!wasVisible)
        ZTEditorServices::Get().ReselectStage();
}

void ZTRootView::SaveLayout()
{
    v::Config& settings = Settings();
    settings.Set<double>(kConfigGeneralUiWindowSplit1, mEditorSplit->GetSplitPosition());
    settings.Set<double>(kConfigGeneralUiWindowSplit2, mMainSplit->GetSplitPosition());
    settings.Set<double>(kConfigGeneralUiWindowSplit3, mThirdSplit->GetSplitPosition());
    mKontrolPanel->SavePreviewHeights();
    if (mMenubar)
        mMenubar->SaveRecent();
}

// The browser and the control panel take turns: showing one hides the other. The stock browser is
// hidden either way, so passing false closes both browsers and brings the control panel back.
// ShowStockBrowser mirrors this.
void ZTRootView::ShowFileBrowser(bool show)
{
    mKontrolPanel->SetVisible(!show);
    mFileBrowser->SetVisible(show);
    mStockBrowser->SetVisible(false);
}

void ZTRootView::ShowStockBrowser(bool show)
{
    mKontrolPanel->SetVisible(!show);
    mStockBrowser->SetVisible(show);
    mFileBrowser->SetVisible(false);
}

void ZTRootView::BeginOpen(int32_t fileType, ZTFileNotification* request)
{
    // The browser receives its request before it is shown.
    mFileBrowser->BeginOpen(fileType, request);
    ShowFileBrowser(true);
}

void ZTRootView::BeginSave(int32_t fileType, const std::string& name, ZTFileNotification* request)
{
    mFileBrowser->BeginSave(fileType, name, request);
    ShowFileBrowser(true);
}

void ZTRootView::ShowMappingPanel(bool show)
{
    mThirdSplit->mSecondPane->SetVisible(show);
    // The splitter goes with its pane; otherwise a divider would remain with nothing behind it.
    mThirdSplit->mSplitter->SetVisible(show);
}

bool ZTRootView::IsMappingPanelVisible() const
{
    return mThirdSplit->mSecondPane->IsVisible();
}

bool ZTRootView::IsFileBrowserVisible() const
{
    return mFileBrowser->IsVisible();
}

bool ZTRootView::IsStockBrowserVisible() const
{
    return mStockBrowser->IsVisible();
}

// Acts when a button is let go, not when it is pressed, and picks the command by the sender's
// name. Most commands are posted as notifications for others to carry out; only the stock browser
// is opened directly. Names that match nothing are ignored.
void ZTRootView::OnCommand(v::GUIView* sender, bool pressed)
{
    if (pressed || !sender)
        return;
    v::App* app = v::App::GetInstance();
    v::NotificationCenter* center = Center();
    const std::string& name = sender->mName;
    if (name == "interface" && center)
        center->PostNotification(new ZTToggleInterfaceNotification());
    else if (name == "editor" && center)
        center->PostNotification(new ZTToggleEditorNotification());
    else if (name == "new" && center)
        center->PostNotification(new v::NewNotification());
    else if (name == "save")
        app->PostNotification(new ZTFileNotification(v::FileNotification::kSave, "", ZTFileType::PROJECT));
    else if (name == "load")
        app->PostNotification(new ZTFileNotification(v::FileNotification::kOpen, "", ZTFileType::NONE));
    else if (name == "stock")
        ShowStockBrowser(true);
    else if (name == "settings" && center)
        center->PostNotification(new v::PreferencesNotification(""));
}

bool ZTRootView::OnTabSelected(void*, v::VoidEventArg&)
{
    // The index is negative when no tab is selected, and the cast to size_t would turn -1 into a
    // huge document index.
    if (mEditorTabPanel->GetSelectedIndex() >= 0)
        ZTEditorServices::Get().SelectDocument(static_cast<size_t>(mEditorTabPanel->GetSelectedIndex()));
    return true;
}

// The sender is the close box, which must be a view, and its parent is the tab button. The
// position of that button in the tab bar is the document's index.
bool ZTRootView::OnDocumentTabClose(void* sender, v::VoidEventArg&)
{
    const v::GUIView* parent = sender ? static_cast<v::GUIView*>(sender)->GetParent() : nullptr;
    const auto& buttons = mEditorTabPanel->mTabBar->GetTabButtons();
    for (size_t i = 0; parent && i < buttons.size(); ++i) {
        if (buttons[i] == parent) {
            ZTEditorServices::Get().RemoveDocument(i);
            // Leaves at once, so the button list is not read again after the document has been
            // removed.
            break;
        }
    }
    return true;
}

void ZTRootView::OnConfigNotification(v::ConfigNotification* notification)
{
    if (!notification)
        return;
    if (notification->mKey == kConfigGeneralDisplayMode) {
        const int mode = Settings().Get<int>(kConfigGeneralDisplayMode, 0);
        // Skips a mode that is already shown, since SetDisplayMode would rebuild the content area
        // and store the editor as visible.
        if (mode != mDisplayMode)
            SetDisplayMode(mode);
    } else if (notification->mKey == kConfigGeneralUiMappingpanel) {
        ShowMappingPanel(Settings().Get<bool>(kConfigGeneralUiMappingpanel, false));
    } else if (notification->mKey == kConfigGeneralUiKontrolpanel) {
        const bool shown = Settings().Get<bool>(kConfigGeneralUiKontrolpanel, false);
        mMainSplit->mSecondPane->SetVisible(shown);
        mMainSplit->mSplitter->SetVisible(shown);
    }
}

void ZTRootView::OnEditorFocusNotification(ZTEditorFocusNotification*) {}
