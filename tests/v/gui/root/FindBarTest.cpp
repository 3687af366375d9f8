// The find bar under a text area, driven through the GUI root as a person does: keys, typed text,
// buttons, and the bar or the area destroyed first.
#include "tests/v/gui/root/RootTestSupport.h"

#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextAreaSearchView.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"

// Named: the test files of this executable are compiled together.
namespace find_bar_test {

using roottest::RootTest;

constexpr int32_t kControl = 2;
constexpr int32_t kShift = 1;
constexpr int32_t kKeyEscape = 256;
constexpr int32_t kKeyEnter = 257;
constexpr int32_t kKeyF3 = 292;
constexpr int32_t kKeyF = 70;
constexpr int32_t kKeyH = 72;

// Holds an area with a find bar bound to it, the area focused. Both pointers are plain: a test
// that removes one of the views from the root must not use its pointer afterwards.
class FindBar : public RootTest {
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        mArea = Add(new v::GUITextArea());
        mArea->SetFrame({0.0f, 0.0f, 300.0f, 150.0f});
        mArea->mFindEnabled = true;
        mArea->SetWordWrap(false);
        // The tests count on these offsets: "ab" at 3, 35 dashes from 5 to 39, "ab" again at 40,
        // the line break at 42 and "foo" at 43.
        mArea->SetText("xyzab" + std::string(35, '-') + "ab\nfoo\n");
        mBar = Add(new v::GUITextAreaSearchView(mArea));
        // The height of 10 is only a start; the bar sets its own once it is opened and laid out.
        mBar->SetFrame({0.0f, 150.0f, 300.0f, 10.0f});
        mGUI->SetFocus(mArea);
    }

    // Sends the whole string as one text event of the display, which takes it to the focused view.
    void Type(const std::string& text) { mDisplay->mTextEvent.Notify(mDisplay.get(), text); }

    uint64_t SelectionStart() const { return mArea->GetOffsetFromPos(mArea->GetSelection().start); }

    // Fires the button's action directly, without mouse events, so neither its place nor its
    // visibility matters.
    static void Press(v::GUIButton* button)
    {
        bool pressed = true;
        button->mActionEvent.Notify(button, pressed);
    }

    v::GUITextArea* mArea = nullptr;
    v::GUITextAreaSearchView* mBar = nullptr;
};

TEST_F(FindBar, OpensWithItsRowsAndClosesBackToTheArea)
{
    EXPECT_FALSE(mBar->IsVisible());
    Key(kKeyF, v::Display::KEY_ACTION_DOWN, kControl);
    // The height follows from the visible rows at layout, so it has to run before the height is
    // read: 27 with the search row, 52 with the replace row added.
    mGUI->UpdateLayout();
    EXPECT_TRUE(mBar->IsVisible());
    EXPECT_FALSE(mBar->mReplaceRow->IsVisible());
    EXPECT_EQ(mBar->GetHeight(), 27.0f);
    EXPECT_EQ(mGUI->GetFocus(), mBar->mSearchField);

    Key(kKeyH, v::Display::KEY_ACTION_DOWN, kControl);
    mGUI->UpdateLayout();
    EXPECT_EQ(mBar->GetHeight(), 52.0f);
    // Escape has to close the bar from the second field as well, not just from the one focused on
    // opening.
    mGUI->SetFocus(mBar->mReplaceField);
    Key(kKeyEscape);
    EXPECT_FALSE(mBar->IsVisible());
    EXPECT_EQ(mGUI->GetFocus(), mArea);

    // The close button does the same.
    Key(kKeyF, v::Display::KEY_ACTION_DOWN, kControl);
    Press(mBar->mCloseButton);
    EXPECT_FALSE(mBar->IsVisible());
    EXPECT_EQ(mGUI->GetFocus(), mArea);
}

TEST_F(FindBar, TypedTextSearchesFromTheCursorAndEnterMovesOn)
{
    // Offset 10 is among the dashes, past the first "ab", so the search must find the one at 40.
    mArea->SetCursorOffset(10, false);
    Key(kKeyF, v::Display::KEY_ACTION_DOWN, kControl);
    Type("a");
    // The "a" has already selected offset 40. The longer text must match at the same place; a
    // search going on from behind that hit would wrap around to 3.
    Type("b");
    EXPECT_EQ(mArea->GetSelectedText(), "ab");
    EXPECT_EQ(SelectionStart(), 40u);
    // No hit follows 40, so the search wraps to 3. Shift+F3 goes backward from there and wraps the
    // other way.
    Key(kKeyEnter);
    EXPECT_EQ(SelectionStart(), 3u);
    Key(kKeyF3, v::Display::KEY_ACTION_DOWN, kShift);
    EXPECT_EQ(SelectionStart(), 40u);
    Press(mBar->mNextButton);
    EXPECT_EQ(SelectionStart(), 3u);
    // Losing the focus neither searches nor moves.
    mGUI->SetFocus(mArea);
    EXPECT_EQ(SelectionStart(), 3u);
}

