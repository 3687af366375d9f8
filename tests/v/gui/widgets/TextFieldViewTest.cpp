// Text field under a GUI root with the fixture font (every glyph one em wide): placement of a long text
// by alignment, scrolling that keeps the cursor visible, the cursor bar, clicks, double and triple
// clicks and Shift-clicks.
#include "WidgetTestSupport.h"

#include "v/core/time/v_Clock.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUI.h"

namespace widgettest {
namespace {

class TextFieldViewTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        mGUI = new v::GUI(mDisplay.get());
        mField = new v::GUITextField();
        // Text rectangle {14, 12, 92, 16}; glyphs 10 wide.
        mField->SetFrame({10, 10, 100, 20});
        mField->OnLayout();
        mField->SetFont(sFixtureFont);
        mField->SetFontSize(10);
        mGUI->AddView(mField);
        mField->Release();
    }
    void TearDown() override
    {
        mGUI->Release();
        WidgetTest::TearDown();
    }
    void Draw()
    {
        mGraphics->Begin();
        mField->DrawContent(*mGraphics);
    }
    // Where the text starts, in the frame's coordinates.
    float TextLeft() const { return mField->GetTextRect().x + mField->GetTextOffset().x; }
    void Click(float x, int32_t clickCount)
    {
        for (int32_t type : {v::Pointer::DOWN, v::Pointer::UP}) {
            std::vector<v::Pointer> sample = Sample(type, x, 20);
            sample[0].clickCount = clickCount;
            mField->HandlePointers(sample);
        }
    }

    v::GUI* mGUI = nullptr;
    v::GUITextField* mField = nullptr;
};

TEST_F(TextFieldViewTest, AnUnfocusedLongTextShowsStartMiddleOrEndByAlignment)
{
    mField->SetText("abcdefghijklmnop"); // 160 wide in 92
    const std::pair<int32_t, float> rows[] = {{1, 14}, {2, 14 - 34}, {3, 14 - 68}};
    for (const auto& [alignment, left] : rows) {
        mField->SetAlignment(alignment, 2);
        Draw();
        EXPECT_FLOAT_EQ(TextLeft(), left) << alignment;
    }
    // A text that fits follows the alignment, focused or not.
    mField->SetText("ab");
    mGUI->SetFocus(mField);
    Draw();
    EXPECT_FLOAT_EQ(TextLeft(), 14 + 92 - 20);
}

TEST_F(TextFieldViewTest, TypingAtTheEndKeepsTheCursorAtTheRightEdge)
{
    mField->SetText("abcdefghijklmnop");
    mGUI->SetFocus(mField);
    // Focus selected all without scrolling: the text shows from its start.
    mField->MoveToEndOfLine(false);
    Draw();
    EXPECT_FLOAT_EQ(TextLeft(), 14);
    const float right = 14 + 92;
    for (const char* typed : {"q", "r", "s"}) {
        mField->OnTextInput(typed);
        Draw();
        Draw(); // the scroll made while drawing shows from the next frame on
        EXPECT_FLOAT_EQ(TextLeft() + mField->GetCursorX(), right) << typed;
    }
    // Going home scrolls back just far enough.
    mField->MoveToBeginningOfLine(false);
    Draw();
    Draw();
    EXPECT_FLOAT_EQ(TextLeft(), 14);
}

TEST_F(TextFieldViewTest, TheCursorBarPulsesAfterTheLastInputAndHidesOutsideTheFrame)
{
    v::ManualClock clock;
    v::SetClockSource(&clock);
    mField->SetText("ab");
    mGUI->SetFocus(mField);
    mField->MoveToEndOfLine(false);
    v::Display::KeyEventData key{262, v::Display::KEY_ACTION_DOWN, 0, 0.0};
    mField->OnKey(key);
    EXPECT_EQ(mField->GetPulseFactor(), 1.0f);
    clock.AdvanceMilliseconds(600);
    EXPECT_NEAR(mField->GetPulseFactor(), 0.99f, 1e-5);
    clock.AdvanceMilliseconds(349.07);
    EXPECT_NEAR(mField->GetPulseFactor(), 0.33f, 1e-3);

    // Drawn last: one em high, one unit wide, where the text ends.
    clock.AdvanceMilliseconds(-349.07);
    Draw();
    const std::vector<v::Graphics2D::Vertex> vertices = BatchVertices();
    ASSERT_GE(vertices.size(), 4u);
    EXPECT_FLOAT_EQ(vertices[vertices.size() - 4].x, 14 + 20);
    EXPECT_FLOAT_EQ(vertices[vertices.size() - 1].x, 14 + 21);
    // Read-only fields show neither outline nor cursor.
    mField->mEditable = false;
    Draw();
    EXPECT_LT(BatchVertices().size(), vertices.size());
    v::SetClockSource(nullptr);
}

TEST_F(TextFieldViewTest, ClicksPlaceSelectWordsAndExtend)
{
    mField->SetText("foo bar baz");
    mGUI->SetFocus(mField);
    Draw();
    // A character counts as passed beyond 49 % of its advance.
    Click(14 + 24, 1);
    EXPECT_EQ(mField->GetCursorOffset(), 2u);
    EXPECT_FALSE(mField->HasSelection());
    Click(14 + 25, 1);
    EXPECT_EQ(mField->GetCursorOffset(), 3u);
    Click(14 + 35, 2);
    EXPECT_EQ(mField->GetSelectedText(), " ");
    Click(14 + 55, 2);
    EXPECT_EQ(mField->GetSelectedText(), "bar");
    Click(14 + 55, 3);
    EXPECT_EQ(mField->GetSelectedText(), "foo bar baz");
    EXPECT_EQ(mField->GetCursorOffset(), 11u);

    // Shift-clicks into a selection starting at 4: a click nearer its end keeps the start as anchor,
    // one nearer its start takes the end, exactly in the middle keeps the start.
    mDisplay->mKeyStates[340] = 1;
    const struct {
        uint64_t count;
        float x;
        const char* selected;
    } rows[] = {{3, 14 + 60, "ba"}, {3, 14 + 50, "ar"}, {4, 14 + 60, "ba"}, {3, 14 + 90, "bar b"},
                {3, 14 + 20, "o bar"}};
    for (const auto& row : rows) {
        mField->SetSelectionByOffset(4, row.count);
        Click(row.x, 1);
        EXPECT_EQ(mField->GetSelectedText(), row.selected) << row.x;
    }
    mDisplay->mKeyStates[340] = 0;

    // A drag moves the cursor and keeps the anchor.
    Click(14 + 10, 1);
    mField->HandlePointers(Sample(v::Pointer::DRAG, 14 + 70, 20));
    EXPECT_EQ(mField->GetSelectedText(), "oo bar");
}

} // namespace
} // namespace widgettest
