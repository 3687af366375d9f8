// The control panel with its previews and recorder form, driven in the running application.
#include "tests/src/ui/EditorTestSupport.h"

#include "app/ZTConfigKeys.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"
#include "parameters/ZTParameter.h"
#include "project/ZTLoader.h"
#include "render/ZTRenderer.h"
#include "ui/panel/ZTDocumentPropertiesView.h"
#include "ui/panel/ZTKontrolPanelView.h"
#include "ui/panel/ZTPassesView.h"
#include "ui/panel/ZTPassPropertiesView.h"
#include "ui/panel/ZTPreviewViews.h"
#include "ui/panel/ZTRecorderView.h"
#include "ui/panel/ZTRenderPassRenderStateView.h"
#include "ui/panel/ZTRenderPassRenderTargetView.h"
#include "ui/panel/ZTRenderPassTransformView.h"
#include "ui/panel/ZTShaderStagePropertiesView.h"
#include "ui/panel/ZTShaderStagesView.h"
#include "ui/parameters/ZTParameterPanel.h"

#include "v/app/platform/v_Platform.h"
#include "v/core/files/v_Util.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIPanelList.h"
#include "v/gui/widgets/v_GUITabBar.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Thread.h>

#include <algorithm>

namespace {

using zt_test::EditorApp;

// Walks the tree depth first: a view is tested before its children, and the first match ends the
// search, so of two views with one name the earlier one is returned. The view passed in must not
// be null, since its name is read at once; a name nobody carries gives null.
v::GUIView* FindNamed(v::GUIView* view, const std::string& name)
{
    if (view->mName == name)
        return view;
    for (v::GUIView* child : view->GetChildren())
        if (v::GUIView* found = FindNamed(child, name))
            return found;
    return nullptr;
}

class KontrolPanel : public EditorApp {
protected:
    // Looked up afresh on each call and not kept, because the height test calls Start again and
    // then needs the panel of the newly started application.
    ZTKontrolPanelView* Panel() const { return dynamic_cast<ZTKontrolPanelView*>(Root()->mKontrolPanel); }

    // The numbers are the tab and the position in that tab's list. The tests rely on "Passes" at
    // (1, 1) and on "Parameters" at (0, 4), (1, 6) and (2, 2), the last entry of each list, so a
    // panel added or moved there shifts these indices.
    std::string Title(size_t tab, size_t panel) const
    {
        return Panel()->mLists[tab]->GetPanelHeader(panel)->GetLabel()->GetText();
    }

    void Release(const std::string& name)
    {
        // The button goes straight to the panel's handler without a pointer event. The assertion
        // ends this helper but not the calling test, which then goes on with the scope chosen
        // before.
        auto* button = dynamic_cast<v::GUIButton*>(FindNamed(Panel(), name));
        ASSERT_NE(button, nullptr) << name;
        bool value = false;
        Panel()->OnHeaderButton(button, value);
    }

    // Chooses an item of a submenu as the person would.
    void Choose(v::GUIMenu* menu, const std::string& title)
    {
        // A title that isn't in the menu gives a negative index; the assertion stops there, before
        // the index could be highlighted.
        const int32_t index = menu->FindItemByTitle(title);
        ASSERT_GE(index, 0) << title;
        // The event argument carries nothing, so the highlighted row is what tells the handler
        // which item was chosen. It has to be set before the call.
        menu->SetHighlightedIndex(index);
        v::VoidEventArg arg;
        Panel()->OnParameterMenu(menu, arg);
    }
};

TEST_F(KontrolPanel, BuildsThreeTabsWithPreviewsAndAHiddenRecorder)
{
    ZTKontrolPanelView* panel = Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->mTabBar->GetTabCount(), 3u);
    EXPECT_EQ(panel->mTabBar->GetTabTitle(0), "Project");
    EXPECT_EQ(panel->mTabBar->GetTabTitle(1), "Pass");
    EXPECT_EQ(panel->mTabBar->GetTabTitle(2), "Shader Stage");
    EXPECT_EQ(panel->GetSelectedIndex(), 0);
    // These counts fix the positions the other tests use: the parameters are the last of 5, 7 and
    // 3 panels, at 4, 6 and 2.
    EXPECT_EQ(panel->mLists[0]->GetPanelCount(), 5u);
    EXPECT_EQ(panel->mLists[1]->GetPanelCount(), 7u);
    EXPECT_EQ(panel->mLists[2]->GetPanelCount(), 3u);
    // The header's parent is the whole panel with its content, so its visibility is what tells
    // whether the recorder can be seen.
    EXPECT_FALSE(panel->mLists[0]->GetPanelHeader(3)->GetParent()->IsVisible()) << "the recorder stays hidden";
    EXPECT_EQ(panel->mMasterPreview->mFitMode, v::GUIImage::FIT_INSIDE);
    EXPECT_EQ(panel->mMasterPreview->GetHeight(), 140.0f);
    EXPECT_EQ(panel->GetDocument(), Document());
    EXPECT_EQ(panel->mPassProperties->GetDocument(), Document());
    EXPECT_EQ(panel->mShaderStages->GetDocument(), Document());
    EXPECT_EQ(panel->mStageProperties->GetDocument(), Document());
    // The pages it hosts follow the bound document.
    EXPECT_EQ(panel->mDocumentProperties->GetDocument(), Document());
    EXPECT_EQ(panel->mPasses->GetDocument(), Document());
    EXPECT_EQ(panel->mRenderState->GetDocument(), Document());
    EXPECT_EQ(panel->mTransform->GetDocument(), Document());
    EXPECT_EQ(panel->mRenderTarget->GetDocument(), Document());
    // Release finds header buttons by such names, so renaming one breaks the tests that press it
    // as well as this check.
    for (const char* name : {"param_add_document", "param_add_pass", "param_add_shaderstage", "pass_add",
                             "param_expand_all_pass", "param_collapse_all_shaderstage"})
        EXPECT_NE(FindNamed(panel, name), nullptr) << name;

