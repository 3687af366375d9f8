// A person's clicks through the X server (xdotool, XTEST through GLFW) on a real window holding a
// button, a check box and a label, and on a menu bar; the window is read back from the X server as it
// shows.
#include "tests/v/app/DisplayTestSupport.h"
#include "tests/v/gui/xtest-gl/XServerEnvironment.h"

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
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 120;
// Where a window without a window manager appears.
constexpr int kWindowX = 100;
constexpr int kWindowY = 100;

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
        ASSERT_TRUE(zt_test::XServerEnvironment::IsRunning()) << "Xvfb did not start";
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(false));
        v::RenderDevice::sPreferredKeys = {"GL3"};
        mDisplay = std::make_unique<v::PdrDisplay>(kWidth, kHeight, &mQueue);
        ASSERT_NE(mDisplay->mRenderContext, nullptr);
        v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
        mDisplay->Show();
        ASSERT_TRUE(Poll([&] { return mDisplay->mFocused; })) << "the window never got the focus";
    }

    // GLFW stays up: glfwTerminate would unload Mesa's driver, which then leaks out of sight.
    void TearDown() override
    {
        mDisplay.reset();
        v::Graphics2DResources::DestroyInstance();
        v::RenderDevice::DestroyDefaultRenderDevice();
    }

    // Polls the window and runs the queued events, as the update step does, until the condition holds.
    template <class F>
    bool Poll(F condition)
    {
        for (int i = 0; i < 300; ++i) {
            glfwPollEvents();
            mQueue.Dispatch();
            if (condition())
                return true;
            glfwWaitEventsTimeout(0.01);
        }
        return condition();
    }

    // Runs the window's events for a while, so that samples still under way arrive.
    void Pump()
    {
        for (int i = 0; i < 30; ++i) {
            glfwPollEvents();
            mQueue.Dispatch();
            glfwWaitEventsTimeout(0.01);
        }
    }

    // Draws one frame of the root as the render step does, and shows it.
    void Render(v::GUI* gui)
    {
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
        gui->Draw();
        context->EndFrame();
        context->SwapBuffers();
    }

    // The window as the X server shows it, RGB rows from the top; also saved as a PNG beside the tests.
    std::vector<uint8_t> Capture(const std::string& name)
    {
        const std::string crop = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "+" +
                                 std::to_string(kWindowX) + "+" + std::to_string(kWindowY);
        const std::string raw = testing::TempDir() + "gui-click-" + name + ".rgb";
        EXPECT_EQ(zt_test::RunProgram({"import", "-window", "root", "-crop", crop, "-depth", "8", "rgb:" + raw}), 0);
        zt_test::RunProgram({"import", "-window", "root", "-crop", crop, "gui-click-" + name + ".png"});
        std::ifstream in(raw, std::ios::binary);
        std::vector<uint8_t> pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(raw.c_str());
        return pixels;
    }

    static std::array<int, 3> At(const std::vector<uint8_t>& pixels, int x, int y)
    {
        const size_t i = size_t(y * kWidth + x) * 3;
        if (i + 2 >= pixels.size())
            return {-1, -1, -1};
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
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

    // Moves the pointer to a window point through the X server and waits until the window has it.
    void MoveTo(float x, float y)
    {
        ASSERT_EQ(zt_test::RunProgram({"xdotool", "mousemove", std::to_string(kWindowX + int(x)),
                                       std::to_string(kWindowY + int(y))}),
                  0);
        ASSERT_TRUE(Poll([&] { return mDisplay->mMouseX == x && mDisplay->mMouseY == y; }));
    }

    v::EventQueue mQueue;
    std::unique_ptr<v::PdrDisplay> mDisplay;
};

