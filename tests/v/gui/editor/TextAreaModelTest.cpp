// The code editor's document model: records, offsets, text, cursor and selection.
#include "tests/v/gui/editor/TextAreaTestSupport.h"

#include "tests/support/LogCapture.h"
#include "v/gui/widgets/v_GUIScrollbar.h"

#include <Poco/Message.h>

namespace {

using v::GUITextArea;
using v::GUITextPosition;
using v::GUITextRange;
using v::test::Prepare;
using v::test::Records;

TEST(TextAreaModel, SetTextSplitsLinesAndExpandsTabs)
{
    GUITextArea area;
    EXPECT_EQ(area.GetText(), "\n") << "a new area holds one empty record";
    EXPECT_EQ(Records(area), (std::vector<std::string>{""}));
    EXPECT_FALSE(area.mModified);

    // A tab fills up to the next column divisible by four: after "a" it makes three spaces, at the
    // start of a line four. GetText ends each line with a line feed, so "a\nb" and "a\nb\n" have
    // the same records and read back the same.
    const struct {
        const char* text;
        std::vector<std::string> records;
        const char* back;
    } rows[] = {
        {"a\tb", {"a   b"}, "a   b\n"},
        {"a\nb", {"a", "b"}, "a\nb\n"},
        {"a\nb\n", {"a", "b"}, "a\nb\n"},
        {"", {""}, "\n"},
        {"\n\n", {"", ""}, "\n\n"},
        {"x\r\ny", {"x\r", "y"}, "x\r\ny\n"}, // a carriage return stays with its line
        {"ab\n\tc", {"ab", "    c"}, "ab\n    c\n"}, // the column restarts after a line feed
    };
    // One area serves all the rows, so each SetText also has to drop the text of the row before.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        area.SetText(row.text);
        EXPECT_EQ(Records(area), row.records);
        EXPECT_EQ(area.GetText(), row.back);
    }
    area.SetText("a\tb");
    // One character, three spaces from the tab and one more character.
    EXPECT_EQ(area.mLines[0].length, 5u);
    EXPECT_TRUE(area.mModified);
}

TEST(TextAreaModel, SetTextResetsHistorySelectionAndCursor)
{
    GUITextArea area;
    Prepare(area, "abc\ndef", {2, 1});
    // Gives the history something to lose.
    area.InsertText("x");
    area.SetSelection({{0, 0}, {1, 0}, GUITextRange::FORWARD});
    area.mMarkedText = "k"; // the selection goes even while composing: its anchor may lie past the new text
    area.SetText("new");
    EXPECT_EQ(area.mUndoManager.GetActionCount(), 0u);
    EXPECT_FALSE(area.HasSelection());
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{0, 0}));
}

TEST(TextAreaModel, OffsetsCountCodePointsAndLineBreaks)
{
    // Created before the calls it watches, at debug level so that no lower message is filtered
    // out.
    zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_DEBUG);
    GUITextArea area;
    area.SetText("ab\ncd");
    const struct {
        uint64_t offset;
        GUITextPosition position;
    } toPosition[] = {{0, {0, 0}}, {2, {2, 0}}, {3, {0, 1}}, {5, {2, 1}}, {6, {2, 1}}, {99, {2, 1}}};
    for (const auto& row : toPosition)
        EXPECT_EQ(area.GetPosFromOffset(row.offset), row.position) << row.offset;
    EXPECT_TRUE(log->Contains("v", "GUITextArea::GetPosFromOffset: offset beyond end of document (y: 2, lines: 2)"));

    // A column past the end counts as the record's length plus its line break, so {7, 0} gives 3.
    // A line past the end gives the length of the whole text, 3 + 3 = 6.
    const struct {
        GUITextPosition position;
        uint64_t offset;
    } toOffset[] = {{{1, 0}, 1}, {{7, 0}, 3}, {{0, 1}, 3}, {{2, 1}, 5}, {{0, 9}, 6}};
    for (const auto& row : toOffset)
        EXPECT_EQ(area.GetOffsetFromPos(row.position), row.offset) << row.position;

    // Records joined without a break: the offset at the join belongs to the first.
    GUITextArea joined;
    joined.SetText("ab\ncd");
    joined.SetCursorPosition({0, 1}, false);
    joined.DeleteBackward(); // ends the first line: the records stay apart until the next layout
    EXPECT_EQ(Records(joined), (std::vector<std::string>{"ab+", "cd"}));
    EXPECT_EQ(joined.GetText(), "abcd\n");
    // Both {2, 0} and {0, 1} would fit this offset.
    EXPECT_EQ(joined.GetPosFromOffset(2), (GUITextPosition{2, 0}));
    // No line break is counted between the two records, so column 1 of the second is 2 + 1 = 3.
    EXPECT_EQ(joined.GetPosFromOffset(3), (GUITextPosition{1, 1}));
    EXPECT_EQ(joined.GetOffsetFromPos({1, 1}), 3u);

    // Multi-byte characters are one column each.
    area.SetText("\xC3\xA9t\xC3\xA9\nx");
    // Five bytes, but three code points; with the line break the next record starts at offset 4.
    EXPECT_EQ(area.mLines[0].length, 3u);
    EXPECT_EQ(area.GetPosFromOffset(4), (GUITextPosition{0, 1}));
}