    // The master preview shows the rendered picture.
    Turns(2);
    EXPECT_EQ(panel->mMasterPreview->GetTexture(), Document()->GetMasterTexture());
}

TEST_F(KontrolPanel, CountsFollowAddsAndRemovesAndNoDocumentShowsZero)
{
    ZTKontrolPanelView* panel = Panel();
    ZTDocument* document = Document();
    // The starting count is read from the document, so the test holds however many passes the
    // start document has.
    const size_t passes = document->GetPasses().size();
    EXPECT_EQ(Title(1, 1), ZTKontrolPanelView::CountTitle("Passes", passes));
    document->AddRenderPass();
    EXPECT_EQ(Title(1, 1), ZTKontrolPanelView::CountTitle("Passes", passes + 1));
    // The panel hears the model's events before its pages and must leave them to the pages too.
    const auto& rows = panel->mPasses->GetChildren();
    // Visible rows are counted, not children, so a row the page holds but hides does not enter the
    // count.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const v::GUIView* row) { return row->IsVisible(); }),
              static_cast<std::ptrdiff_t>(passes + 1));
    // The old count is also the index of the pass just added: with 3 passes before, the new one
    // stands at 3.
    document->SetSelectedPassIndex(passes);
    EXPECT_EQ(panel->mPassProperties->GetPass(), document->GetPasses()[passes]);
    document->RemovePass(passes);
    EXPECT_EQ(Title(1, 1), ZTKontrolPanelView::CountTitle("Passes", passes));

    const size_t parameters = document->GetParameters().size();
    document->AddParameter(ZTParameter::CreateDefault(0, document, nullptr));
    EXPECT_EQ(Title(0, 4), ZTKontrolPanelView::CountTitle("Parameters", parameters + 1));

    // Taking the document away must reset everything derived from it: the counts go to zero, the
    // pages let go of the document, and the pass and stage become null.
    panel->SetDocument(nullptr);
    EXPECT_EQ(Title(0, 4), ZTKontrolPanelView::CountTitle("Parameters", 0));
    EXPECT_EQ(Title(1, 6), ZTKontrolPanelView::CountTitle("Parameters", 0));
    EXPECT_EQ(Title(2, 2), ZTKontrolPanelView::CountTitle("Parameters", 0));
    EXPECT_EQ(Title(1, 1), ZTKontrolPanelView::CountTitle("Passes", 0));
    EXPECT_EQ(panel->GetPass(), nullptr);
    EXPECT_EQ(panel->GetStage(), nullptr);
    EXPECT_EQ(panel->mPassProperties->GetPass(), nullptr);
    EXPECT_EQ(panel->mShaderStages->GetDocument(), nullptr);
    EXPECT_EQ(panel->mStageProperties->GetPass(), nullptr);
    EXPECT_EQ(panel->mDocumentProperties->GetDocument(), nullptr);
    EXPECT_EQ(panel->mPasses->GetDocument(), nullptr);
    EXPECT_EQ(panel->mRenderState->GetDocument(), nullptr);
    EXPECT_EQ(panel->mTransform->GetDocument(), nullptr);
    EXPECT_EQ(panel->mRenderTarget->GetDocument(), nullptr);
    // The scopes run in the order of the tabs: document, pass, shader stage. None may keep a
    // parameter view once its document is gone.
    for (size_t scope = 0; scope < 3; ++scope)
        EXPECT_EQ(panel->mParameterPanels[scope]->GetPanelCount(), 0u) << scope;
}

