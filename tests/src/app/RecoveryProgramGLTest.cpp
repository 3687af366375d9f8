// Typed text that was never saved survives an end that was not clean: the program keeps the project in its
// settings folder while it has unsaved changes, and the next start opens it untitled and says so.
#include "tests/src/app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

using namespace zt_program_test;

bool IsRecoveredRed(const std::array<int, 3>& colour)
{
    return colour[0] > 200 && colour[1] < 60 && colour[2] < 60;
}

const char* const kRestoredMessage = "Restored the unsaved project of the last run";

TEST_F(ProgramTest, AnUnsavedShaderComesBackAfterAKillAndNothingAfterACleanSaveAndQuit)
{
    const std::string home = mHome.path();
    const std::string recovery = home + "/.Zentrope/autosave.ztproj";
    ScriptedDialogs dialogs(home + "/dialogs");
    const std::vector<std::string> size = {"--general.ui.window.size.width=1000",
                                           "--general.ui.window.size.height=700"};
    {
        Program program(home, mInstance, size, {dialogs.PathEntry()});
        ProgramWindow window(mSession, program, "Zentrope - Untitled");
        ASSERT_TRUE(window.WaitUntilShown());
        ASSERT_TRUE(ClickIntoTheEditor(mSession, program, window));
        ASSERT_TRUE(window.Key({"ctrl+a"}));
        for (const char* line :
             {"#version 150", "out vec4 fragColor;", "void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }"}) {
            ASSERT_TRUE(window.Type(line));
            ASSERT_TRUE(window.Key({"Return"}));
        }
        // Killed the moment the red program shows: its text was on disk before it was first drawn.
        ASSERT_TRUE(mSession.WaitUntil("the preview turns red",
                                       [&] { return PreviewMiddleIs(program, window, IsRecoveredRed); }));
        program.Signal(SIGKILL);
        EXPECT_EQ(program.Wait(), 128 + SIGKILL);
    }
    ASSERT_TRUE(Poco::File(recovery).exists());
    // A stop signal asks nobody about the unsaved changes: the restored project stays for the next start.
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "restored, then stopped" : "restored again, then saved");
        Program program(home, mInstance, size, {dialogs.PathEntry()});
        ProgramWindow window(mSession, program, "Zentrope - Untitled");
        ASSERT_TRUE(window.WaitUntilShown());
        EXPECT_TRUE(mSession.WaitUntil("the restored shader draws red",
                                       [&] { return PreviewMiddleIs(program, window, IsRecoveredRed); }));
        EXPECT_TRUE(WaitForOutput(program, kRestoredMessage));
        EXPECT_NE(program.Output().find(recovery), std::string::npos) << program.Output();
        mSession.Screenshot("program-recovery-restored");
        if (stop) {
            program.Signal(SIGTERM);
            EXPECT_EQ(program.Wait(), 0) << program.Output();
            ASSERT_TRUE(Poco::File(recovery).exists());
            continue;
        }

        // The restored project is unsaved work: saving it ends the recovery, and quitting then asks nothing.
        dialogs.Answer(home + "/kept");
        ASSERT_TRUE(window.Key({"ctrl+s"}));
        ASSERT_TRUE(window.Retitle("Zentrope - kept")) << dialogs.Calls();
        ASSERT_TRUE(window.Key({"ctrl+q"}));
        EXPECT_EQ(program.Wait(), 0) << program.Output();
    }
    EXPECT_NE(SavedFragment(home + "/kept.ztproj").find("vec4(1.0, 0.0, 0.0, 1.0)"), std::string::npos);
    EXPECT_FALSE(Poco::File(recovery).exists());
    {
        Program program(home, mInstance, size, {dialogs.PathEntry()});
        ProgramWindow window(mSession, program, "Zentrope - kept");
        ASSERT_TRUE(window.WaitUntilShown());
        ASSERT_TRUE(window.Frames(10));
        EXPECT_EQ(program.Output().find(kRestoredMessage), std::string::npos) << program.Output();
        ASSERT_TRUE(window.Close());
        EXPECT_EQ(program.Wait(), 0) << program.Output();
    }
}

} // namespace
