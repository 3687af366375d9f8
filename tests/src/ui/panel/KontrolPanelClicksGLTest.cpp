// The control panel in the program's window, driven by a person's clicks through the X server: its tabs
// and live previews, the pass list's buttons, the pass and render-state pages, read back from the window
// and from the saved project.
#include "app/Zentrope.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "document/ZTRenderPass.h"
#include "parameters/ZTParameter.h"
#include "tests/support/TempFolder.h"
#include "tests/v/app/DisplayTestSupport.h"
#include "ui/editor/ZTEditorDocumentView.h"
#include "ui/editor/ZTEditorShaderStageView.h"
#include "ui/panel/ZTKontrolPanelView.h"
#include "ui/panel/ZTPassesView.h"
#include "ui/panel/ZTPassPropertiesView.h"
#include "ui/panel/ZTPreviewViews.h"
#include "ui/panel/ZTRenderPassRenderStateView.h"
#include "ui/ZTOutputView.h"
#include "ui/ZTRootView.h"

#include "v/app/displays/v_Display.h"
#include "v/core/files/v_Util.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIPanelList.h"
#include "v/gui/widgets/v_GUITabBar.h"

#include <Poco/Buffer.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Colour = std::array<int, 3>;

// The window's pixels as the X server holds them, top row first.
struct WindowPixels {
    int mWidth = 0;
    int mHeight = 0;
    std::vector<unsigned char> mRGB;

    Colour At(int x, int y) const
    {
        const size_t at = (size_t(y) * size_t(mWidth) + size_t(x)) * 3;
        return {mRGB[at], mRGB[at + 1], mRGB[at + 2]};
    }
};

v::GUIView* FindNamedView(v::GUIView* view, const std::string& name)
{
    if (view->mName == name)
        return view;
    for (v::GUIView* child : view->GetChildren())
        if (v::GUIView* found = FindNamedView(child, name))
            return found;
    return nullptr;
}

