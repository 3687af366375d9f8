// Text field: commit and focus events, cursor and selection rules, word moves and word selection,
// editing with undo by replay, composition, and the key table.
#include "WidgetTestSupport.h"

#include "v/core/text/v_Text.h"
#include "v/gui/editor/v_GUITextField.h"

#include <string>

namespace widgettest {
namespace {

// Records the field's three events in order.
struct EventLog {
    bool OnChange(void*, v::VoidEventArg&)
    {
        events += "change ";
        return false;
    }
    bool OnFocus(void*, v::VoidEventArg&)
    {
        events += "focus ";
        return false;
    }
    bool OnBlur(void*, v::VoidEventArg&)
    {
        events += "blur ";
        return false;
    }
    std::string events;
};

class TextFieldTest : public WidgetTest {
protected:
    TextFieldTest()
    {
        mField.mChangeEvent.AddHandler(v::EventHandler<EventLog, v::VoidEventArg>(&mLog, &EventLog::OnChange));
        mField.mFocusEvent.AddHandler(v::EventHandler<EventLog, v::VoidEventArg>(&mLog, &EventLog::OnFocus));
        mField.mBlurEvent.AddHandler(v::EventHandler<EventLog, v::VoidEventArg>(&mLog, &EventLog::OnBlur));
    }

    bool Key(int32_t key, int32_t modifiers = 0, int32_t action = v::Display::KEY_ACTION_DOWN)
    {
        v::Display::KeyEventData data{key, action, modifiers, 0.0};
        return mField.OnKey(data);
    }
    // The text with the cursor shown as '|' and a selection in brackets.
    std::string Show() const
    {
        const std::string text = mField.GetText();
        const v::GUITextRange range = mField.GetSelection();
        const auto cut = [&](uint64_t from, int64_t count) {
            return v::UTF8Substr(text, static_cast<int64_t>(from), count);
        };
        const uint64_t start = range.start.column;
        const uint64_t end = range.end.column;
        if (!mField.HasSelection())
            return cut(0, static_cast<int64_t>(start)) + "|" + cut(start, -1);
        const bool backward = range.direction == v::GUITextRange::BACKWARD;
        return cut(0, static_cast<int64_t>(start)) + (backward ? "[|" : "[") +
               cut(start, static_cast<int64_t>(end - start)) + (backward ? "]" : "|]") + cut(end, -1);
    }

