// Keys mapped onto the text commands, the find and duplicate keys, read-only and key-up handling, and
// pointer clicks: placing, shift-extending, double and triple clicks.
#include "tests/v/gui/editor/TextAreaTestSupport.h"

#include "tests/support/FixedTextMetrics.h"
#include "v/app/displays/v_Display.h"

#include <functional>
#include <memory>

namespace {

using v::GUITextArea;
using v::GUITextPosition;
using v::GUITextRange;
using v::test::Prepare;

// Each modifier is a bit of its own, so masks could be or-ed together; the rows below pass one at
// most.
constexpr int32_t kShift = 1;
constexpr int32_t kControl = 2;
constexpr int32_t kSuper = 8;

// Recreate has nothing to do here, and Shape exposes the inherited mCursor, through which the
// hover test sees the cursor shape the area asked for.
class InputDisplay : public v::Display {
public:
    InputDisplay() : v::Display(400, 300) {}
    void Recreate() override {}
    int32_t Shape() const { return mCursor; }
};

// Names the events it receives, in order.
struct Recorder {
    bool Focus(void*, v::VoidEventArg&) { return Add("focus"); }
    bool Blur(void*, v::VoidEventArg&) { return Add("blur"); }
    bool Change(void*, v::VoidEventArg&) { return Add("change"); }
    bool FindClose(void*, v::VoidEventArg&) { return Add("close"); }
    // The event's argument tells the two apart: false is recorded as "find", true as "replace".
    bool Find(void*, bool& replace) { return Add(replace ? "replace" : "find"); }
    // The handlers all end here, so each returns false, and fired keeps the order of the calls.
    bool Add(const char* name)
    {
        fired.emplace_back(name);
        return false;
    }
    // The handlers hold this recorder's address, so it must stay in place for as long as the area
    // can fire.
    void Attach(GUITextArea& area)
    {
        area.mFocusEvent.AddHandler(v::EventHandler<Recorder, v::VoidEventArg>(this, &Recorder::Focus));
        area.mBlurEvent.AddHandler(v::EventHandler<Recorder, v::VoidEventArg>(this, &Recorder::Blur));
        area.mChangeEvent.AddHandler(v::EventHandler<Recorder, v::VoidEventArg>(this, &Recorder::Change));
        area.mFindCloseEvent.AddHandler(v::EventHandler<Recorder, v::VoidEventArg>(this, &Recorder::FindClose));
        area.mFindEvent.AddHandler(v::EventHandler<Recorder, bool>(this, &Recorder::Find));
    }

    std::vector<std::string> fired;
};

// GoogleTest makes a new fixture for each test. An area local to a test body is gone before
// TearDown runs and before mMetrics and mDisplay are destroyed, so the metrics pointer it was
// given outlives it.
class TextAreaInput : public testing::Test {
protected:
    void SetUp() override
    {
        mDisplay = std::make_unique<InputDisplay>();
        v::Display::SetCurrentDisplay(mDisplay.get());
    }
    // Cleared before mDisplay is destroyed, or the current display would be left pointing to a
    // dead object.
    void TearDown() override { v::Display::SetCurrentDisplay(nullptr); }

    // A 10-character wide text rectangle at {4, 4}: characters are 8 wide, records 16 high.
    void Lay(GUITextArea& area, const std::string& text, GUITextPosition cursor = {}, bool wrap = false)
    {
        // The order matters: the frame and UpdateLayout settle the text rectangle, and wrapping in
        // UpdateTextLayout needs that rectangle, the metrics and the text.
        area.SetTextMetrics(&mMetrics);
        // With 4 of padding on each side, 88 leaves 80 for the text, which is ten characters of 8,
        // and 200 leaves 192, twelve records of 16.
        area.SetFrame({0.0f, 0.0f, 88.0f, 200.0f});
        area.UpdateLayout();
        Prepare(area, text, cursor, wrap);
        area.UpdateTextLayout();
    }