bool Close(const Colour& a, const Colour& b, int tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

class KontrolPanelClicks : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sXServer = new zt_test::PrivateXServer();
        if (sXServer->IsRunning())
            setenv("DISPLAY", sXServer->mDisplay.c_str(), 1);
    }

    static void TearDownTestSuite()
    {
        delete sXServer;
        sXServer = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(sXServer->IsRunning()) << "Xvfb did not start";
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
        ZTRootView::Install();
        ZTOutputView::Install();
        ZTKontrolPanelView::Install();
        mApp = std::make_unique<Zentrope>();
        gZentrope = mApp.get();
        // The whole window lies on the X server's screen, so that it can be read back.
        mApp->Init({"zentrope", "--general.renderer=GL3", "--general.audio.enable=false", "--general.update=false",
                    "--general.ui.window.position.x=0", "--general.ui.window.position.y=0",
                    "--general.ui.window.size.width=1200", "--general.ui.window.size.height=760"});
        v::Display* display = mApp->GetMainDisplay();
        ASSERT_EQ(zt_test::RunProgram({"xdotool", "mousemove", std::to_string(display->mX + 400),
                                       std::to_string(display->mY + 300)}),
                  0);
        ASSERT_TRUE(TurnUntil([&] { return display->mFocused; })) << "the window never got the focus";
        mPanel = dynamic_cast<ZTKontrolPanelView*>(Root()->mKontrolPanel);
        ASSERT_NE(mPanel, nullptr);
        Turns(3);
    }

    void TearDown() override
    {
        mApp.reset();
        gZentrope = nullptr;
        ZTGetShellParts().mRootView = nullptr;
        v::RenderDevice::DestroyDefaultRenderDevice();
    }

    ZTRootView* Root() const { return dynamic_cast<ZTRootView*>(mApp->GetRootView()); }
    ZTDocument* Document() const { return mApp->GetCurrentDocument(); }

    void Turns(int count)
    {
        for (int i = 0; i < count; ++i) {
            mApp->Update();
            mApp->Render();
        }
    }

    bool TurnUntil(const std::function<bool()>& condition, int milliseconds = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!condition() && std::chrono::steady_clock::now() < end) {
            Turns(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    }

    // Where a point of a view (its own coordinates) lies on the screen.
    std::array<int, 2> OnScreen(const v::GUIView* view, float x, float y) const
    {
        const glm::vec2 window = view->ConvertToWindow({view->GetFrame().x + x, view->GetFrame().y + y});
        const v::Display* display = mApp->GetMainDisplay();
        const float scale = view->GetScale() > 0.0f ? view->GetScale() : 1.0f;
        return {display->mX + int(window.x * scale), display->mY + int(window.y * scale)};
    }

    // A click in the middle of a view, or at a point of it, as a person makes it.
    void Click(const v::GUIView* view, float x = -1.0f, float y = -1.0f)
    {
        ASSERT_NE(view, nullptr);
        const auto at = OnScreen(view, x < 0.0f ? view->GetWidth() / 2.0f : x, y < 0.0f ? view->GetHeight() / 2.0f : y);
        ASSERT_EQ(zt_test::RunProgram({"xdotool", "mousemove", std::to_string(at[0]), std::to_string(at[1])}), 0);
        Turns(3);
        ASSERT_EQ(zt_test::RunProgram({"xdotool", "click", "1"}), 0);
        Turns(4);
    }

    WindowPixels Read()
    {
        Turns(2);
        WindowPixels pixels;
        const v::Display* window = mApp->GetMainDisplay();
        Display* x = XOpenDisplay(nullptr);
        if (!x)
            return pixels;
        XImage* image = XGetImage(x, DefaultRootWindow(x), window->mX, window->mY, unsigned(window->mWidth),
                                  unsigned(window->mHeight), AllPlanes, ZPixmap);
        if (image) {
            pixels.mWidth = window->mWidth;
            pixels.mHeight = window->mHeight;
            for (int row = 0; row < pixels.mHeight; ++row)
                for (int column = 0; column < pixels.mWidth; ++column) {
                    const unsigned long p = XGetPixel(image, column, row);
                    pixels.mRGB.insert(pixels.mRGB.end(), {(unsigned char)((p >> 16) & 255),
                                                           (unsigned char)((p >> 8) & 255), (unsigned char)(p & 255)});
                }
            XDestroyImage(image);
        }
        XCloseDisplay(x);
        return pixels;
    }

    // Kept beside the test program, to be looked at as a person sees the window.
    static void SavePNG(const WindowPixels& pixels, const std::string& name)
    {
        std::unique_ptr<Poco::Buffer<char>> png(v::EncodePNG(pixels.mRGB.data(), pixels.mWidth, pixels.mHeight, 3));
        std::ofstream("kontrol-panel-" + name + ".png", std::ios::binary).write(png->begin(), std::streamsize(png->size()));
    }

    // The colour at the middle of a view, read from the window.
    Colour Middle(const WindowPixels& pixels, const v::GUIView* view) const
    {
        const auto at = OnScreen(view, view->GetWidth() / 2.0f, view->GetHeight() / 2.0f);
        const v::Display* display = mApp->GetMainDisplay();
        return pixels.At(at[0] - display->mX, at[1] - display->mY);
    }

    v::GUIView* TabButton(size_t tab) const
    {
        const auto& buttons = mPanel->mTabBar->mStrip->GetChildren();
        return tab < buttons.size() ? buttons[tab] : nullptr;
    }

    // The fragment stage of the first pass paints this colour.
    void Paint(const std::string& colour)
    {
        ZTEditorShaderStageView* editor = Root()->FindEditorStageView(Document(), 0, 4);
        ASSERT_NE(editor, nullptr);
        editor->SetText("#version 150\nout vec4 fragColor;\nvoid main()\n{\n    fragColor = vec4(" + colour + ");\n}\n");
        mApp->CompileDocument();
        Turns(3);
    }

    static zt_test::PrivateXServer* sXServer;
    std::unique_ptr<Zentrope> mApp;
    ZTKontrolPanelView* mPanel = nullptr;
};

zt_test::PrivateXServer* KontrolPanelClicks::sXServer = nullptr;

TEST_F(KontrolPanelClicks, TabsAndPreviewsShowTheRenderedPicture)
{
    Paint("0.0, 0.5, 1.0, 1.0");
    const WindowPixels project = Read();
    ASSERT_GT(project.mWidth, 0);
    SavePNG(project, "project");
    v::GUIView* output = Root()->mOutputView;
    ASSERT_NE(output, nullptr);
    const Colour picture = Middle(project, output);
    EXPECT_TRUE(Close(picture, {0, 128, 255}, 3)) << picture[0] << " " << picture[1] << " " << picture[2];
    const Colour master = Middle(project, mPanel->mMasterPreview);
    EXPECT_TRUE(Close(master, picture, 3)) << master[0] << " " << master[1] << " " << master[2];

    // The pass tab's preview follows the picture as it changes.
    Click(TabButton(ZTKontrolPanelView::TAB_PASS));
    ASSERT_EQ(mPanel->GetSelectedIndex(), int32_t(ZTKontrolPanelView::TAB_PASS));
    Paint("1.0, 0.5, 0.0, 1.0");
    const WindowPixels pass = Read();
    SavePNG(pass, "pass");
    EXPECT_TRUE(Close(Middle(pass, output), {255, 128, 0}, 3));
    const Colour passPreview = Middle(pass, mPanel->mPassPreview);
    EXPECT_TRUE(Close(passPreview, {255, 128, 0}, 3)) << passPreview[0] << " " << passPreview[1] << " " << passPreview[2];

    Click(TabButton(ZTKontrolPanelView::TAB_STAGE));
    EXPECT_EQ(mPanel->GetSelectedIndex(), int32_t(ZTKontrolPanelView::TAB_STAGE));
    SavePNG(Read(), "stage");
}

