// The code editor's editing commands and the undo steps they leave.
#include "tests/v/gui/editor/TextAreaTestSupport.h"

namespace {

using v::GUITextArea;
using v::GUITextPosition;
using v::GUITextRange;
using v::test::Prepare;
using v::test::Records;
using v::test::UndoSteps;
using Lines = std::vector<std::string>;

// Positions are written column first, then record. With the cursor after the x, "a\nb" ends the
// first record with a and starts the second with b, which pushes "yz" along; the cursor follows
// the last inserted character to column 1 of record 1. GetText ends the last line with a line feed
// even when the text was set without one.
TEST(TextAreaEditing, InsertTextSplitsAtLineFeedsInOneStep)
{
    GUITextArea area;
    Prepare(area, "xyz", {1, 0});
    area.InsertText("a\nb");
    EXPECT_EQ(Records(area), (Lines{"xa", "byz"}));
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{1, 1}));
    EXPECT_EQ(UndoSteps(area), 1u);
    area.Undo();
    EXPECT_EQ(area.GetText(), "xyz\n");

    // A trailing line feed leaves no empty record behind: "abc" itself becomes the second record,
    // with the cursor at its start.
    Prepare(area, "abc");
    area.InsertText("text\n");
    EXPECT_EQ(Records(area), (Lines{"text", "abc"}));
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{0, 1}));

    Prepare(area, "ab", {2, 0});
    area.InsertText("\t");
    EXPECT_EQ(Records(area), (Lines{"ab  "})) << "a tab at column 2 reaches the next stop";

    Prepare(area, "ab", {1, 0});
    area.InsertText("1\n2\n3");
    EXPECT_EQ(Records(area), (Lines{"a1", "2", "3b"}));
    EXPECT_TRUE(area.mModified);
    EXPECT_TRUE(area.mLayoutDirty);
}

// The deletion of the selection and the insertion are separate steps, so the first undo removes
// only the "2" and leaves "one ", and the second brings back "two".
TEST(TextAreaEditing, TypingOverASelectionTakesTwoSteps)
{
    GUITextArea area;
    Prepare(area, "one two");
    area.SetSelection({{4, 0}, {7, 0}, GUITextRange::FORWARD});
    area.InsertText("2");
    EXPECT_EQ(area.GetText(), "one 2\n");
    EXPECT_EQ(UndoSteps(area), 2u);
    area.Undo();
    EXPECT_EQ(area.GetText(), "one \n");
    area.Undo();
    EXPECT_EQ(area.GetText(), "one two\n");
    EXPECT_EQ(area.GetSelectedText(), "two") << "the deleted text is selected again";
}

// The number of spaces is 4 minus the column modulo 4: column 3 needs one, while column 4 is
// already on a stop and gets a full four. The text has six characters, so the expected length is 6
// plus the spaces.
TEST(TextAreaEditing, InsertTabReachesTheNextStop)
{
    const struct {
        uint64_t column;
        size_t spaces;
    } rows[] = {{0, 4}, {1, 3}, {3, 1}, {4, 4}};
    for (const auto& row : rows) {
        GUITextArea area;
        Prepare(area, "abcdef", {row.column, 0});
        area.InsertTab();
        EXPECT_EQ(area.mLines[0].length, 6 + row.spaces) << row.column;
    }
    // An owner may write a tab width of 0: taken as 1, never a division by zero.
    GUITextArea area;
    // With a width of 1 both ways of entering a tab add one space each, which makes the two spaces
    // between a and b.
    area.mTabWidth = 0;
    Prepare(area, "ab", {1, 0});
    area.InsertTab();
    area.InsertText("\t");
    EXPECT_EQ(area.GetText(), "a  b\n");
}

