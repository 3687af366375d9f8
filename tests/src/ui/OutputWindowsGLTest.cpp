// The output as a person reaches it through the X server: the "•" button over the hidden interface and
// full screen for the output window alone.
#include "app/Zentrope.h"
#include "app/ZTConfigKeys.h"
#include "tests/v/app/DisplayTestSupport.h"
#include "ui/ZTOutputView.h"
#include "ui/ZTRootView.h"

#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

class OutputWindows : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sServer = new zt_test::PrivateXServer();
        if (sServer->IsRunning())
            setenv("DISPLAY", sServer->mDisplay.c_str(), 1);
    }

    static void TearDownTestSuite()
    {
        delete sServer;
        sServer = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(sServer->IsRunning()) << "Xvfb did not start";
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
        ZTRootView::Install();
        ZTOutputView::Install();
        mApp = std::make_unique<Zentrope>();
        gZentrope = mApp.get();
        mApp->Init({"zentrope", "--general.renderer=GL3", "--general.audio.enable=false",
                    "--general.ui.window.position.x=20", "--general.ui.window.position.y=20",
                    "--general.ui.window.size.width=800", "--general.ui.window.size.height=600"});
        v::Display* display = mApp->GetMainDisplay();
        // Without a window manager the window under the pointer takes the keys unless one was focused.
        ASSERT_EQ(Xdotool({"mousemove", std::to_string(display->mX + 100), std::to_string(display->mY + 400)}), 0);
        ASSERT_TRUE(TurnUntil([&] { return display->mFocused; })) << Shot("no-focus");
    }

    void TearDown() override
    {
        mApp.reset();
        gZentrope = nullptr;
        ZTGetShellParts() = {};
        ZTRootPanelMakers::Get().mOutputView = nullptr;
        v::RenderDevice::DestroyDefaultRenderDevice();
    }

    void Turns(int count)
    {
        for (int i = 0; i < count; ++i) {
            mApp->Update();
            mApp->Render();
        }
    }

    // The X server delivers on its own time: turns until the state is reached, for a generous while.
    bool TurnUntil(const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition() && std::chrono::steady_clock::now() < end) {
            Turns(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    }

    static int Xdotool(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "xdotool");
        return zt_test::RunProgram(arguments);
    }

    // The whole screen as a PNG in the build folder; its name, for failure messages.
    static std::string Shot(const std::string& name)
    {
        const std::string file = "output-windows-" + name + ".png";
        zt_test::RunProgram({"import", "-window", "root", file});
        return "see " + file;
    }

    bool InterfaceShown() const
    {
        return mApp->GetRootView()->GetView()->IsVisible() && !mApp->GetOutputView()->IsVisible();
    }

    static zt_test::PrivateXServer* sServer;
    std::unique_ptr<Zentrope> mApp;
};

zt_test::PrivateXServer* OutputWindows::sServer = nullptr;

TEST_F(OutputWindows, TheDotButtonOverTheHiddenInterfaceBringsItBack)
{
    v::Display* display = mApp->GetMainDisplay();
    ASSERT_EQ(Xdotool({"key", "ctrl+shift+i"}), 0);
    ASSERT_TRUE(TurnUntil([&] { return !InterfaceShown() && mApp->GetOutputView()->IsVisible(); }))
        << Shot("not-hidden");

    v::GUIView* output = mApp->GetOutputView();
    v::GUIButton* button = nullptr;
    for (v::GUIView* child : output->GetChildren())
        if (auto* found = dynamic_cast<v::GUIButton*>(child))
            button = found;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->mLabel->GetText(), "\u2022");
    // Top right, over the whole window.
    ASSERT_TRUE(TurnUntil([&] { return output->GetWidth() == display->mWidth; }));
    Turns(2);
    const v::Rectangle<float> frame = button->GetFrame();
    EXPECT_EQ(frame.width, 50.0f);
    EXPECT_EQ(frame.height, 30.0f);
    EXPECT_EQ(frame.x + frame.width, output->GetWidth());
    EXPECT_EQ(frame.y, 0.0f);
    const std::string hidden = Shot("interface-hidden");

    // A click, as a person with a mouse alone gives it.
    ASSERT_EQ(Xdotool({"mousemove", std::to_string(display->mX + static_cast<int>(frame.x + frame.width / 2)),
                       std::to_string(display->mY + static_cast<int>(frame.y + frame.height / 2)), "click", "1"}),
              0);
    EXPECT_TRUE(TurnUntil([&] { return InterfaceShown(); })) << hidden << "; " << Shot("button-clicked");
}

TEST_F(OutputWindows, F11InTheOutputWindowTurnsThatWindowAloneToFullScreen)
{
    v::Config& config = mApp->GetConfig();
    config.Set<int32_t>(kConfigGeneralUiWindowOutputPositionX, 860);
    config.Set<int32_t>(kConfigGeneralUiWindowOutputPositionY, 20);
    config.Set<int32_t>(kConfigGeneralUiWindowOutputSizeWidth, 400);
    config.Set<int32_t>(kConfigGeneralUiWindowOutputSizeHeight, 300);
    config.Set<int32_t>(kConfigOutputExtType, 1);
    // The window opens with the keys, although the pointer stays over the main window.
    ASSERT_TRUE(TurnUntil([&] { return mApp->GetOutputDisplay() && mApp->GetOutputDisplay()->mFocused; }))
        << Shot("output-not-focused");
    v::Display* output = mApp->GetOutputDisplay();
    v::Display* main = mApp->GetMainDisplay();

    ASSERT_EQ(Xdotool({"key", "F11"}), 0);
    // The whole screen of the test's X server, the view laid out over it.
    v::GUI* gui = v::GUI::Get(output);
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(TurnUntil([&] {
        return output->mFullscreen && output->mWidth == 1280 && output->mHeight == 800 && gui->GetWidth() == 1280.0f;
    })) << Shot("output-not-full-screen");
    EXPECT_FALSE(main->mFullscreen);
    Turns(2);
    const std::string full = Shot("output-full-screen");

    ASSERT_EQ(Xdotool({"key", "F11"}), 0);
    EXPECT_TRUE(TurnUntil([&] { return !output->mFullscreen; })) << full << "; " << Shot("output-still-full-screen");
    EXPECT_FALSE(main->mFullscreen);
}

} // namespace
