// The main window's root view: display modes, the editor toggle, the control panel and the saved layout.
#include "tests/src/ui/EditorTestSupport.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTNotification.h"

#include "v/gui/widgets/v_GUISplitView.h"
#include "v/gui/widgets/v_GUITabBar.h"
#include "v/gui/widgets/v_GUITabPanel.h"

namespace {

using zt_test::EditorApp;

// Counts the settings notifications the application's centre delivers.
struct ConfigCounter {
    // One entry per notification in order of arrival, repeats included, so an empty list means
    // nothing was posted.
    std::vector<std::string> keys;
    void OnConfig(v::ConfigNotification* notification) { keys.push_back(notification->mKey); }
};

class RootView : public EditorApp {
protected:
    // Goes through the setting and not through SetDisplayMode, so it also tests that the root view
    // follows the configuration. The turn lets the change arrive.
    void SetMode(int mode)
    {
        mApp->GetConfig().Set<int>(kConfigGeneralDisplayMode, mode);
        Turns(1);
    }
};

TEST_F(RootView, BuildsTheMenuBarOverTheContentAndTheControlPanel)
{
    ZTRootView* root = Root();
    ASSERT_EQ(root->GetChildren().size(), 2u);
    EXPECT_EQ(root->GetChildren()[0], root->mMenubar);
    EXPECT_EQ(root->GetChildren()[1], root->mMainSplit);
    EXPECT_EQ(root->mMenubar->GetHeight(), 24.0f);
    // The splits are nested: the main split has the third split on its first side and the control
    // panel on its second. The third split in turn holds the content area and the mapping panel.
    EXPECT_EQ(root->mMainSplit->mFirstPane->GetChildren()[0], root->mThirdSplit);
    EXPECT_EQ(root->mThirdSplit->mFirstPane->GetChildren()[0], root->mContentArea);
    EXPECT_EQ(root->mThirdSplit->mSecondPane->GetChildren()[0], root->mMappingView);
    EXPECT_FALSE(root->IsMappingPanelVisible());
    EXPECT_EQ(root->mMainSplit->mSecondPane->GetChildren()[0], root->mKontrolPanel);
    // The order counts: the output comes first and the editor second. The editor split exists
    // already, but has no place in the content area in this mode.
    EXPECT_EQ(root->mContentArea->GetChildren(),
              (std::vector<v::GUIView*>{root->mOutputView, root->mEditorTabPanel}));
    EXPECT_TRUE(root->mContentArea->GetFlag(v::GUIView::FLAG_CLIP));
    EXPECT_FALSE(root->mEditorTabPanel->mTabBar->IsVisible());
    EXPECT_EQ(root->mEditorSplit->GetSplitPosition(), 0.5f);
    EXPECT_EQ(root->mMainSplit->GetSplitPosition(), 0.75f);
    EXPECT_FALSE(root->IsFileBrowserVisible());
    EXPECT_FALSE(root->IsStockBrowserVisible());
    // One document tab, holding that document's editor.
    ASSERT_EQ(root->mEditorTabPanel->mTabBar->GetTabCount(), 1u);
    EXPECT_EQ(root->mEditorTabPanel->GetTabContent(0), DocumentView());
}

TEST_F(RootView, DisplayModesFollowTheSetting)
{
    ZTRootView* root = Root();
    SetMode(1);
    EXPECT_EQ(root->GetDisplayMode(), 1);
    EXPECT_EQ(root->mEditorSplit->GetOrientation(), 1);
    // In the split modes the split is the content area's only child, and the same editor and
    // output views move into its panes.
    EXPECT_EQ(root->mContentArea->GetChildren(), (std::vector<v::GUIView*>{root->mEditorSplit}));
    EXPECT_EQ(root->mEditorSplit->mFirstPane->GetChildren()[0], root->mEditorTabPanel);
    EXPECT_EQ(root->mEditorSplit->mSecondPane->GetChildren()[0], root->mOutputView);

    SetMode(2);
    EXPECT_EQ(root->GetDisplayMode(), 2);
    EXPECT_EQ(root->mEditorSplit->GetOrientation(), 0);

    // The editor toggle works only over the output, and writes nothing otherwise.
    ConfigCounter counter;
    auto* center = mApp->GetNotificationCenter();
    center->AddObserver(v::NotificationHandler<ConfigCounter, v::ConfigNotification>(&counter, &ConfigCounter::OnConfig));
    root->ToggleEditor();
    Turns(1);
    EXPECT_TRUE(root->mEditorTabPanel->IsVisible());
    EXPECT_TRUE(counter.keys.empty());

    // Unknown modes show mode 0: the split is emptied, output first, then the editor.
    for (int mode : {5, -1, 0}) {
        // Fills the split first. Without this step, the values after the first would start from
        // mode 0 and the emptying of the panes would go untested.
        SetMode(1);
        SetMode(mode);
        EXPECT_EQ(root->GetDisplayMode(), 0) << mode;
        EXPECT_TRUE(root->mEditorSplit->mFirstPane->GetChildren().empty());
        EXPECT_TRUE(root->mEditorSplit->mSecondPane->GetChildren().empty());
        EXPECT_EQ(root->mContentArea->GetChildren(),
                  (std::vector<v::GUIView*>{root->mOutputView, root->mEditorTabPanel}));
    }

    root->ToggleEditor();
    EXPECT_FALSE(root->mEditorTabPanel->IsVisible());
    // The fallback is the opposite of the expected value, so a missing setting can't pass for a
    // stored false.
    EXPECT_FALSE(mApp->GetConfig().Get<bool>(kConfigGeneralUiEditor, true));
    // Choosing a mode shows a hidden editor again.
    root->SetDisplayMode(0);
    EXPECT_TRUE(root->mEditorTabPanel->IsVisible());
    EXPECT_TRUE(mApp->GetConfig().Get<bool>(kConfigGeneralUiEditor, false));
    // The handler is built again from the same object and method to match the one added. It must
    // go before the counter, a local, goes out of scope.
    center->RemoveObserver(v::NotificationHandler<ConfigCounter, v::ConfigNotification>(&counter, &ConfigCounter::OnConfig));
}

TEST_F(RootView, StartsInTheStoredModeWithTheStoredLayout)
{
    // Starts the application again with these options. Root() is called anew each time, since a
    // pointer from before belongs to the previous run.
    Start({"--general.displayMode=2", "--general.ui.window.split.1=0.3", "--general.ui.editor=false"});
    EXPECT_EQ(Root()->GetDisplayMode(), 2);
    EXPECT_FLOAT_EQ(Root()->mEditorSplit->GetSplitPosition(), 0.3f);
    // Hiding the editor at start applies to the stacked mode only.
    EXPECT_TRUE(Root()->mEditorTabPanel->IsVisible());

    Start({"--general.ui.editor=false"});
    EXPECT_EQ(Root()->GetDisplayMode(), 0);
    EXPECT_FALSE(Root()->mEditorTabPanel->IsVisible());
}

TEST_F(RootView, TheControlPanelAndTheLayoutSettings)
{
    ZTRootView* root = Root();
    mApp->GetConfig().Set<bool>(kConfigGeneralUiKontrolpanel, false);
    Turns(1);
    EXPECT_FALSE(root->mMainSplit->mSecondPane->IsVisible());
    // The divider has to go with the pane, or a handle would remain with nothing beside it.
    EXPECT_FALSE(root->mMainSplit->mSplitter->IsVisible());
    mApp->GetConfig().Set<bool>(kConfigGeneralUiKontrolpanel, true);
    Turns(1);
    EXPECT_TRUE(root->mMainSplit->mSecondPane->IsVisible());

    ConfigCounter counter;
    auto* center = mApp->GetNotificationCenter();
    center->AddObserver(v::NotificationHandler<ConfigCounter, v::ConfigNotification>(&counter, &ConfigCounter::OnConfig));
    root->SaveLayout();
    // Lets pending notifications arrive, so that a missing key means it was never posted.
    Turns(1);
    // Unchanged positions post nothing, whatever the third split reads.
    EXPECT_TRUE(std::find(counter.keys.begin(), counter.keys.end(), kConfigGeneralUiWindowSplit1) == counter.keys.end());
    EXPECT_TRUE(std::find(counter.keys.begin(), counter.keys.end(), kConfigGeneralUiWindowSplit2) == counter.keys.end());
    root->mMainSplit->SetSplitPosition(0.6f);
    root->SaveLayout();
    // The position is a float and the setting a double: 0.6f is off by about 2e-8, hence the
    // tolerance.
    EXPECT_NEAR(mApp->GetConfig().Get<double>(kConfigGeneralUiWindowSplit2, 0.0), 0.6, 1e-6);
    center->RemoveObserver(v::NotificationHandler<ConfigCounter, v::ConfigNotification>(&counter, &ConfigCounter::OnConfig));

    // Browsers replace the control panel.
    root->ShowStockBrowser(true);
    EXPECT_TRUE(root->IsStockBrowserVisible());
    EXPECT_FALSE(root->mKontrolPanel->IsVisible());
    root->ShowFileBrowser(true);
    EXPECT_TRUE(root->IsFileBrowserVisible());
    // Only one browser shows at a time, so opening the second closes the first.
    EXPECT_FALSE(root->IsStockBrowserVisible());
}

TEST_F(RootView, TheMappingPanelToggleFlipsTheSettingThatDocksThePanel)
{
    ZTRootView* root = Root();
    auto* center = mApp->GetNotificationCenter();
    // The notification flips only the stored setting, and the panel follows that. One turn has to
    // cover both steps.
    center->PostNotification(new ZTToggleMappingPanelNotification());
    Turns(1);
    EXPECT_TRUE(mApp->GetConfig().Get<bool>(kConfigGeneralUiMappingpanel, false));
    EXPECT_TRUE(root->IsMappingPanelVisible());
    EXPECT_TRUE(root->mThirdSplit->mSplitter->IsVisible());
    root->mThirdSplit->SetSplitPosition(0.4f);
    root->SaveLayout();
    EXPECT_NEAR(mApp->GetConfig().Get<double>(kConfigGeneralUiWindowSplit3, 0.0), 0.4, 1e-6);

    center->PostNotification(new ZTToggleMappingPanelNotification());
    Turns(1);
    EXPECT_FALSE(mApp->GetConfig().Get<bool>(kConfigGeneralUiMappingpanel, true));
    EXPECT_FALSE(root->IsMappingPanelVisible());
    EXPECT_FALSE(root->mThirdSplit->mSplitter->IsVisible());
}

TEST_F(RootView, ClosingATabRemovesOnlyADocumentItFinds)
{
    mApp->AddDocument(ZTDocument::CreateDefault());
    ZTRootView* root = Root();
    // A close box whose parent is no tab button: the handler must find no document for it and
    // leave both open.
    v::GUIView stranger;
    v::GUIView box;
    stranger.AddView(&box);
    v::VoidEventArg arg;
    root->OnDocumentTabClose(&box, arg);
    EXPECT_EQ(mApp->GetDocuments().size(), 2u);

    auto* button = root->mEditorTabPanel->mTabBar->GetTabButton(1);
    auto* closeBox = new v::GUIView();
    button->AddView(closeBox);
    // The box is still used after this Release, so it lives on through the button it was added to.
    closeBox->Release();
    root->OnDocumentTabClose(closeBox, arg);
    EXPECT_EQ(mApp->GetDocuments().size(), 1u);
    // Both views are locals and box, declared later, is destroyed first. It is taken out by hand
    // so that stranger isn't left with a destroyed child.
    stranger.RemoveView(&box);
}

} // namespace