TEST_F(FindBar, TheSelectionBecomesTheSearchText)
{
    mArea->SetSelectionByOffset(43, 3);
    ASSERT_EQ(mArea->GetSelectedText(), "foo");
    Key(kKeyF, v::Display::KEY_ACTION_DOWN, kControl);
    EXPECT_EQ(mBar->mSearchField->GetText(), "foo");
    // The text taken over is selected in the field, so typing replaces it.
    EXPECT_EQ(mBar->mSearchField->GetSelectedText(), "foo");
    // No search yet; Enter then starts after the selection and wraps to the only hit.
    EXPECT_TRUE(mArea->mSearchResults.empty());
    Key(kKeyEnter);
    EXPECT_EQ(SelectionStart(), 43u);
    EXPECT_EQ(mArea->mSearchResults.size(), 1u);
}

TEST_F(FindBar, ReplaceFieldAndButtonsEditTheArea)
{
    mArea->SetText("Foo foo FOO\n");
    Key(kKeyH, v::Display::KEY_ACTION_DOWN, kControl);
    Type("foo");
    EXPECT_EQ(mArea->mSearchResults.size(), 3u);
    // The box is set and its event fired by hand, as a click would do. The search runs again at
    // once, and of the three hits only the "foo" at offset 4 keeps its case.
    mBar->mMatchCaseBox->SetChecked(true);
    mBar->mMatchCaseBox->mActionEvent.Notify(mBar->mMatchCaseBox, v::VoidEventArg());
    EXPECT_EQ(mArea->mSearchResults.size(), 1u);

    mGUI->SetFocus(mBar->mReplaceField);
    Type("bar");
    // The replace field acts on Enter only.
    EXPECT_EQ(mArea->GetText(), "Foo foo FOO\n");
    // Replaces the current hit, the lower-case "foo", and leaves the other two.
    Key(kKeyEnter);
    EXPECT_EQ(mArea->GetText(), "Foo bar FOO\n");

    mBar->mMatchCaseBox->SetChecked(false);
    mBar->mMatchCaseBox->mActionEvent.Notify(mBar->mMatchCaseBox, v::VoidEventArg());
    // With case ignored again, "Foo" and "FOO" are the hits left to replace.
    Press(mBar->mReplaceAllButton);
    EXPECT_EQ(mArea->GetText(), "bar bar bar\n");
}

TEST_F(FindBar, TheBarUnbindsWhenDestroyedFirst)
{
    // Both counts are taken with the bar bound, so its own handlers are included and must be gone
    // after the removal, one from each event.
    const size_t handlers = mArea->mFindEvent.GetHandlerCount();
    const size_t closeHandlers = mArea->mFindCloseEvent.GetHandlerCount();
    Key(kKeyF, v::Display::KEY_ACTION_DOWN, kControl);
    mGUI->RemoveView(mBar);
    EXPECT_EQ(mArea->mFindEvent.GetHandlerCount(), handlers - 1);
    EXPECT_EQ(mArea->mFindCloseEvent.GetHandlerCount(), closeHandlers - 1);
    // The find keys still reach the area and fire into nothing.
    mGUI->SetFocus(mArea);
    Key(kKeyF, v::Display::KEY_ACTION_DOWN, kControl);
    Key(kKeyEscape);
    EXPECT_EQ(mGUI->GetFocus(), mArea);
}

TEST_F(FindBar, TheAreaDestroyedFirstLeavesTheBarHarmless)
{
    // Opening the bar first puts the focus in its search field, so the text and keys below go to a
    // bar whose area no longer exists. The test expects no values: it passes by getting through
    // each step.
    Key(kKeyF, v::Display::KEY_ACTION_DOWN, kControl);
    mGUI->RemoveView(mArea);
    Type("ab");
    Key(kKeyEnter);
    Key(kKeyEscape);
    Press(mBar->mNextButton);
    // Losing the focus also runs code in the field, so it is tried without the area before the bar
    // itself goes.
    mGUI->SetFocus(nullptr);
    mGUI->RemoveView(mBar);
}

} // namespace find_bar_test
