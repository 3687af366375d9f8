// Scroll bar: clamped setters, the cursor's place and size, dragging relative to the press.
#include "WidgetTestSupport.h"

#include "v/gui/widgets/v_GUIScrollbar.h"

#include <cmath>
#include <limits>

namespace widgettest {
namespace {

// Counts the change events and the value each one saw.
struct ChangeCounter {
    bool OnChange(void* sender, v::VoidEventArg&)
    {
        values.push_back(static_cast<v::GUIScrollbar*>(sender)->mValue);
        return false;
    }
    std::vector<float> values;
};

class ScrollbarTest : public WidgetTest {
protected:
    ScrollbarTest()
    {
        mBar.mChangeEvent.AddHandler(
            v::EventHandler<ChangeCounter, v::VoidEventArg>(&mCounter, &ChangeCounter::OnChange));
    }

    v::GUIScrollbar mBar;
    ChangeCounter mCounter;
};

TEST_F(ScrollbarTest, SettersClampToTheUnitRangeAndFireNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, float> rows[] = {{-0.5f, 0.0f}, {3.0f, 1.0f}, {0.25f, 0.25f}, {nan, 0.0f}};
    for (const auto& [given, stored] : rows) {
        mBar.SetValue(given);
        mBar.SetPageSize(given);
        EXPECT_EQ(mBar.mValue, stored) << given;
        EXPECT_EQ(mBar.mPageSize, stored) << given;
    }
    EXPECT_TRUE(mCounter.values.empty());
}

TEST_F(ScrollbarTest, CursorFollowsValueAndPageSize)
{
    struct Row {
        const char* name;
        v::Rectangle<float> frame;
        float pageSize;
        float value;
        v::Rectangle<float> cursor;
    };
    const Row rows[] = {
        {"vertical middle", {0, 0, 10, 200}, 0.25f, 0.5f, {1, 75, 8, 49}},
        {"vertical end", {0, 0, 10, 200}, 0.25f, 1.0f, {1, 150, 8, 49}},
        {"vertical start", {0, 0, 10, 200}, 0.25f, 0.0f, {1, 1, 8, 49}},
        {"horizontal", {0, 0, 200, 10}, 0.25f, 0.5f, {75, 1, 49, 8}},
        // A square bar counts as horizontal.
        {"square", {0, 0, 50, 50}, 0.5f, 0.0f, {1, 1, 24, 48}},
        {"no page", {0, 0, 10, 200}, 0.0f, 0.5f, {1, 100, 8, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mBar.SetFrame(row.frame);
        mBar.SetPageSize(row.pageSize);
        mBar.SetValue(row.value);
        EXPECT_EQ(mBar.GetCursorRect(), row.cursor);
    }
}

TEST_F(ScrollbarTest, DrawsTheCursorAtTheFrameOriginInThePressedColour)
{
    mBar.SetFrame({20, 30, 10, 200});
    mBar.SetPageSize(0.25f);
    mBar.SetValue(0.5f);
    mBar.mCursorColorOff = {0, 0, 1, 1};
    mBar.mCursorColorOn = {1, 0, 0, 1};
    mBar.DrawContent(*mGraphics);
    EXPECT_EQ(OpaqueBox().Rect(), (v::Rectangle<float>{21, 105, 8, 49}));
    EXPECT_EQ(BatchVertices().at(0).color.b, 255);
    EXPECT_EQ(mGraphics->mTranslation.x, 0.0f);

    mBar.OnPointerDown(0, 25, 40, 0);
    mGraphics->Begin();
    mBar.DrawContent(*mGraphics);
    EXPECT_EQ(BatchVertices().at(0).color.r, 255);
    // A cancel keeps the pressed look until the next release.
    mBar.OnPointerCancel(0, 25, 40, 0);
    EXPECT_TRUE(mBar.IsPressed());
    mBar.OnPointerUp(0, 25, 40, 0);
    EXPECT_FALSE(mBar.IsPressed());
}

TEST_F(ScrollbarTest, DragMovesTheValueRelativeToThePressAndFiresEachStep)
{
    // Track 198 long, cursor a quarter of it: 148.5 units of travel span the whole range.
    mBar.SetFrame({0, 0, 10, 200});
    mBar.SetPageSize(0.25f);
    // A press far from the cursor does not jump.
    mBar.OnPointerDown(0, 5, 180, 0);
    EXPECT_EQ(mBar.mValue, 0.0f);
    mBar.OnPointerDrag(0, 5, 254.25f, 0);
    EXPECT_FLOAT_EQ(mBar.mValue, 0.5f);
    mBar.OnPointerDrag(0, 5, 900, 0);
    EXPECT_EQ(mBar.mValue, 1.0f);
    mBar.OnPointerDrag(0, 5, 950, 0);
    mBar.OnPointerDrag(0, 5, -900, 0);
    EXPECT_EQ(mCounter.values, (std::vector<float>{0.5f, 1.0f, 1.0f, 0.0f}));
    mBar.OnPointerUp(0, 5, -900, 0);
    EXPECT_EQ(mCounter.values.size(), 4u);
}

TEST_F(ScrollbarTest, DragInsideAParentUsesTheBarsOwnCoordinates)
{
    v::GUIView parent;
    parent.SetFrame({100, 50, 300, 300});
    auto* bar = new v::GUIScrollbar;
    bar->SetFrame({200, 10, 200, 10});
    bar->SetPageSize(0.25f);
    parent.AddView(bar);
    bar->Release();
    bar->OnPointerDown(0, 320, 65, 0);
    bar->OnPointerDrag(0, 320 + 74.25f, 65, 0);
    EXPECT_FLOAT_EQ(bar->mValue, 0.5f);
}

TEST_F(ScrollbarTest, DragWithoutRoomToMoveKeepsAFiniteValue)
{
    // A full page or a track of no length leaves no room: the value stays where the press found it.
    const std::pair<v::Rectangle<float>, float> rows[] = {{{0, 0, 10, 200}, 1.0f}, {{0, 0, 1, 2}, 0.25f}};
    for (const auto& [frame, pageSize] : rows) {
        mBar.SetFrame(frame);
        mBar.SetPageSize(pageSize);
        mBar.SetValue(0.5f);
        mBar.OnPointerDown(0, 5, 1, 0);
        mBar.OnPointerDrag(0, 5, 40, 0);
        EXPECT_EQ(mBar.mValue, 0.5f);
        mBar.OnPointerUp(0, 5, 40, 0);
    }
    EXPECT_EQ(mCounter.values.size(), 2u);
}

} // namespace
} // namespace widgettest