// The first step splits the line and the second puts the indentation in front of the new record.
// One undo therefore leaves "bar)" at column 0, and another joins the line again.
TEST(TextAreaEditing, AutoIndentEnterCopiesTheIndentationInASecondStep)
{
    GUITextArea area;
    area.mAutoIndent = true;
    Prepare(area, "    foo(bar)", {8, 0});
    area.InsertNewline();
    EXPECT_EQ(Records(area), (Lines{"    foo(", "    bar)"}));
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{4, 1}));
    EXPECT_EQ(UndoSteps(area), 2u);
    area.Undo();
    EXPECT_EQ(Records(area), (Lines{"    foo(", "bar)"}));
    area.Undo();
    EXPECT_EQ(area.GetText(), "    foo(bar)\n");

    // Spaces that followed the cursor give way to the copied indentation.
    Prepare(area, "    foo(  bar)", {8, 0});
    area.InsertNewline();
    EXPECT_EQ(Records(area), (Lines{"    foo(", "    bar)"}));
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{4, 1}));
    // The two spaces come back with the first undo, so their removal belongs to the indentation
    // step and not to the split.
    area.Undo();
    EXPECT_EQ(Records(area), (Lines{"    foo(", "  bar)"}));

    // At column 0 the record moves down whole, without indentation.
    Prepare(area, "    x", {0, 0});
    area.InsertNewline();
    EXPECT_EQ(Records(area), (Lines{"", "    x"}));
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{0, 1}));
    // With no indentation to copy there is no second step.
    EXPECT_EQ(UndoSteps(area), 1u);
}

TEST(TextAreaEditing, AutoIndentBackspaceAndDeleteTakeWholeTabWidths)
{
    // Eight leading spaces lose four at column 8 but only one at column 6, which is not a multiple
    // of the tab width.
    const struct {
        const char* text;
        uint64_t column;
        bool forward;
        const char* result;
    } rows[] = {
        {"        x", 8, false, "    x"},
        {"        x", 6, false, "       x"},
        {"      x", 6, false, "     x"}, // six spaces are no whole indentation
        {"        x", 4, true, "    x"},
        {"        x", 3, true, "       x"},
        {"    x", 3, true, "x"}, // moves to column 4, then deletes a tab width backwards
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.text << " at " << row.column << (row.forward ? " delete" : ""));
        GUITextArea area;
        area.mAutoIndent = true;
        Prepare(area, row.text, {row.column, 0});
        if (row.forward)
            area.DeleteForward();
        else
            area.DeleteBackward();
        EXPECT_EQ(area.mLines[0].text, row.result);
        // A single undo restores the line, also where four spaces went at once.
        area.Undo();
        EXPECT_EQ(area.mLines[0].text, row.text);
    }
}

TEST(TextAreaEditing, BackspaceAndDeleteAtLineEdges)
{
    GUITextArea area;
    Prepare(area, "ab");
    area.mModified = false;
    area.DeleteBackward();
    EXPECT_EQ(area.GetText(), "ab\n");
    EXPECT_TRUE(area.mModified) << "marked modified even when nothing changed";

    // Record 1 is empty, so removing the break before "cd" just drops that record and the cursor
    // moves up with its text.
    Prepare(area, "ab\n\ncd", {0, 2});
    area.DeleteBackward();
    EXPECT_EQ(Records(area), (Lines{"ab", "cd"})) << "the empty record goes";
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{0, 1}));

    Prepare(area, "ab\ncd", {0, 1});
    area.DeleteBackward();
    // The plus sign marks a record that runs on into the next without a line break. The text is
    // joined at once, while the two records stay apart until they are laid out again.
    EXPECT_EQ(Records(area), (Lines{"ab+", "cd"})) << "joined at the next layout";
    EXPECT_EQ(area.GetText(), "abcd\n");
    // Checked as an offset, because the end of "ab" and the start of "cd" are now the same place
    // in the text.
    EXPECT_EQ(area.GetCursorOffset(), 2u);
    area.Undo();
    EXPECT_EQ(area.GetText(), "ab\ncd\n");
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{0, 1}));

    // Unlike a backspace at the start of the document, a delete at its end leaves the modified
    // flag alone.
    Prepare(area, "ab\ncd", {2, 1});
    area.mModified = false;
    area.DeleteForward();
    EXPECT_EQ(area.GetText(), "ab\ncd\n");
    EXPECT_FALSE(area.mModified) << "nothing after the end of the document";

    Prepare(area, "ab\ncd", {2, 0});
    area.DeleteForward();
    EXPECT_EQ(area.GetText(), "abcd\n");

    // Delete at the end of a piece that continues without a break takes the next piece's first character.
    Prepare(area, "ab\ncd", {0, 1});
    area.DeleteBackward();
    area.DeleteForward();
    EXPECT_EQ(area.GetText(), "abd\n");
}