    // Returns what OnKey answered. The layout after the key settles records that a command left to
    // be joined or broken, so tests compare final positions.
    static bool Press(GUITextArea& area, int32_t key, int32_t modifiers = 0,
                      int32_t action = v::Display::KEY_ACTION_DOWN)
    {
        // The event takes the action before the modifiers, the reverse of this function's
        // parameters.
        v::Display::KeyEventData event{key, action, modifiers, 0.0};
        const bool consumed = area.OnKey(event);
        area.UpdateTextLayout();
        return consumed;
    }

    // A click (press and release) at the character cell, with the click count on the release.
    static void Click(GUITextArea& area, GUITextPosition at, int32_t count = 1)
    {
        v::Pointer pointer;
        // One unit right of the cell's left edge, so the nearest gap between characters is the one
        // before the column: column 5 gives x = 45, and its cell starts at 44.
        pointer.x = 4.0f + 8.0f * static_cast<float>(at.column) + 1.0f;
        pointer.y = 4.0f + 16.0f * static_cast<float>(at.line) + 8.0f;
        // Set before the press, so both events carry the count.
        pointer.clickCount = count;
        pointer.type = v::Pointer::DOWN;
        area.HandlePointers({pointer});
        // Only the type changes, so press and release share one place and nothing is dragged.
        pointer.type = v::Pointer::UP;
        area.HandlePointers({pointer});
        area.UpdateTextLayout();
    }

