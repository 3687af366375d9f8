// The control panel in the program's window, driven by a person's clicks through the X server: its tabs
// and live previews, the pass list's buttons, the pass and render-state pages, read back from the window
// and from the saved project.
#include "app/Zentrope.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"
#include "parameters/ZTParameter.h"
#include "tests/src/ui/WindowAppSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServerForTheProgram.h"
#include "tests/support/XSession.h"
#include "ui/editor/ZTEditorDocumentView.h"
#include "ui/editor/ZTEditorShaderStageView.h"
#include "ui/panel/ZTKontrolPanelView.h"
#include "ui/panel/ZTPassesView.h"
#include "ui/panel/ZTPassPropertiesView.h"
#include "ui/panel/ZTPreviewViews.h"
#include "ui/panel/ZTRenderPassRenderStateView.h"
#include "ui/ZTRootView.h"

#include "v/app/displays/v_Display.h"
#include "v/core/files/v_Util.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIPanelList.h"
#include "v/gui/widgets/v_GUITabBar.h"

#include <Poco/Buffer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Colour = std::array<int, 3>;

using zt_test::FindNamedView;

bool Close(const Colour& a, const Colour& b, int tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

// Input goes through the X server and takes effect some time later. The tests therefore wait for a
// state with mSession.WaitUntil before they read it or take the next step that depends on it.
class KontrolPanelClicks : public zt_test::WindowAppFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zt_test::ProgramXServer::Get().IsRunning()) << "Xvfb did not start";
        // A fatal failure inside StartWindowApp only leaves that function. The wrapper ends SetUp
        // as well, so that nothing below works on a window that did not open.
        ASSERT_NO_FATAL_FAILURE(
            StartWindowApp({.width = 1200, .height = 760, .settings = {"--general.update=false"}}));
        mPanel = dynamic_cast<ZTKontrolPanelView*>(Root()->mKontrolPanel);
        ASSERT_NE(mPanel, nullptr);
    }

    void TearDown() override { StopWindowApp(); }

    ZTRootView* Root() const { return dynamic_cast<ZTRootView*>(mApp->GetRootView()); }
    ZTDocument* Document() const { return mApp->GetCurrentDocument(); }

    // A click in the middle of a view, or at a point of it, as a person makes it.
    void Click(const v::GUIView* view, float x = -1.0f, float y = -1.0f)
    {
        // A negative coordinate stands for the middle of that axis. Click(box, 6.0f) on a view 20
        // high goes to (6, 10), counted from the view's own corner.
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(mWindow->Click(view, std::array<float, 2>{x < 0.0f ? view->GetWidth() / 2.0f : x,
                                                              y < 0.0f ? view->GetHeight() / 2.0f : y}));
    }

    // The window as it shows once the middle of each view has its colour; kept beside the test program,
    // to be looked at as a person sees the window.
    zt_test::Image Showing(const std::string& name, const std::vector<std::pair<const v::GUIView*, Colour>>& expected)
    {
        // The image lives outside the condition, so the one returned is the one that matched, or
        // the last one read if the time ran out. The failed wait is not fatal, so the picture is
        // saved in either case.
        zt_test::Image image;
        EXPECT_TRUE(mSession.WaitUntil(name + ": the colours show", [&] {
            image = mWindow->Read();
            for (const auto& [view, colour] : expected)
                if (!Close(Middle(image, view), colour, 3))
                    return false;
            return true;
        }));
        zt_test::SavePNG(image, "kontrol-panel-" + name + ".png");
        return image;
    }

    // The colour at the middle of a view, read from the window.
    static Colour Middle(const zt_test::Image& image, const v::GUIView* view)
    {
        // The view's position is added to half its size, so the point handed over is in the space
        // that GetX and GetY use. A view at x 100 with width 50 gives 125.
        const glm::vec2 at = view->ConvertToWindow({view->GetX() + view->GetWidth() / 2.0f, view->GetY() + view->GetHeight() / 2.0f});
        return image.At(int(at.x), int(at.y));
    }

    // The TAB_ constants are used as positions among the strip's children. A tab that is not there
    // gives null, which Click reports as a failure.
    v::GUIView* TabButton(size_t tab) const
    {
        const auto& buttons = mPanel->mTabBar->mStrip->GetChildren();
        return tab < buttons.size() ? buttons[tab] : nullptr;
    }

    // The fragment stage of the first pass paints this colour, once it is compiled.
    void Paint(const std::string& colour)
    {
        ZTEditorShaderStageView* editor = Root()->FindEditorStageView(Document(), 0, 4);
        ASSERT_NE(editor, nullptr);
        const std::string text = "#version 150\nout vec4 fragColor;\nvoid main()\n{\n    fragColor = vec4(" + colour + ");\n}\n";
        editor->SetText(text);
        // The compiled shader arrives later, so the wait below compares its source with the text
        // just set. Without that wait, a picture of the previous shader could be taken for the new
        // one.
        mApp->CompileDocument();
        v::ShaderResource* shader = Document()->GetPasses()[0]->GetShaderStage(4)->GetShader()->mShaderResource;
        ASSERT_TRUE(mSession.WaitUntil("the colour compiles", [&] { return shader->GetSource("") == text; }));
    }

    ZTKontrolPanelView* mPanel = nullptr;
};

