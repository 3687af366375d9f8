// The settings reach the disk as they change, in the application of the test's own process: a run that never
// gets to its exit, as one ended by force, keeps them.
#include "app/ZTConfigKeys.h"
#include "app/Zentrope.h"
#include "tests/src/app/ShellAppSupport.h"
#include "tests/support/TestDesktop.h"

#include "v/core/files/v_Util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool HasLine(const std::string& text, const std::string& line)
{
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

class AppSettings : public zt_test::ShellAppFixture {
protected:
    void SetUp() override
    {
        StartApp({.desktop = &mDesktop, .mainLoopCentre = true, .waitForDialogs = true});
        Turns(1);
    }
    void TearDown() override { StopApp(); }

    fs::path Settings() const { return fs::path(mApp->GetConfPath()) / "app.cfg"; }
    // Turns until the settings file on disk holds every line; ten seconds at most.
    testing::AssertionResult SettingsHold(const std::vector<std::string>& lines)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string text;
        while (std::chrono::steady_clock::now() < deadline) {
            Turns(1);
            text = ReadText(Settings());
            if (std::all_of(lines.begin(), lines.end(), [&](const std::string& line) { return HasLine(text, line); }))
                return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "the settings on disk:\n" << text;
    }

    v::TestDesktop mDesktop;
};

// A project opened puts it at the top of the recent files, the window's size is the last one given, and the
// settings that only last a run are written as they were at its start.
TEST_F(AppSettings, ChangesAreOnDiskWithoutTheExitAndRunOnlySettingsAreNotKept)
{
    const fs::path project = fs::path(mApp->GetConfPath()) / "kept.ztproj";
    ASSERT_TRUE(mApp->SaveDocument(project.string()));
    mApp->FinishWrites();
    mApp->OpenFile(project.string());
    mApp->GetConfig().Set<bool>(kConfigGeneralDebug, true);
    ASSERT_TRUE(SettingsHold({"general.recent.0: " + project.string(), "general.debug: false",
                              "general.ui.fullscreen: false"}));

    // One more change, and the file follows it within the writer's pause.
    mApp->GetConfig().Set<bool>(kConfigGeneralCommentsShow, false);
    EXPECT_TRUE(SettingsHold({"general.comments.show: false",
                              "general.recent.0: " + project.string()}));
    EXPECT_FALSE(fs::exists(Settings().string() + ".new"));
}

} // namespace