TEST(TextAreaModel, SelectionIsOrderedAndClamped)
{
    GUITextArea area;
    area.SetText("abc\nd\nefg");
    // The direction passed in does not count. The first position becomes the anchor and the second
    // the cursor, and since the cursor comes first in the text the range reads as BACKWARD. Column
    // 5 is cut to 3, the length of "efg".
    area.SetSelection({{5, 2}, {1, 0}, GUITextRange::NONE});
    const GUITextRange range = area.GetSelection();
    EXPECT_EQ(range.start, (GUITextPosition{1, 0}));
    EXPECT_EQ(range.end, (GUITextPosition{3, 2}));
    EXPECT_EQ(range.direction, GUITextRange::BACKWARD);
    EXPECT_EQ(area.mCursor, (GUITextPosition{1, 0}));
    EXPECT_EQ(area.mAnchor, (GUITextPosition{3, 2}));
    EXPECT_EQ(area.GetSelectedText(), "bc\nd\nefg");

    // Equal ends are no selection, whatever direction was asked for.
    area.SetSelection({{1, 1}, {1, 1}, GUITextRange::FORWARD});
    EXPECT_FALSE(area.HasSelection());
    EXPECT_EQ(area.GetSelection().direction, GUITextRange::NONE);
    EXPECT_EQ(area.GetSelectedText(), "");

    // Four code points from offset 2 are "c", a line feed, "d" and a line feed, which ends at
    // offset 6, the start of record 2.
    area.SetSelectionByOffset(2, 4);
    EXPECT_EQ(area.GetSelectedText(), "c\nd\n");
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{0, 2})) << "the cursor at the end";

    area.ClearSelection();
    EXPECT_FALSE(area.HasSelection());
    EXPECT_EQ(area.mAnchor, (GUITextPosition{2, 0})) << "the anchor stays";

    area.SelectAll();
    // The line feed that GetText adds at the end is not part of the selection.
    EXPECT_EQ(area.GetSelectedText(), "abc\nd\nefg");
    area.SetText("");
    area.SelectAll();
    EXPECT_FALSE(area.HasSelection()) << "nothing to select in an empty document";

    // Composition freezes the selection.
    area.SetText("abc");
    area.SelectAll();
    // Setting the field is enough to make the area take itself for composing, without an input
    // method.
    area.mMarkedText = "k";
    area.ClearSelection();
    EXPECT_TRUE(area.HasSelection());
}