TEST_F(KontrolPanelClicks, TabsAndPreviewsShowTheRenderedPicture)
{
    v::GUIView* output = Root()->mOutputView;
    ASSERT_NE(output, nullptr);
    Paint("0.0, 0.5, 1.0, 1.0");
    const zt_test::Image project = Showing("project", {{output, {0, 128, 255}}, {mPanel->mMasterPreview, {0, 128, 255}}});
    // Preview and output are also compared within one image, so they have to agree at the same
    // moment and not only each with the expected colour.
    const Colour master = Middle(project, mPanel->mMasterPreview);
    EXPECT_TRUE(Close(master, Middle(project, output), 3)) << master[0] << " " << master[1] << " " << master[2];

    // The pass tab's preview follows the picture as it changes.
    Click(TabButton(ZTKontrolPanelView::TAB_PASS));
    ASSERT_TRUE(mSession.WaitUntil("the pass tab", [&] { return mPanel->GetSelectedIndex() == int32_t(ZTKontrolPanelView::TAB_PASS); }));
    // A second colour is painted because a preview that had kept the first picture would still
    // show red as 0, where 255 is expected now.
    Paint("1.0, 0.5, 0.0, 1.0");
    const zt_test::Image pass = Showing("pass", {{output, {255, 128, 0}}, {mPanel->mPassPreview, {255, 128, 0}}});
    const Colour passPreview = Middle(pass, mPanel->mPassPreview);
    EXPECT_TRUE(Close(passPreview, {255, 128, 0}, 3)) << passPreview[0] << " " << passPreview[1] << " " << passPreview[2];

    Click(TabButton(ZTKontrolPanelView::TAB_STAGE));
    EXPECT_TRUE(mSession.WaitUntil("the stage tab", [&] { return mPanel->GetSelectedIndex() == int32_t(ZTKontrolPanelView::TAB_STAGE); }));
    mWindow->Save("kontrol-panel-stage");
}