    v::test::FixedTextMetrics mMetrics;
    std::unique_ptr<InputDisplay> mDisplay;
};

// Each row runs on two areas in the same state, one through OnKey and one by calling the command,
// and the results are compared. This checks which command a key reaches, not what that command
// does.
TEST_F(TextAreaInput, KeysRunTheirCommands)
{
    using Command = std::function<void(GUITextArea&)>;
    const struct {
        const char* name;
        const char* text;
        GUITextRange selection; // direction NONE: the cursor at start
        int32_t key;
        int32_t modifiers;
        bool wrap;
        Command command;
    } rows[] = {
        {"backspace", "foo bar", {{7, 0}, {7, 0}}, 259, 0, false, [](GUITextArea& a) { a.DeleteBackward(); }},
        {"ctrl+backspace", "foo bar", {{7, 0}, {7, 0}}, 259, kControl, false,
         [](GUITextArea& a) { a.DeleteWordBackward(); }},
        {"ctrl+delete", "foo bar", {{0, 0}, {0, 0}}, 261, kControl, false, [](GUITextArea& a) { a.DeleteWordForward(); }},
        // "aaaaa " and "bbbb" are two pieces of one logical line.
        {"super+left", "aaaaa bbbb", {{2, 1}, {2, 1}}, 263, kSuper, true,
         [](GUITextArea& a) { a.MoveToBeginningOfLine(false); }},
        {"home", "aaaaa bbbb", {{2, 1}, {2, 1}}, 268, 0, true, [](GUITextArea& a) { a.MoveToBeginningOfLine(true); }},
        {"shift+end", "ab cd", {{1, 0}, {1, 0}}, 269, kShift, false,
         [](GUITextArea& a) { a.MoveToEndOfLineAndModifySelection(true); }},
        {"ctrl+home", "a\nb", {{1, 1}, {1, 1}}, 268, kControl, false,
         [](GUITextArea& a) { a.MoveToBeginningOfDocument(); }},
        {"ctrl+right", "ab cd", {{0, 0}, {0, 0}}, 262, kControl, false, [](GUITextArea& a) { a.MoveWordRight(); }},
        {"tab", "ab", {{1, 0}, {1, 0}}, 258, 0, false, [](GUITextArea& a) { a.InsertTab(); }},
        {"tab on a selection", "a\nb", {{0, 0}, {1, 1}, GUITextRange::FORWARD}, 258, 0, false,
         [](GUITextArea& a) { a.IncreaseIndent(); }},
        {"shift+tab on a selection", "    a\n    b", {{0, 0}, {1, 1}, GUITextRange::FORWARD}, 258, kShift, false,
         [](GUITextArea& a) { a.DecreaseIndent(); }},
        {"shift+tab without one", "    a", {{5, 0}, {5, 0}}, 258, kShift, false,
         [](GUITextArea& a) { a.DecreaseIndent(); }},
        {"enter", "ab", {{1, 0}, {1, 0}}, 257, 0, false, [](GUITextArea& a) { a.InsertNewline(); }},
        {"keypad enter", "ab", {{1, 0}, {1, 0}}, 335, 0, false, [](GUITextArea& a) { a.InsertNewline(); }},
        {"ctrl+/", "a\nb", {{0, 1}, {0, 1}}, 47, kControl, false, [](GUITextArea& a) { a.ToggleComment(); }},
        {"super+down", "a\nb", {{0, 0}, {0, 0}}, 264, kSuper, false, [](GUITextArea& a) { a.MoveToEndOfDocument(); }},
        {"an unmapped key", "ab", {{1, 0}, {1, 0}}, 65, 0, false, [](GUITextArea&) {}},
    };
    // A generic lambda, because the row's struct has no name to write in the parameter list.
    auto prepare = [&](GUITextArea& area, const auto& row) {
        Lay(area, row.text, row.selection.start, row.wrap);
        // Needed by the ctrl+/ row: with this off the key leaves the text alone, as the read-only
        // test shows.
        area.mCommentToggleEnabled = true;
        // Rows without a direction keep the cursor that Lay put at selection.start.
        if (row.selection.direction != GUITextRange::NONE)
            area.SetSelection(row.selection);
        area.UpdateTextLayout();
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GUITextArea pressed;
        GUITextArea expected;
        prepare(pressed, row);
        prepare(expected, row);
        // This holds for the unmapped key too: the area consumes it and changes nothing.
        EXPECT_TRUE(Press(pressed, row.key, row.modifiers));
        row.command(expected);
        // Press has already laid out the other area, so this one needs its layout too before
        // positions are compared.
        expected.UpdateTextLayout();
        EXPECT_EQ(pressed.GetText(), expected.GetText());
        EXPECT_EQ(pressed.GetCursorPosition(), expected.GetCursorPosition());
        EXPECT_EQ(pressed.GetSelection(), expected.GetSelection());
    }
}

// The five presses are checked together at the end, since none may alter anything. A backspace
// that got through would turn "ab" into "a".
TEST_F(TextAreaInput, ReadOnlyKeyUpAndDisabledKeysChangeNothingButAreConsumed)
{
    GUITextArea area;
    Lay(area, "ab\ncd", {2, 0});
    area.mEditable = false;
    EXPECT_TRUE(Press(area, 259));
    // With editing off even a plain cursor key is ignored, or the cursor would end at column 1.
    EXPECT_TRUE(Press(area, 263));
    area.mEditable = true;
    // Editing is on again here, so it is the release alone that makes the key do nothing.
    EXPECT_TRUE(Press(area, 259, 0, v::Display::KEY_ACTION_UP));
    // Lay does not touch the two enabling flags, so this press and the next rely on both being off
    // in a new area.
    EXPECT_TRUE(Press(area, 47, kControl)) << "comment toggling is off";
    EXPECT_TRUE(Press(area, 68, kControl)) << "duplicating is off";
    EXPECT_EQ(area.GetText(), "ab\ncd\n");
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{2, 0}));
}

TEST_F(TextAreaInput, FindKeysFireOnlyWhenFindIsEnabled)
{
    GUITextArea area;
    Lay(area, "ab");
    Recorder recorder;
    recorder.Attach(area);
    // These are the first two presses of the second half, so the flag alone makes the difference.
    Press(area, 256);
    Press(area, 70, kControl);
    EXPECT_TRUE(recorder.fired.empty());

    area.mFindEnabled = true;
    Press(area, 256);
    Press(area, 70, kControl);
    Press(area, 72, kControl);
    EXPECT_EQ(recorder.fired, (std::vector<std::string>{"close", "find", "replace"}));
}