// With smart Home the line-end moves stop before trailing spaces; deleting a line break must still
// join at the real end, and undo must split there again.
TEST(TextAreaEditing, LineBreakDeletionIgnoresSmartHome)
{
    GUITextArea area;
    area.mSmartHome = true;
    // The line is four characters long with its trailing spaces, so the join belongs at offset 4;
    // a line end that stopped before the spaces would give 2.
    Prepare(area, "ab  \ncd", {0, 1});
    area.DeleteBackward();
    EXPECT_EQ(area.GetText(), "ab  cd\n");
    EXPECT_EQ(area.GetCursorOffset(), 4u);
    area.Undo();
    EXPECT_EQ(area.GetText(), "ab  \ncd\n");

    Prepare(area, "ab\n    x", {2, 0});
    area.DeleteForward();
    EXPECT_EQ(area.GetText(), "ab    x\n") << "the line break goes, not a space of the next line";
}

// An underscore ends a word going backward only where the cursor stands before it: from column 7
// just "bar" goes. Going forward from column 3, the space and the whole of "bar_baz" go together.
// A backward word deletion at column 0 takes the line break, whereas deleting to the line end when
// already there changes nothing.
TEST(TextAreaEditing, RangeDeletions)
{
    const struct {
        const char* name;
        void (*command)(GUITextArea&);
        GUITextPosition cursor;
        const char* result;
    } rows[] = {
        {"word backward", [](GUITextArea& a) { a.DeleteWordBackward(); }, {7, 0}, "foo _baz\nnext\n"},
        {"word backward at 0", [](GUITextArea& a) { a.DeleteWordBackward(); }, {0, 1}, "foo bar_baznext\n"},
        {"word forward", [](GUITextArea& a) { a.DeleteWordForward(); }, {3, 0}, "foo\nnext\n"},
        {"to line start", [](GUITextArea& a) { a.DeleteToBeginningOfLine(false); }, {4, 0}, "bar_baz\nnext\n"},
        {"to line end", [](GUITextArea& a) { a.DeleteToEndOfLine(false); }, {3, 0}, "foo\nnext\n"},
        {"to line end at end", [](GUITextArea& a) { a.DeleteToEndOfLine(false); }, {11, 0}, "foo bar_baz\nnext\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GUITextArea area;
        Prepare(area, "foo bar_baz\nnext", row.cursor);
        row.command(area);
        EXPECT_EQ(area.GetText(), row.result);
    }
}

// Outdenting is all or nothing: one selected line with fewer than four leading spaces keeps the
// others from moving. Toggling removes tokens only if the selected lines are commented throughout;
// a single plain line makes it add one to each, so "//a" becomes "////a". Uncommenting skips lines
// without a token and leaves the space after "//" in place.
TEST(TextAreaEditing, LineCommands)
{
    const struct {
        const char* name;
        void (*command)(GUITextArea&);
        const char* text;
        GUITextRange selection;
        const char* result;
    } rows[] = {
        {"indent", [](GUITextArea& a) { a.IncreaseIndent(); }, "a\nb\nc", {{0, 0}, {1, 1}, 2}, "    a\n    b\nc\n"},
        // A selection ending at column 0 leaves that line alone.
        {"indent to col 0", [](GUITextArea& a) { a.IncreaseIndent(); }, "a\nb\nc", {{0, 0}, {0, 2}, 2},
         "    a\n    b\nc\n"},
        {"outdent", [](GUITextArea& a) { a.DecreaseIndent(); }, "    a\n      b", {{0, 0}, {1, 1}, 2}, "a\n  b\n"},
        {"outdent short line", [](GUITextArea& a) { a.DecreaseIndent(); }, "    a\n  b\n    c",
         {{0, 0}, {1, 2}, 2}, "    a\n  b\n    c\n"},
        {"toggle commented", [](GUITextArea& a) { a.ToggleComment(); }, "//a\n//b", {{0, 0}, {1, 1}, 2}, "a\nb\n"},
        {"toggle mixed", [](GUITextArea& a) { a.ToggleComment(); }, "//a\nb", {{0, 0}, {1, 1}, 2}, "////a\n//b\n"},
        {"comment", [](GUITextArea& a) { a.CommentLines(); }, "//a\nb", {{0, 0}, {1, 1}, 2}, "////a\n//b\n"},
        {"uncomment mixed", [](GUITextArea& a) { a.UncommentLines(); }, "//a\nb", {{0, 0}, {1, 1}, 2},
         "//a\nb\n"},
        {"uncomment", [](GUITextArea& a) { a.UncommentLines(); }, "//a\n// b", {{0, 0}, {1, 1}, 2}, "a\n b\n"},
        {"toggle at cursor", [](GUITextArea& a) { a.ToggleComment(); }, "a\nb", {{1, 1}, {1, 1}, 0}, "a\n//b\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GUITextArea area;
        Prepare(area, row.text);
        area.SetSelection(row.selection);
        row.command(area);
        EXPECT_EQ(area.GetText(), row.result);
        // One undo reverts the command on the lines it changed together. After the refused outdent
        // it must leave the text as it was.
        area.Undo();
        EXPECT_EQ(area.GetText(), std::string(row.text) + "\n");
    }
}

// The cursor keeps its place in the text: column 1 becomes 5 after four spaces are added, then 7
// after the two characters of the comment token.
TEST(TextAreaEditing, LineCommandsMoveTheCursorAndSelectionWithTheText)
{
    GUITextArea area;
    Prepare(area, "ab", {1, 0});
    area.IncreaseIndent();
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{5, 0}));
    area.ToggleComment();
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{7, 0}));

    Prepare(area, "    a\n    b");
    // Removing four spaces takes the end from column 5 to 1, while the start at column 2 would
    // fall to -2 and stops at 0.
    area.SetSelection({{2, 0}, {5, 1}, GUITextRange::FORWARD});
    area.DecreaseIndent();
    const GUITextRange range = area.GetSelection();
    EXPECT_EQ(range.start, (GUITextPosition{0, 0})) << "never below column 0";
    EXPECT_EQ(range.end, (GUITextPosition{1, 1}));
    EXPECT_EQ(range.direction, GUITextRange::FORWARD);
}

