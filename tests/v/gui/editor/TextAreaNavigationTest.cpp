// Cursor moves of the code editor by character, word, line, page and document.
#include "tests/v/gui/editor/TextAreaTestSupport.h"

#include "tests/support/FixedTextMetrics.h"

namespace {

using v::GUITextArea;
using v::GUITextPosition;
using v::GUITextRange;
using v::test::Prepare;
using v::test::Records;
using Lines = std::vector<std::string>;

// An area laid out with the fixed font (8 units per character), the text rectangle 10 characters wide.
class TextAreaNavigation : public testing::Test {
protected:
    // Metrics and rectangle go in before the text, and the layout runs last, so each test starts
    // with records measured for a width of 80 units, which is 10 characters.
    void Lay(const std::string& text, GUITextPosition cursor = {}, bool wrap = false)
    {
        mArea.SetTextMetrics(&mMetrics);
        mArea.SetTextRect({0.0f, 0.0f, 80.0f, 60.0f});
        Prepare(mArea, text, cursor, wrap);
        mArea.UpdateTextLayout();
    }

    GUITextPosition Cursor() const { return mArea.GetCursorPosition(); }

    v::test::FixedTextMetrics mMetrics;
    GUITextArea mArea;
};

TEST_F(TextAreaNavigation, CharacterMovesCrossRecordsAndCollapseSelections)
{
    // Positions read {column, line}, so this one is behind the "b", at the end of the first
    // record.
    Lay("ab\ncd", {2, 0});
    mArea.MoveRight();
    EXPECT_EQ(Cursor(), (GUITextPosition{0, 1}));
    mArea.MoveLeft();
    EXPECT_EQ(Cursor(), (GUITextPosition{2, 0}));
    mArea.MoveToEndOfDocument();
    mArea.MoveRight();
    EXPECT_EQ(Cursor(), (GUITextPosition{2, 1})) << "nothing past the end";
    mArea.MoveToBeginningOfDocument();
    mArea.MoveLeft();
    EXPECT_EQ(Cursor(), (GUITextPosition{0, 0}));

    // The selection runs backward, yet a move right still ends at its later end: the side is
    // chosen by the move, not by the selection's direction.
    mArea.SetSelection({{1, 0}, {1, 1}, GUITextRange::BACKWARD});
    mArea.MoveRight();
    EXPECT_EQ(Cursor(), (GUITextPosition{1, 1})) << "collapses to the end, no further";
    EXPECT_FALSE(mArea.HasSelection());
    mArea.SetSelection({{1, 0}, {1, 1}, GUITextRange::FORWARD});
    mArea.MoveLeft();
    EXPECT_EQ(Cursor(), (GUITextPosition{1, 0}));

    // The cursor stands at {1, 0}, so one step right selects "b" and one step left brings the
    // range back to nothing.
    mArea.MoveRightAndModifySelection();
    EXPECT_TRUE(mArea.HasSelection());
    mArea.MoveLeftAndModifySelection();
    EXPECT_FALSE(mArea.HasSelection()) << "back on the anchor";
}

TEST_F(TextAreaNavigation, VerticalMovesAimAtThePreferredX)
{
    Lay("long line\nab\n\nlonger line", {7, 0});
    mArea.MoveUp();
    EXPECT_EQ(Cursor(), (GUITextPosition{0, 0})) << "up from the first record";
    mArea.SetCursorPosition({7, 0}, false);
    // Set before the layout, so that the moves below aim at column 7, which is 7 * 8 = 56 units.
    // The move up has just put the cursor at column 0, hence the new cursor position first.
    mArea.mRememberCursorX = true;
    mArea.UpdateTextLayout();
    for (int i = 0; i < 3; ++i) {
        mArea.MoveDown();
        mArea.UpdateTextLayout();
    }
    EXPECT_EQ(Cursor(), (GUITextPosition{7, 3})) << "the short lines in between do not change the aim";
    mArea.MoveDown();
    EXPECT_EQ(Cursor(), (GUITextPosition{11, 3})) << "down from the last record goes to its end";

    // A proportional font: the nearest boundary to the preferred x, ties staying left.
    mMetrics.mWide = {{'W', 24.0f}};
    mArea.SetFont(mArea.mFontId + 1);
    // With W at 24 units, "aWa" has its boundaries at 0, 8, 32 and 40. An aim of 20 is 12 away
    // from both 8 and 32, and the tie gives column 1; 21 is 13 from 8 and 11 from 32, which gives
    // column 2.
    Lay("aaaa\naWa\naWa", {2, 0});
    mArea.mPreferredX = 20.0f; // the middle of W
    mArea.MoveDown();
    EXPECT_EQ(Cursor(), (GUITextPosition{1, 1}));
    mArea.mPreferredX = 21.0f;
    mArea.MoveDown();
    EXPECT_EQ(Cursor(), (GUITextPosition{2, 2}));
    // The record ends at 40, short of 100, and the cursor keeps column 2 instead of going to the
    // end at column 3.
    mArea.mPreferredX = 100.0f;
    mArea.MoveUp();
    EXPECT_EQ(Cursor(), (GUITextPosition{2, 1})) << "a record ending before x keeps the column";
}

TEST_F(TextAreaNavigation, SmartHomeAndEnd)
{
    mArea.mSmartHome = true;
    // Four blanks, the word from column 4 to 8, then blanks up to 11. The first Home or End stops
    // at the word's edge and the second at the record's edge. A third press stays there and does
    // not toggle back.
    Lay("    text   ", {6, 0});
    const struct {
        bool end;
        uint64_t column;
    } presses[] = {{false, 4}, {false, 0}, {false, 0}, {true, 8}, {true, 11}, {true, 11}};
    for (const auto& press : presses) {
        if (press.end)
            mArea.MoveToEndOfLine(false);
        else
            mArea.MoveToBeginningOfLine(false);
        EXPECT_EQ(Cursor().column, press.column);
    }
    // Smart Home is still on, so the step over the line break passes the two blanks and stops
    // before the "y".
    Lay("xxxx\n  y", {4, 0});
    mArea.MoveRight();
    EXPECT_EQ(Cursor(), (GUITextPosition{2, 1})) << "crossing to a record's start goes through smart Home";
}

TEST_F(TextAreaNavigation, WordMoves)
{
    Lay("foo_1 bar\nnext", {1, 0});
    // Going right stops at the ends of words, with the underscore and the digit counted as part of
    // "foo_1". The line break is a stop of its own, so {0, 1} comes before {4, 1}, and the last
    // press has nowhere to go.
    const GUITextPosition right[] = {{5, 0}, {9, 0}, {0, 1}, {4, 1}, {4, 1}};
    for (const GUITextPosition& expected : right) {
        mArea.MoveWordRight();
        EXPECT_EQ(Cursor(), expected);
    }
    // Going left stops at the starts of words, so "bar" gives column 6 here, where the way right
    // gave 9.
    const GUITextPosition left[] = {{0, 1}, {9, 0}, {6, 0}, {0, 0}, {0, 0}};
    for (const GUITextPosition& expected : left) {
        mArea.MoveWordLeft();
        EXPECT_EQ(Cursor(), expected);
    }
    mArea.MoveWordRightAndModifySelection();
    EXPECT_EQ(mArea.GetSelectedText(), "foo_1");
}

TEST_F(TextAreaNavigation, PagesMoveTheRecordsDrawnLastFrame)
{
    Lay("0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
    // 60 / 16 is 3.75, so a record that is only partly in view counts too.
    EXPECT_EQ(mArea.mVisibleLineCount, 4) << "60 units high, 16 per record";
    mArea.PageDown();
    EXPECT_EQ(Cursor(), (GUITextPosition{0, 4}));
    mArea.PageUp();
    EXPECT_EQ(Cursor(), (GUITextPosition{0, 0}));

    // Every paged record stays selected.
    mArea.PageDownAndModifySelection();
    // The selection runs from {0, 0} to {0, 4}, so it takes four records with their line breaks
    // and nothing of the fifth.
    EXPECT_EQ(mArea.GetSelectedText(), "0\n1\n2\n3\n");
    mArea.PageUpAndModifySelection();
    EXPECT_FALSE(mArea.HasSelection());

    // This area gets neither metrics nor a layout, so it has no count of visible records to page
    // by.
    GUITextArea undrawn;
    undrawn.SetText("a\nb");
    undrawn.PageDown();
    EXPECT_EQ(undrawn.GetCursorPosition(), (GUITextPosition{0, 0})) << "nothing drawn yet";
}

TEST_F(TextAreaNavigation, SoftWrapSegments)
{
    // "aaaa bbbb" takes 72 of the 80 units. The next blank would reach 80 exactly, so it opens the
    // second record, which is then 8 characters long. The line in a position counts such records,
    // not the lines of the text.
    Lay("aaaa bbbb cccc dd", {0, 0}, true);
    ASSERT_EQ(Records(mArea), (Lines{"aaaa bbbb+", " cccc dd"})) << "the space that would fill the width moves on";
    mArea.MoveDown();
    EXPECT_EQ(Cursor(), (GUITextPosition{0, 1})) << "down to the next segment of the same line";
    mArea.SetCursorPosition({3, 1}, false);
    mArea.MoveToBeginningOfLine(false);
    EXPECT_EQ(Cursor(), (GUITextPosition{0, 1})) << "the segment's start";
    mArea.SetCursorPosition({3, 1}, false);
    // With true the move goes by the whole line of text and so leaves the segment; with false it
    // stayed inside.
    mArea.MoveToBeginningOfLine(true);
    EXPECT_EQ(Cursor(), (GUITextPosition{0, 0})) << "the logical line's start";
    mArea.MoveToEndOfLine(true);
    EXPECT_EQ(Cursor(), (GUITextPosition{8, 1}));
    mArea.MoveToBeginningOfLineAndModifySelection(true);
    // The two segments come out joined without a line break, because the wrap is not part of the
    // text.
    EXPECT_EQ(mArea.GetSelectedText(), "aaaa bbbb cccc dd");
}

} // namespace