TEST_F(KontrolPanelClicks, APassAddedRenamedAndMovedUpReachesTheEditorAndTheSavedProject)
{
    ZTDocument* document = Document();
    const size_t before = document->GetPasses().size();
    ASSERT_GE(before, 1u);
    Click(TabButton(ZTKontrolPanelView::TAB_PASS));
    v::GUIView* add = FindNamedView(mPanel, "pass_add");
    ASSERT_NE(add, nullptr);
    Click(add);
    v::GUI* gui = mApp->GetGUI();
    ASSERT_FALSE(gui->GetPopups().empty()) << "the add-pass menu did not open";
    auto* menu = dynamic_cast<v::GUIMenu*>(gui->GetPopups().back().Get());
    ASSERT_NE(menu, nullptr);
    const int32_t render = menu->FindItemByName("renderpass_add");
    ASSERT_GE(render, 0);
    Click(menu->GetItemsView(), menu->GetItemsView()->GetWidth() / 2.0f, (float(render) + 0.5f) * menu->GetItemHeight());
    ASSERT_EQ(document->GetPasses().size(), before + 1);
    ZTPass* added = document->GetPasses()[before];
    ZTPass* first = document->GetPasses()[before - 1];
    const std::string firstLabel = first->GetLabel();
    ASSERT_FALSE(firstLabel.empty());

    // Renamed on the pass properties page, as a person types it.
    ZTPassesView* list = mPanel->mPasses;
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->GetChildren().size(), before);
    Click(list->GetChildren()[before]->FindChild("name"));
    ASSERT_EQ(document->GetSelectedPassIndex(), before);
    v::GUITextField* name = mPanel->mPassProperties->mNameField;
    ASSERT_NE(name, nullptr);
    Click(name);
    ASSERT_EQ(zt_test::RunProgram({"xdotool", "key", "ctrl+a"}), 0);
    Turns(3);
    ASSERT_EQ(zt_test::RunProgram({"xdotool", "type", "--delay", "30", "Renamed"}), 0);
    Turns(3);
    ASSERT_EQ(zt_test::RunProgram({"xdotool", "key", "Return"}), 0);
    ASSERT_TRUE(TurnUntil([&] { return added->GetLabel() == "Renamed"; })) << "label: " << added->GetLabel();

    // Moved up with the pass list's arrow: the editor's tabs and the saved project follow.
    Click(list->GetChildren()[before]->FindChild("move_up"));
    ASSERT_EQ(document->GetPasses()[before - 1], added);
    ASSERT_EQ(document->GetPasses()[before], first);
    Turns(3);

    ZTEditorDocumentView* editor = Root()->FindEditorDocumentView(document);
    ASSERT_NE(editor, nullptr);
    std::vector<std::string> tabs;
    for (size_t i = 0; i < editor->mTabBar->GetTabCount(); ++i)
        tabs.push_back(editor->mTabBar->GetTabTitle(i));
    const auto renamedTab = std::find(tabs.begin(), tabs.end(), "Renamed");
    const auto firstTab = std::find(tabs.begin(), tabs.end(), firstLabel);
    ASSERT_NE(renamedTab, tabs.end());
    ASSERT_NE(firstTab, tabs.end());
    EXPECT_LT(renamedTab, firstTab);

    const std::string path = zt::test::MakeTempDir("kontrol-order") + "/order.ztproj";
    ASSERT_TRUE(mApp->SaveDocument(path));
    // Read back by an independent reader: Python's zlib.
    ASSERT_EQ(zt_test::RunProgram({"python3", "-c",
                                   "import sys, zlib; open(sys.argv[2], 'w').write("
                                   "zlib.decompress(open(sys.argv[1], 'rb').read()).decode())",
                                   path, path + ".xml"}),
              0);
    std::ifstream file(path + ".xml");
    std::ostringstream xml;
    xml << file.rdbuf();
    const std::string text = xml.str();
    const size_t renamedAt = text.find("<label><![CDATA[Renamed]]></label>");
    const size_t firstAt = text.find("<label><![CDATA[" + firstLabel + "]]></label>");
    ASSERT_NE(renamedAt, std::string::npos) << text.substr(0, 400);
    ASSERT_NE(firstAt, std::string::npos);
    EXPECT_LT(renamedAt, firstAt);
}