    v::GUITextField mField;
    EventLog mLog;
};

constexpr int32_t SHIFT = v::Display::MODIFIER_SHIFT;
constexpr int32_t CONTROL = v::Display::MODIFIER_CONTROL;
constexpr int32_t SUPER = v::Display::MODIFIER_SUPER;

TEST_F(TextFieldTest, EnterCommitsOnlyAChangedText)
{
    mField.SetText("abc");
    mField.OnFocus();
    EXPECT_TRUE(Key(257));
    EXPECT_EQ(mLog.events, "focus ");
    mField.InsertText("d");
    Key(257);
    Key(335);
    EXPECT_EQ(mLog.events, "focus change ");
    // Committed at Enter: the focus loss has nothing left to report.
    mField.OnBlur();
    EXPECT_EQ(mLog.events, "focus change blur ");
    // A text set by the owner never counts as a change.
    mField.OnFocus();
    mField.SetText("xyz");
    Key(257);
    EXPECT_EQ(mLog.events, "focus change blur focus ");
}

TEST_F(TextFieldTest, BlurAfterAnEditFiresChangeThenBlurAndResetsTheCursor)
{
    mField.SetText("hello");
    mField.OnFocus();
    EXPECT_EQ(Show(), "[hello|]"); // focus selects all
    mField.MoveToEndOfLine(false);
    mField.InsertText("!");
    mField.OnBlur();
    EXPECT_EQ(mLog.events, "focus change blur ");
    EXPECT_EQ(Show(), "|hello!");
    EXPECT_EQ(mField.GetCursorOffset(), 0u);
}

// Removes the field from its panel from inside its own change event, as a rebuilt panel does.
struct PanelRebuilder {
    bool OnChange(void* sender, v::VoidEventArg&)
    {
        panel->RemoveView(static_cast<v::GUIView*>(sender));
        return false;
    }
    bool OnBlur(void*, v::VoidEventArg&)
    {
        ++blurs;
        return false;
    }
    v::GUIView* panel = nullptr;
    int blurs = 0;
};

TEST_F(TextFieldTest, AFieldRemovedByItsOwnChangeHandlerFinishesTheBlur)
{
    v::GUIView panel;
    auto* field = new v::GUITextField();
    panel.AddView(field);
    field->Release();
    PanelRebuilder rebuilder{&panel};
    field->mChangeEvent.AddHandler(
        v::EventHandler<PanelRebuilder, v::VoidEventArg>(&rebuilder, &PanelRebuilder::OnChange));
    field->mBlurEvent.AddHandler(v::EventHandler<PanelRebuilder, v::VoidEventArg>(&rebuilder, &PanelRebuilder::OnBlur));
    field->OnFocus();
    field->OnTextInput("x");
    field->OnBlur(); // ASan reports a use after free if the field died inside its change event
    EXPECT_TRUE(panel.GetChildren().empty());
    EXPECT_EQ(rebuilder.blurs, 1);
}

TEST_F(TextFieldTest, WordMovesStopAtWordEnds)
{
    mField.SetText("foo bar");
    const struct {
        uint64_t from;
        bool right;
        uint64_t to;
    } rows[] = {{1, true, 3}, {3, true, 7}, {7, true, 7}, {7, false, 4}, {4, false, 0}, {0, false, 0}};
    for (const auto& row : rows) {
        mField.SetCursorOffset(row.from, false);
        row.right ? mField.MoveWordRight() : mField.MoveWordLeft();
        EXPECT_EQ(mField.GetCursorOffset(), row.to) << row.from << (row.right ? " right" : " left");
    }
}

TEST_F(TextFieldTest, SelectTakesTheWordOrTheRunOfSpaces)
{
    const struct {
        const char* text;
        uint64_t cursor;
        const char* shown;
    } rows[] = {
        {"foo bar", 1, "[foo|] bar"}, {"foo bar", 3, "foo[ |]bar"}, {"foo bar", 4, "foo[ |]bar"},
        {"foo", 0, "[foo|]"},         {"foo", 3, "[foo|]"},
        // Columns count code points.
        {"\xC3\xA9 foo", 3, "\xC3\xA9 [foo|]"},
    };
    for (const auto& row : rows) {
        mField.SetText(row.text);
        mField.SetCursorOffset(row.cursor, false);
        mField.Select();
        EXPECT_EQ(Show(), row.shown) << row.text << " at " << row.cursor;
    }
}

TEST_F(TextFieldTest, SelectionSettersClampToTheText)
{
    mField.SetText("abc");
    mField.SetSelectionByOffset(2, 100);
    EXPECT_EQ(mField.GetSelection(), (v::GUITextRange{{2, 0}, {3, 0}, v::GUITextRange::BACKWARD}));
    // A count that would wrap around 64 bits still ends at the text's end.
    mField.SetSelectionByOffset(1, UINT64_MAX);
    EXPECT_EQ(Show(), "a[|bc]");
    mField.SetSelection({{9, 0}, {1, 0}, v::GUITextRange::FORWARD});
    EXPECT_EQ(Show(), "a[bc|]");
    mField.SetSelection({{9, 0}, {1, 0}, v::GUITextRange::BACKWARD});
    EXPECT_EQ(Show(), "a[|bc]");
    // Another direction moves nothing.
    mField.SetSelection({{0, 0}, {1, 0}, 7});
    EXPECT_EQ(Show(), "a[|bc]");
    // A cursor set from outside is clamped to the text, on line 0.
    mField.ClearSelection();
    mField.SetCursorOffset(50, false);
    EXPECT_EQ(mField.GetCursorOffset(), 3u);
    mField.SetCursorPosition({1, 5}, false);
    EXPECT_EQ(mField.GetCursorPosition(), (v::GUITextPosition{1, 0}));
    mField.SetCursorOffset(50, false);
    mField.MoveLeft();
    EXPECT_EQ(mField.GetCursorOffset(), 2u);
    mField.SetCursorOffset(50, false);
    mField.InsertText("d");
    EXPECT_EQ(Show(), "abcd|");
}

TEST_F(TextFieldTest, KeyTableMovesSelectsAndDeletes)
{
    struct Row {
        const char* start; // the text with the cursor at '|'
        int32_t key;
        int32_t modifiers;
        const char* shown;
    };
    const Row rows[] = {
        {"ab|c", 262, 0, "abc|"},
        {"ab|c", 263, SHIFT, "a[|b]c"},
        {"foo b|ar", 262, CONTROL, "foo bar|"},
        {"foo b|ar", 263, CONTROL | SHIFT, "foo [|b]ar"},
        // Super goes before Control.
        {"foo b|ar", 263, SUPER | CONTROL, "|foo bar"},
        {"foo b|ar", 264, SUPER | SHIFT, "foo b[ar|]"},
        {"foo b|ar", 265, SUPER | SHIFT, "[|foo b]ar"},
        {"foo b|ar", 265, CONTROL, "|foo bar"},
        {"foo b|ar", 269, SHIFT, "foo b[ar|]"},
        {"foo b|ar", 259, 0, "foo |ar"},
        {"foo b|ar", 259, CONTROL, "foo |ar"},
        {"foo b|ar", 261, CONTROL | SUPER, "foo b|"},
        {"foo b|ar", 261, 0, "foo b|r"},
        {"|foo", 259, CONTROL, "|foo"},
        {"foo|", 261, CONTROL, "foo|"},
        // Alt is ignored.
        {"ab|c", 263, v::Display::MODIFIER_ALT, "a|bc"},
    };
    for (const Row& row : rows) {
        std::string text = row.start;
        const size_t cursor = text.find('|');
        text.erase(cursor, 1);
        mField.SetText("");
        mField.SetText(text);
        mField.SetCursorOffset(cursor, false);
        EXPECT_TRUE(Key(row.key, row.modifiers));
        EXPECT_EQ(Show(), row.shown) << row.start << " key " << row.key << " mods " << row.modifiers;
    }
}

TEST_F(TextFieldTest, KeysAreSwallowedWhileReadOnlyOrComposingAndOnRelease)
{
    mField.SetText("abc");
    mField.SetCursorOffset(3, false);
    EXPECT_TRUE(Key(259, 0, v::Display::KEY_ACTION_UP));
    mField.mEditable = false;
    EXPECT_TRUE(Key(259));
    mField.OnTextInput("x");
    mField.SetMarkedText({"y", 0, 1});
    mField.Undo();
    EXPECT_EQ(mField.GetText(), "abc");
    // Commands called by code still act.
    mField.DeleteBackward();
    EXPECT_EQ(mField.GetText(), "ab");

    mField.mEditable = true;
    mField.SetMarkedText({"\xE3\x81\x8B", 0, 1});
    EXPECT_EQ(Show(), "ab[\xE3\x81\x8B|]");
    EXPECT_TRUE(Key(263));
    mField.SelectAll();
    mField.ClearSelection();
    mField.Undo();
    EXPECT_EQ(Show(), "ab[\xE3\x81\x8B|]");
    // The next composition replaces the shown one; committing it records it.
    mField.SetMarkedText({"\xE6\xBC\xA2\xE5\xAD\x97", 0, 2});
    EXPECT_EQ(Show(), "ab[\xE6\xBC\xA2\xE5\xAD\x97|]");
    mField.OnTextInput("\xE6\xBC\xA2\xE5\xAD\x97");
    mField.SetMarkedText({"", 0, 0});
    EXPECT_EQ(Show(), "ab\xE6\xBC\xA2\xE5\xAD\x97|");
    mField.Undo();
    EXPECT_EQ(Show(), "ab|");
}

TEST_F(TextFieldTest, EachEditIsOneUndoStepReplayedThroughTheCommands)
{
    mField.OnTextInput("a");
    mField.OnTextInput("b");
    mField.OnTextInput("c");
    EXPECT_EQ(mField.GetUndoManager().GetActionCount(), 3u);
    mField.Undo();
    mField.Undo();
    EXPECT_EQ(Show(), "a|");
    mField.Redo();
    mField.Redo();
    mField.Redo(); // at the newest step: nothing
    EXPECT_EQ(Show(), "abc|");

    // Typing over a selection is two steps: the deletion, then the insertion.
    mField.SetSelectionByOffset(1, 1);
    mField.OnTextInput("XY");
    EXPECT_EQ(Show(), "aXY|c");
    mField.Undo();
    EXPECT_EQ(Show(), "a|c");
    mField.Undo();
    EXPECT_EQ(Show(), "a[|b]c");
    // A new edit drops what could have been redone.
    mField.DeleteBackward();
    mField.Redo();
    EXPECT_EQ(Show(), "a|c");

    // Nothing to delete at the start: no step.
    const size_t steps = mField.GetUndoManager().GetActionCount();
    mField.SetCursorOffset(0, false);
    mField.DeleteBackward();
    mField.DeleteToBeginningOfLine(false);
    mField.DeleteWordBackward();
    EXPECT_EQ(mField.GetUndoManager().GetActionCount(), steps);

    // SetText clears the history even when the text is the same, and fires nothing.
    mField.SetText("ac");
    EXPECT_EQ(mField.GetUndoManager().GetActionCount(), 0u);
    EXPECT_EQ(mLog.events, "");
}

TEST_F(TextFieldTest, TextEntersAsOneLineOfValidUTF8WithoutMarkup)
{
    const std::pair<std::string, std::string> rows[] = {
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"x\x1B" "cFF0000FF\x1By", "x\xEF\xBF\xBD" "cFF0000FF\xEF\xBF\xBDy"},
        {"one\ntwo\tthree", "one two three"},
    };
    for (const auto& [given, stored] : rows) {
        mField.SetText("");
        mField.OnTextInput(given);
        EXPECT_EQ(mField.GetText(), stored);
        EXPECT_EQ(mField.GetCursorOffset(), v::UTF8Length(stored));
        mField.SetText(given);
        EXPECT_EQ(mField.GetText(), stored);
    }
}

} // namespace
} // namespace widgettest