TEST(TextAreaModel, SelectTakesTheWordOrTheRunOfSpaces)
{
    // Between two kinds of characters a space wins over a word, as at column 3 of "foo bar", and a
    // word wins over punctuation: column 3 of "f(a, b)" lies between "a" and the comma and selects
    // "a".
    const struct {
        const char* text;
        uint64_t column;
        uint64_t start;
        uint64_t end;
    } rows[] = {
        {"foo bar", 1, 0, 3},
        {"foo bar", 3, 3, 4}, // between the word and the space: the space
        {"foo bar", 5, 4, 7},
        {"a   b", 2, 1, 4},
        {"x = y_1;", 5, 4, 7}, // underscore and digits are word characters
        {"f(a, b)", 3, 2, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.text << " at " << row.column);
        GUITextArea area;
        Prepare(area, row.text, {row.column, 0});
        area.Select();
        const GUITextRange range = area.GetSelection();
        EXPECT_EQ(range.start, (GUITextPosition{row.start, 0}));
        EXPECT_EQ(range.end, (GUITextPosition{row.end, 0}));
    }
}

TEST(TextAreaModel, WordBeforeCursor)
{
    GUITextArea area;
    Prepare(area, "vec3 colo", {9, 0});
    EXPECT_EQ(area.GetWordBeforeCursor(), "colo");
    area.SetCursorPosition({5, 0}, false);
    // The run of spaces counts as a word here, so the result is not empty.
    EXPECT_EQ(area.GetWordBeforeCursor(), " ");
    // With a selection there is no word before the cursor, though the cursor itself stands behind
    // "colo".
    area.SelectAll();
    EXPECT_EQ(area.GetWordBeforeCursor(), "");
}

TEST(TextAreaModel, InvalidUTF8IsRepairedWithAWarning)
{
    zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_DEBUG);
    GUITextArea area;
    // \xE9 opens a sequence of three bytes but a line feed follows. Only the broken byte is
    // replaced, and the line feed still splits the records.
    EXPECT_NO_THROW(area.SetText("caf\xE9\nok"));
    EXPECT_EQ(area.GetText(), "caf\xEF\xBF\xBD\nok\n");
    // U+FFFD takes three bytes but one column.
    EXPECT_EQ(area.mLines[0].length, 4u);
    EXPECT_TRUE(log->Contains("v", "GUITextArea::SetText: invalid UTF-8 replaced by U+FFFD"));

    area.SetCursorPosition({2, 1}, false);
    // \xFF cannot occur in UTF-8. Typed text is repaired on its own, so the cursor moves by two,
    // for the replacement and the "!".
    EXPECT_NO_THROW(area.InsertText("\xFF!"));
    EXPECT_EQ(area.GetText(), "caf\xEF\xBF\xBD\nok\xEF\xBF\xBD!\n");
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{4, 1}));
    EXPECT_TRUE(log->Contains("v", "GUITextArea::InsertText: invalid UTF-8 replaced by U+FFFD"));
}

TEST(TextAreaModel, PositionsFromOutsideAreClampedToTheText)
{
    GUITextArea area;
    area.SetText("ab\ncde");
    // The line is clamped to 1 first, and the column then to the length of that line, 3.
    area.SetCursorPosition({7, 40}, false);
    EXPECT_EQ(area.mCursor.line, 1u);
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{3, 1}));
    // Two characters, a line break and three more.
    EXPECT_EQ(area.GetCursorOffset(), 6u);

    // Every command works from a cursor beyond its line's end.
    area.mCursor = {40, 0};
    area.InsertText("x");
    EXPECT_EQ(area.GetText(), "abx\ncde\n");
    area.mCursor = {40, 0};
    // At the end of a line this deletes the line break.
    area.DeleteForward();
    EXPECT_EQ(area.GetText(), "abxcde\n");

    area.SetCursorOffset(1000, false);
    // No layout has run since the line break went, so "cde" is still a record of its own and the
    // end is {3, 1}, not {6, 0}.
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{3, 1})) << "the end of the last record";
}

