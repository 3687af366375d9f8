// A person's clicks through the X server (xdotool, XTEST through GLFW) on a real window holding a
// button, a check box and a label, and on a menu bar; the window is read back from the X server as it
// shows.
#include "tests/support/XServerForTheProgram.h"
#include "tests/support/XSession.h"

#include "v/app/native/v_Display_GLFW.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/graphics2d/fonts/v_Graphics2DResources.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIMenubar.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <VShaders.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 120;

struct EventLog {
    std::vector<std::string> lines;
    bool OnButton(void*, bool& pressed)
    {
        lines.push_back(pressed ? "button press" : "button action");
        return false;
    }
    bool OnCheckbox(void*, v::VoidEventArg&)
    {
        lines.push_back("checkbox change");
        return false;
    }
    bool OnChoose(void* sender, v::VoidEventArg&)
    {
        auto* menu = static_cast<v::GUIMenu*>(sender);
        lines.push_back(menu->mName + " " + menu->GetItemTitle(size_t(menu->GetHighlightedIndex())));
        return false;
    }
};

class GUIClick : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zt_test::ProgramXServer::Get().IsRunning()) << "Xvfb did not start";
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(false));
        v::RenderDevice::sPreferredKeys = {"GL3"};
        mDisplay = std::make_unique<v::PdrDisplay>(kWidth, kHeight, &mQueue);
        ASSERT_NE(mDisplay->mRenderContext, nullptr);
        v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
        mGUI = v::GUI::Get(mDisplay.get());
        ASSERT_NE(mGUI, nullptr);
        mGUI->mBackgroundColor = {0, 0, 0, 1};
        mDisplay->Show();
        mSession.SetTurn([this] { Turn(); });
        mWindow = std::make_unique<zt_test::LocalWindow>(mSession, *mDisplay);
        ASSERT_TRUE(mWindow->Focus());
    }

    // GLFW stays up: glfwTerminate would unload Mesa's driver, which then leaks out of sight.
    void TearDown() override
    {
        mWindow.reset();
        mDisplay.reset();
        v::Graphics2DResources::DestroyInstance();
        v::RenderDevice::DestroyDefaultRenderDevice();
    }

    // One turn of the main loop: the window's events, the queued events, and a frame of the root.
    void Turn()
    {
        glfwPollEvents();
        mQueue.Dispatch();
        v::RenderContext* context = mDisplay->mRenderContext;
        context->MakeCurrent();
        v::Display::SetCurrentDisplay(mDisplay.get());
        ASSERT_TRUE(context->BeginFrame());
        const int32_t viewport[4] = {0, 0, kWidth, kHeight};
        std::copy(viewport, viewport + 4, context->mViewport);
        v::ClearState clear;
        clear.mFlags = v::ClearState::CLEAR_COLOR;
        clear.mColor = {0, 0, 0, 1};
        context->Clear(clear);
        mGUI->Draw();
        context->EndFrame();
        context->SwapBuffers();
        glfwWaitEventsTimeout(0.01);
    }

    // The window as the X server shows it once the colour shows at the point; saved beside the tests.
    zt_test::Image CaptureShowing(const std::string& name, int x, int y, const v::ColorRGBA& colour)
    {
        zt_test::Image image;
        EXPECT_TRUE(mSession.WaitUntil(name + ": the colour at " + std::to_string(x) + "," + std::to_string(y), [&] {
            image = mWindow->Read();
            return Near(image.At(x, y), colour);
        }));
        zt_test::SavePNG(image, "gui-click-" + name + ".png");
        return image;
    }

    // The button's shade lightens its top a little: compared near its bottom edge, loosely.
    static bool Near(const std::array<int, 3>& got, const v::ColorRGBA& want)
    {
        const float channels[3] = {want.r, want.g, want.b};
        for (int i = 0; i < 3; ++i)
            if (std::abs(got[size_t(i)] - int(std::lround(channels[i] * 255.0f))) > 6)
                return false;
        return true;
    }

    v::EventQueue mQueue;
    std::unique_ptr<v::PdrDisplay> mDisplay;
    v::GUI* mGUI = nullptr;
    zt_test::XSession mSession{zt_test::ProgramXServer::Get()};
    std::unique_ptr<zt_test::LocalWindow> mWindow;
};

