// Check box: clicks that toggle and fire, the manual state, the tick's inset, scaling, and drawing.
#include "WidgetTestSupport.h"

#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

namespace widgettest {
namespace {

// Calls a check box's pointer slots, setters and Draw directly and checks the tick, the event
// count and the vertices drawn. The fixture's box is a plain member covering x 10 to 110 and y 10
// to 30, and its handler only counts, so a test can tell a toggle with an event from a change made
// through SetChecked. Tests that need other sizes build their own box.
class CheckboxTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        mBox.SetFrame({10, 10, 100, 20});
        mBox.mActionEvent.AddHandler(v::EventHandler<CheckboxTest, v::VoidEventArg>(this, &CheckboxTest::OnAction));
    }
    bool OnAction(void* sender, v::VoidEventArg&)
    {
        EXPECT_EQ(sender, &mBox);
        ++mActions;
        return false;
    }

    v::GUICheckbox mBox;
    int mActions = 0;
};

TEST_F(CheckboxTest, ReleaseInsideTogglesAndFiresReleaseOutsideDoesNothing)
{
    EXPECT_FALSE(mBox.mChecked);
    EXPECT_FALSE(mBox.mIcon->IsVisible());
    // The release alone toggles; no press has to come before it.
    mBox.OnPointerUp(0, 109, 29, 0);
    EXPECT_TRUE(mBox.mChecked);
    EXPECT_TRUE(mBox.mIcon->IsVisible());
    mBox.OnPointerUp(0, 110, 30, 0); // the far corner counts
    EXPECT_FALSE(mBox.mChecked);
    EXPECT_EQ(mActions, 2);
    mBox.OnPointerUp(0, 111, 20, 0);
    EXPECT_FALSE(mBox.mChecked);
    EXPECT_EQ(mActions, 2);
    // Press, drag and cancel have no look of their own.
    mBox.OnPointerDown(0, 20, 20, 0);
    mBox.OnPointerCancel(0, 20, 20, 0);
    EXPECT_FALSE(mBox.mChecked);
}

TEST_F(CheckboxTest, ManualStateFiresButLeavesTheTick)
{
    mBox.mManualState = true;
    mBox.OnPointerUp(0, 20, 20, 0);
    EXPECT_FALSE(mBox.mChecked);
    EXPECT_FALSE(mBox.mIcon->IsVisible());
    EXPECT_EQ(mActions, 1);
    // SetChecked moves the tick even in the manual state, and the count stays at 1 because it
    // fires nothing.
    mBox.SetChecked(true);
    EXPECT_TRUE(mBox.mIcon->IsVisible());
    EXPECT_EQ(mActions, 1);
}

TEST_F(CheckboxTest, TickSitsInsideTheBoxByThreeTenthsOfTheHeight)
{
    struct Row {
        float height;
        v::Rectangle<float> tick;
    };
    // The inset is three tenths of the height, rounded, on each side of a square as wide as the
    // box is high. Height 20 gives 6 and leaves 20 - 12 = 8; height 2 gives 0.6, rounded to 1,
    // which leaves a tick of size 0.
    const Row rows[] = {{20, {6, 6, 8, 8}}, {2, {1, 1, 0, 0}}, {40, {12, 12, 16, 16}}};
    for (const Row& row : rows) {
        v::GUICheckbox box(true);
        box.SetFrame({0, 0, 120, row.height});
        box.UpdateLayout();
        EXPECT_EQ(box.mIcon->GetFrame(), row.tick) << row.height;
        EXPECT_EQ(box.mIcon->mType, v::GUIStandardIcon::TICK);
    }
}

TEST_F(CheckboxTest, ScalingScalesTheCaptionFontOnce)
{
    EXPECT_EQ(mBox.mFontSize, 12);
    mBox.SetScale(1.5f);
    EXPECT_EQ(mBox.mFontSize, 18);
    // Setting the same scale again must not multiply again, or the size would go from 18 to 27.
    mBox.SetScale(1.5f);
    EXPECT_EQ(mBox.mFontSize, 18);
}

TEST_F(CheckboxTest, DrawsTheBoxSquareTheCaptionAndTheTick)
{
    mBox.SetFlag(v::GUIView::FLAG_SHADE, false);
    mBox.mBackgroundColor = {0, 0, 1, 1};
    mBox.mForegroundColor = {1, 1, 1, 1};
    mBox.mFont = sFixtureFont;
    mBox.mFontSize = 10;
    mBox.mText = "ab";
    mBox.Draw(*mGraphics);
    std::vector<v::Graphics2D::Vertex> vertices = BatchVertices();
    ASSERT_GE(vertices.size(), 4u);
    Box square;
    for (size_t i = 0; i < 4; ++i)
        square.Add(vertices[i]);
    // The square takes its side from the height of 20, not from the width of 100.
    EXPECT_EQ(square.Rect(), (v::Rectangle<float>{10, 10, 20, 20}));
    // The caption starts 5 units right of the box; two glyphs and no tick while unchecked.
    ASSERT_EQ(vertices.size(), 12u);
    // The square ends at 10 + 20 = 30, and the gap of 5 puts the first glyph at 35 or later.
    // Vertices 0 to 3 are the square, 4 to 11 the two glyphs.
    EXPECT_GE(vertices[4].x, 35.0f);

    mBox.SetChecked(true);
    mGraphics->Begin();
    mBox.Draw(*mGraphics);
    EXPECT_GT(mGraphics->mVertexCount, 12u);

    // Disabled: box and caption at half alpha.
    mBox.SetEnabled(false);
    mGraphics->Begin();
    mBox.Draw(*mGraphics);
    vertices = BatchVertices();
    // Half of the full alpha 255 is 127.5, stored as 128. Vertex 0 belongs to the square and
    // vertex 4 to the first glyph.
    EXPECT_EQ(vertices[0].color.a, 128);
    EXPECT_EQ(vertices[4].color.a, 128);
}

} // namespace
} // namespace widgettest
