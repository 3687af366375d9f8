// The preferences in the running application: a request shows the one dialog on the page it names, and
// a change made on a page is in app.cfg once the settings are saved.
#include "app/Zentrope.h"
#include "app/ZTConfigKeys.h"
#include "tests/support/XServerForTheProgram.h"
#include "tests/support/XSession.h"
#include "ui/options/ZTOptionsView.h"

#include "v/core/files/v_Util.h"
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUITabPanel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

TEST(OptionsShell, ARequestShowsTheOneDialogOnItsPageAndChangesAreSaved)
{
    ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
    auto app = std::make_unique<Zentrope>();
    gZentrope = app.get();
    app->Init({"zentrope", "--general.renderer=GL3", "--general.audio.enable=false"});
    const auto request = [&](const std::string& page) {
        app->GetNotificationCenter()->PostNotification(new v::PreferencesNotification(page));
        app->GetNotificationCenter()->Dispatch();
    };

    request("shader");
    ZTOptionsView* dialog = app->GetOptionsView();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->mTabPanel->GetSelectedIndex(), 3);
    v::GUI* gui = v::GUI::Get(app->GetMainDisplay());
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(gui->GetModalView(), dialog);

    auto* shader = static_cast<ZTOptionsShaderView*>(dialog->GetPage(3));
    v::GUIMenu* menu = shader->mEvaluationPopup->GetMenu();
    menu->SetHighlightedIndex(2);
    menu->mChooseEvent.Notify(menu, v::VoidEventArg());
    dialog->Close();
    EXPECT_EQ(gui->GetModalView(), nullptr);

    // The same dialog again, on the page it was left on.
    request("");
    EXPECT_EQ(app->GetOptionsView(), dialog);
    EXPECT_EQ(dialog->mTabPanel->GetSelectedIndex(), 3);
    EXPECT_EQ(gui->GetModalView(), dialog);
    request("general");
    EXPECT_EQ(dialog->mTabPanel->GetSelectedIndex(), 0);

    app->SaveConfig();
    std::ifstream in(v::JoinPath(app->GetConfPath(), "app.cfg"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("shader.eval: 2\n"), std::string::npos);

    app.reset();
    gZentrope = nullptr;
    v::RenderDevice::DestroyDefaultRenderDevice();
}

// Every page in English and Japanese as the window shows it, saved beside the tests as PNGs to look at.
TEST(OptionsShell, ThePagesAreCapturedInBothLanguages)
{
    zt_test::XSession session(zt_test::ProgramXServer::Get());
    ASSERT_TRUE(session.Server().IsRunning()) << "Xvfb did not start";
    ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
    const char* pages[] = {"general", "editor", "output", "shader", "midi", "audio"};
    for (const char* language : {"0", "1"}) {
        auto app = std::make_unique<Zentrope>();
        gZentrope = app.get();
        app->Init({"zentrope", "--general.renderer=GL3", "--general.audio.enable=false",
                   std::string("--general.lang=") + language, "--general.ui.window.position.x=0",
                   "--general.ui.window.position.y=0", "--general.ui.window.size.width=640",
                   "--general.ui.window.size.height=560"});
        session.SetTurn([&] {
            app->Update();
            app->Render();
        });
        {
            zt_test::LocalWindow window(session, *app->GetMainDisplay());
            // The window is shown once it takes the keyboard.
            ASSERT_TRUE(window.Focus());
            for (const char* page : pages) {
                app->GetNotificationCenter()->PostNotification(new v::PreferencesNotification(page));
                app->GetNotificationCenter()->Dispatch();
                ASSERT_TRUE(window.Settle());
                const std::string name = std::string("options-") + (language[0] == '0' ? "en-" : "ja-") + page;
                EXPECT_FALSE(window.Save(name).empty()) << name;
            }
        }
        session.SetTurn({});
        EXPECT_EQ(app->GetOptionsView()->mTabPanel->GetSelectedIndex(), 5);
        app.reset();
        gZentrope = nullptr;
        v::RenderDevice::DestroyDefaultRenderDevice();
    }
}

} // namespace
