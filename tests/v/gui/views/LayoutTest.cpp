/*
 * Checks how the layouts place and size children, and when a layout pass runs at all. Box builds a
 * parent with a chosen layout; the tests add children, run a pass and compare exact frames. Most
 * expected numbers come from one sum: parent size minus padding, fixed children and gaps, with the
 * remainder shared by weight. In a Sizing the first two values are the modes across and down,
 * where 1 keeps the size, 2 stretches and 3 fits the content, and the last two are the weights.
 */
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/views/v_GUIView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Counts layout passes; may change itself from OnLayout.
class Counted : public v::GUIView {
public:
    using v::GUIView::GUIView;
    void OnLayout() override
    {
        ++mLayouts;
        // Changing its own width marks the layout dirty in the middle of the pass, which the
        // dirty-state test relies on.
        if (mGrowOnLayout)
            SetWidth(GetWidth() + 1);
    }
    int mLayouts = 0;
    bool mGrowOnLayout = false;
};

// A parent with the given layout kind, size, padding and spacing; children are added by Add.
struct Box {
    // The box keeps the reference that new gave the view. The layout is handed to SetLayout and
    // not released here, unlike the children in Add.
    template <class L>
    static Box Make(float width, float height, const v::GUIMargins& padding, const v::GUISpacing& spacing)
    {
        Box box;
        box.view = new Counted({0, 0, width, height}, {});
        auto* layout = new L;
        layout->SetPadding(padding);
        layout->SetSpacing(spacing);
        box.view->SetLayout(layout);
        return box;
    }
    v::GUIView* Add(float width, float height, const v::Sizing& sizing = {1, 1, 1, 1})
    {
        auto* child = new v::GUIView({0, 0, width, height}, {});
        child->SetSizing(sizing);
        view->AddView(child);
        // After this the parent holds the only reference, so the returned pointer is borrowed and
        // valid as long as the child stays attached.
        child->Release();
        return child;
    }
    // Runs the layout directly; the dirty-state test goes through UpdateLayout instead.
    void Layout() { view->GetLayout()->Layout(view); }

    Box() = default;
    // Clearing the source keeps its destructor from releasing the same view a second time.
    // Declaring this constructor also rules out copies, which would cause the same double release.
    Box(Box&& other) noexcept : view(other.view) { other.view = nullptr; }
    ~Box()
    {
        if (view)
            view->Release();
    }
    Counted* view = nullptr;
};

TEST(GUILayout, HorizontalWorkedExample)
{
    // The inner width is 280. Taking off a's 50 and two gaps of 5 leaves 220 for the weights 1 and
    // 2, so b gets 73 and c gets 147. The starts follow as 10, 10 + 50 + 5 = 65 and 65 + 73 + 5 =
    // 143, and c ends at 290, just at the padding. The widths of 100 given to b and c play no
    // part.
    Box box = Box::Make<v::GUILayoutHorizontal>(300, 40, {10, 10, 10, 10}, {5, 5});
    v::GUIView* a = box.Add(50, 20, {1, 1, 1, 1});
    v::GUIView* b = box.Add(100, 10, {2, 2, 1, 1});
    v::GUIView* c = box.Add(100, 12, {2, 0, 2, 1});
    box.Layout();
    EXPECT_EQ(a->GetFrame(), (v::Rectangle<float>{10, 10, 50, 20}));
    EXPECT_EQ(b->GetFrame(), (v::Rectangle<float>{65, 10, 73, 20}));
    EXPECT_EQ(c->GetFrame(), (v::Rectangle<float>{143, 10, 147, 12}));
    EXPECT_TRUE(box.view->GetLayout()->IsValid()) << "valid although placing the children marked it";
    EXPECT_EQ(box.view->mLayouts, 1);
}

