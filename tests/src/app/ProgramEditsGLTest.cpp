// Text changed through the find bar of the whole program, as a person changes it: what the editor
// shows after Replace or Replace All is what Save writes, and what quitting asks about.
#include "tests/src/app/ProgramTestSupport.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zt_program_test;

class ProgramReplace : public ProgramSessionTest {};

// The default fragment shader with its one "100.0" replaced.
std::string Replaced(std::string text)
{
    const size_t at = text.find("100.0");
    if (at != std::string::npos)
        text.replace(at, 5, "0.0");
    return text;
}

TEST_F(ProgramReplace, TheReplacedWordIsSavedAndAskedAboutOnQuit)
{
    const std::string home = mHome.path();
    ScriptedDialogs dialogs(home + "/dialogs");
    zt_test::ProgramProcess program(
        ZT_PROGRAM_PATH, home,
        Arguments({"--general.renderer=GL3", "--general.ui.window.size.width=1000", "--general.ui.window.size.height=700"}),
        Environment({dialogs.PathEntry()}));
    ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());

    // The default shader as it starts.
    dialogs.Answer(home + "/before");
    ASSERT_TRUE(window.Key({"ctrl+s"}));
    ASSERT_TRUE(window.Retitle("Zentrope - before"));
    const std::string before = SavedFragment(home + "/before.ztproj");
    ASSERT_NE(before.find("spectrum.x * 100.0"), std::string::npos) << before;
    const std::string expected = Replaced(before);

    // The word to find, then the replacement in the field that Tab reaches.
    const auto replace = [&](bool all) {
        ASSERT_TRUE(ClickIntoTheEditor(mSession, program, window));
        ASSERT_TRUE(window.Key({"ctrl+h"}));
        ASSERT_TRUE(window.Type("100.0"));
        ASSERT_TRUE(window.Key({"Tab"}));
        ASSERT_TRUE(window.Type("0.0"));
        ASSERT_TRUE(all ? window.ClickText("Replace All") : window.Key({"Return"}));
    };

    const struct {
        const char* name;
        bool all;
        bool escape;
    } rows[] = {
        {"replace-escape", false, true},
        // The replace field keeps the keyboard when Ctrl+S comes.
        {"replace", false, false},
        {"replace-all-escape", true, true},
        {"replace-all", true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(window.Key({"ctrl+n"}));
        ASSERT_TRUE(window.Retitle("Zentrope - Untitled"));
        replace(row.all);
        if (row.escape) {
            ASSERT_TRUE(window.Key({"Escape"}));
        }
        mSession.Screenshot(std::string("program-") + row.name);
        dialogs.Answer(home + "/" + row.name);
        ASSERT_TRUE(window.Key({"ctrl+s"}));
        ASSERT_TRUE(window.Retitle(std::string("Zentrope - ") + row.name));
        EXPECT_EQ(SavedFragment(home + "/" + row.name + ".ztproj"), expected) << mSession.Evidence();
    }

    // Unsaved, the replacement is asked about on quit; Save in the question writes it.
    ASSERT_TRUE(window.Key({"ctrl+n"}));
    ASSERT_TRUE(window.Retitle("Zentrope - Untitled"));
    replace(false);
    ASSERT_TRUE(window.Key({"Escape"}));
    ASSERT_TRUE(window.Key({"ctrl+q"}));
    ASSERT_TRUE(mSession.WaitUntil("the quit asks", [&] { return program.Output().find("RequestAction: 1 waits") != std::string::npos; }));
    dialogs.Answer(home + "/quit");
    ASSERT_TRUE(window.Click("ok"));
    EXPECT_EQ(program.Wait(), 0) << program.Output();
    EXPECT_EQ(SavedFragment(home + "/quit.ztproj"), expected);
}

} // namespace
