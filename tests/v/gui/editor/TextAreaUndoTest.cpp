// Undo and redo of the code editor: records replayed through the text commands.
#include "tests/v/gui/editor/TextAreaTestSupport.h"

#include "v/gui/editor/v_GUITextUndo.h"

namespace {

using v::GUITextArea;
using v::GUITextPosition;
using v::GUITextRange;
using v::test::Prepare;
using v::test::UndoSteps;

TEST(TextAreaUndo, EachTypedCharacterIsOneStep)
{
    GUITextArea area;
    Prepare(area, "ab", {1, 0});
    for (const char* c : {"x", "y", "z"})
        area.InsertText(c);
    // The text was set without a final line break and reads back with one, so the expected strings
    // end in it.
    EXPECT_EQ(area.GetText(), "axyzb\n");
    for (const char* text : {"axyb\n", "axb\n", "ab\n"}) {
        area.Undo();
        EXPECT_EQ(area.GetText(), text);
    }
    EXPECT_EQ(area.GetCursorOffset(), 1u);
    area.Undo();
    EXPECT_EQ(area.GetText(), "ab\n") << "nothing left to undo";
    // One redo more than there are steps: the fourth finds nothing and must leave the text alone.
    for (int i = 0; i < 4; ++i)
        area.Redo();
    EXPECT_EQ(area.GetText(), "axyzb\n");
    EXPECT_TRUE(area.mModified);
}

TEST(TextAreaUndo, DeletionsComeBackSelectedOrWithTheCursorWhereItWas)
{
    GUITextArea area;
    Prepare(area, "one\ntwo\nthree");
    // From behind the "o" of "one" to behind the "tw" of "two". Deleting that joins what is left
    // of both lines to "oo".
    area.SetSelection({{1, 0}, {2, 1}, GUITextRange::FORWARD});
    area.DeleteBackward();
    EXPECT_EQ(area.GetText(), "oo\nthree\n");
    area.Undo();
    EXPECT_EQ(area.GetText(), "one\ntwo\nthree\n");
    EXPECT_EQ(area.GetSelectedText(), "ne\ntw");
    area.Redo();
    EXPECT_EQ(area.GetText(), "oo\nthree\n");

    // With no selection at the start of the second line, the deletion takes the line break. Its
    // undo puts the cursor back without selecting anything, unlike the undo of a deleted selection
    // above.
    Prepare(area, "one\ntwo", {0, 1});
    area.DeleteBackward();
    area.Undo();
    EXPECT_EQ(area.GetText(), "one\ntwo\n");
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{0, 1}));
    EXPECT_FALSE(area.HasSelection());
}

TEST(TextAreaUndo, IndentStepsRestoreTheirSelections)
{
    GUITextArea area;
    Prepare(area, "a\nb\nc");
    // The range ends inside the second line, so "a" and "b" are indented and "c" is not.
    const GUITextRange before{{0, 0}, {1, 1}, GUITextRange::FORWARD};
    area.SetSelection(before);
    area.IncreaseIndent();
    // Kept for the end of the test: redo has to bring back this selection, shifted by the four new
    // blanks, and not just the text.
    const GUITextRange after = area.GetSelection();
    EXPECT_EQ(after.start, (GUITextPosition{4, 0}));
    area.Undo();
    EXPECT_EQ(area.GetText(), "a\nb\nc\n");
    EXPECT_EQ(area.GetSelection(), before);
    area.Redo();
    EXPECT_EQ(area.GetText(), "    a\n    b\nc\n");
    EXPECT_EQ(area.GetSelection(), after);
}

TEST(TextAreaUndo, HistoryEdges)
{
    GUITextArea area;
    Prepare(area, "ab", {2, 0});
    area.Undo();
    area.Redo();
    EXPECT_EQ(area.GetText(), "ab\n");

    area.InsertText("c");
    area.Undo();
    area.InsertText("d");
    // Typing "d" dropped the undone "c", so this finds nothing to redo and one step remains.
    area.Redo();
    EXPECT_EQ(area.GetText(), "abd\n") << "a new edit drops what could be redone";
    EXPECT_EQ(UndoSteps(area), 1u);

    // Text still being composed blocks undo. The step for "d" stays in the history, and the mark
    // is cleared before the test goes on.
    area.mMarkedText = "k";
    area.Undo();
    EXPECT_EQ(area.GetText(), "abd\n") << "no undo while composing";
    area.mMarkedText.clear();

    // A disabled history takes nothing; the edits still happen.
    area.mUndoManager.SetEnabled(false);
    area.InsertText("e");
    EXPECT_EQ(area.GetText(), "abde\n");
    // With the history off, no records may gather for a step either.
    EXPECT_TRUE(area.mPendingActions.empty());
}

// Undo walks a step's records backwards and redo forwards, each stopping at the first that fails.
TEST(TextAreaUndo, GroupsReplayInOrderAndStopAtAFailure)
{
    struct Step : v::UndoableAction {
        Step(std::string& log, char name, bool ok) : mLog(log), mName(name), mOk(ok) {}
        // The comma operator runs both appends from left to right and returns the last operand, so
        // a call logs two characters, such as "uc", and then reports success or failure.
        bool Undo() override { return mLog += 'u', mLog += mName, mOk; }
        bool Redo() override { return mLog += 'r', mLog += mName, mOk; }
        std::string& mLog;
        char mName;
        bool mOk;
    };
    // Declared before the group, so that it outlives the steps, which hold a reference to it.
    std::string log;
    v::UndoableActionGroup group;
    // The AutoPtr takes over the reference that new created, so the steps need no release here.
    group.Add(Poco::AutoPtr<v::UndoableAction>(new Step(log, 'a', true)));
    group.Add(Poco::AutoPtr<v::UndoableAction>(new Step(log, 'b', false)));
    group.Add(Poco::AutoPtr<v::UndoableAction>(new Step(log, 'c', true)));
    group.Add({});
    EXPECT_EQ(group.GetCount(), 3u) << "no null records";
    EXPECT_FALSE(group.Undo());
    EXPECT_FALSE(group.Redo());
    // Undo runs "c", then "b", which fails, so "a" is not reached: "ucub". Redo runs "a", then
    // "b", and "c" is not reached: "rarb".
    EXPECT_EQ(log, "ucubrarb");
    // An empty group has nothing that could fail, so it reports success.
    EXPECT_TRUE(v::UndoableActionGroup().Undo());
}

} // namespace