TEST(TextAreaModel, ConstructionMakesAFocusableTextInputWithHiddenScrollBars)
{
    GUITextArea area;
    EXPECT_TRUE(area.mEditable);
    EXPECT_TRUE(area.AcceptsTab());
    EXPECT_TRUE(area.GetFlag(v::GUIView::FLAG_FOCUSABLE));
    EXPECT_TRUE(area.GetFlag(v::GUIView::FLAG_TEXT_INPUT));
    EXPECT_FALSE(area.GetFlag(v::GUIView::FLAG_SCROLL_TARGET)) << "no wheel while nothing overflows";
    // Fatal, because the scroll bars are dereferenced below. The casts bring both sides to the
    // same pointer type.
    ASSERT_EQ(area.FindChild("scrollV"), static_cast<v::GUIView*>(area.mScrollbarV));
    ASSERT_EQ(area.FindChild("scrollH"), static_cast<v::GUIView*>(area.mScrollbarH));
    for (v::GUIView* child : {static_cast<v::GUIView*>(area.mScrollbarV), static_cast<v::GUIView*>(area.mScrollbarH),
                              area.mScrollCorner})
        EXPECT_FALSE(child->IsVisible());
    EXPECT_EQ(area.mScrollbarV->GetWidth(), 13.0f);
    EXPECT_EQ(area.mScrollbarV->mInsets[0], 0.0f);
    EXPECT_EQ(area.mScrollbarH->mInsets[2], 0.0f);

    // Cleared so that only the event can set it again, which shows that the area listens to its
    // scroll bar.
    area.mScrollbarsDirty = false;
    area.mScrollbarV->mChangeEvent.Notify(area.mScrollbarV, v::VoidEventArg());
    EXPECT_TRUE(area.mScrollbarsDirty);
}

TEST(TextAreaModel, SettingsScaleAndDirtyTheLayout)
{
    GUITextArea area;
    area.SetScale(1.5f);
    area.SetFontSize(14);
    // 14 * 1.5.
    EXPECT_EQ(area.mFontSize, 21);
    // Cleared to see whether asking for the same size again still marks the metrics.
    area.mMetricsDirty = false;
    area.SetFontSize(14);
    EXPECT_EQ(area.mFontSize, 21) << "compared with the scaled size, so computed again";
    EXPECT_TRUE(area.mMetricsDirty);

    area.SetScale(3.0f);
    // 14 * 3, so the new scale replaces the old one and is not applied on top of 21. The font size
    // needs no second call.
    EXPECT_EQ(area.mFontSize, 42);
    EXPECT_EQ(area.mPadding.left, 12.0f);

    area.SetSize(200.0f, 100.0f);
    area.OnLayout();
    // A padding of 4 scaled by 3 is 12 on each side, which leaves 200 - 24 = 176 and 100 - 24 =
    // 76.
    EXPECT_EQ(area.mTextRect, (v::Rectangle<float>{12.0f, 12.0f, 176.0f, 76.0f}));
    area.SetShowGutter(true);
    // 12 of padding and 30 of gutter. The rectangle follows at once, without another call of
    // OnLayout here.
    EXPECT_EQ(area.mTextRect.x, 42.0f) << "the gutter's width moves the text";
}

TEST(TextAreaModel, TextFromTheGuiIsCleanedAndRefusedWhenReadOnly)
{
    GUITextArea area;
    // The literal is split because "c" would be read as part of the hex escape. Each \x1B becomes
    // U+FFFD, and the tab, at column 12, makes four full spaces.
    area.OnTextInput("a\x1B" "c00FF00FF\x1B\tb\n");
    EXPECT_EQ(area.GetText(), "a\xEF\xBF\xBD" "c00FF00FF\xEF\xBF\xBD    b\n\n") << "no markup reaches the document";

    area.mEditable = false;
    area.OnTextInput("typed");
    // Undo is refused as well, or the typed text would disappear.
    area.Undo();
    EXPECT_EQ(area.GetText(), "a\xEF\xBF\xBD" "c00FF00FF\xEF\xBF\xBD    b\n\n");
    // InsertText does not look at mEditable. The line feed typed at the start left the cursor in
    // an empty last record, so "code" is all it holds.
    area.InsertText("code");
    EXPECT_EQ(area.mLines.back().text, "code") << "commands from code still edit";
}

} // namespace