// Without a selection the line is copied below and the cursor keeps its column on the copy: {1, 0}
// becomes {1, 1}. With "bc" selected the copy goes in right behind it, giving "a", "bc", "bc",
// "d", and the new "bc" is selected with the cursor at its end, 3 + 2 = 5.
TEST_F(TextAreaInput, ControlDDuplicatesTheLineOrTheSelection)
{
    const struct {
        const char* name;
        const char* text;
        GUITextRange selection;
        const char* result;
        GUITextPosition cursor;
        const char* selected;
    } rows[] = {
        {"line", "ab\ncd", {{1, 0}, {1, 0}}, "ab\nab\ncd\n", {1, 1}, ""},
        {"empty line", "\nx", {{0, 0}, {0, 0}}, "\n\nx\n", {0, 1}, ""},
        {"selection", "abcd", {{1, 0}, {3, 0}, GUITextRange::FORWARD}, "abcbcd\n", {5, 0}, "bc"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GUITextArea area;
        Lay(area, row.text, row.selection.start);
        area.mDuplicateLineEnabled = true;
        if (row.selection.direction != GUITextRange::NONE)
            area.SetSelection(row.selection);
        Press(area, 68, kControl);
        EXPECT_EQ(area.GetText(), row.result);
        EXPECT_EQ(area.GetCursorPosition(), row.cursor);
        EXPECT_EQ(area.GetSelectedText(), row.selected);
    }
}

TEST_F(TextAreaInput, ClicksPlaceSelectWordsAndLogicalLines)
{
    GUITextArea area;
    // Wrapped: "one two " and "three" are one logical line.
    Lay(area, "one two three\nnext", {}, true);
    // "one two three" has 13 characters and ten fit, so it breaks after "two "; the + marks a
    // record whose line goes on in the next.
    ASSERT_EQ(v::test::Records(area), (std::vector<std::string>{"one two +", "three", "next"}));

    Click(area, {5, 0});
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{5, 0}));
    EXPECT_FALSE(area.HasSelection());

    // Column 5 lies inside "two", which spans columns 4 to 7.
    Click(area, {5, 0}, 2);
    EXPECT_EQ(area.GetSelectedText(), "two");

    // The click lands on the second record, yet the selection begins in the first and leaves out
    // the line feed.
    Click(area, {1, 1}, 3);
    EXPECT_EQ(area.GetSelectedText(), "one two three");

    // This gives x = 325 and y = 156, right of the frame and below the last record, which ends at
    // 52.
    Click(area, {40, 9});
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{4, 2})) << "past the end: the last record's end";
}

// Inside a selection the distances decide. With columns 2 to 8 selected, a click at 6 is 2 from
// the end and 4 from the start, so the end moves and "cdef" is left; a click at 3 moves the start
// and leaves "defgh"; at 5 both are 3 away.
TEST_F(TextAreaInput, ShiftClickExtendsOrMovesTheNearerEnd)
{
    const struct {
        const char* name;
        GUITextRange selection; // NONE: just the cursor at start
        GUITextPosition click;
        const char* selected;
    } rows[] = {
        {"from the cursor", {{2, 0}, {2, 0}}, {6, 0}, "cdef"},
        {"past the end", {{2, 0}, {4, 0}, GUITextRange::FORWARD}, {8, 0}, "cdefgh"},
        {"before the start", {{2, 0}, {4, 0}, GUITextRange::FORWARD}, {0, 0}, "abcd"},
        {"inside, nearer the end", {{2, 0}, {8, 0}, GUITextRange::FORWARD}, {6, 0}, "cdef"},
        {"inside, nearer the start", {{2, 0}, {8, 0}, GUITextRange::FORWARD}, {3, 0}, "defgh"},
        // Halfway the end moves.
        {"inside, in the middle", {{2, 0}, {8, 0}, GUITextRange::FORWARD}, {5, 0}, "cde"},
    };
    // The pointers made by Click carry no modifier, so the area learns of Shift from the current
    // display. It is pressed once and not released, so it holds for each row.
    mDisplay->OnKeyDown(340, kShift);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GUITextArea area;
        Lay(area, "abcdefghij", row.selection.start);
        if (row.selection.direction != GUITextRange::NONE)
            area.SetSelection(row.selection);
        Click(area, row.click);
        EXPECT_EQ(area.GetSelectedText(), row.selected);
        // The end that moved becomes the cursor, whichever of the two it was.
        EXPECT_EQ(area.GetCursorPosition(), row.click);
    }
}

