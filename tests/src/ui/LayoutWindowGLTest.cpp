// What a person sees of the menus, tabs and dialogs in the program's window, in both languages: texts
// that show whole (read from the GUI's own frame report), Escape through a cascade of menus, the stage
// tab strip of a small window, and the example comments in the comments dialog.
#include "app/ZTLocalization.h"
#include "app/ZTNotification.h"
#include "app/Zentrope.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "project/ZTLoader.h"
#include "project/ZTStockProjects.h"
#include "tests/src/ui/WindowAppSupport.h"
#include "tests/support/XServerForTheProgram.h"
#include "tests/support/XSession.h"
#include "ui/dialogs/ZTAboutView.h"
#include "ui/dialogs/ZTDialogComments.h"
#include "ui/editor/ZTEditorPassView.h"
#include "ui/options/ZTOptionsView.h"
#include "ui/ZTMenubar.h"
#include "ui/ZTRootView.h"

#include "v/app/displays/v_Display.h"
#include "v/core/files/v_Util.h"
#include "v/core/notifications/v_Notification.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUIFrameReport.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIScrollbar.h"
#include "v/gui/widgets/v_GUITabBar.h"
#include "v/gui/widgets/v_GUITabPanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Named, so that the unity build keeps these helpers apart from the other window tests'.
namespace layoutwindow {
namespace {

// The "cut" lines of a frame report: texts wider than their place.
std::vector<std::string> CutTexts(const std::string& report)
{
    std::vector<std::string> cut;
    std::istringstream lines(report);
    std::string line;
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test. A report without such lines gives an empty list, and comparing with an empty
    // list makes a failing test print the cut texts themselves.
    while (std::getline(lines, line))
        if (line.rfind("cut ", 0) == 0)
            cut.push_back(line);
    return cut;
}

// Searches the view tree depth first, the view itself before its children and the children in
// order, and returns the first match or null. The view passed in must not be null.
template <class T>
T* FindVisible(v::GUIView* view)
{
    // A hidden view ends the search for its whole branch, so a visible child inside a hidden panel
    // is not found.
    if (!view->IsVisible())
        return nullptr;
    if (auto* found = dynamic_cast<T*>(view))
        return found;
    for (v::GUIView* child : view->GetChildren())
        if (T* found = FindVisible<T>(child))
            return found;
    return nullptr;
}

// SetUp only checks the X server. Each test calls Start itself, because the window size and the
// language are chosen when the program starts.
class LayoutWindow : public zt_test::WindowAppFixture {
protected:
    void SetUp() override { ASSERT_TRUE(zt_test::ProgramXServer::Get().IsRunning()) << "Xvfb did not start"; }

    void TearDown() override
    {
        // TearDown also runs after a fatal failure, so a program left open in the middle of a test
        // is stopped here.
        StopWindowApp();
        // The language holds for the process: later tests expect English.
        ZTSetLanguage(ZTLanguage::ENGLISH);
    }

    // Can be called again within a test, since it stops the running program first. Its assertions
    // leave only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop there too.
    // Views and menus fetched before a restart must be fetched again.
    void Start(int width, int height, int language = ZTLanguage::ENGLISH)
    {
        StopWindowApp();
        ASSERT_NO_FATAL_FAILURE(StartWindowApp(
            {.width = width, .height = height,
             .settings = {"--general.update=false", "--general.lang=" + std::to_string(language)}}));
        ASSERT_TRUE(mWindow->Settle());
    }

    ZTRootView* Root() const { return dynamic_cast<ZTRootView*>(mApp->GetRootView()); }
    ZTMenubar* Menubar() const { return dynamic_cast<ZTMenubar*>(Root()->mMenubar); }

    // The settled window as the GUI reports it, and as a picture beside the test program.
    std::string Report(const std::string& picture = "")
    {
        // Settling comes first so that both the picture and the report show the finished layout.
        // These checks are EXPECT because the fatal ASSERT forms cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(mWindow->Settle());
        if (!picture.empty()) {
            EXPECT_FALSE(mWindow->Save("layout-window-" + picture).empty()) << picture;
        }
        v::GUIFrameReport report;
        report.Update(*mApp->GetGUI());
        return report.GetText();
    }

    void Click(const v::GUIView* view)
    {
        // A failed assertion returns from Click only: the test is marked as failed, but the caller
        // carries on.
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(mWindow->Click(view));
    }

