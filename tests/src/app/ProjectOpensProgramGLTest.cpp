// Opening projects as a person meets it in the whole program: an open that fails names the file and the
// reason and leaves the project as it was, modified; a second start from another folder, also while the
// program is still starting, opens its relative path; showing the control panel's pages asks nothing.
#include "tests/src/app/ProgramTestSupport.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace {

using namespace zt_program_test;

struct ProjectOpensProgram : ProgramSessionTest {
    ScriptedDialogs mDialogs{mHome.path() + "/dialogs"};

    // The window's size leaves room for the control panel beside the editor; the examples' comments stay
    // out of the way.
    zt_test::ProgramProcess Start()
    {
        return zt_test::ProgramProcess(ZT_PROGRAM_PATH, mHome.path(),
                                       Arguments({"--general.renderer=GL3", "--general.ui.window.size.width=1200",
                                                  "--general.ui.window.size.height=800",
                                                  "--general.comments.show=false"}),
                                       Environment({mDialogs.PathEntry()}));
    }
};

TEST_F(ProjectOpensProgram, ADamagedProjectKeepsTheEditAndSaysWhy)
{
    const std::string home = mHome.path();
    zt_test::ProgramProcess program = Start();
    ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    ASSERT_TRUE(AddLine(mSession, program, window, "// kept edit"));

    // A zlib header and then no stream: what a project cut short in a download looks like.
    const std::string damaged = home + "/damaged.ztproj";
    WriteText(damaged, std::string("x\x9c") + "not a zlib stream at all");
    mDialogs.Answer(damaged);
    ASSERT_TRUE(window.Key({"ctrl+o"}));
    ASSERT_TRUE(mSession.WaitUntil("the open asks about the edit",
                                   [&] { return program.Count("RequestAction: 3 waits") == 1; }));
    ASSERT_TRUE(window.Click("other"));

    // The window says which file and why; the log says the same.
    EXPECT_TRUE(mSession.WaitUntil("a message box names the file", [&] {
        const std::string calls = mDialogs.Calls();
        return calls.find("--error") != std::string::npos && calls.find("Could not open '" + damaged) != std::string::npos;
    })) << mDialogs.Calls();
    EXPECT_NE(mDialogs.Calls().find("it cannot be decompressed"), std::string::npos) << mDialogs.Calls();
    EXPECT_EQ(program.Count("Cannot open the project '" + damaged + "': it cannot be decompressed"), 1u);
    mSession.Screenshot("project-opens-damaged");

    // Still modified: New asks again, and Save writes the edit.
    ASSERT_TRUE(window.Key({"ctrl+n"}));
    ASSERT_TRUE(mSession.WaitUntil("New asks about the edit", [&] { return program.Count("RequestAction: 2 waits") == 1; }));
    mDialogs.Answer(home + "/kept");
    ASSERT_TRUE(window.Click("ok"));
    ASSERT_TRUE(mSession.WaitUntil("the project is saved", [&] { return ReadAll(home + "/kept.ztproj").size() > 0; }));
    EXPECT_NE(SavedFragment(home + "/kept.ztproj").find("// kept edit"), std::string::npos);
}

// The second start is made while the first is still starting: its path waits until the first is ready.
TEST_F(ProjectOpensProgram, ASecondStartFromAnotherFolderOpensItsRelativePath)
{
    const std::string home = mHome.path();
    const std::string folder = home + "/elsewhere";
    WriteText(folder + "/relative.ztproj", "<ztxml v='20'><document/></ztxml>");
    zt_test::ProgramProcess first = Start();
    ASSERT_TRUE(mSession.WaitUntil("the first start has begun", [&] { return first.Count("Init...") > 0; }));
    const bool ready = first.Count("Init... DONE!") > 0;
    zt_test::ProgramProcess second("/bin/sh", home, {"-c", "cd \"$1\" && exec \"$0\" relative.ztproj", ZT_PROGRAM_PATH, folder},
                                   Environment());
    EXPECT_EQ(second.Wait(), 0);
    std::cout << "forwarded while the first was " << (ready ? "ready" : "starting") << std::endl;
    EXPECT_EQ(second.Output(), "");

    ProgramWindow window(mSession, first, "Zentrope - relative");
    EXPECT_TRUE(window.WaitUntilShown());
    EXPECT_EQ(first.Count("no such file"), 0u);
    EXPECT_EQ(mDialogs.Calls().find("--info"), std::string::npos) << mDialogs.Calls();
    EXPECT_EQ(mDialogs.Calls().find("--error"), std::string::npos) << mDialogs.Calls();
    ASSERT_TRUE(window.Close());
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_TRUE(HasLine(Settings(home), "general.recent.0: " + folder + "/relative.ztproj")) << Settings(home);
}

// Pages are looked at, not changed: another example opens without a question.
TEST_F(ProjectOpensProgram, ShowingEachPageOfTheControlPanelAsksNothing)
{
    zt_test::ProgramProcess program = Start();
    ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    const auto example = [&](const std::string& file) {
        ASSERT_TRUE(window.ClickText("Help"));
        ASSERT_TRUE(window.ClickText("Examples"));
        ASSERT_TRUE(window.ClickText("Zentrope"));
        ASSERT_TRUE(window.Click(file));
    };
    example("ZT - Audio Input.ztproj");
    ASSERT_TRUE(window.Retitle("Zentrope - Audio Input"));
    for (const char* page : {"Shader Stage", "Pass", "Project", "Shader Stage"})
        ASSERT_TRUE(window.ClickText(page)) << page;
    mSession.Screenshot("project-opens-stage-page");

    example("ZT - Gamepad Input.ztproj");
    EXPECT_TRUE(window.Retitle("Zentrope - Gamepad Input"));
    EXPECT_EQ(program.Count("waits for an answer about unsaved changes"), 0u);
}

} // namespace
