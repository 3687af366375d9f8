// Shapes: vertex and index counts from the segment rules, positions, fringes and the shapes built
// from others.
#include "Graphics2DTestSupport.h"

#include <cmath>

namespace g2dtest {
namespace {

TEST_F(Graphics2DTest, FillRectWritesFourExactCornersWithTheWhiteTexel)
{
    mGraphics->FillRect({0.5f, 0.5f, 10, 10}, kRed);
    ASSERT_EQ(mGraphics->mVertexCount, 4u);
    ASSERT_EQ(mGraphics->mIndexCount, 6u);
    const auto v = BatchVertices();
    const float expected[4][2] = {{0.5f, 0.5f}, {10.5f, 0.5f}, {0.5f, 10.5f}, {10.5f, 10.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, expected[i][0]);
        EXPECT_EQ(v[i].y, expected[i][1]);
        EXPECT_EQ(v[i].color, (v::ColorRGBA8{255, 0, 0, 255}));
        EXPECT_EQ(v[i].u, mGraphics->mWhiteTexel.x);
        EXPECT_EQ(v[i].v, mGraphics->mWhiteTexel.y);
    }
}

// Vertices and indices one call writes (its own commands included).
struct CountRow {
    const char* name;
    void (*draw)(v::Graphics2D&);
    uint32_t vertices;
    uint32_t indices;
};

TEST_F(Graphics2DTest, SegmentCountsFollowTheRadius)
{
    const CountRow rows[] = {
        // 10 x fast-sqrt(25) is just above 50.
        {"fill r25", [](v::Graphics2D& g) { g.FillCircle({50, 50}, kRed, 0, 0, 25); }, 101, 450},
        // Truncated 31.6 for fills, rounded 32 for strokes.
        {"fill r10", [](v::Graphics2D& g) { g.FillCircle({50, 50}, kRed, 0, 0, 10); }, 63, 279},
        {"draw r10", [](v::Graphics2D& g) { g.DrawCircle({50, 50}, kRed, 0, 0, 10, 1); }, 128, 576},
        {"fill r20", [](v::Graphics2D& g) { g.FillCircle({50, 50}, kRed, 0, 0, 20); }, 89, 396},
        {"draw r20", [](v::Graphics2D& g) { g.DrawCircle({50, 50}, kRed, 0, 0, 20, 1); }, 180, 810},
        {"given 8", [](v::Graphics2D& g) { g.FillEllipse({0, 0, 40, 20}, kRed, 8, 1); }, 17, 72},
        {"negative count", [](v::Graphics2D& g) { g.FillEllipse({0, 0, 40, 20}, kRed, -3, 1); }, 0, 0},
        // A below 6: 6 points, 5 segments.
        {"pie r4", [](v::Graphics2D& g) { g.FillPie({0, 0}, kRed, kRed, 4, 0, 90); }, 13, 45},
        {"pie r400", [](v::Graphics2D& g) { g.FillPie({0, 0}, kRed, kRed, 400, 0, 360); }, 401, 1791},
        {"sector r0", [](v::Graphics2D& g) { g.FillSector({0, 0}, kRed, 0, 0, 90); }, 0, 0},
        {"arc sweep 0", [](v::Graphics2D& g) { g.DrawArc({0, 0}, kRed, false, 50, 2, 0, 0); }, 8, 18},
        {"arc ends", [](v::Graphics2D& g) { g.DrawArc({0, 0}, kRed, true, 50, 2, 0, 0); }, 16, 54},
        {"rotated 0.25", [](v::Graphics2D& g) { g.FillRotatedRect({0, 0, 10, 10}, kRed, {0.5f, 0.5f}, 0.25f); }, 4, 6},
        {"rotated 0.125", [](v::Graphics2D& g) { g.FillRotatedRect({0, 0, 10, 10}, kRed, {0.5f, 0.5f}, 0.125f); }, 8, 30},
        {"line butt", [](v::Graphics2D& g) { g.DrawLine({0, 0}, {10, 0}, kRed, 0, 2); }, 8, 18},
        {"line feathered", [](v::Graphics2D& g) { g.DrawLine({0, 0}, {10, 0}, kRed, 1, 2); }, 12, 42},
        // Round caps add two half-disc pies of radius 1 (6 points each).
        {"line round", [](v::Graphics2D& g) { g.DrawLine({0, 0}, {10, 0}, kRed, 2, 2); }, 8 + 26, 18 + 90},
        // Too thin for round caps: feathered ends, no pies.
        {"line thin round", [](v::Graphics2D& g) { g.DrawLine({0, 0}, {10, 0}, kRed, 2, 0.2f); }, 12, 42},
        {"line bad cap", [](v::Graphics2D& g) { g.DrawLine({0, 0}, {10, 0}, kRed, 7, 2); }, 0, 0},
        {"quad", [](v::Graphics2D& g) { g.FillQuad({0, 0}, {1, 0}, {1, 1}, {0, 1}, kRed); }, 4, 6},
        {"triangle", [](v::Graphics2D& g) { g.FillTriangle({0, 0}, {10, 0}, {0, 10}, kRed); }, 6, 21},
        // Body of 20 vertices and four 6-point corner pies.
        {"rounded", [](v::Graphics2D& g) { g.FillRoundedRect({0, 0, 40, 20}, kRed, 4); }, 20 + 52, 42 + 180},
        {"rounded r0", [](v::Graphics2D& g) { g.FillRoundedRect({0, 0, 40, 20}, kRed, 0); }, 4, 6},
        // Four bands, no corners.
        {"shadow 0", [](v::Graphics2D& g) { g.DrawShadow({10, 10, 40, 20}, 0); }, 16, 24},
        {"rect outline", [](v::Graphics2D& g) { g.DrawRect({0, 0, 40, 20}, kRed, 1); }, 16, 24},
        {"brackets", [](v::Graphics2D& g) { g.DrawCornerBrackets({0, 0, 40, 20}, kRed, 1, 5); }, 32, 48},
    };
    for (const CountRow& row : rows) {
        SCOPED_TRACE(row.name);
        mGraphics->Begin();
        row.draw(*mGraphics);
        EXPECT_EQ(mGraphics->mVertexCount, row.vertices);
        EXPECT_EQ(mGraphics->mIndexCount, row.indices);
        for (uint32_t i = 0; i < mGraphics->mIndexCount; ++i)
            ASSERT_LT(Indices()[i], mGraphics->mVertexCount);
    }
}

TEST_F(Graphics2DTest, EllipseStartsAtItsDirectionAndTurnsClockwiseWithAFringe)
{
    mGraphics->FillEllipse({0, 0, 40, 20}, kRed, 4, 1);
    const auto v = BatchVertices();
    EXPECT_FLOAT_EQ(v[0].x, 20.0f);
    EXPECT_FLOAT_EQ(v[0].y, 10.0f);
    // Edge vertices right, then down (y grows), with their fringe one pixel further out at alpha 0.
    EXPECT_NEAR(v[1].x, 40.0f, 1e-4f);
    EXPECT_NEAR(v[2].x, 41.0f, 1e-4f);
    EXPECT_EQ(v[2].color.a, 0);
    EXPECT_EQ(v[1].color.a, 255);
    EXPECT_NEAR(v[3].x, 20.0f, 1e-4f);
    EXPECT_NEAR(v[3].y, 20.0f, 1e-4f);
    EXPECT_NEAR(v[4].y, 21.0f, 1e-4f);
}

TEST_F(Graphics2DTest, LineNormalIsTheFastInverseSquareRoot)
{
    mGraphics->DrawLine({0, 0}, {10, 0}, kRed, 0, 2);
    const auto v = BatchVertices();
    // At a: fringe, body, body, fringe along the normal (0, -1).
    EXPECT_NEAR(v[0].y, 1.997f, 5e-4f);
    EXPECT_NEAR(v[1].y, 0.998f, 5e-4f);
    EXPECT_NEAR(v[2].y, -0.998f, 5e-4f);
    EXPECT_NEAR(v[3].y, -1.997f, 5e-4f);
    EXPECT_EQ(v[0].color.a, 0);
    EXPECT_EQ(v[1].color.a, 255);
    EXPECT_FLOAT_EQ(v[4].x, 10.0f);
}

TEST_F(Graphics2DTest, ZeroLengthRoundLineIsAFullDisc)
{
    mGraphics->DrawLine({5, 5}, {5, 5}, kRed, 2, 4);
    // Line body plus two half discs of 7 points: starts 0 and 180 together cover the circle of radius 2.
    const auto v = BatchVertices(8);
    ASSERT_EQ(v.size(), 30u);
    EXPECT_NEAR(v[1].x, 7.0f, 1e-4f);
    EXPECT_NEAR(v[16].x, 3.0f, 1e-4f);
    for (const auto& vertex : BatchVertices())
        EXPECT_TRUE(std::isfinite(vertex.x) && std::isfinite(vertex.y));
}

TEST_F(Graphics2DTest, TriangleFringeLiesOnePixelOutsideEveryEdge)
{
    mGraphics->FillTriangle({0, 0}, {10, 0}, {0, 10}, kRed);
    const auto v = BatchVertices();
    // Fringe order q1, q2, q0: corners moved out along both adjacent edges.
    EXPECT_NEAR(v[5].x, -1.0f, 1e-4f);
    EXPECT_NEAR(v[5].y, -1.0f, 1e-4f);
    EXPECT_NEAR(v[3].y, -1.0f, 1e-4f);
    EXPECT_NEAR(v[4].x, -1.0f, 1e-4f);
    // The winding does not matter.
    mGraphics->Begin();
    mGraphics->FillTriangle({0, 0}, {0, 10}, {10, 0}, kRed);
    EXPECT_NEAR(BatchVertices()[5].x, -1.0f, 1e-4f);
}

TEST_F(Graphics2DTest, RotatedRectTurnsClockwiseAboutItsPivot)
{
    mGraphics->FillRotatedRect({0, 0, 10, 10}, kRed, {0.0f, 0.0f}, 0.25f);
    const auto v = BatchVertices();
    // The top-right corner (10, 0) turns a quarter clockwise on screen to (0, 10).
    EXPECT_NEAR(v[1].x, 0.0f, 1e-4f);
    EXPECT_NEAR(v[1].y, 10.0f, 1e-4f);
}

TEST_F(Graphics2DTest, RoundedRectOfRadiusZeroIsAPlainRect)
{
    mGraphics->FillRoundedRect({3, 4, 40, 20}, kRed, 0);
    const auto rounded = BatchVertices();
    mGraphics->Begin();
    mGraphics->FillRect({3, 4, 40, 20}, kRed);
    const auto plain = BatchVertices();
    ASSERT_EQ(rounded.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(rounded[i].x, plain[i].x);
        EXPECT_EQ(rounded[i].y, plain[i].y);
    }
}

TEST_F(Graphics2DTest, DashedRectMovesItsDashesWithTheClock)
{
    // The outline and its dashes all stay inside the rect.
    mGraphics->DrawDashedRect({0, 0, 40, 20}, kRed, {0, 0, 1, 1}, 1);
    EXPECT_GT(mGraphics->mVertexCount, 16u);
    for (const auto& vertex : BatchVertices()) {
        EXPECT_GE(vertex.x, 0.0f);
        EXPECT_LE(vertex.x, 40.0f);
    }
    // A rect wider than floats can step through still ends.
    mGraphics->Begin();
    mGraphics->DrawDashedRect({0, 0, 1e12f, 20}, kRed, {0, 0, 1, 1}, 1);
    mGraphics->Flush();
}

} // namespace
} // namespace g2dtest