TEST_F(KontrolPanelClicks, APassAddedRenamedAndMovedUpReachesTheEditorAndTheSavedProject)
{
    ZTDocument* document = Document();
    const size_t before = document->GetPasses().size();
    // The new pass needs a pass in front of it to change places with.
    ASSERT_GE(before, 1u);
    Click(TabButton(ZTKontrolPanelView::TAB_PASS));
    v::GUIView* add = FindNamedView(mPanel, "pass_add");
    ASSERT_NE(add, nullptr);
    Click(add);
    v::GUI* gui = mApp->GetGUI();
    ASSERT_TRUE(mSession.WaitUntil("the add-pass menu opens", [&] { return !gui->GetPopups().empty(); }));
    // The last popup in the list is taken as the one the click has just opened.
    auto* menu = dynamic_cast<v::GUIMenu*>(gui->GetPopups().back().Get());
    ASSERT_NE(menu, nullptr);
    const int32_t render = menu->FindItemByName("renderpass_add");
    ASSERT_GE(render, 0);
    // The click goes to the middle of the item's row: item 1 with a height of 20 is clicked at 1.5
    // * 20 = 30.
    Click(menu->GetItemsView(), menu->GetItemsView()->GetWidth() / 2.0f, (float(render) + 0.5f) * menu->GetItemHeight());
    ASSERT_TRUE(mSession.WaitUntil("a pass is added", [&] { return document->GetPasses().size() == before + 1; }));
    // A new pass is appended, so its index is the old count. The pointers are kept because indices
    // and labels change below, and the order is then checked by identity.
    ZTPass* added = document->GetPasses()[before];
    ZTPass* first = document->GetPasses()[before - 1];
    const std::string firstLabel = first->GetLabel();
    ASSERT_FALSE(firstLabel.empty());

    // Renamed on the pass properties page, as a person types it.
    ZTPassesView* list = mPanel->mPasses;
    ASSERT_NE(list, nullptr);
    // The list may follow the document with a delay, so its rows are counted before one of them is
    // used by index.
    ASSERT_TRUE(mSession.WaitUntil("the pass list shows the new pass", [&] { return list->GetChildren().size() > before; }));
    Click(list->GetChildren()[before]->FindChild("name"));
    // The properties page has to show the new pass before anything is typed, or another pass could
    // be renamed.
    ASSERT_TRUE(mSession.WaitUntil("the new pass is selected", [&] { return document->GetSelectedPassIndex() == before; }));
    v::GUITextField* name = mPanel->mPassProperties->mNameField;
    ASSERT_NE(name, nullptr);
    Click(name);
    // The old name is selected first so that typing replaces it and does not add to it.
    ASSERT_TRUE(mWindow->Key({"ctrl+a"}));
    ASSERT_TRUE(mWindow->Type("Renamed"));
    ASSERT_TRUE(mWindow->Key({"Return"}));
    ASSERT_TRUE(mSession.WaitUntil("the label is Renamed", [&] { return added->GetLabel() == "Renamed"; }))
        << "label: " << added->GetLabel();

    // Moved up with the pass list's arrow: the editor's tabs and the saved project follow.
    Click(list->GetChildren()[before]->FindChild("move_up"));
    ASSERT_TRUE(mSession.WaitUntil("the pass moves up", [&] { return document->GetPasses()[before - 1] == added; }));
    ASSERT_EQ(document->GetPasses()[before], first);

    ZTEditorDocumentView* editor = Root()->FindEditorDocumentView(document);
    ASSERT_NE(editor, nullptr);
    // The titles are read afresh on every try, since the tab bar changes while the test waits.
    const auto tabs = [&] {
        std::vector<std::string> titles;
        for (size_t i = 0; i < editor->mTabBar->GetTabCount(); ++i)
            titles.push_back(editor->mTabBar->GetTabTitle(i));
        return titles;
    };
    // Both titles must be present before their order counts, and other tabs may stand between
    // them.
    ASSERT_TRUE(mSession.WaitUntil("the editor's tabs follow", [&] {
        const std::vector<std::string> titles = tabs();
        const auto renamedTab = std::find(titles.begin(), titles.end(), "Renamed");
        const auto firstTab = std::find(titles.begin(), titles.end(), firstLabel);
        return renamedTab != titles.end() && firstTab != titles.end() && renamedTab < firstTab;
    }));

    const std::string path = zt::test::MakeTempDir("kontrol-order") + "/order.ztproj";
    ASSERT_TRUE(mApp->SaveDocument(path));
    // The write may still be going on when SaveDocument returns, so it has to finish before
    // another program reads the file.
    mApp->FinishWrites();
    // Read back by an independent reader: Python's zlib.
    ASSERT_EQ(zt_test::RunTool({"python3", "-c",
                                "import sys, zlib; open(sys.argv[2], 'w').write("
                                "zlib.decompress(open(sys.argv[1], 'rb').read()).decode())",
                                path, path + ".xml"}),
              0);
    std::ifstream file(path + ".xml");
    std::ostringstream xml;
    xml << file.rdbuf();
    const std::string text = xml.str();
    // The order of the labels in the text stands for the order of the passes, so comparing the two
    // offsets is enough.
    const size_t renamedAt = text.find("<label><![CDATA[Renamed]]></label>");
    const size_t firstAt = text.find("<label><![CDATA[" + firstLabel + "]]></label>");
    ASSERT_NE(renamedAt, std::string::npos) << text.substr(0, 400);
    ASSERT_NE(firstAt, std::string::npos);
    EXPECT_LT(renamedAt, firstAt);
}

TEST_F(KontrolPanelClicks, TheRenderStatePageChangesTheOutput)
{
    v::GUIView* output = Root()->mOutputView;
    Paint("1.0, 0.5, 0.25, 1.0");
    Click(TabButton(ZTKontrolPanelView::TAB_PASS));
    // The first wait makes sure that red is fully there, at 255, before it is taken away. The blue
    // of 0.25 is 63.75 and shows as 64.
    Showing("red-ticked", {{output, {255, 128, 64}}});
    ZTRenderPassColorMaskView* mask = mPanel->mRenderState->mColorMaskView;
    ASSERT_NE(mask, nullptr);
    // A closed panel may be hidden or have no height, so both are checked. The header is clicked
    // only then, because a click on an open panel's header could close it.
    if (!mask->IsVisible() || mask->GetHeight() <= 0.0f) {
        // The colour mask's panel opens with a click on its header.
        Click(mPanel->mRenderState->GetPanelHeader(3));
    }
    // The x of 6 puts the click near the left edge of the checkbox view and not in its middle.
    Click(mask->mRedBox, 6.0f);
    ASSERT_TRUE(mSession.WaitUntil("red is unticked", [&] { return !mask->mRedBox->mChecked; }));
    zt_test::Image unticked;
    EXPECT_TRUE(mSession.WaitUntil("the output loses red", [&] {
        // The box can change before the next picture is drawn, so the window is read again until
        // red has fallen below 200.
        unticked = mWindow->Read();
        return Middle(unticked, output)[0] < 200;
    }));
    zt_test::SavePNG(unticked, "kontrol-panel-red-unticked.png");
    const Colour without = Middle(unticked, output);
    EXPECT_LT(without[0], 200) << without[0] << " " << without[1] << " " << without[2];
}

