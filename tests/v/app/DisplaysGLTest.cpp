#include "tests/support/TestIdentity.h"
#include "v/app/application/v_App.h"
#include "v/app/displays/v_Display.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"

#include <gtest/gtest.h>

namespace {

// Records which display each render hook saw and removes a display from a chosen hook.
struct DisplaysApp : v::App {
    DisplaysApp() : v::App(v::TestIdentity()) {}
    // The application leaves its displays to the end of the process; their windows would go on
    // reporting to this application's queue after it is gone.
    ~DisplaysApp() override
    {
        for (v::Display* display : std::vector<v::Display*>(GetDisplays()))
            delete display;
    }

    std::vector<v::Display*> mRendered;
    v::Display* mRemoveInUpdate = nullptr;
    v::Display* mRemoveInHandler = nullptr;

    void OnRender(v::Display* display) override { mRendered.push_back(display); }
    void OnUpdate() override
    {
        if (mRemoveInUpdate)
            RemoveDisplay(mRemoveInUpdate);
        mRemoveInUpdate = nullptr;
    }
    void OnAboutNotification(v::AboutNotification*) override
    {
        if (mRemoveInHandler)
            RemoveDisplay(mRemoveInHandler);
        mRemoveInHandler = nullptr;
    }
};


struct AppDisplays : testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
        v::RenderDevice::sPreferredKeys = {"GL3"};
    }
    // The device keeps state of the displays it drew; the next test starts on a new one.
    void TearDown() override { v::RenderDevice::DestroyDefaultRenderDevice(); }
};

TEST_F(AppDisplays, RenderStepVisitsDisplaysInOrderAndRestoresTheCurrentOne)
{
    DisplaysApp app;
    ASSERT_NE(v::RenderDevice::GetDefaultRenderDevice(true), nullptr);
    v::Display* first = app.CreateDisplay(64, 48);
    v::Display* second = app.CreateDisplay(32, 24);
    ASSERT_TRUE(first && second);
    v::Display::SetCurrentDisplay(first);
    const int32_t frame = v::RenderDevice::GetDefaultRenderDevice(false)->mFrame;
    app.Render();
    EXPECT_EQ(app.mRendered, (std::vector<v::Display*>{first, second}));
    EXPECT_EQ(v::Display::GetCurrentDisplay(), first);
    EXPECT_EQ(v::RenderDevice::GetDefaultRenderDevice(false)->mFrame, frame + 1);
}

TEST_F(AppDisplays, RemovedDisplaysAreHiddenAtOnceAndDeletedAtTheQueueDrain)
{
    DisplaysApp app;
    ASSERT_NE(v::RenderDevice::GetDefaultRenderDevice(true), nullptr);
    v::Display* first = app.CreateDisplay(64, 48);
    v::Display* second = app.CreateDisplay(32, 24);
    v::Display* third = app.CreateDisplay(16, 12);

    // From the update hook: out of the list at once, deleted in the next update step.
    app.mRemoveInUpdate = first;
    app.Update();
    EXPECT_EQ(app.GetDisplays(), (std::vector<v::Display*>{second, third}));
    app.Render();
    EXPECT_EQ(app.mRendered, (std::vector<v::Display*>{second, third}));
    app.Update(); // ASan reports a leak if the removed display is never deleted

    // From a handler of the application centre: deleted at the drain of the same step.
    app.mRemoveInHandler = second;
    app.GetNotificationCenter()->PostNotification(new v::AboutNotification());
    app.Update();
    EXPECT_EQ(app.GetDisplays(), std::vector<v::Display*>{third});

    app.RemoveDisplay(second); // no longer listed: ignored
    app.RemoveDisplay(nullptr);
    EXPECT_EQ(app.GetDisplays().size(), 1u);
}

} // namespace
