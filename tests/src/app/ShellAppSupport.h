#pragma once

// The application of the shell tests: made in the test's own process on GL3 and turned by the test as
// the main loop turns it.
#include "app/NotificationHelperImpl.h"
#include "app/Zentrope.h"
#include "tests/src/app/CompileTestSupport.h"
#include "tests/support/TestDesktop.h"
#include "ui/panel/ZTKontrolPanelView.h"
#include "ui/ZTRootView.h"

#include "v/app/platform/v_Platform.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zt_test {

class ShellAppFixture : public testing::Test {
protected:
    // The GL3 device and the program's root view, with the control panel where a suite asks for it.
    static void SetUpShellSuite(bool kontrolPanel)
    {
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
        ZTRootView::Install();
        if (kontrolPanel)
            ZTKontrolPanelView::Install();
    }
    static void SetUpTestSuite() { SetUpShellSuite(false); }
    // The suites after this one start without the control panel.
    static void TearDownTestSuite() { ZTRootPanelMakers::Get().mKontrolPanel = nullptr; }

    struct AppStart {
        v::Desktop* desktop = nullptr; // the desktop while the application lives
        bool mainLoopCentre = false;   // posts go through the main loop's helper, which each turn serves
        bool waitForDialogs = false;   // a turn hands a dialog's answer over before the application updates
        std::vector<std::string> arguments = {"zentrope", "--general.renderer=GL3"};
    };

    void StartApp(const AppStart& start)
    {
        mStart = start;
        if (mStart.desktop)
            v::SetDesktop(mStart.desktop);
        mApp = std::make_unique<Zentrope>();
        gZentrope = mApp.get();
        if (mStart.mainLoopCentre)
            mApp->SetNotificationCenter(mHelper.GetNotificationCenter());
        mApp->Init(mStart.arguments);
    }

    void StopApp()
    {
        if (!mApp)
            return;
        if (mStart.mainLoopCentre)
            mApp->SetNotificationCenter(nullptr);
        mApp.reset();
        gZentrope = nullptr;
        v::RenderDevice::DestroyDefaultRenderDevice();
        if (mStart.desktop)
            v::SetDesktop(nullptr);
    }

    // Main-loop turns: the helper's requests, the update step, the render step, then the compiles the
    // turn started, which the next turn draws.
    void Turns(int count)
    {
        for (int i = 0; i < count; ++i) {
            if (mStart.mainLoopCentre)
                mHelper.GetNotificationCenter()->Dispatch();
            if (mStart.waitForDialogs) {
                ASSERT_TRUE(v::WaitForFileDialogAnswer());
            }
            mApp->Update();
            mApp->Render();
            FinishCompiles(*mApp);
            mApp->FinishWrites();
        }
    }

    NotificationHelperImpl mHelper;
    std::unique_ptr<Zentrope> mApp;

private:
    AppStart mStart;
};

} // namespace zt_test
