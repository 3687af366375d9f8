/*
 * Turns polylines, Bezier curves and dashed ellipses into batched triangles with soft edges.
 * Curves and ellipses are first sampled into mPointScratch, and the points then go to
 * DrawPolyline, DrawPolylineRound or DrawLine. DrawPolyline splits its path into one DrawLineJoint
 * for each inner point, and that method writes vertices and indices between BeginShape and
 * EndShape. Because mPointScratch is shared, a sampled path must be drawn before the next one is
 * sampled.
 */
#include "v/graphics2d/render/v_Graphics2D.h"

#include "v/graphics2d/render/v_Graphics2DMath.h"

#include <algorithm>
#include <cmath>

namespace v {

using namespace g2d;

namespace {

// Points of a curve or a dashed ellipse: far beyond what any size on screen needs.
constexpr int32_t kMaxCurvePoints = 4096;

// The angle of d in degrees, from -180 to 180; d may have any length. With y pointing down, (1, 0)
// gives 0 and (0, 1) gives 90.
float AngleOf(const Point2f& d)
{
    return Degrees(std::atan2(d.y, d.x));
}

} // namespace

// Draws the bent line a-b-c of width t as one shape: two bodies, a fringe p wide that fades to
// alpha 0, the join at b and feathered caps. Round caps and the round join are added afterwards as
// pies.
void Graphics2D::DrawLineJoint(const Point2f& a, const Point2f& b, const Point2f& c, const ColorRGBA& color,
                               int32_t startCap, float t, int32_t endCap, int32_t join)
{
    const float h = t / 2.0f;
    const float p = mPixelSize;
    const Point2f d1 = Sub(b, a);
    const Point2f d2 = Sub(c, b);
    // The cross product's sign tells which way the path bends. For a (0,0), b (10,0), c (10,10) it
    // is 100, so n1 becomes (0,-1), the side away from c.
    const float turn = (c.y - a.y) * (b.x - a.x) - (c.x - a.x) * (b.y - a.y);
    const Point2f u1 = Normalize(d1);
    const Point2f u2 = Normalize(d2);
    // Both normals point to the outer side of the turn.
    const Point2f n1 = turn > 0.0f ? Point2f{u1.y, -u1.x} : Point2f{-u1.y, u1.x};
    const Point2f n2 = turn > 0.0f ? Point2f{u2.y, -u2.x} : Point2f{-u2.y, u2.x};
    auto out = [&](const Point2f& q, const Point2f& n, float k) { return Add(q, Scale(n, k)); };

    // The outer corner is where the two outer edges, each h from the centre line, meet. In the
    // example above with t = 2 they are y = -1 and x = 11, giving (11,-1).
    Point2f miter;
    IntersectLines(out(a, n1, h), out(b, n1, h), out(b, n2, h), out(c, n2, h), miter);
    Point2f miterFringe;
    IntersectLines(out(a, n1, h + p), out(b, n1, h + p), out(b, n2, h + p), out(c, n2, h + p), miterFringe);
    // The inner edges cross at the mirror image of the miter through b, so no second intersection
    // is needed: (11,-1) mirrored at (10,0) is (9,1).
    const Point2f inner = Sub(Scale(b, 2.0f), miter);
    const Point2f innerFringe = Sub(Scale(b, 2.0f), miterFringe);

    const bool round = join == JOIN_ROUND;
    const bool bevel = join == JOIN_BEVEL;
    // These counts must match the writes below exactly. The fixed part is 15 vertices and 36
    // indices (4 triangles and 4 quads); a miter join with two feathered caps makes 15 + 1 + 2 + 2
    // = 20 vertices and 36 + 18 + 24 = 78 indices.
    const uint32_t joinVertices = round ? 0 : (bevel ? 2 : 1);
    const uint32_t joinIndices = round ? 6 : (bevel ? 15 : 18);
    const uint32_t startVertex = 15 + joinVertices;
    const uint32_t endVertex = startVertex + (startCap == CAP_FEATHERED ? 2 : 0);
    const uint32_t vertexCount = endVertex + (endCap == CAP_FEATHERED ? 2 : 0);
    const uint32_t indexCount =
        36 + joinIndices + (startCap == CAP_FEATHERED ? 12 : 0) + (endCap == CAP_FEATHERED ? 12 : 0);
    Vertex* v = nullptr;
    uint16_t* i = nullptr;
    if (!BeginShape(vertexCount, indexCount, v, i))
        return;
    const ColorRGBA8 packed = PackColorRGBA8(color);
    const ColorRGBA8 clear = Transparent(packed);
    PutVertex(v[0], out(a, n1, h), packed);
    PutVertex(v[1], out(a, n1, -h), packed);
    PutVertex(v[2], inner, packed);
    PutVertex(v[3], out(b, n1, h), packed);
    PutVertex(v[4], out(b, n2, h), packed);
    PutVertex(v[5], out(c, n2, h), packed);
    PutVertex(v[6], out(c, n2, -h), packed);
    // The round join puts b here, so the triangles 2-3-7 and 2-7-4 reach only to the centre and
    // leave the outer wedge to the pie.
    PutVertex(v[7], round ? b : miter, packed);
    PutVertex(v[8], out(a, n1, -(h + p)), clear);
    PutVertex(v[9], innerFringe, clear);
    PutVertex(v[10], out(c, n2, -(h + p)), clear);
    PutVertex(v[11], out(a, n1, h + p), clear);
    PutVertex(v[12], out(b, n1, h + p), clear);
    PutVertex(v[13], out(b, n2, h + p), clear);
    PutVertex(v[14], out(c, n2, h + p), clear);

    IndexWriter writer(i, mVertexCount);
    // The two segment bodies, then their inner and outer fringes.
    writer.Triangle(0, 1, 2);
    writer.Triangle(0, 2, 3);
    writer.Triangle(4, 5, 6);
    writer.Triangle(4, 6, 2);
    writer.Quad(1, 2, 8, 9);
    writer.Quad(2, 6, 9, 10);
    writer.Quad(0, 3, 11, 12);
    writer.Quad(4, 5, 13, 14);
    if (bevel) {
        // The bevel's fringe is its edge 3-4 pushed out by p along the bisector. The two single
        // triangles below close the gaps to the side fringes at 12 and 13.
        const Point2f towards = Normalize(Sub(miterFringe, b));
        PutVertex(v[15], Add(out(b, n1, h), Scale(towards, p)), clear);
        PutVertex(v[16], Add(out(b, n2, h), Scale(towards, p)), clear);
        writer.Triangle(2, 3, 4);
        writer.Quad(3, 4, 15, 16);
        writer.Triangle(3, 12, 15);
        writer.Triangle(4, 16, 13);
    } else {
        // The miter quad, or for the round join the two triangles through B that the pie completes.
        writer.Triangle(2, 3, 7);
        writer.Triangle(2, 7, 4);
        if (!round) {
            PutVertex(v[15], miterFringe, clear);
            writer.Quad(3, 7, 12, 15);
            writer.Quad(7, 4, 15, 13);
        }
    }
    if (startCap == CAP_FEATHERED) {
        // Two clear vertices lie p beyond the end and as wide as the side fringes, so four
        // triangles fade the end edge and both its corners.
        const Point2f away = Scale(Normalize(Sub(a, b)), p);
        const uint32_t s = startVertex;
        PutVertex(v[s], Add(out(a, n1, h + p), away), clear);
        PutVertex(v[s + 1], Add(out(a, n1, -(h + p)), away), clear);
        writer.Triangle(s + 1, 8, 1);
        writer.Triangle(s + 1, 1, s);
        writer.Triangle(s, 1, 0);
        writer.Triangle(s, 0, 11);
    }
    if (endCap == CAP_FEATHERED) {
        const Point2f away = Scale(Normalize(Sub(c, b)), p);
        const uint32_t e = endVertex;
        PutVertex(v[e], Add(out(c, n2, h + p), away), clear);
        PutVertex(v[e + 1], Add(out(c, n2, -(h + p)), away), clear);
        writer.Triangle(e + 1, 10, 6);
        writer.Triangle(e + 1, 6, e);
        writer.Triangle(e, 6, 5);
        writer.Triangle(e, 5, 14);
    }
    EndShape(vertexCount, indexCount, nullptr, nullptr);

    // The pies follow EndShape because the room claimed by BeginShape covers the joint alone. A
    // line without width has no radius to fill.
    if (h > 0.0f) {
        // The half disc starts square to the segment and sweeps over the side facing away from b:
        // for d1 = (1,0) it runs from 90 to 270 degrees, through 180.
        if (startCap == CAP_ROUND)
            FillPie(a, color, color, h, AngleOf({-d1.y, d1.x}), 180.0f);
        if (endCap == CAP_ROUND)
            FillPie(c, color, color, h, AngleOf({d2.y, -d2.x}), 180.0f);
        if (round) {
            // The pie fills the wedge between the two outer normals. Angles of -90 and 0 give
            // start -90 and sweep 90; 170 and -170 differ by 340, so the start becomes 170 and the
            // sweep 20.
            const float angle1 = AngleOf(n1);
            const float angle2 = AngleOf(n2);
            float start = std::min(angle1, angle2);
            float sweep = std::fabs(angle1 - angle2);
            // Normals on both sides of the -180/180 seam: the wedge between them is the short way round.
            if (sweep > 180.0f) {
                start = std::max(angle1, angle2);
                sweep = 360.0f - sweep;
            }
            FillPie(b, color, color, h, start, sweep);
        }
    }
}

// Fewer than two points draw nothing, and two make a plain line without a join.
void Graphics2D::DrawPolyline(std::span<const Point2f> points, const ColorRGBA& color, int32_t cap, int32_t join,
                              float lineWidth)
{
    const size_t n = points.size();
    if (n < 2)
        return;
    if (n == 2) {
        DrawLine(points[0], points[1], color, cap, lineWidth);
        return;
    }
    auto midpoint = [](const Point2f& p, const Point2f& q) { return Point2f{(p.x + q.x) / 2.0f, (p.y + q.y) / 2.0f}; };
    // Neighbouring joints meet at the midpoint of their shared segment, with butt ends there so
    // that no cap shows inside the path. Four points give two joints: p0, p1, mid(p1,p2) and
    // mid(p1,p2), p2, p3. Writing i + 3 <= n avoids an unsigned subtraction.
    for (size_t i = 0; i + 3 <= n; ++i) {
        const bool first = i == 0;
        const bool last = i + 3 == n;
        const Point2f a = first ? points[0] : midpoint(points[i], points[i + 1]);
        const Point2f c = last ? points[n - 1] : midpoint(points[i + 1], points[i + 2]);
        DrawLineJoint(a, points[i + 1], c, color, first ? cap : CAP_BUTT, lineWidth, last ? cap : CAP_BUTT, join);
    }
}

void Graphics2D::DrawPolylineRound(std::span<const Point2f> points, const ColorRGBA& color, float lineWidth)
{
    DrawPolyline(points, color, CAP_ROUND, JOIN_ROUND, lineWidth);
}

// Samples the cubic curve at even parameter steps and draws the samples as a polyline. The length
// of the control polygon, which is never less than the curve's, sets how many steps are taken.
void Graphics2D::DrawBezier(const Point2f& p0, const Point2f& p1, const Point2f& p2, const Point2f& p3,
                            const ColorRGBA& color, float lineWidth, int32_t cap)
{
    const float length = Length(Sub(p1, p0)) + Length(Sub(p2, p1)) + Length(Sub(p3, p2));
    if (!std::isfinite(length))
        return;
    const float l = length / 20.0f;
    // The 225 keeps short curves at 15 steps or more, and long ones grow nearly in proportion to
    // their length. A length of 400 gives l = 20, the root of 465 is about 21.6, and n is 22.
    const int32_t n = ToCount(std::ceil(FastSqrt(0.6f * l * l + 225.0f)), kMaxCurvePoints);
    if (n < 1)
        return;
    mPointScratch.clear();
    mPointScratch.push_back(p0);
    const float step = 1.0f / static_cast<float>(n);
    float u = 0.0f;
    for (int32_t k = 1; k < n; ++k) {
        u += step;
        const float w = 1.0f - u;
        const float b0 = w * w * w;
        const float b1 = 3.0f * w * w * u;
        const float b2 = 3.0f * w * u * u;
        const float b3 = u * u * u;
        mPointScratch.push_back({b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x,
                                 b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y});
    }
    // The end point is added as given, so rounding gathered in u cannot move it. The list then
    // holds n + 1 points.
    mPointScratch.push_back(p3);
    DrawPolyline(mPointScratch, color, cap, JOIN_BEVEL, lineWidth);
}

// Fills mPointScratch with the ellipse's vertices, clockwise on screen from the start angle and
// without repeating the first, so callers close the ring themselves. On false there is nothing to
// draw; on true there is at least one point.
bool Graphics2D::EllipsePoints(const Rectangle<float>& rect, int32_t segments, int32_t start)
{
    mPointScratch.clear();
    if (IsClippedRect(rect) || segments < 0)
        return false;
    const float rx = rect.width / 2.0f;
    const float ry = rect.height / 2.0f;
    int32_t n = segments;
    // Zero segments means a count chosen from the larger radius: 25 gives 10 * 5 = 50 vertices.
    if (n == 0)
        n = ToCount(std::roundf(10.0f * FastSqrt(std::max(std::max(rx, ry), 0.0f))), kMaxCurvePoints);
    n = std::min(n, kMaxCurvePoints);
    if (n <= 0)
        return false;
    const Point2f centre = {rect.x + rx, rect.y + ry};
    float stepSine = 0.0f;
    float stepCosine = 1.0f;
    sincosf(2.0f * kPi / static_cast<float>(n), &stepSine, &stepCosine);
    float dy = 0.0f;
    float dx = 1.0f;
    sincosf(StartAngle(start) * kPi / 180.0f, &dy, &dx);
    // Each pass turns the unit direction by one step, so sine and cosine are computed only once.
    // With n = 4 from the top, (0,-1) turns to (1,0), the right. The new dx waits in nx because dy
    // still needs the old one.
    for (int32_t k = 0; k < n; ++k) {
        mPointScratch.push_back({centre.x + rx * dx, centre.y + ry * dy});
        const float nx = dx * stepCosine - dy * stepSine;
        dy = dx * stepSine + dy * stepCosine;
        dx = nx;
    }
    return true;
}

// Draws each edge of the polygon as a separate line, shortened by gap at both ends: an edge of 10
// with a gap of 3 leaves 4 in the middle.
void Graphics2D::DrawDashedEllipse(const Rectangle<float>& rect, const ColorRGBA& color, int32_t segments,
                                   int32_t start, float lineWidth, float gap)
{
    if (!EllipsePoints(rect, segments, start))
        return;
    const std::vector<Point2f>& q = mPointScratch;
    const size_t n = q.size();
    auto dash = [&](const Point2f& from, const Point2f& to) {
        DrawLine(MoveTowards(from, to, gap), MoveTowards(to, from, gap), color, CAP_ROUND, lineWidth / 2.0f);
    };
    // The closing edge from the last vertex to the first, which the loop does not reach.
    dash(q[n - 1], q[0]);
    for (size_t k = 1; k < n; ++k)
        dash(q[k - 1], q[k]);
}

// The counterpart of DrawDashedEllipse: dashes sit on the vertices and the middles of the edges
// stay open. Here gap is the length of each arm towards a neighbour.
void Graphics2D::DrawDashedEllipseAtVertices(const Rectangle<float>& rect, const ColorRGBA& color, int32_t segments,
                                             int32_t start, float lineWidth, float gap)
{
    if (!EllipsePoints(rect, segments, start))
        return;
    const std::vector<Point2f>& q = mPointScratch;
    const size_t n = q.size();
    for (size_t k = 0; k < n; ++k) {
        const Point2f& here = q[k];
        // Adding n before subtracting 1 keeps the unsigned index from wrapping at k = 0: with n =
        // 4 the neighbours of vertex 0 are 3 and 1.
        const Point2f dash[3] = {MoveTowards(here, q[(k + n - 1) % n], gap), here,
                                 MoveTowards(here, q[(k + 1) % n], gap)};
        DrawPolylineRound(dash, color, lineWidth / 2.0f);
    }
}

} // namespace v