TEST_F(GUIClick, ClicksReachTheControlsAndTheFrameShowsThePressedButtonAndTheLabel)
{
    auto* button = new v::GUIButton();
    button->mLabel->SetText("Go");
    button->SetFrame({10, 10, 80, 30});
    button->SetBackgroundColorOff({0.2f, 0.2f, 0.2f, 1});
    button->SetBackgroundColorOn({0.0f, 0.8f, 0.0f, 1});
    mGUI->AddView(button);
    button->Release();
    auto* checkbox = new v::GUICheckbox();
    checkbox->SetFrame({10, 50, 120, 20});
    mGUI->AddView(checkbox);
    checkbox->Release();
    auto* label = new v::GUILabel("Hello");
    label->SetFrame({110, 10, 80, 30});
    label->mBackgroundColor = {0, 0, 0, 1};
    label->mForegroundColor = {1, 1, 1, 1};
    mGUI->AddView(label);
    label->Release();

    EventLog log;
    button->mActionEvent.AddHandler(v::EventHandler<EventLog, bool>(&log, &EventLog::OnButton));
    checkbox->mActionEvent.AddHandler(v::EventHandler<EventLog, v::VoidEventArg>(&log, &EventLog::OnCheckbox));

    // The button is not pressed yet.
    CaptureShowing("before", 14, 37, {0.2f, 0.2f, 0.2f, 1});

    // Press and hold: the button shows its pressed colours.
    ASSERT_TRUE(mWindow->MoveTo(50, 25));
    ASSERT_TRUE(mSession.XDo({"mousedown", "1"}));
    ASSERT_TRUE(mSession.WaitUntil("the press", [&] { return log.lines.size() >= 1; }));
    EXPECT_TRUE(button->IsSelected());
    const zt_test::Image pressed = CaptureShowing("pressed", 14, 37, {0.0f, 0.8f, 0.0f, 1});
    // The label's text: light ink on its black background.
    int ink = 0;
    for (int y = 10; y < 40; ++y)
        for (int x = 110; x < 190; ++x)
            ink += pressed.At(x, y)[0] > 128 ? 1 : 0;
    EXPECT_GT(ink, 20) << "the label's text is drawn";

    ASSERT_TRUE(mSession.XDo({"mouseup", "1"}));
    ASSERT_TRUE(mSession.WaitUntil("the release", [&] { return log.lines.size() >= 2; }));
    EXPECT_FALSE(button->IsSelected());

    // A click on the check box toggles it.
    ASSERT_TRUE(mWindow->Click(checkbox, {{5.0f, 10.0f}}));
    ASSERT_TRUE(mSession.WaitUntil("the check box's change", [&] { return log.lines.size() >= 3; }));
    EXPECT_TRUE(checkbox->mChecked);
    mWindow->Save("gui-click-checked");

    EXPECT_EQ(log.lines, (std::vector<std::string>{"button press", "button action", "checkbox change"}));
    button->mActionEvent.RemoveHandler(v::EventHandler<EventLog, bool>(&log, &EventLog::OnButton));
    checkbox->mActionEvent.RemoveHandler(v::EventHandler<EventLog, v::VoidEventArg>(&log, &EventLog::OnCheckbox));
}

TEST_F(GUIClick, MenuBarOpensOnOneClickAndAnItemIsChosenOnceByASecond)
{
    auto* bar = new v::GUIMenubar();
    bar->SetFrame({0, 0, float(kWidth), 25});
    mGUI->AddView(bar);
    bar->Release();

    EventLog log;
    const v::EventHandler<EventLog, v::VoidEventArg> choose(&log, &EventLog::OnChoose);
    v::RefOwner<v::GUIMenu> file(new v::GUIMenu());
    file->mName = "file";
    file->AddItem("New", "", "new");
    file->AddItem("Open", "", "open");
    file->mChooseEvent.AddHandler(choose);
    v::RefOwner<v::GUIMenu> edit(new v::GUIMenu());
    edit->mName = "edit";
    edit->AddItem("Undo", "", "undo");
    edit->AddItem("Redo", "", "redo");
    edit->mChooseEvent.AddHandler(choose);
    // Narrow enough to open right below its title in this small window.
    edit->SetWidth(100);
    bar->AddMenu("File", file.get());
    bar->AddMenu("Edit", edit.get());

    // Drawing measures the titles; a later layout places them side by side.
    ASSERT_TRUE(mWindow->Settle());
    const v::GUILabel* editTitle = bar->GetTitle(1);
    ASSERT_GT(editTitle->GetX(), 40.0f);

    // The click has ended with its release: the menu is still open below its title.
    ASSERT_TRUE(mWindow->Click(editTitle, {{10.0f, 12.0f}}));
    ASSERT_EQ(mGUI->GetPopups().size(), 1u);
    EXPECT_EQ(mGUI->GetPopups()[0].Get(), edit.get());
    EXPECT_EQ(edit->GetY(), 25.0f);
    EXPECT_EQ(edit->GetX(), editTitle->GetX());
    // The menu's background covers the black window below the bar.
    zt_test::Image open;
    EXPECT_TRUE(mSession.WaitUntil("the menu is drawn", [&] {
        open = mWindow->Read();
        const std::array<int, 3> inside = open.At(int(editTitle->GetX()) + 70, 40);
        return inside[0] + inside[1] + inside[2] > 0;
    }));
    zt_test::SavePNG(open, "gui-click-menu-open.png");

    ASSERT_TRUE(mWindow->Click(edit->GetItemsView()->FindChild("redo")));
    ASSERT_TRUE(mSession.WaitUntil("the choice", [&] { return !log.lines.empty(); }));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"edit Redo"}));
    EXPECT_TRUE(mGUI->GetPopups().empty());
    mWindow->Save("gui-click-menu-chosen");
    file->mChooseEvent.RemoveHandler(choose);
    edit->mChooseEvent.RemoveHandler(choose);
}

} // namespace