// Undo replays the direction that was done: a toggle that removed one token from "////a" puts it back.
TEST(TextAreaEditing, UndoingACommentToggleRestoresTheText)
{
    // Undoing by toggling again would fail on "////a": the toggle leaves "//a", and a second one
    // would strip that to "a". In "////a\nb" the plain line makes the toggle add tokens, so undo
    // must remove just one from each line.
    for (const char* text : {"////a", "//a", "a", "////a\nb"}) {
        SCOPED_TRACE(text);
        GUITextArea area;
        Prepare(area, text);
        area.SelectAll();
        area.ToggleComment();
        const std::string toggled = area.GetText();
        area.Undo();
        EXPECT_EQ(area.GetText(), std::string(text) + "\n");
        area.Redo();
        EXPECT_EQ(area.GetText(), toggled);
    }
}

// The "d" typed beforehand leaves a step in the history, so undo has something it could act on
// when the area becomes read-only.
TEST(TextAreaEditing, ReadOnlyAreaRefusesPersonEditsButNotCode)
{
    GUITextArea area;
    Prepare(area, "abc", {3, 0});
    area.InsertText("d");
    area.mEditable = false;
    area.OnTextInput("typed");
    area.Undo();
    area.Redo();
    EXPECT_EQ(area.GetText(), "abcd\n");
    area.DeleteBackward(); // the Edit menu's delete arrives as a command
    EXPECT_EQ(area.GetText(), "abc\n");
    // The deletion made while read-only was recorded as a step too, and undo takes it back once
    // editing is allowed again.
    area.mEditable = true;
    area.Undo();
    EXPECT_EQ(area.GetText(), "abcd\n");
}

} // namespace
