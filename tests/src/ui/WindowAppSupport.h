#pragma once

// The application in a window of the test program's own X server, at the screen's corner so that the
// whole window can be read back, its loop turned by the test while a person's pointer and keys drive it.
#include "app/Zentrope.h"
#include "app/ZTShellParts.h"
#include "tests/support/XServerForTheProgram.h"
#include "tests/support/XSession.h"
#include "ui/panel/ZTKontrolPanelView.h"
#include "ui/ZTOutputView.h"
#include "ui/ZTRootView.h"

#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zt_test {

class WindowAppFixture : public testing::Test {
protected:
    struct WindowStart {
        int width = 0; // 0: the size the settings keep
        int height = 0;
        std::vector<std::string> settings; // after the common ones
    };

    // The program's panels installed, the application started and its window focused.
    void StartWindowApp(const WindowStart& start)
    {
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
        ZTRootView::Install();
        ZTOutputView::Install();
        ZTKontrolPanelView::Install();
        mApp = std::make_unique<Zentrope>();
        gZentrope = mApp.get();
        std::vector<std::string> arguments{"zentrope", "--general.renderer=GL3", "--general.audio.enable=false",
                                           "--general.ui.window.position.x=0", "--general.ui.window.position.y=0"};
        if (start.width > 0 && start.height > 0) {
            arguments.push_back("--general.ui.window.size.width=" + std::to_string(start.width));
            arguments.push_back("--general.ui.window.size.height=" + std::to_string(start.height));
        }
        arguments.insert(arguments.end(), start.settings.begin(), start.settings.end());
        mApp->Init(arguments);
        ASSERT_NE(mApp->GetMainDisplay(), nullptr);
        mSession.SetTurn([this] {
            mApp->Update();
            mApp->Render();
        });
        mWindow = std::make_unique<LocalWindow>(mSession, *mApp->GetMainDisplay());
        ASSERT_TRUE(mWindow->Focus());
    }

    void StopWindowApp()
    {
        if (!mApp)
            return;
        // The window and the session's turns refer to the application.
        mWindow.reset();
        mSession.SetTurn({});
        mApp.reset();
        gZentrope = nullptr;
        ZTGetShellParts().mRootView = nullptr;
        v::RenderDevice::DestroyDefaultRenderDevice();
    }

    XSession mSession{ProgramXServer::Get()};
    std::unique_ptr<Zentrope> mApp;
    std::unique_ptr<LocalWindow> mWindow;
};

} // namespace zt_test
