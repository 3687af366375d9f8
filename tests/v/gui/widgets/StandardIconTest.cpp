// Standard icons: which types draw, where the reference rectangle lies, disabled alpha, the spinner's turn.
#include "WidgetTestSupport.h"

#include "v/core/time/v_Clock.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

#include <cmath>
#include <numbers>

namespace widgettest {
namespace {

class StandardIconTest : public WidgetTest {
protected:
    // Draws the icon into a fresh batch.
    void Draw(v::GUIStandardIcon& icon)
    {
        mGraphics->Begin();
        icon.DrawContent(*mGraphics);
    }

    // The batch holds one disc: its centre vertex first, then an opaque rim at the radius.
    void ExpectDisc(float x, float y, float radius)
    {
        const std::vector<v::Graphics2D::Vertex> vertices = BatchVertices();
        ASSERT_GT(vertices.size(), 1u);
        EXPECT_FLOAT_EQ(vertices[0].x, x);
        EXPECT_FLOAT_EQ(vertices[0].y, y);
        for (size_t i = 1; i < vertices.size(); ++i) {
            if (vertices[i].color.a != 255)
                continue;
            EXPECT_NEAR(std::hypot(vertices[i].x - x, vertices[i].y - y), radius, 1e-3f) << i;
        }
    }
};

TEST_F(StandardIconTest, OnlyTypesOneToThirtySixDrawSomething)
{
    v::GUIStandardIcon icon;
    icon.SetFrame({10, 10, 24, 24});
    for (int32_t type : {0, 37, -1, 1000}) {
        icon.mType = type;
        Draw(icon);
        EXPECT_EQ(mGraphics->mVertexCount, 0u) << type;
    }
    for (int32_t type = 1; type <= 36; ++type) {
        icon.mType = type;
        Draw(icon);
        EXPECT_GT(mGraphics->mVertexCount, 0u) << type;
    }
}

TEST_F(StandardIconTest, DiscIsCentredInTheFrameLessTheScaledInsets)
{
    v::GUIStandardIcon icon(v::GUIStandardIcon::DISC);
    icon.SetFrame({0, 0, 20, 10});
    Draw(icon);
    ExpectDisc(10, 5, 5);

    // Insets of 2 at scale 2 take 4 from every side: a 40 x 40 frame leaves a disc of radius 16.
    icon.SetScale(2.0f);
    icon.SetFrame({0, 0, 40, 40});
    for (float& inset : icon.mInsets)
        inset = 2.0f;
    Draw(icon);
    ExpectDisc(20, 20, 16);
}

TEST_F(StandardIconTest, TriangleRightFillsItsSmallFrame)
{
    // The tab bar's right arrow: 3 wide, 4 high, pointing right.
    v::GUIStandardIcon icon(v::GUIStandardIcon::TRIANGLE_RIGHT);
    icon.SetFrame({0, 0, 3, 4});
    Draw(icon);
    EXPECT_EQ(OpaqueBox().Rect(), (v::Rectangle<float>{0, 0, 3, 4}));
    bool tip = false;
    for (const v::Graphics2D::Vertex& vertex : BatchVertices())
        tip = tip || (vertex.x == 3.0f && vertex.y == 2.0f && vertex.color.a == 255);
    EXPECT_TRUE(tip);
}

TEST_F(StandardIconTest, DisabledIconDrawsAtHalfAlpha)
{
    v::GUIStandardIcon icon(v::GUIStandardIcon::SQUARE);
    icon.mForegroundColor = {1, 1, 1, 1};
    icon.SetFrame({0, 0, 10, 10});
    Draw(icon);
    EXPECT_EQ(BatchVertices().at(0).color.a, 255);
    icon.SetEnabled(false);
    Draw(icon);
    EXPECT_EQ(BatchVertices().at(0).color.a, 128);
}

TEST_F(StandardIconTest, EyeSpansTheWholeFrameWidthDespiteInsets)
{
    v::GUIStandardIcon icon(v::GUIStandardIcon::EYE);
    icon.SetFrame({0, 0, 40, 20});
    icon.mInsets[2] = 5.0f;
    icon.mInsets[3] = 5.0f;
    Draw(icon);
    const v::Rectangle<float> box = OpaqueBox().Rect();
    EXPECT_NEAR(box.x, 0.0f, 0.05f);
    EXPECT_NEAR(box.x + box.width, 40.0f, 0.05f);
}

TEST_F(StandardIconTest, SpinnerTurnsOnceEveryEightHundredMilliseconds)
{
    v::ManualClock clock;
    v::SetClockSource(&clock);
    v::GUIStandardIcon icon(v::GUIStandardIcon::SPINNER);
    icon.SetFrame({0, 0, 40, 40});
    // The centre of the brightest dot: the first vertex each disc writes is its centre.
    const auto brightest = [&]() {
        Draw(icon);
        const std::vector<v::Graphics2D::Vertex> vertices = BatchVertices();
        size_t best = 0;
        for (size_t i = 0; i < vertices.size(); ++i)
            if (vertices[i].color.a > vertices[best].color.a)
                best = i;
        return v::Point2f{vertices[best].x, vertices[best].y};
    };
    struct Row {
        double milliseconds;
        int32_t dot;
    };
    // Slightly past each step, so that the dot's fraction is not at the edge of its range.
    const Row rows[] = {{10, 0}, {110, 1}, {310, 3}, {710, 7}, {810, 0}, {1610, 0}};
    for (const Row& row : rows) {
        clock.SetMilliseconds(row.milliseconds);
        const v::Point2f centre = brightest();
        const double angle = std::numbers::pi / 4.0 * row.dot;
        EXPECT_NEAR(centre.x, 20.0 + 14.0 * std::cos(angle), 0.01) << row.milliseconds;
        EXPECT_NEAR(centre.y, 20.0 + 14.0 * std::sin(angle), 0.01) << row.milliseconds;
    }
    clock.SetMilliseconds(10);
    Draw(icon);
    const std::vector<v::Graphics2D::Vertex> first = BatchVertices();
    clock.SetMilliseconds(810);
    Draw(icon);
    const std::vector<v::Graphics2D::Vertex> turned = BatchVertices();
    ASSERT_EQ(first.size(), turned.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i].color.a, turned[i].color.a) << i;
    v::SetClockSource(nullptr);
}

} // namespace
} // namespace widgettest