TEST_F(KontrolPanel, AddMenusCheckTheirScopeAndTarget)
{
    ZTKontrolPanelView* panel = Panel();
    v::GUIMenu* frame = panel->GetFrameMenu();
    // The index is kept because the same item is checked in two scopes: disabled for the document,
    // enabled for a pass.
    const size_t previous = static_cast<size_t>(frame->FindItemByTitle("Previous Render Pass"));

    // The add button pressed last sets the scope. It decides which items are enabled and which
    // object receives the parameter of the next Choose, so each block below starts with its own
    // Release.
    Release("param_add_document");
    EXPECT_FALSE(frame->IsItemEnabled(previous));
    EXPECT_FALSE(panel->GetTransformMenu()->IsEnabled());
    const size_t before = Document()->GetParameters().size();
    Choose(panel->GetSubmenu("Built-in"), "Clock");
    ASSERT_EQ(Document()->GetParameters().size(), before + 1);
    EXPECT_EQ(Title(0, 4), ZTKontrolPanelView::CountTitle("Parameters", before + 1));

    Release("param_add_pass");
    EXPECT_TRUE(frame->IsItemEnabled(previous));
    EXPECT_TRUE(panel->GetTransformMenu()->IsEnabled());
    // The pointer is kept for the end of the test, where the panel has no document and its GetPass
    // gives null.
    ZTPass* pass = panel->GetPass();
    ASSERT_NE(pass, nullptr);
    const size_t passBefore = pass->GetParameters().size();
    Choose(panel->GetTransformMenu(), "MVP");
    ASSERT_EQ(pass->GetParameters().size(), passBefore + 1);
    EXPECT_EQ(Title(1, 6), ZTKontrolPanelView::CountTitle("Parameters", passBefore + 1));

    Release("param_add_shaderstage");
    EXPECT_TRUE(panel->GetTransformMenu()->IsEnabled());
    ZTShaderStage* stage = panel->GetStage();
    ASSERT_NE(stage, nullptr);
    const size_t stageBefore = stage->GetParameters().size();
    Choose(panel->GetSubmenu("Float"), "Float 4");
    EXPECT_EQ(stage->GetParameters().size(), stageBefore + 1);
    EXPECT_EQ(Title(2, 2), ZTKontrolPanelView::CountTitle("Parameters", stageBefore + 1));

    // Without a target nothing is made.
    panel->SetDocument(nullptr);
    // The add button still works without a document, but the choice after it has no pass to go to.
    // The kept pass must still hold just the one parameter added above, the MVP.
    Release("param_add_pass");
    Choose(panel->GetSubmenu("Built-in"), "Clock");
    EXPECT_EQ(pass->GetParameters().size(), passBefore + 1);
}

// Every item of every submenu makes a parameter of the kind its word names, with a view in the panel.
TEST_F(KontrolPanel, EveryMenuItemCreatesItsKind)
{
    ZTKontrolPanelView* panel = Panel();
    ZTPass* pass = panel->GetPass();
    ASSERT_NE(pass, nullptr);
    // The pass scope is used because the items that refer to a previous pass and the Transform
    // menu are enabled there; in the document scope they are not.
    Release("param_add_pass");
    size_t items = 0;
    for (const char* name : {"Built-in", "Frame", "Transform", "Audio", "Input", "Constant", "Integer", "Float"}) {
        v::GUIMenu* menu = panel->GetSubmenu(name);
        ASSERT_NE(menu, nullptr) << name;
        for (size_t i = 0; i < menu->GetItemCount(); ++i) {
            const std::string word = menu->GetItemName(i);
            if (word.empty())
                continue; // a submenu row
            ++items;
            Choose(menu, menu->GetItemTitle(i));
            // Fetched again after each choice, since the list has grown. The new parameter is
            // expected at its end, which is why the type is read from the last entry.
            const auto parameters = pass->GetParameters();
            ASSERT_FALSE(parameters.empty()) << word;
            EXPECT_EQ(ZTParameter::TypeToString(parameters.back()->GetType()), word);
            // The parameters the pass had from the start count too, so the panel is compared with
            // the whole list and not with the number of items chosen.
            EXPECT_EQ(panel->mParameterPanels[1]->GetPanelCount(), parameters.size()) << word;
        }
    }
    // The total guards the loop itself: a menu that lost items, or items without a name, would
    // otherwise pass unnoticed. Adding a menu item means raising this number.
    EXPECT_EQ(items, 36u);
    // Runs the application with a view of each kind in place; nothing is compared, it just has to
    // get through these turns.
    Turns(2);
}