TEST_F(TextAreaInput, FocusAndBlurFireTheirEventsAndChangeWhenModified)
{
    GUITextArea area;
    Lay(area, "ab");
    Recorder recorder;
    recorder.Attach(area);
    area.OnFocus();
    EXPECT_TRUE(area.mFocused);
    // Laying the text may have set the flag, so it is cleared to get a blur without a change.
    area.mModified = false;
    area.OnBlur();
    area.mModified = true;
    // The area has already lost the focus, but the events fire again, and change comes before
    // blur.
    area.OnBlur();
    EXPECT_FALSE(area.mFocused);
    EXPECT_EQ(recorder.fired, (std::vector<std::string>{"focus", "blur", "change", "blur"}));
    // Blur reports the modification without resetting the flag.
    EXPECT_TRUE(area.mModified);
}

TEST_F(TextAreaInput, CompositionStaysSelectedOutOfUndoAndBlocksKeys)
{
    GUITextArea area;
    Lay(area, "ab", {1, 0});
    area.SetMarkedText({"k", 0, 1});
    // Replaces the "k" instead of following it. The three bytes are one code point in UTF-8.
    area.SetMarkedText({"\xE3\x81\x8B", 0, 1});
    // The literal is split because a hex escape takes all hex digits that follow, and "b" would be
    // read as part of it.
    EXPECT_EQ(area.GetText(), "a\xE3\x81\x8B" "b\n");
    EXPECT_EQ(area.GetSelectedText(), "\xE3\x81\x8B");
    // Flushed first, so that an edit still waiting for the history would show in the count.
    area.FlushPendingActions();
    EXPECT_EQ(v::test::UndoSteps(area), 0u);

    // The composition is selected, so a backspace that got through would delete it.
    Press(area, 259);
    Click(area, {0, 0});
    EXPECT_EQ(area.GetText(), "a\xE3\x81\x8B" "b\n") << "keys and clicks wait for the composition";

    // An empty marked text takes the composition out, and text, cursor and history are as they
    // were before it.
    area.SetMarkedText({"", 0, 0});
    EXPECT_EQ(area.GetText(), "ab\n");
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{1, 0}));
    area.FlushPendingActions();
    EXPECT_EQ(v::test::UndoSteps(area), 0u);
}

TEST_F(TextAreaInput, HoverShowsTheTextCursorUntilExitOrDestruction)
{
    // On the heap, because the area's life ends in Release and not with a scope.
    auto* area = new GUITextArea();
    area->OnPointerEnter();
    EXPECT_EQ(mDisplay->Shape(), 3);
    area->OnPointerExit();
    // Only leaving shape 3 is required, not which shape follows.
    EXPECT_NE(mDisplay->Shape(), 3);
    area->OnPointerEnter();
    // The pointer is still over the area, so its destruction has to give the cursor shape back.
    // Only the display may be used from here on.
    area->Release();
    EXPECT_NE(mDisplay->Shape(), 3);
}

} // namespace
