// Find and replace as a person uses them in the whole program: what the editor shows after Replace or
// Replace All is what Save writes, and what quitting asks about.
#include "tests/src/app/ProgramTestSupport.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

using namespace zt_program_test;

class ProgramReplace : public ProgramSessionTest {};

// Every occurrence of the word replaced, from the left.
std::string ReplacedEverywhere(std::string text, const std::string& word, const std::string& replacement)
{
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + replacement.size()))
        text.replace(at, word.size(), replacement);
    return text;
}

TEST_F(ProgramReplace, ReplacedWordsAreSavedAndAskedAboutOnQuit)
{
    const std::string home = mHome.path();
    ScriptedDialogs dialogs(home + "/dialogs");
    zt_test::ProgramProcess program(
        ZT_PROGRAM_PATH, home,
        Arguments({"--general.renderer=GL3", "--general.ui.window.size.width=1000", "--general.ui.window.size.height=700"}),
        Environment({dialogs.PathEntry()}));
    ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());

    // The default shader as it starts, saved for comparison.
    dialogs.Answer(home + "/before");
    ASSERT_TRUE(window.Key({"ctrl+s"}));
    ASSERT_TRUE(window.Retitle("Zentrope - before"));
    const std::string before = SavedFragment(home + "/before.ztproj");
    ASSERT_NE(before.find("uv"), std::string::npos) << before;
    ASSERT_NE(before.find("spectrum.x * 100.0"), std::string::npos) << before;
    const auto count = [](const std::string& text) {
        size_t found = 0;
        for (size_t at = text.find("uv"); at != std::string::npos; at = text.find("uv", at + 1))
            ++found;
        return found;
    };
    std::string lower = before;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    ASSERT_EQ(count(lower), count(before)) << "the search ignores case: every match is spelt uv";

    // Ctrl+F and a word, Ctrl+H, Tab into the replacement, Replace All, Escape: Save As writes the
    // shader with exactly those words replaced. The code editor has the keyboard from the start.
    ASSERT_TRUE(window.ClickFocus());
    ASSERT_TRUE(window.Key({"ctrl+f"}));
    ASSERT_TRUE(window.Type("uv"));
    ASSERT_TRUE(window.Key({"Return"}));
    ASSERT_TRUE(window.Key({"ctrl+h"}));
    mSession.Screenshot("program-find-bar");
    ASSERT_TRUE(window.Key({"Tab"}));
    ASSERT_TRUE(window.Type("st"));
    ASSERT_TRUE(window.ClickText("Replace All"));
    ASSERT_TRUE(window.Key({"Escape"}));
    mSession.Screenshot("program-find-replaced");
    dialogs.Answer(home + "/after");
    ASSERT_TRUE(window.Key({"ctrl+shift+s"}));
    ASSERT_TRUE(window.Retitle("Zentrope - after"));
    EXPECT_EQ(SavedFragment(home + "/after.ztproj"), ReplacedEverywhere(before, "uv", "st")) << mSession.Evidence();

    // In a new default project: Ctrl+H, the word, Tab, its replacement, then Return (Replace) or the
    // Replace All button, with or without Escape; Ctrl+S writes what the editor shows.
    const std::string expected = ReplacedEverywhere(before, "100.0", "0.0");
    const auto replace = [&](bool all) {
        ASSERT_TRUE(window.Key({"ctrl+n"}));
        ASSERT_TRUE(window.Retitle("Zentrope - Untitled"));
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
    replace(false);
    ASSERT_TRUE(window.Key({"Escape"}));
    ASSERT_TRUE(window.Key({"ctrl+q"}));
    ASSERT_TRUE(mSession.WaitUntil("the quit asks",
                                   [&] { return program.Output().find("RequestAction: 1 waits") != std::string::npos; }));
    dialogs.Answer(home + "/quit");
    ASSERT_TRUE(window.Click("ok"));
    EXPECT_EQ(program.Wait(), 0) << program.Output();
    EXPECT_EQ(SavedFragment(home + "/quit.ztproj"), expected);
}

} // namespace