TEST_F(GUIClick, ClicksReachTheControlsAndTheFrameShowsThePressedButtonAndTheLabel)
{
    v::GUI* gui = v::GUI::Get(mDisplay.get());
    ASSERT_NE(gui, nullptr);
    gui->mBackgroundColor = {0, 0, 0, 1};

    auto* button = new v::GUIButton();
    button->mLabel->SetText("Go");
    button->SetFrame({10, 10, 80, 30});
    button->SetBackgroundColorOff({0.2f, 0.2f, 0.2f, 1});
    button->SetBackgroundColorOn({0.0f, 0.8f, 0.0f, 1});
    gui->AddView(button);
    button->Release();
    auto* checkbox = new v::GUICheckbox();
    checkbox->SetFrame({10, 50, 120, 20});
    gui->AddView(checkbox);
    checkbox->Release();
    auto* label = new v::GUILabel("Hello");
    label->SetFrame({110, 10, 80, 30});
    label->mBackgroundColor = {0, 0, 0, 1};
    label->mForegroundColor = {1, 1, 1, 1};
    gui->AddView(label);
    label->Release();

    EventLog log;
    button->mActionEvent.AddHandler(v::EventHandler<EventLog, bool>(&log, &EventLog::OnButton));
    checkbox->mActionEvent.AddHandler(v::EventHandler<EventLog, v::VoidEventArg>(&log, &EventLog::OnCheckbox));

    // The first frames of a new window may not reach the screen; it shows once the window is drawn again.
    for (int i = 0; i < 3; ++i) {
        Render(gui);
        for (int j = 0; j < 10; ++j)
            glfwWaitEventsTimeout(0.01);
    }
    const std::vector<uint8_t> before = Capture("before");
    ASSERT_EQ(before.size(), size_t(kWidth * kHeight * 3));
    EXPECT_TRUE(Near(At(before, 14, 37), {0.2f, 0.2f, 0.2f, 1})) << "the button is not pressed yet: " << At(before, 14, 37)[0];

    // Press and hold: the button shows its pressed colours.
    MoveTo(50, 25);
    ASSERT_EQ(zt_test::RunProgram({"xdotool", "mousedown", "1"}), 0);
    ASSERT_TRUE(Poll([&] { return log.lines.size() >= 1; }));
    EXPECT_TRUE(button->IsSelected());
    Render(gui);
    const std::vector<uint8_t> pressed = Capture("pressed");
    ASSERT_EQ(pressed.size(), size_t(kWidth * kHeight * 3));
    EXPECT_TRUE(Near(At(pressed, 14, 37), {0.0f, 0.8f, 0.0f, 1}))
        << At(pressed, 14, 37)[0] << "," << At(pressed, 14, 37)[1] << "," << At(pressed, 14, 37)[2];
    // The label's text: light ink on its black background.
    int ink = 0;
    for (int y = 10; y < 40; ++y)
        for (int x = 110; x < 190; ++x)
            ink += At(pressed, x, y)[0] > 128 ? 1 : 0;
    EXPECT_GT(ink, 20) << "the label's text is drawn";

    ASSERT_EQ(zt_test::RunProgram({"xdotool", "mouseup", "1"}), 0);
    ASSERT_TRUE(Poll([&] { return log.lines.size() >= 2; }));
    EXPECT_FALSE(button->IsSelected());

    // A click on the check box toggles it.
    MoveTo(15, 60);
    ASSERT_EQ(zt_test::RunProgram({"xdotool", "click", "1"}), 0);
    ASSERT_TRUE(Poll([&] { return log.lines.size() >= 3; }));
    EXPECT_TRUE(checkbox->mChecked);
    Render(gui);
    Capture("checked");

    EXPECT_EQ(log.lines, (std::vector<std::string>{"button press", "button action", "checkbox change"}));
    button->mActionEvent.RemoveHandler(v::EventHandler<EventLog, bool>(&log, &EventLog::OnButton));
    checkbox->mActionEvent.RemoveHandler(v::EventHandler<EventLog, v::VoidEventArg>(&log, &EventLog::OnCheckbox));
}

TEST_F(GUIClick, MenuBarOpensOnOneClickAndAnItemIsChosenOnceByASecond)
{
    v::GUI* gui = v::GUI::Get(mDisplay.get());
    ASSERT_NE(gui, nullptr);
    gui->mBackgroundColor = {0, 0, 0, 1};
    auto* bar = new v::GUIMenubar();
    bar->SetFrame({0, 0, float(kWidth), 25});
    gui->AddView(bar);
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

    // Drawing measures the titles; the next layout places them side by side.
    for (int i = 0; i < 3; ++i) {
        Render(gui);
        for (int j = 0; j < 10; ++j)
            glfwWaitEventsTimeout(0.01);
    }
    const v::GUILabel* editTitle = bar->GetTitle(1);
    ASSERT_GT(editTitle->GetX(), 40.0f);
    const float editX = editTitle->GetX() + 10.0f;

    MoveTo(editX, 12);
    ASSERT_EQ(zt_test::RunProgram({"xdotool", "click", "1"}), 0);
    ASSERT_TRUE(Poll([&] { return gui->GetPopups().size() == 1; }));
    // Once the release of the opening click has arrived, the menu is still open below its title.
    Pump();
    ASSERT_EQ(gui->GetPopups().size(), 1u);
    EXPECT_EQ(gui->GetPopups()[0].Get(), edit.get());
    EXPECT_EQ(edit->GetY(), 25.0f);
    EXPECT_EQ(edit->GetX(), editTitle->GetX());
    Render(gui);
    const std::vector<uint8_t> open = Capture("menu-open");
    ASSERT_EQ(open.size(), size_t(kWidth * kHeight * 3));
    // The menu's background covers the black window below the bar.
    const std::array<int, 3> inside = At(open, int(editX) + 60, 40);
    EXPECT_GT(inside[0] + inside[1] + inside[2], 0) << "the menu is drawn";

    MoveTo(editX + 20.0f, 25.0f + 25.0f + 12.0f);
    ASSERT_EQ(zt_test::RunProgram({"xdotool", "click", "1"}), 0);
    ASSERT_TRUE(Poll([&] { return !log.lines.empty(); }));
    Pump();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"edit Redo"}));
    EXPECT_TRUE(gui->GetPopups().empty());
    Render(gui);
    Capture("menu-chosen");
    file->mChooseEvent.RemoveHandler(choose);
    edit->mChooseEvent.RemoveHandler(choose);
}

} // namespace