TEST_F(KontrolPanel, ComputePassHidesRenderPagesAndEmptiesThePassPreview)
{
    ZTKontrolPanelView* panel = Panel();
    ZTDocument* document = Document();
    v::GUIPanelList* list = panel->mLists[1];
    panel->SetSelectedTab(1);
    Turns(2);
    // The first pass must be a render pass, because the expected picture is the colour texture
    // that only this cast gives access to.
    auto* render = dynamic_cast<ZTRenderPass*>(document->GetPasses()[0]);
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(panel->mPassPreview->GetTexture(), render->GetColorTexture());

    // Taken before the pass is added, so it is the index of the new compute pass.
    const size_t compute = document->GetPasses().size();
    document->AddComputePass();
    ASSERT_EQ(document->GetPasses().size(), compute + 1);
    document->SetSelectedPassIndex(compute);
    Turns(1);
    // Panels 3 to 5 of the pass tab apply to render passes alone and are hidden as a whole, header
    // included.
    for (size_t page : {3u, 4u, 5u})
        EXPECT_FALSE(list->GetPanelHeader(page)->GetParent()->IsVisible()) << page;
    // The preview has to drop the picture of the pass shown before, not go on showing it for a
    // pass without one.
    EXPECT_EQ(panel->mPassPreview->GetTexture(), nullptr);

    // Going back to the render pass must undo both effects: the three panels return and so does
    // its texture.
    document->SetSelectedPassIndex(0);
    Turns(1);
    for (size_t page : {3u, 4u, 5u})
        EXPECT_TRUE(list->GetPanelHeader(page)->GetParent()->IsVisible()) << page;
    EXPECT_EQ(panel->mPassPreview->GetTexture(), render->GetColorTexture());
}

TEST_F(KontrolPanel, CollapseAllClearsTheStageParameterFlags)
{
    ZTKontrolPanelView* panel = Panel();
    ZTShaderStage* stage = panel->GetStage();
    ASSERT_NE(stage, nullptr);
    // Two parameters of different types make sure the loops below have something to look at,
    // whatever the stage held before.
    stage->AddParameter(ZTParameter::CreateDefault(29, Document(), panel->GetPass()));
    stage->AddParameter(ZTParameter::CreateDefault(0, Document(), panel->GetPass()));
    // The button must change the flag in the model and not just fold the views, because the flag
    // is what the project file stores.
    Release("param_collapse_all_shaderstage");
    for (ZTParameter* parameter : stage->GetParameters())
        EXPECT_FALSE(parameter->mUIExpanded);
    // The project written now stores them collapsed.
    const size_t passIndex = Document()->GetSelectedPassIndex();
    // The loaded document has objects of its own, so the same stage is found there again by its
    // pass and stage index.
    const size_t stageIndex = panel->GetPass()->GetSelectedShaderStageIndex();
    // WriteDocument gives the document's element alone; the root element with its version is put
    // around it here so that the loader can read it.
    auto loaded = ZTLoader::LoadXML("<ztxml v='20'>" + ZTLoader::WriteDocument(Document()) + "</ztxml>");
    ASSERT_EQ(loaded.size(), 1u);
    ZTShaderStage* stored = loaded[0]->GetPasses()[passIndex]->GetShaderStage(stageIndex);
    ASSERT_NE(stored, nullptr);
    // Equal sizes are required first: a stage loaded without parameters would let the loop below
    // pass without checking anything.
    ASSERT_EQ(stored->GetParameters().size(), stage->GetParameters().size());
    for (ZTParameter* parameter : stored->GetParameters())
        EXPECT_FALSE(parameter->mUIExpanded);
    Release("param_expand_all_shaderstage");
    for (ZTParameter* parameter : stage->GetParameters())
        EXPECT_TRUE(parameter->mUIExpanded);
}