TEST(GUILayout, HorizontalCentresARunWithoutStretch)
{
    Box box = Box::Make<v::GUILayoutHorizontal>(300, 40, {10, 10, 10, 10}, {5, 5});
    box.view->GetLayout()->SetDefaultAlignment({2, 2});
    v::GUIView* a = box.Add(50, 20);
    v::GUIView* b = box.Add(30, 8, {1, 2, 1, 1});
    v::GUIView* end = box.Add(20, 6);
    end->SetAlignment({0, 3});
    // Margins are given as top, bottom, left, right, so this is 2 at the bottom.
    end->SetMargins({0, 2, 0, 0});
    box.Layout();
    // free = 280 - 50 - 30 - 20 - 2 * 5 = 170; the run starts at 10 + 85.
    EXPECT_EQ(a->GetFrame(), (v::Rectangle<float>{95, 10, 50, 20}));
    EXPECT_EQ(b->GetFrame(), (v::Rectangle<float>{150, 10, 30, 20})) << "stretches across";
    EXPECT_EQ(end->GetFrame(), (v::Rectangle<float>{185, 30 - 6 - 2, 20, 6})) << "end of the cross axis, above its margin";

    box.view->GetLayout()->SetDefaultAlignment({3, 1});
    box.Layout();
    // End alignment puts all of the free 170 before the run, where centring put half.
    EXPECT_EQ(a->GetX(), 10 + 170);
}

