// Joints, polylines, curves and dashed ellipses.
#include "Graphics2DTestSupport.h"

#include <cmath>

namespace g2dtest {
namespace {

void ExpectAt(const v::Graphics2D::Vertex& vertex, float x, float y, const char* what)
{
    EXPECT_NEAR(vertex.x, x, 2e-3f) << what;
    EXPECT_NEAR(vertex.y, y, 2e-3f) << what;
}

TEST_F(Graphics2DTest, RightAngleJointHasTheInnerCornerMiterAndBevelPoints)
{
    v::Graphics2D& g = *mGraphics;
    g.DrawLineJoint({0, 0}, {10, 0}, {10, 10}, kRed, 0, 4, 0, v::Graphics2D::JOIN_MITER);
    ASSERT_EQ(g.mVertexCount, 16u);
    EXPECT_EQ(g.mIndexCount, 54u);
    auto v = BatchVertices();
    ExpectAt(v[2], 8, 2, "inner corner");
    ExpectAt(v[7], 12, -2, "miter");
    ExpectAt(v[15], 13, -3, "fringe miter");
    EXPECT_EQ(v[15].color.a, 0);

    g.Begin();
    g.DrawLineJoint({0, 0}, {10, 0}, {10, 10}, kRed, 0, 4, 0, v::Graphics2D::JOIN_BEVEL);
    ASSERT_EQ(g.mVertexCount, 17u);
    EXPECT_EQ(g.mIndexCount, 51u);
    v = BatchVertices();
    ExpectAt(v[15], 10.707f, -2.707f, "bevel fringe 1");
    ExpectAt(v[16], 12.707f, -0.707f, "bevel fringe 2");

    // The round join's pie at B starts at -90 degrees and sweeps 90: its points run from (10, -2) to (12, 0).
    g.Begin();
    g.DrawLineJoint({0, 0}, {10, 0}, {10, 10}, kRed, 0, 4, 0, v::Graphics2D::JOIN_ROUND);
    ASSERT_EQ(g.mVertexCount, 15u + 13u);
    EXPECT_EQ(g.mIndexCount, 42u + 45u);
    v = BatchVertices(15);
    ExpectAt(v[0], 10, 0, "pie centre");
    ExpectAt(v[1], 10, -2, "pie first point");
    ExpectAt(v[11], 12, 0, "pie last point");
}

TEST_F(Graphics2DTest, CollinearJointFallsBackToTheSegmentMidpoint)
{
    mGraphics->DrawLineJoint({0, 0}, {10, 0}, {20, 0}, kRed, 0, 4, 0, v::Graphics2D::JOIN_MITER);
    const auto v = BatchVertices();
    ExpectAt(v[7], 5, 2, "miter");
    ExpectAt(v[2], 15, -2, "inner corner");
}

TEST_F(Graphics2DTest, RoundJoinAcrossTheAngleSeamTakesTheShortWay)
{
    // Normals at about 175 and -175 degrees: the pie must sweep 10 degrees, not 350.
    const float s = std::sin(5.0f * 3.14159265f / 180.0f);
    const float c = std::cos(5.0f * 3.14159265f / 180.0f);
    mGraphics->DrawLineJoint({10 * s, -10 * c}, {0, 0}, {10 * s, 10 * c}, kRed, 0, 4, 0, v::Graphics2D::JOIN_ROUND);
    ASSERT_EQ(mGraphics->mVertexCount, 15u + 13u);
    const auto pie = BatchVertices(15);
    for (size_t i = 1; i < pie.size(); i += 2)
        EXPECT_LT(pie[i].x, -1.9f) << i;
}

TEST_F(Graphics2DTest, DegenerateJointsStayFinite)
{
    const v::Point2f a = {5, 5};
    for (int join = 0; join < 3; ++join) {
        mGraphics->DrawLineJoint(a, a, {15, 5}, kRed, 1, 4, 2, join);
        mGraphics->DrawLineJoint(a, {15, 5}, {15, 5}, kRed, 2, 4, 1, join);
        mGraphics->DrawLineJoint(a, a, a, kRed, 1, 4, 1, join);
    }
    ASSERT_GT(mGraphics->mVertexCount, 0u);
    for (const auto& vertex : BatchVertices())
        ASSERT_TRUE(std::isfinite(vertex.x) && std::isfinite(vertex.y));
}

TEST_F(Graphics2DTest, FeatheredCapsAddTwoVerticesEach)
{
    mGraphics->DrawLineJoint({0, 0}, {10, 0}, {10, 10}, kRed, 1, 4, 1, v::Graphics2D::JOIN_MITER);
    EXPECT_EQ(mGraphics->mVertexCount, 20u);
    EXPECT_EQ(mGraphics->mIndexCount, 78u);
    const auto v = BatchVertices();
    // Start cap corners one pixel behind A.
    ExpectAt(v[16], -1, -3, "start cap outer");
    ExpectAt(v[17], -1, 3, "start cap inner");
}

TEST_F(Graphics2DTest, PolylineDrawsOneJointPerInteriorPoint)
{
    v::Graphics2D& g = *mGraphics;
    const std::vector<v::Point2f> three = {{0, 0}, {10, 0}, {10, 10}};
    g.DrawPolyline(three, kRed, 1, v::Graphics2D::JOIN_MITER, 4);
    EXPECT_EQ(g.mVertexCount, 20u);

    // Four points: two joints meeting at the midpoint of the middle segment, caps only at the ends.
    g.Begin();
    const std::vector<v::Point2f> four = {{0, 0}, {10, 0}, {10, 10}, {20, 10}};
    g.DrawPolyline(four, kRed, 1, v::Graphics2D::JOIN_MITER, 4);
    EXPECT_EQ(g.mVertexCount, 2u * 16u + 4u);
    const auto v = BatchVertices();
    ExpectAt(v[5], 12, 5, "first joint ends at the midpoint");

    g.Begin();
    g.DrawPolyline(std::vector<v::Point2f>{{0, 0}}, kRed, 0, 0, 4);
    EXPECT_EQ(g.mVertexCount, 0u);
    g.DrawPolyline(std::vector<v::Point2f>{{0, 0}, {10, 0}}, kRed, 0, 0, 4);
    EXPECT_EQ(g.mVertexCount, 8u);

    // Two identical points with round ends: a full disc of radius t / 2 from two 7-point half discs.
    g.Begin();
    g.DrawPolylineRound(std::vector<v::Point2f>{{5, 5}, {5, 5}}, kRed, 4);
    EXPECT_EQ(g.mVertexCount, 8u + 30u);
}

TEST_F(Graphics2DTest, BezierSubdivisionGrowsWithTheSquareRootOfItsLength)
{
    v::Graphics2D& g = *mGraphics;
    // All four points on one spot: 16 segments, 17 points, 15 bevel joints of 17 vertices.
    g.DrawBezier({5, 5}, {5, 5}, {5, 5}, {5, 5}, kRed, 2, 0);
    EXPECT_EQ(g.mVertexCount, 15u * 17u);

    // A straight control polygon of length 1000: 42 segments.
    g.Begin();
    g.DrawBezier({0, 50}, {300, 50}, {700, 50}, {1000, 50}, kRed, 2, 0);
    EXPECT_EQ(g.mVertexCount, 41u * 17u);
    EXPECT_NEAR(BatchVertices()[0].x, 0.0f, 1e-3f);
}

TEST_F(Graphics2DTest, DashedEllipsesDrawOneDashPerChordOrVertex)
{
    v::Graphics2D& g = *mGraphics;
    // Eight chords, each a round-ended line of width 1 (caps of radius 0.5: 6-point pies).
    g.DrawDashedEllipse({0, 0, 40, 40}, kRed, 8, 1, 2, 1);
    EXPECT_EQ(g.mVertexCount, 8u * (8u + 26u));
    // The first dash is the closing chord, from q7 (upper right) to q0 (right).
    EXPECT_LT(BatchVertices()[1].y, 19.0f);

    g.Begin();
    g.DrawDashedEllipseAtVertices({0, 0, 40, 40}, kRed, 8, 1, 2, 1);
    // Per vertex one round joint (15 + pie) with two round caps.
    EXPECT_EQ(g.mVertexCount, 8u * (15u + 13u + 13u + 13u));
}

} // namespace
} // namespace g2dtest