    // Whether the pass editor in front shows its selected stage tab inside its strip.
    bool SelectedStageTabShows()
    {
        auto* editor = FindVisible<ZTEditorPassView>(Root());
        if (!editor || !editor->mTabBar->IsVisible())
            return false;
        v::GUITabBar* bar = editor->mTabBar;
        // With nothing selected the index is negative, and casting it to size_t would give a huge
        // number. It is raised to 0 for this lookup, and the next check then rejects the negative
        // index.
        const v::GUIView* tab = bar->GetTabButton(size_t(std::max(0, bar->GetSelectedIndex())));
        if (!tab || bar->GetSelectedIndex() < 0)
            return false;
        // Both left edges are converted to window coordinates, so they can be compared although
        // the tab and the scroll area sit at different places in the view tree.
        const float left = tab->ConvertToWindow({tab->GetX(), 0.0f}).x;
        const float areaLeft = bar->mScrollArea->ConvertToWindow({bar->mScrollArea->GetX(), 0.0f}).x;
        // Half a pixel of rounding is allowed on each side. With an area from 100 to 300, a tab at
        // 99.6 that is 80 wide shows, while one at 230 ends at 310 and does not.
        return left >= areaLeft - 0.5f && left + tab->GetWidth() <= areaLeft + bar->mScrollArea->GetWidth() + 0.5f;
    }
};

// Each menu of the bar opens with its submenus one after the other, as a person walks through them.
TEST_F(LayoutWindow, EveryMenuTabAndButtonShowsItsWholeTextInBothLanguages)
{
    for (const int language : {ZTLanguage::ENGLISH, ZTLanguage::JAPANESE}) {
        // The tag goes into the picture names, so the pictures of the second language do not
        // replace those of the first.
        const std::string tag = language == ZTLanguage::ENGLISH ? "en" : "ja";
        SCOPED_TRACE(tag);
        ASSERT_NO_FATAL_FAILURE(Start(1280, 720, language));
        EXPECT_EQ(CutTexts(Report("window-" + tag)), std::vector<std::string>{});

        ZTMenubar* bar = Menubar();
        v::GUI* gui = mApp->GetGUI();
        // The order must match the titles in the bar, because the loop below uses the same index
        // for the menu and for GetTitle. Each menu is paired with the submenus to open from it.
        const std::vector<std::pair<v::GUIMenu*, std::vector<v::GUIMenu*>>> menus = {
            {bar->mFileMenu.get(), {bar->mOpenRecentMenu.get(), bar->mExportMenu.get()}},
            {bar->mEditMenu.get(), {bar->mFindMenu.get()}},
            {bar->mFormatMenu.get(), {bar->mFontMenu.get()}},
            {bar->mViewMenu.get(), {bar->mEditorMenu.get(), bar->mWindowLayoutMenu.get(), bar->mExternalDisplayMenu.get()}},
            {bar->mHelpMenu.get(), {bar->mExamplesMenu.get()}},
        };
        std::vector<v::GUIMenu*> examples;
        for (const auto& group : bar->mExampleGroups)
            examples.push_back(group.get());
        for (size_t m = 0; m < menus.size(); ++m) {
            const v::GUILabel* title = bar->GetTitle(m);
            const glm::vec2 at = title->ConvertToWindow({title->GetX(), title->GetY()});
            // The title's rectangle in window coordinates is the anchor, so the menu opens under
            // its own title as it would after a click.
            gui->ShowPopup(menus[m].first, bar, {at.x, at.y, title->GetWidth(), title->GetHeight()},
                           v::GUI::POPUP_BELOW, true);
            std::vector<v::GUIMenu*> submenus = menus[m].second;
            // The example groups are appended after the Examples menu, so their parent is already
            // open when their turn comes.
            if (menus[m].first == bar->mHelpMenu.get())
                submenus.insert(submenus.end(), examples.begin(), examples.end());
            const std::string name = title->GetText();
            // Index 3 is the View menu, the only one saved as a picture here. The others pass an
            // empty name, which skips saving.
            EXPECT_EQ(CutTexts(Report(m == 3 ? "view-menu-" + tag : "")), std::vector<std::string>{}) << name;
            for (v::GUIMenu* submenu : submenus) {
                // The group menus, named "stock", hang under the Examples menu, and the other
                // submenus hang under the menu of the bar. The Examples menu is tested first, so
                // it can never become its own parent.
                const v::GUIMenu* parent = submenu == bar->mExamplesMenu.get() || submenu->mName != "stock"
                                               ? menus[m].first
                                               : bar->mExamplesMenu.get();
                gui->ShowPopup(submenu, const_cast<v::GUIMenu*>(parent),
                               {parent->GetX(), parent->GetY(), parent->GetWidth(), 25.0f}, v::GUI::POPUP_BESIDE,
                               false);
                EXPECT_EQ(CutTexts(Report()), std::vector<std::string>{}) << name;
                // The Examples menu stays open because the groups after it open beside it. Every
                // other submenu is closed before its next sibling opens.
                if (submenu != bar->mExamplesMenu.get())
                    gui->ClosePopup();
            }
            // For Help this also closes the Examples menu, which the loop above leaves open.
            gui->CloseAllPopups();
        }

        // Every page of the control panel and of the dialogs with tabs, then the dialogs without.
        const auto walkTabs = [&](v::GUITabPanel* panel, const std::string& name) {
            // Selects each page in turn and reports it after settling. The picture name joins the
            // panel, page and language, as in "preferences-0-en".
            for (size_t tab = 0; tab < panel->mTabBar->GetTabCount(); ++tab) {
                panel->SetSelectedTab(int32_t(tab));
                EXPECT_EQ(CutTexts(Report(name + "-" + std::to_string(tab) + "-" + tag)), std::vector<std::string>{})
                    << name << " " << panel->mTabBar->GetTabTitle(tab);
            }
        };
        walkTabs(Root()->mKontrolPanel, "kontrol-panel");
        // The walk ends on the last page, so the panel is put back to its first before the dialogs
        // open over it.
        Root()->mKontrolPanel->SetSelectedTab(0);
        v::PreferencesNotification preferences;
        // The handler is called directly, so the dialog is expected at once, without a turn of the
        // main loop in between.
        mApp->OnPreferencesNotification(&preferences);
        ASSERT_EQ(gui->GetModalView(), mApp->GetOptionsView());
        walkTabs(mApp->GetOptionsView()->mTabPanel, "preferences");
        // The preferences are still open here. The next check makes sure that the about view has
        // taken their place as the modal view.
        mApp->ShowAboutPage(0);
        ASSERT_EQ(gui->GetModalView(), mApp->GetAboutView());
        walkTabs(mApp->GetAboutView()->mTabPanel, "about");
        gui->CloseModalView();
        mApp->ShowRendererInfo();
        ASSERT_NE(gui->GetModalView(), nullptr);
        EXPECT_EQ(CutTexts(Report()), std::vector<std::string>{}) << "renderer info";
        gui->CloseModalView();
        mApp->GetNotificationCenter()->PostNotification(new ZTCommentsDialogNotification());
        // This dialog is asked for through the notification centre, so the test waits for it. The
        // cast makes sure that the modal view is the comments dialog and not some other one.
        ASSERT_TRUE(mSession.WaitUntil("the comments dialog opens", [&] {
            return dynamic_cast<ZTDialogComments*>(gui->GetModalView()) != nullptr;
        }));
        EXPECT_EQ(CutTexts(Report("comments-" + tag)), std::vector<std::string>{});
        gui->CloseModalView();
    }
}

TEST_F(LayoutWindow, EscapeClosesTheInnermostMenuAndTheKeysGoBackToTheEditor)
{
    ASSERT_NO_FATAL_FAILURE(Start(1280, 720));
    v::GUI* gui = mApp->GetGUI();
    auto* area = FindVisible<v::GUITextArea>(Root());
    ASSERT_NE(area, nullptr);
    Click(area);
    ASSERT_TRUE(mSession.WaitUntil("the editor takes the keys", [&] { return gui->GetFocus() == area; }));
    // Kept for two checks: the text must be the same after both Escapes, and must differ after the
    // typed letter.
    const std::string before = area->GetText();

    ZTMenubar* bar = Menubar();
    // Title 4 is Help, the last of the five menus.
    Click(bar->GetTitle(4));
    ASSERT_TRUE(mSession.WaitUntil("the Help menu opens", [&] { return gui->GetPopups().size() == 1; }));
    v::GUIMenu* help = bar->mHelpMenu.get();
    // Looked up by its localized title. A missing item gives a negative index, which must be
    // caught before it is used to pick a child view below.
    const int32_t examples = help->FindItemByTitle(ZTLocalize(ZTText::EXAMPLES));
    ASSERT_GE(examples, 0);
    Click(help->GetItemsView()->GetChildren()[size_t(examples)]);
    ASSERT_TRUE(mSession.WaitUntil("the examples open beside it", [&] { return gui->GetPopups().size() == 2; }));
    Report("examples-open");

    ASSERT_TRUE(mWindow->Key({"Escape"}));
    // The count alone would not tell which menu closed, so the one that remains must also be Help.
    ASSERT_TRUE(mSession.WaitUntil("Escape closes the examples only", [&] {
        return gui->GetPopups().size() == 1 && gui->GetPopups().back().Get() == bar->mHelpMenu.get();
    }));
    ASSERT_TRUE(mWindow->Key({"Escape"}));
    ASSERT_TRUE(mSession.WaitUntil("Escape closes the Help menu", [&] { return gui->GetPopups().empty(); }));
    Report("examples-closed");
    // Focus has to return without another click, or the letter typed below would not reach the
    // editor.
    EXPECT_EQ(gui->GetFocus(), area);
    EXPECT_EQ(area->GetText(), before) << "an Escape reached the editor";

    ASSERT_TRUE(mWindow->Type("q"));
    EXPECT_TRUE(mSession.WaitUntil("the typed key lands in the editor", [&] { return area->GetText() != before; }));
}

TEST_F(LayoutWindow, TheSelectedStageTabShowsInASmallWindowAfterSelectingAndLoading)
{
    ASSERT_NO_FATAL_FAILURE(Start(800, 600));
    ASSERT_TRUE(mSession.WaitUntil("the selected stage tab shows at start", [&] { return SelectedStageTabShows(); }));
    Report("stages-800x600");

    ZTPass* pass = mApp->GetCurrentDocument()->GetPasses()[0];
    // Together with the return to 0 below, this moves the selection across the strip in both
    // directions.
    for (const uint64_t stage : {uint64_t{0}, uint64_t{4}}) {
        // The stage is set on the pass and not on the tab bar, so the editor has to notice the
        // change and scroll its strip by itself.
        pass->SetSelectedShaderStageIndex(stage);
        EXPECT_TRUE(mSession.WaitUntil("stage " + std::to_string(stage) + " shows once selected",
                                       [&] { return SelectedStageTabShows(); }));
    }
    pass->SetSelectedShaderStageIndex(0);
    ASSERT_TRUE(mSession.WaitUntil("the first stage shows", [&] { return SelectedStageTabShows(); }));

    ASSERT_TRUE(mApp->LoadStock("PT - Checkerboard.ztproj"));
    ASSERT_TRUE(mSession.WaitUntil("the loaded project's stage tab shows", [&] { return SelectedStageTabShows(); }));
    Report("stages-800x600-loaded");
}

// The dialog keeps its comment area without soft wrapping; the examples' comments are written in lines
// that fit it.
TEST_F(LayoutWindow, EveryExampleCommentFitsTheCommentsDialogWithoutScrolling)
{
    ASSERT_NO_FATAL_FAILURE(Start(1280, 720));
    v::GUI* gui = mApp->GetGUI();
    ZTDocument* document = mApp->GetCurrentDocument();
    size_t checked = 0;
    for (const ZTStockEntry& entry : GetStockProjectList()) {
        const auto [data, size] = FindStockProject(entry.file);
        // Entries without embedded project data have no comment to show and are skipped. The count
        // at the end keeps the test from passing when nearly everything is skipped.
        if (!data || size == 0)
            continue;
        // The project is unpacked and parsed apart from the running program. Only its comment is
        // copied into the open document, which avoids loading every example into the editor.
        const std::vector<std::unique_ptr<ZTDocument>> loaded = ZTLoader::LoadXML(v::InflateData(data, size));
        ASSERT_FALSE(loaded.empty()) << entry.file;
        document->mComment = loaded[0]->mComment;
        mApp->GetNotificationCenter()->PostNotification(new ZTCommentsDialogNotification());
        ZTDialogComments* dialog = nullptr;
        ASSERT_TRUE(mSession.WaitUntil("the comments dialog opens", [&] {
            dialog = dynamic_cast<ZTDialogComments*>(gui->GetModalView());
            return dialog != nullptr;
        }));
        EXPECT_TRUE(mWindow->Settle());
        // Two pictures at most are saved, the first comment and one chosen by title. The others
        // are only measured.
        if (checked == 0 || entry.title == "Compute Mandelbrot")
            mWindow->Save("layout-window-comment-" + std::to_string(checked));
        EXPECT_FALSE(dialog->mCommentArea->mScrollbarH->IsVisible()) << entry.title << ": " << loaded[0]->mComment;
        // If the dialog stayed open, the next wait would find it at once and check the previous
        // comment again.
        gui->CloseModalView();
        ++checked;
    }
    EXPECT_GT(checked, 50u);
}

} // namespace
} // namespace layoutwindow