TEST_F(KontrolPanelClicks, BlendingOnTheRenderStatePageChangesTheOutput)
{
    // Half transparent over a blue target: with blending on, the blue shows through.
    auto* pass = dynamic_cast<ZTRenderPass*>(Document()->GetPasses()[0]);
    ASSERT_NE(pass, nullptr);
    // The clear colour is set straight on the pass, before painting, so that blue lies behind the
    // half-transparent colour.
    pass->mClearState.mColor = {0.0f, 0.0f, 1.0f, 1.0f};
    Paint("1.0, 0.5, 0.25, 0.5");
    Click(TabButton(ZTKontrolPanelView::TAB_PASS));
    v::GUIView* output = Root()->mOutputView;
    // Without blending the half-transparent colour replaces the blue.
    ASSERT_TRUE(mWindow->Settle());
    // This picture has to be taken before the box is clicked, as it is the one the blended picture
    // is compared with.
    const Colour opaque = Middle(mWindow->Read(), output);
    ZTRenderPassBlendStateView* blend = mPanel->mRenderState->mBlendView;
    ASSERT_NE(blend, nullptr);
    if (!blend->IsVisible() || blend->GetHeight() <= 0.0f)
        Click(mPanel->mRenderState->GetPanelHeader(2));
    Click(blend->mEnabledBox, 6.0f);
    // The state of the pass changes first and the picture follows, so a failure here points to the
    // page and one below to the drawing.
    ASSERT_TRUE(mSession.WaitUntil("blending is on", [&] { return pass->GetRenderState().mBlend.enabled; }));
    zt_test::Image blended;
    EXPECT_TRUE(mSession.WaitUntil("the blue shows through", [&] {
        blended = mWindow->Read();
        return Middle(blended, output)[2] > 120;
    }));
    zt_test::SavePNG(blended, "kontrol-panel-blended.png");
    const Colour mixed = Middle(blended, output);
    // Blue has to be under 60 before and over 120 after. The ranges do not touch, so no single
    // picture can meet both checks.
    EXPECT_LT(opaque[2], 60) << opaque[0] << " " << opaque[1] << " " << opaque[2];
    EXPECT_GT(mixed[2], 120) << mixed[0] << " " << mixed[1] << " " << mixed[2];
    EXPECT_FALSE(Close(mixed, opaque, 8));
}

TEST_F(KontrolPanelClicks, AnImageOpenedOnThePassPageBecomesAPassParameter)
{
    const std::string path = zt::test::MakeTempDir("kontrol-image") + "/checker.png";
    // Two by two pixels with three bytes each make the 12 values: red and green, then blue and
    // white.
    const std::vector<unsigned char> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    std::unique_ptr<Poco::Buffer<char>> png(v::EncodePNG(rgb.data(), 2, 2, 3));
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the program opens it.
    std::ofstream(path, std::ios::binary).write(png->begin(), std::streamsize(png->size()));

    Click(TabButton(ZTKontrolPanelView::TAB_PASS));
    ASSERT_TRUE(mSession.WaitUntil("the pass tab", [&] { return mPanel->GetSelectedIndex() == int32_t(ZTKontrolPanelView::TAB_PASS); }));
    ZTDocument* document = Document();
    // The selected pass is the one expected to receive the image, so its pointer and both counts
    // are taken before the file is opened.
    ZTPass* pass = document->GetPasses()[document->GetSelectedPassIndex()];
    const size_t passBefore = pass->GetParameters().size();
    const size_t documentBefore = document->GetParameters().size();
    mApp->OpenFile(path);
    ASSERT_TRUE(mSession.WaitUntil("the image becomes a pass parameter",
                                   [&] { return pass->GetParameters().size() == passBefore + 1; }));
    // The new parameter is expected at the end of the pass's list. The unchanged count of the
    // document shows that the image was not added there as well.
    EXPECT_EQ(pass->GetParameters().back()->GetType(), ZTParameter::CONSTANT_TEXTURE_2D);
    EXPECT_EQ(document->GetParameters().size(), documentBefore);
}

} // namespace
