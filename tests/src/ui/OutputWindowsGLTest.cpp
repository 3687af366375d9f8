// The output as a person reaches it through the X server: the "•" button over the hidden interface and
// full screen for the output window alone.
#include "app/Zentrope.h"
#include "app/ZTConfigKeys.h"
#include "tests/support/XServerForTheProgram.h"
#include "ui/ZTOutputView.h"
#include "ui/ZTRootView.h"

#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the whole program on a test X server and works it with keys and mouse through LocalWindow.
// While the session waits for a condition, its turn function updates and renders the program, so
// the awaited change can happen.
class OutputWindows : public testing::Test {
protected:
    // The render device and both view classes are put in place before the application exists, and
    // gZentrope is set before Init, so code that runs during start already finds them.
    void SetUp() override
    {
        ASSERT_TRUE(zt_test::ProgramXServer::Get().IsRunning()) << "Xvfb did not start";
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
        ZTRootView::Install();
        ZTOutputView::Install();
        mApp = std::make_unique<Zentrope>();
        gZentrope = mApp.get();
        // The fixed place and size matter to the tests: the main window covers x from 20 to 820,
        // which leaves room beside it for the output window at 860.
        mApp->Init({"zentrope", "--general.renderer=GL3", "--general.audio.enable=false",
                    "--general.ui.window.position.x=20", "--general.ui.window.position.y=20",
                    "--general.ui.window.size.width=800", "--general.ui.window.size.height=600"});
        // Each turn goes through mApp, so the session must not run another once TearDown has reset
        // it.
        mSession.SetTurn([this] {
            mApp->Update();
            mApp->Render();
        });
        mWindow = std::make_unique<zt_test::LocalWindow>(mSession, *mApp->GetMainDisplay());
        ASSERT_TRUE(mWindow->Focus());
    }

    // Goes backwards through the setup: first the windows, which were made from the application's
    // displays, then the application, then the global pointer to it. The shell parts and the
    // output view maker are emptied so that nothing installed here carries over, and the render
    // device goes last.
    void TearDown() override
    {
        mOutputWindow.reset();
        mWindow.reset();
        mApp.reset();
        gZentrope = nullptr;
        ZTGetShellParts() = {};
        ZTRootPanelMakers::Get().mOutputView = nullptr;
        v::RenderDevice::DestroyDefaultRenderDevice();
    }

    // The interface and the separate output view take turns, so both are asked. It turns false as
    // soon as either one changes.
    bool InterfaceShown() const
    {
        return mApp->GetRootView()->GetView()->IsVisible() && !mApp->GetOutputView()->IsVisible();
    }

    // Declared first and so destroyed last, after the windows that were made with it.
    zt_test::XSession mSession{zt_test::ProgramXServer::Get()};
    std::unique_ptr<Zentrope> mApp;
    std::unique_ptr<zt_test::LocalWindow> mWindow;
    std::unique_ptr<zt_test::LocalWindow> mOutputWindow;
};

TEST_F(OutputWindows, TheDotButtonOverTheHiddenInterfaceBringsItBack)
{
    ASSERT_TRUE(mWindow->Key({"ctrl+shift+i"}));
    ASSERT_TRUE(mSession.WaitUntil("the interface hides", [&] { return !InterfaceShown(); }));

    v::GUIView* output = mApp->GetOutputView();
    v::GUIButton* button = nullptr;
    // The button has no member to reach it by, so it is looked up by type among the direct
    // children.
    for (v::GUIView* child : output->GetChildren())
        if (auto* found = dynamic_cast<v::GUIButton*>(child))
            button = found;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->mLabel->GetText(), "\u2022");
    // Top right, over the whole window.
    ASSERT_TRUE(mWindow->Settle());
    const v::Rectangle<float> frame = button->GetFrame();
    EXPECT_EQ(frame.width, 50.0f);
    EXPECT_EQ(frame.height, 30.0f);
    // The right edges must meet: in a window 800 wide, the 50 wide button starts at 750.
    EXPECT_EQ(frame.x + frame.width, static_cast<float>(mApp->GetMainDisplay()->mWidth));
    EXPECT_EQ(frame.y, 0.0f);
    const std::string hidden = mWindow->Save("output-windows-interface-hidden");

    // A click, as a person with a mouse alone gives it.
    ASSERT_TRUE(mWindow->Click(button));
    // If the interface stays away, the message carries the result of saving the picture taken
    // before the click.
    EXPECT_TRUE(mSession.WaitUntil("the interface comes back", [&] { return InterfaceShown(); })) << hidden;
    mWindow->Save("output-windows-interface-back");
}

TEST_F(OutputWindows, F11InTheOutputWindowTurnsThatWindowAloneToFullScreen)
{
    v::Config& config = mApp->GetConfig();
    // Place and size are written before the type, because the type is what opens the window and it
    // should open with these values.
    config.Set<int32_t>(kConfigGeneralUiWindowOutputPositionX, 860);
    config.Set<int32_t>(kConfigGeneralUiWindowOutputPositionY, 20);
    config.Set<int32_t>(kConfigGeneralUiWindowOutputSizeWidth, 400);
    config.Set<int32_t>(kConfigGeneralUiWindowOutputSizeHeight, 300);
    config.Set<int32_t>(kConfigOutputExtType, 1);
    // The window opens with the keys, although the pointer stays over the main window.
    ASSERT_TRUE(mSession.WaitUntil("the output window opens with the keyboard", [&] {
        // The display is null until the window has opened, so it is checked before its focus is
        // read.
        return mApp->GetOutputDisplay() && mApp->GetOutputDisplay()->mFocused;
    }));
    v::Display* output = mApp->GetOutputDisplay();
    v::Display* main = mApp->GetMainDisplay();
    mOutputWindow = std::make_unique<zt_test::LocalWindow>(mSession, *output);

    // The whole screen of the test's X server, the view laid out over it.
    ASSERT_TRUE(mOutputWindow->Key({"F11"}));
    v::GUI* gui = v::GUI::Get(output);
    ASSERT_NE(gui, nullptr);
    // The flag, the display's size and the laid-out width need not change in the same turn, so the
    // wait ends only when all of them hold together.
    EXPECT_TRUE(mSession.WaitUntil("the output window fills the screen", [&] {
        return output->mFullscreen && output->mWidth == 1920 && output->mHeight == 1080 && gui->GetWidth() == 1920.0f;
    }));
    EXPECT_FALSE(main->mFullscreen);
    ASSERT_TRUE(mOutputWindow->Settle());
    mOutputWindow->Save("output-windows-output-full-screen");

    ASSERT_TRUE(mOutputWindow->Key({"F11"}));
    // The same key leads back. Only the flag is awaited, not the former 400 x 300.
    EXPECT_TRUE(mSession.WaitUntil("the output window is a window again", [&] { return !output->mFullscreen; }));
    EXPECT_FALSE(main->mFullscreen);
}

} // namespace