TEST_F(KontrolPanelClicks, TheRenderStatePageChangesTheOutput)
{
    Paint("1.0, 0.5, 0.25, 1.0");
    Click(TabButton(ZTKontrolPanelView::TAB_PASS));
    v::GUIView* output = Root()->mOutputView;
    EXPECT_TRUE(Close(Middle(Read(), output), {255, 128, 64}, 3));
    ZTRenderPassColorMaskView* mask = mPanel->mRenderState->mColorMaskView;
    ASSERT_NE(mask, nullptr);
    if (!mask->IsVisible() || mask->GetHeight() <= 0.0f) {
        // The colour mask's panel opens with a click on its header.
        v::GUIView* header = mPanel->mRenderState->GetPanelHeader(3);
        Click(header);
    }
    Click(mask->mRedBox, 6.0f);
    ASSERT_FALSE(mask->mRedBox->mChecked);
    Turns(3);
    const WindowPixels unticked = Read();
    SavePNG(unticked, "red-unticked");
    const Colour without = Middle(unticked, output);
    EXPECT_LT(without[0], 200) << without[0] << " " << without[1] << " " << without[2];
}

TEST_F(KontrolPanelClicks, BlendingOnTheRenderStatePageChangesTheOutput)
{
    // Half transparent over a blue target: with blending on, the blue shows through.
    auto* pass = dynamic_cast<ZTRenderPass*>(Document()->GetPasses()[0]);
    ASSERT_NE(pass, nullptr);
    pass->mClearState.mColor = {0.0f, 0.0f, 1.0f, 1.0f};
    Paint("1.0, 0.5, 0.25, 0.5");
    Click(TabButton(ZTKontrolPanelView::TAB_PASS));
    v::GUIView* output = Root()->mOutputView;
    const Colour opaque = Middle(Read(), output);
    ZTRenderPassBlendStateView* blend = mPanel->mRenderState->mBlendView;
    ASSERT_NE(blend, nullptr);
    if (!blend->IsVisible() || blend->GetHeight() <= 0.0f)
        Click(mPanel->mRenderState->GetPanelHeader(2));
    Click(blend->mEnabledBox, 6.0f);
    ASSERT_TRUE(pass->GetRenderState().mBlend.enabled);
    Turns(3);
    const WindowPixels blended = Read();
    SavePNG(blended, "blended");
    const Colour mixed = Middle(blended, output);
    EXPECT_LT(opaque[2], 60) << opaque[0] << " " << opaque[1] << " " << opaque[2];
    EXPECT_GT(mixed[2], 120) << mixed[0] << " " << mixed[1] << " " << mixed[2];
    EXPECT_FALSE(Close(mixed, opaque, 8));
}

TEST_F(KontrolPanelClicks, AnImageOpenedOnThePassPageBecomesAPassParameter)
{
    const std::string path = zt::test::MakeTempDir("kontrol-image") + "/checker.png";
    const std::vector<unsigned char> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    std::unique_ptr<Poco::Buffer<char>> png(v::EncodePNG(rgb.data(), 2, 2, 3));
    std::ofstream(path, std::ios::binary).write(png->begin(), std::streamsize(png->size()));

    Click(TabButton(ZTKontrolPanelView::TAB_PASS));
    ASSERT_EQ(mPanel->GetSelectedIndex(), int32_t(ZTKontrolPanelView::TAB_PASS));
    ZTDocument* document = Document();
    ZTPass* pass = document->GetPasses()[document->GetSelectedPassIndex()];
    const size_t passBefore = pass->GetParameters().size();
    const size_t documentBefore = document->GetParameters().size();
    mApp->OpenFile(path);
    Turns(3);
    ASSERT_EQ(pass->GetParameters().size(), passBefore + 1);
    EXPECT_EQ(pass->GetParameters().back()->GetType(), ZTParameter::CONSTANT_TEXTURE_2D);
    EXPECT_EQ(document->GetParameters().size(), documentBefore);
}

} // namespace