TEST_F(KontrolPanel, PreviewHeightsAreClampedAndSaved)
{
    // The handle drags the preview's height within 50..500.
    ZTPreviewView* preview = Panel()->mMasterPreview;
    // A separate handle bound to the panel's real preview, so the pointer calls below need no
    // position in the window.
    ZTPreviewResizeView handle(preview);
    const struct {
        float dy;
        float height;
    } drags[] = {{-300.0f, 50.0f}, {20.0f, 160.0f}, {1000.0f, 500.0f}};
    for (const auto& drag : drags) {
        preview->SetSize(preview->GetWidth(), 140.0f);
        // Where the pointer goes down does not matter; the height follows the distance from there,
        // here drag.dy.
        handle.OnPointerDown(0, 10.0f, 400.0f, 0);
        handle.OnPointerDrag(0, 10.0f, 400.0f + drag.dy, 0);
        EXPECT_EQ(preview->GetHeight(), drag.height) << drag.dy;
    }
    // A handle without a preview must take a press and a drag without touching anything; reaching
    // the next line is the whole check.
    ZTPreviewResizeView loose(nullptr);
    loose.OnPointerDown(0, 0.0f, 0.0f, 0);
    loose.OnPointerDrag(0, 0.0f, 100.0f, 0);

    // 222 lies inside the limits and differs from the starting 140, so reading it back proves that
    // the height was saved. The fallback of 0.0 makes a missing key fail.
    preview->SetSize(preview->GetWidth(), 222.0f);
    Panel()->SavePreviewHeights();
    EXPECT_EQ(mApp->GetConfig().Get<double>(kConfigGeneralUiKontrolpanelProjectPreviewHeight, 0.0), 222.0);
    EXPECT_EQ(mApp->GetConfig().Get<double>(kConfigGeneralUiKontrolpanelPassPreviewHeight, 0.0),
              Panel()->mPassPreview->GetHeight());

    const struct {
        const char* stored;
        float height;
    } stored[] = {{"20", 50.0f}, {"800", 500.0f}};
    // The limits hold for stored values too: 20 comes back as 50 and 800 as 500. Start replaces
    // the application, so the preview pointer from above is not used any more.
    for (const auto& row : stored) {
        Start({std::string("--") + kConfigGeneralUiKontrolpanelProjectPreviewHeight + "=" + row.stored,
               std::string("--") + kConfigGeneralUiKontrolpanelPassPreviewHeight + "=" + row.stored});
        EXPECT_EQ(Panel()->mMasterPreview->GetHeight(), row.height) << row.stored;
        EXPECT_EQ(Panel()->mPassPreview->GetHeight(), row.height) << row.stored;
    }
}

TEST_F(KontrolPanel, RecorderStartTwiceWritesNumberedImagesThenStops)
{
    ZTRecorderView* recorder = Panel()->mRecorderView;
    ZTRenderer* renderer = mApp->GetRenderer();
    ASSERT_NE(renderer, nullptr);
    // Kept for comparison after the stop: recording swaps in the recorder of the view, and the
    // renderer must get this one back.
    ZTRecorder* applicationRecorder = renderer->mRecorder;
    // Pictures go to the documents folder, or to the pictures folder of a home without one.
    const std::vector<std::string> folders{mApp->GetDocPath(), v::Platform::GetPicturesFolder()};
    // Lists the folders anew on each call. A missing folder is skipped because the iterator would
    // throw on it; rfind with position 0 matches the prefix at the start of the name only.
    auto images = [&] {
        std::vector<std::string> paths;
        for (const std::string& folder : folders)
            if (Poco::File(folder).exists())
                for (Poco::DirectoryIterator it(folder), end; it != end; ++it)
                    if (it.name().rfind("Zentrope ", 0) == 0 && it.name().ends_with(".png"))
                        paths.push_back(it.path().toString());
        return paths;
    };
    const size_t before = images().size();

    bool press = true;
    // The handler takes no button here. The same call starts the recording now and stops it
    // further down.
    recorder->OnStartButton(nullptr, press);
    EXPECT_TRUE(renderer->mRecording);
    EXPECT_EQ(renderer->mRecorder, recorder->GetRecorder());
    // Real time has to pass as well as turns: six rounds with 40 ms each give the recorder about a
    // quarter of a second, long enough for more than one picture.
    for (int frame = 0; frame < 6; ++frame) {
        Turns(1);
        Poco::Thread::sleep(40);
    }
    recorder->OnStartButton(nullptr, press);
    EXPECT_FALSE(renderer->mRecording);
    // The application's own recorder is handed back, not deleted.
    EXPECT_EQ(renderer->mRecorder, applicationRecorder);
    // At least two new files are needed, since one picture alone would not show that later ones
    // get names of their own.
    EXPECT_GT(images().size(), before + 1);
    // The list is complete before the first file is removed, so deleting does not disturb the
    // iteration. It takes away every matching picture, also those counted before the start.
    for (const std::string& path : images())
        Poco::File(path).remove();
}

} // namespace