TEST(GUILayout, FittingAndHiddenChildren)
{
    struct Row {
        const char* name;
        bool horizontal;
        std::vector<float> sizes; // along the main axis; a negative size is a hidden child of that size
        float expected;
    };
    // With two visible children the sum is 50 + 30 + 5 + 2 * 10 = 105. A hidden child adds neither
    // its size nor a gap, and with no visible children only the padding of 20 remains, with no
    // negative gap.
    const Row rows[] = {
        {"fit width", true, {50, 30}, 105},
        {"fit width, hidden child", true, {50, -40, 30}, 105},
        {"fit width, no children", true, {}, 20},
        {"fit height", false, {50, 30}, 105},
        {"fit height, no visible children", false, {-50}, 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Box box = row.horizontal ? Box::Make<v::GUILayoutHorizontal>(500, 500, {10, 10, 10, 10}, {5, 5})
                                 : Box::Make<v::GUILayoutVertical>(500, 500, {10, 10, 10, 10}, {5, 5});
        box.view->SetSizing(row.horizontal ? v::Sizing{3, 0, 1, 1} : v::Sizing{0, 3, 1, 1});
        std::vector<v::GUIView*> hidden;
        for (float size : row.sizes) {
            const float s = std::fabs(size);
            v::GUIView* child = row.horizontal ? box.Add(s, 7) : box.Add(7, s);
            if (size < 0) {
                // The position 1, 2 is one that the layout would not pick, so the sum of 3 checked
                // below shows the frame was left alone.
                child->SetFrame({1, 2, row.horizontal ? s : 7, row.horizontal ? 7 : s});
                child->SetVisible(false);
                hidden.push_back(child);
            }
        }
        box.Layout();
        EXPECT_EQ(row.horizontal ? box.view->GetWidth() : box.view->GetHeight(), row.expected);
        for (v::GUIView* child : hidden)
            EXPECT_EQ(child->GetX() + child->GetY(), 3.0f) << "a hidden child keeps its frame";
    }

    // Fitting the cross axis takes the tallest child with its margins.
    Box box = Box::Make<v::GUILayoutHorizontal>(500, 500, {10, 10, 10, 10}, {5, 5});
    box.view->SetSizing({0, 3, 1, 1});
    // 20 + 2 + 3 = 25 beats the taller child's 24, so the height is 25 plus the padding of 20.
    box.Add(10, 20)->SetMargins({2, 3, 0, 0});
    box.Add(10, 24);
    box.Layout();
    EXPECT_EQ(box.view->GetHeight(), 45);
}

TEST(GUILayout, StretchSharesAreRoundedAndStayFinite)
{
    Box box = Box::Make<v::GUILayoutHorizontal>(240, 40, {10, 10, 10, 10}, {0, 0});
    v::GUIView* one = box.Add(0, 10, {2, 1, 1, 1});
    v::GUIView* two = box.Add(0, 10, {2, 1, 2, 1});
    // If its weight of 5 counted, the first child would get 220 / 8 and not 220 / 3.
    v::GUIView* hidden = box.Add(0, 10, {2, 1, 5, 1});
    hidden->SetVisible(false);
    box.Layout();
    EXPECT_EQ(one->GetWidth(), 73) << "220 / 3 rounded";
    EXPECT_EQ(two->GetWidth(), 147);
    EXPECT_EQ(hidden->GetWidth(), 0) << "a hidden child has no weight";

    // No weight to share by: weights of 0, or a parent that fits its width.
    one->SetSizing({2, 1, 0, 1});
    two->SetSizing({2, 1, 0, 1});
    box.Layout();
    EXPECT_EQ(one->GetWidth(), 73);
    // A parent that fits its content takes its width from the children, so there is no free space
    // to hand out even though one has a weight again.
    box.view->SetSizing({3, 0, 1, 1});
    one->SetSizing({2, 1, 1, 1});
    box.Layout();
    EXPECT_EQ(one->GetWidth(), 73);
    EXPECT_TRUE(std::isfinite(box.view->GetWidth()));
}

TEST(GUILayout, VerticalIsHorizontalWithTheAxesExchanged)
{
    Box box = Box::Make<v::GUILayoutVertical>(40, 300, {10, 10, 10, 10}, {5, 5});
    v::GUIView* a = box.Add(20, 50, {1, 1, 1, 1});
    v::GUIView* b = box.Add(10, 100, {2, 2, 1, 1});
    v::GUIView* c = box.Add(12, 100, {0, 2, 1, 2});
    // Hidden during the first pass so that a, b and c match the horizontal example with x and y
    // exchanged. Once shown it adds a gap that changes the shares, so afterwards only its own
    // centring is checked.
    v::GUIView* d = box.Add(8, 0, {1, 1, 1, 1});
    d->SetAlignment({2, 0});
    d->SetVisible(false);
    box.Layout();
    EXPECT_EQ(a->GetFrame(), (v::Rectangle<float>{10, 10, 20, 50}));
    EXPECT_EQ(b->GetFrame(), (v::Rectangle<float>{10, 65, 20, 73}));
    EXPECT_EQ(c->GetFrame(), (v::Rectangle<float>{10, 143, 12, 147}));
    d->SetVisible(true);
    box.Layout();
    EXPECT_EQ(d->GetX(), 10 + 0.5f * (20 - 8));
}

TEST(GUILayout, RowsWrapWhenAChildDoesNotFit)
{
    // 60 + 30 fits into 100 but another 20 does not, so c starts a row. Each row is as high as its
    // tallest child: 14, then 12, then 5 for the child too wide for any row, and 5 for the last,
    // which adds up to 36.
    Box box = Box::Make<v::GUILayoutRows>(100, 10, {}, {0, 0});
    v::GUIView* a = box.Add(60, 10);
    v::GUIView* b = box.Add(30, 14);
    v::GUIView* c = box.Add(20, 12);
    v::GUIView* wide = box.Add(150, 5);
    v::GUIView* d = box.Add(10, 5);
    box.view->SetSizing({0, 3, 1, 1});
    box.Layout();
    EXPECT_EQ(a->GetFrame(), (v::Rectangle<float>{0, 0, 60, 10}));
    EXPECT_EQ(b->GetFrame(), (v::Rectangle<float>{60, 0, 30, 14}));
    EXPECT_EQ(c->GetFrame(), (v::Rectangle<float>{0, 14, 20, 12}));
    EXPECT_EQ(wide->GetFrame(), (v::Rectangle<float>{0, 26, 150, 5})) << "a row of its own, not resized";
    EXPECT_EQ(d->GetFrame(), (v::Rectangle<float>{0, 31, 10, 5}));
    EXPECT_EQ(box.view->GetHeight(), 36);

    Box spaced = Box::Make<v::GUILayoutRows>(100, 10, {3, 4, 0, 0}, {5, 6});
    spaced.view->SetSizing({0, 3, 1, 1});
    spaced.Layout();
    EXPECT_EQ(spaced.view->GetHeight(), 7) << "no rows: the padding only";
    spaced.Add(50, 10);
    spaced.Add(50, 10); // 50 + 5 + 50 > 100
    spaced.Layout();
    // The vertical spacing of 6 goes between the two rows, after the top padding of 3 and the
    // first row's 10.
    EXPECT_EQ(spaced.view->GetChildren()[1]->GetY(), 3 + 10 + 6);
    EXPECT_EQ(spaced.view->GetHeight(), 3 + 10 + 6 + 10 + 4);
}

TEST(GUILayout, StackPutsChildrenOverEachOther)
{
    // The inner area is 90 x 40 and the spacing of 7 has no effect. The fill child loses its
    // margins: 90 - 3 - 4 = 83 wide and 40 - 1 - 2 = 37 high. The centred child starts at 5 + (90
    // - 20) / 2 = 40, the corner child at 5 + 90 - 20 = 75.
    Box box = Box::Make<v::GUILayoutStack>(100, 50, {5, 5, 5, 5}, {7, 7});
    v::GUIView* fill = box.Add(10, 10, {2, 2, 0, 0});
    fill->SetMargins({1, 2, 3, 4});
    v::GUIView* centre = box.Add(20, 10);
    centre->SetAlignment({2, 2});
    v::GUIView* corner = box.Add(20, 10);
    corner->SetAlignment({3, 3});
    box.Layout();
    EXPECT_EQ(fill->GetFrame(), (v::Rectangle<float>{8, 6, 83, 37}));
    EXPECT_EQ(centre->GetFrame(), (v::Rectangle<float>{40, 20, 20, 10}));
    EXPECT_EQ(corner->GetFrame(), (v::Rectangle<float>{75, 35, 20, 10}));

    box.view->SetSizing({3, 3, 1, 1});
    box.Layout();
    // The fill child's current size counts: 83 + 7 wide, 37 + 3 high.
    EXPECT_EQ(box.view->GetWidth(), 5 + 90 + 5);
    EXPECT_EQ(box.view->GetHeight(), 5 + 40 + 5);
}

TEST(GUILayout, RecomputedOnlyWhenDirty)
{
    Box box = Box::Make<v::GUILayoutHorizontal>(300, 40, {}, {});
    v::GUIView* a = box.Add(50, 20);
    box.view->UpdateLayout();
    box.view->UpdateLayout();
    // The second update finds a valid layout and does nothing.
    EXPECT_EQ(box.view->mLayouts, 1);

    a->SetWidth(50); // equal: nothing marked
    box.view->UpdateLayout();
    EXPECT_EQ(box.view->mLayouts, 1);
    a->SetWidth(60);
    box.view->UpdateLayout();
    EXPECT_EQ(box.view->mLayouts, 2);

    box.view->GetLayout()->SetSpacing({});
    box.view->GetLayout()->SetPadding({});
    EXPECT_TRUE(box.view->GetLayout()->IsValid()) << "equal values leave it valid";
    box.view->GetLayout()->SetDefaultSizing({1, 1, 1, 1});
    EXPECT_FALSE(box.view->GetLayout()->IsValid());
    box.view->UpdateLayout();

    box.view->mGrowOnLayout = true; // a change made in OnLayout waits for the next pass
    box.view->GetLayout()->Invalidate();
    box.view->UpdateLayout();
    // Marks left by placing the children are dropped at the end of a pass, but one made in
    // OnLayout survives, or the view's own change would be lost.
    EXPECT_FALSE(box.view->GetLayout()->IsValid());

    // The layout is still dirty at this point, so being hidden is the only reason for the pass not
    // to run.
    box.view->SetVisible(false);
    const int passes = box.view->mLayouts;
    box.view->UpdateLayout();
    EXPECT_EQ(box.view->mLayouts, passes) << "a hidden view is not laid out";
}

} // namespace
