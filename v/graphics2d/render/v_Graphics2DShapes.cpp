/*
 * Turns rectangles, rounded boxes, ellipses, arcs, lines and triangles into coloured vertices and
 * indices for a shared batch. A primitive works out its counts, reserves them with BeginShape,
 * writes through PutVertex and an IndexWriter based on mVertexCount, and closes with EndShape
 * using the same counts; if BeginShape refuses, that shape is not drawn. Larger figures such as
 * outlines, brackets, shadows and rounded boxes are assembled by calling simpler primitives one
 * after another, so each part opens and closes its own shape. Soft edges come from an extra rim of
 * transparent vertices mPixelSize outside the solid part, over which the colour fades. Angles grow
 * clockwise with y pointing down, and rotations are given in whole turns.
 */
#include "v/graphics2d/render/v_Graphics2D.h"

#include "v/core/files/v_Util.h"
#include "v/graphics2d/render/v_Graphics2DMath.h"

#include <algorithm>
#include <cmath>

namespace v {

using namespace g2d;

namespace {

// Dashes per edge: enough for any window, and a bound on the work for absurd sizes.
constexpr int32_t kMaxDashes = 100000;

// The largest segment count whose shape, of perSegment vertices and indices per segment plus the
// fixed extra ones, fits an empty batch.
int32_t MaxSegments(uint32_t vertexCapacity, uint32_t indexCapacity, uint32_t vertexBase, uint32_t vertexPer,
                    uint32_t indexBase, uint32_t indexPer)
{
    // The subtractions below are unsigned, so a capacity smaller than the fixed part would wrap
    // round to a huge count without this test.
    if (vertexCapacity < vertexBase || indexCapacity < indexBase)
        return 0;
    // The scarcer resource decides. With room for 1000 vertices and 3000 indices, a fan of 1 + 2n
    // vertices and 9n indices gets min(999 / 2, 3000 / 9) = min(499, 333) = 333 segments.
    return static_cast<int32_t>(
        std::min((vertexCapacity - vertexBase) / vertexPer, (indexCapacity - indexBase) / indexPer));
}

} // namespace

// The current translation is added here, so callers pass untranslated points. A vertex that has
// been through here already holds its final position and must not be passed through again. The
// texture coordinate is the same for each vertex, so the texture contributes one constant sample
// across the whole shape.
void Graphics2D::PutVertex(Vertex& vertex, const Point2f& p, ColorRGBA8 color) const
{
    vertex.x = p.x + mTranslation.x;
    vertex.y = p.y + mTranslation.y;
    vertex.color = color;
    vertex.u = mWhiteTexel.x;
    vertex.v = mWhiteTexel.y;
}

// Rectangles.

void Graphics2D::FillRectGradient(const Rectangle<float>& rect, const ColorRGBA& topLeft, const ColorRGBA& topRight,
                                  const ColorRGBA& bottomLeft, const ColorRGBA& bottomRight)
{
    if (IsClippedRect(rect))
        return;
    Vertex* v = nullptr;
    uint16_t* i = nullptr;
    if (!BeginShape(4, 6, v, i))
        return;
    const float x1 = rect.x + rect.width;
    const float y1 = rect.y + rect.height;
    PutVertex(v[0], {rect.x, rect.y}, PackColorRGBA8(topLeft));
    PutVertex(v[1], {x1, rect.y}, PackColorRGBA8(topRight));
    PutVertex(v[2], {rect.x, y1}, PackColorRGBA8(bottomLeft));
    PutVertex(v[3], {x1, y1}, PackColorRGBA8(bottomRight));
    // The indices are local to this shape. The writer needs mVertexCount as it stands before
    // EndShape, because that is where the reserved vertices begin.
    IndexWriter(i, mVertexCount).Quad(0, 1, 2, 3);
    EndShape(4, 6, nullptr, nullptr);
}

void Graphics2D::FillRect(const Rectangle<float>& rect, const ColorRGBA& color)
{
    FillRectGradient(rect, color, color, color, color);
}

// Builds the outline from four filled strips lying inside rect. The side strips take the full
// height and the top and bottom ones are inset by t at both ends, so no corner is painted twice,
// which would show with a translucent colour. For a rectangle 100 wide at x = 0 with t = 2, the
// sides cover 0 to 2 and 98 to 100, and the top covers 2 to 98.
void Graphics2D::DrawRectGradient(const Rectangle<float>& rect, const ColorRGBA& topLeft, const ColorRGBA& topRight,
                                  const ColorRGBA& bottomLeft, const ColorRGBA& bottomRight, float t)
{
    if (IsClippedRect(rect))
        return;
    const float x = rect.x;
    const float y = rect.y;
    const float w = rect.width;
    const float h = rect.height;
    FillRectGradient({x, y, t, h}, topLeft, topLeft, bottomLeft, bottomLeft);
    FillRectGradient({x + w - t, y, t, h}, topRight, topRight, bottomRight, bottomRight);
    // The horizontal gradient runs over the inset width only, so it starts and ends on the plain
    // corner colours of the side strips it touches.
    FillRectGradient({x + t, y, w - 2.0f * t, t}, topLeft, topRight, topLeft, topRight);
    FillRectGradient({x + t, y + h - t, w - 2.0f * t, t}, bottomLeft, bottomRight, bottomLeft, bottomRight);
}

void Graphics2D::DrawRect(const Rectangle<float>& rect, const ColorRGBA& color, float lineWidth)
{
    DrawRectGradient(rect, color, color, color, color, lineWidth);
}

// Each corner is a vertical bar of the full length plus a horizontal bar shortened by t, so the
// square where they meet is covered once. With length 6 and t 1, that is a 1 by 6 bar and a 5 by 1
// bar beside it.
void Graphics2D::DrawCornerBrackets(const Rectangle<float>& rect, const ColorRGBA& color, float t, float length)
{
    const float x = rect.x;
    const float y = rect.y;
    const float w = rect.width;
    const float h = rect.height;
    const float l = length;
    FillRect({x, y, t, l}, color);
    FillRect({x + t, y, l - t, t}, color);
    FillRect({x, y + h - l, t, l}, color);
    FillRect({x + t, y + h - t, l - t, t}, color);
    FillRect({x + w - t, y, t, l}, color);
    FillRect({x + w - l, y, l - t, t}, color);
    FillRect({x + w - t, y + h - l, t, l}, color);
    FillRect({x + w - l, y + h - t, l - t, t}, color);
}

// Draws a plain outline, then lays dashes over it that creep along the edges with time. The
// pattern repeats every 10 units, 5 of dash and 5 of gap. Top and bottom share one set of
// positions, as do left and right, so opposite edges move in the same direction.
void Graphics2D::DrawDashedRect(const Rectangle<float>& rect, const ColorRGBA& outlineColor,
                                const ColorRGBA& dashColor, float t)
{
    DrawRect(rect, outlineColor, t);
    // The factor 0.002 makes one cycle last 500 ms. The whole part is removed in double precision,
    // before narrowing to float, so the motion stays smooth when the elapsed time is large.
    const double phase = GetElapsedMilliseconds() * 0.002;
    // The offset runs from -5 up to just below 5 and then jumps back. The jump is not visible:
    // near 5 the first dash covers 5 to 10, and at -5 the first dash has no length while the
    // second again starts at 5.
    const float s = static_cast<float>(phase - std::floor(phase)) * 10.0f - 5.0f;
    const float w = rect.width;
    const float h = rect.height;
    // From here to PopTranslation the dashes are placed relative to the rectangle's corner. The
    // push and pop must stay paired, so do not add a return between them.
    PushTranslation();
    Translate({rect.x, rect.y});
    // Positions come from a whole counter: adding 10 to a large float stops changing it.
    for (int32_t k = 0; k < kMaxDashes; ++k) {
        const float g = s + 10.0f * static_cast<float>(k);
        // Written as a negated comparison so that a NaN position or width also ends the loop at
        // once.
        if (!(g < w))
            break;
        const float a = g < 0.0f ? 0.0f : g;
        // A dash that starts before the edge keeps only its visible tail, and one near the far end
        // is cut to what is left. With s = -3 the first dash is drawn at 0 with length 2 and the
        // next at 7 with length 5; on an edge 10 long, that second one is cut to 3.
        const float b = g < 0.0f ? g + 5.0f : std::min(5.0f, w - g);
        FillRect({a, 0.0f, b, t}, dashColor);
        FillRect({a, h - t, b, t}, dashColor);
    }
    for (int32_t k = 0; k < kMaxDashes; ++k) {
        const float g = s + 10.0f * static_cast<float>(k);
        if (!(g < h))
            break;
        const float a = g < 0.0f ? 0.0f : g;
        const float b = g < 0.0f ? g + 5.0f : std::min(5.0f, h - g);
        FillRect({0.0f, a, t, b}, dashColor);
        FillRect({w - t, a, t, b}, dashColor);
    }
    PopTranslation();
}

// Rotated rectangles.

void Graphics2D::FillRotatedRectGradient(const Rectangle<float>& rect, const ColorRGBA& topLeft,
                                         const ColorRGBA& topRight, const ColorRGBA& bottomLeft,
                                         const ColorRGBA& bottomRight, float turns, const Point2f& pivot)
{
    const Point2f centre = {rect.x + rect.width * pivot.x, rect.y + rect.height * pivot.y};
    float sine = 0.0f;
    float cosine = 1.0f;
    sincosf(turns * 2.0f * kPi, &sine, &cosine);
    auto rotate = [&](float x, float y) {
        const float dx = x - centre.x;
        const float dy = y - centre.y;
        return Point2f{centre.x + dx * cosine - dy * sine, centre.y + dx * sine + dy * cosine};
    };
    const float x1 = rect.x + rect.width;
    const float y1 = rect.y + rect.height;
    const Point2f corners[4] = {rotate(rect.x, rect.y), rotate(x1, rect.y), rotate(rect.x, y1), rotate(x1, y1)};
    // The clip test needs an upright box, so take the bounds of the turned corners. IsClipped is
    // handed translated coordinates here, hence the added mTranslation.
    float minX = corners[0].x;
    float maxX = corners[0].x;
    float minY = corners[0].y;
    float maxY = corners[0].y;
    for (const Point2f& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    if (IsClipped(minX + mTranslation.x, minY + mTranslation.y, maxX - minX, maxY - minY))
        return;
    // The fringe is only for slanted edges. At quarter and half turns one of the two values is
    // close to zero and the edges are upright again, so they are left crisp like those of
    // FillRect. A tolerance is used because a float multiple of pi does not give an exact zero.
    const bool fringe = std::fabs(sine) > 0.000001f && std::fabs(cosine) > 0.000001f;
    const uint32_t n = fringe ? 8 : 4;
    // The body quad takes 6 indices and the four fringe quads 24 more.
    const uint32_t m = fringe ? 30 : 6;
    Vertex* v = nullptr;
    uint16_t* i = nullptr;
    if (!BeginShape(n, m, v, i))
        return;
    const ColorRGBA8 colors[4] = {PackColorRGBA8(topLeft), PackColorRGBA8(topRight), PackColorRGBA8(bottomLeft),
                                  PackColorRGBA8(bottomRight)};
    for (int k = 0; k < 4; ++k)
        PutVertex(v[k], corners[k], colors[k]);
    IndexWriter writer(i, mVertexCount);
    writer.Quad(0, 1, 2, 3);
    if (fringe) {
        const float p = mPixelSize;
        // These are steps of mPixelSize along the turned width axis and the turned height axis.
        const Point2f ux = {cosine * p, sine * p};
        const Point2f uy = {-sine * p, cosine * p};
        // Each corner moves out along both of its rectangle axes.
        const float signs[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}};
        for (int k = 0; k < 4; ++k) {
            const Point2f q = {corners[k].x + signs[k][0] * ux.x + signs[k][1] * uy.x,
                               corners[k].y + signs[k][0] * ux.y + signs[k][1] * uy.y};
            PutVertex(v[4 + k], q, Transparent(colors[k]));
        }
        // One fringe quad for each side, in the order top, right, bottom, left. Each pairs a body
        // edge with the matching edge of the outer corners, which sit at the body index plus 4.
        writer.Quad(0, 1, 4, 5);
        writer.Quad(1, 3, 5, 7);
        writer.Quad(3, 2, 7, 6);
        writer.Quad(2, 0, 6, 4);
    }
    EndShape(n, m, nullptr, nullptr);
}

void Graphics2D::FillRotatedRect(const Rectangle<float>& rect, const ColorRGBA& color, const Point2f& pivot,
                                 float turns)
{
    FillRotatedRectGradient(rect, color, color, color, color, turns, pivot);
}

namespace {

// The pivot of a strip expressed so that the strip turns about the same absolute point.
Point2f StripPivot(const Point2f& centre, const Rectangle<float>& strip)
{
    // A pivot is relative to the size of the rectangle it belongs to, so it has to be recomputed
    // for a strip. With the centre at x = 50 and a strip 2 wide at 98, the result is (50 - 98) / 2
    // = -24, and 98 + 2 * -24 gives 50 again. A strip with no extent in one direction cannot
    // express this and uses 0, which avoids a division by zero.
    return {strip.width != 0.0f ? (centre.x - strip.x) / strip.width : 0.0f,
            strip.height != 0.0f ? (centre.y - strip.y) / strip.height : 0.0f};
}

} // namespace

// Uses the same four strips as DrawRectGradient, each turned separately. They stay together as one
// frame only because StripPivot gives all of them the same absolute centre.
void Graphics2D::DrawRotatedRectGradient(const Rectangle<float>& rect, const ColorRGBA& topLeft,
                                         const ColorRGBA& topRight, const ColorRGBA& bottomLeft,
                                         const ColorRGBA& bottomRight, float t, float turns, const Point2f& pivot)
{
    // Also rejects a NaN width, which a test for t <= 0 would let through.
    if (!(t > 0.0f))
        return;
    const float x = rect.x;
    const float y = rect.y;
    const float w = rect.width;
    const float h = rect.height;
    const Point2f centre = {x + w * pivot.x, y + h * pivot.y};
    const Rectangle<float> left = {x, y, t, h};
    const Rectangle<float> right = {x + w - t, y, t, h};
    FillRotatedRectGradient(left, topLeft, topLeft, bottomLeft, bottomLeft, turns, StripPivot(centre, left));
    FillRotatedRectGradient(right, topRight, topRight, bottomRight, bottomRight, turns, StripPivot(centre, right));
    // Once the side strips meet or overlap there is nothing left between them to fill.
    if (w > 2.0f * t) {
        const Rectangle<float> top = {x + t, y, w - 2.0f * t, t};
        const Rectangle<float> bottom = {x + t, y + h - t, w - 2.0f * t, t};
        FillRotatedRectGradient(top, topLeft, topRight, topLeft, topRight, turns, StripPivot(centre, top));
        FillRotatedRectGradient(bottom, bottomLeft, bottomRight, bottomLeft, bottomRight, turns,
                                StripPivot(centre, bottom));
    }
}

void Graphics2D::DrawRotatedRect(const Rectangle<float>& rect, const ColorRGBA& color, const Point2f& pivot,
                                 float lineWidth, float turns)
{
    DrawRotatedRectGradient(rect, color, color, color, color, lineWidth, turns, pivot);
}

// Rounded rectangles.

void Graphics2D::FillRoundedBody(const Rectangle<float>& rect, const ColorRGBA& color, float r, float turns,
                                 const Point2f& pivot)
{
    const float x0 = rect.x;
    const float x1 = rect.x + rect.width;
    const float y0 = rect.y;
    const float y1 = rect.y + rect.height;
    const float p = mPixelSize;
    Point2f points[20] = {
        // Middle band, left band, right band.
        {x0 + r, y0}, {x1 - r, y0}, {x0 + r, y1}, {x1 - r, y1},
        {x0, y0 + r}, {x0 + r, y0 + r}, {x0, y1 - r}, {x0 + r, y1 - r},
        {x1 - r, y0 + r}, {x1, y0 + r}, {x1 - r, y1 - r}, {x1, y1 - r},
        // Fringe of the straight edges: top, bottom, left, right.
        {x0 + r, y0 - p}, {x1 - r, y0 - p}, {x0 + r, y1 + p}, {x1 - r, y1 + p},
        {x0 - p, y0 + r}, {x0 - p, y1 - r}, {x1 + p, y0 + r}, {x1 + p, y1 - r},
    };
    Point2f centres[4] = {{x0 + r, y0 + r}, {x0 + r, y1 - r}, {x1 - r, y0 + r}, {x1 - r, y1 - r}};
    // Start angles in the order of centres: top left, bottom left, top right, bottom right. Angle
    // 0 points right and 90 points down, so the top left quarter runs from 180 (left) to 270 (up).
    // Reordering one array means reordering the other.
    const float starts[4] = {180.0f, 90.0f, 270.0f, 0.0f};
    float rotation = 0.0f;
    if (turns != 0.0f) {
        const Point2f centre = {x0 + rect.width * pivot.x, y0 + rect.height * pivot.y};
        float sine = 0.0f;
        float cosine = 1.0f;
        sincosf(turns * 2.0f * kPi, &sine, &cosine);
        auto rotate = [&](Point2f& q) {
            const float dx = q.x - centre.x;
            const float dy = q.y - centre.y;
            q = {centre.x + dx * cosine - dy * sine, centre.y + dx * sine + dy * cosine};
        };
        for (Point2f& q : points)
            rotate(q);
        for (Point2f& q : centres)
            rotate(q);
        // The pies are computed from angles rather than from the turned points, so their start
        // angles need the same turn, in degrees. With turns = 0.25, each start angle grows by 90.
        rotation = 360.0f * turns;
        float minX = points[0].x;
        float maxX = points[0].x;
        float minY = points[0].y;
        float maxY = points[0].y;
        for (const Point2f& q : points) {
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y);
            maxY = std::max(maxY, q.y);
        }
        if (IsClipped(minX + mTranslation.x, minY + mTranslation.y, maxX - minX, maxY - minY))
            return;
    } else if (IsClippedRect(rect)) {
        return;
    }
    Vertex* v = nullptr;
    uint16_t* i = nullptr;
    // Seven quads of 6 indices: three for the bands and four for the straight fringes.
    if (!BeginShape(20, 42, v, i))
        return;
    const ColorRGBA8 packed = PackColorRGBA8(color);
    for (int k = 0; k < 20; ++k)
        PutVertex(v[k], points[k], k < 12 ? packed : Transparent(packed));
    IndexWriter writer(i, mVertexCount);
    writer.Quad(0, 1, 2, 3);
    writer.Quad(4, 5, 6, 7);
    writer.Quad(8, 9, 10, 11);
    // The fringe quads reuse the solid edge vertices of the bands, so the fade begins exactly on
    // the edge without a gap.
    writer.Quad(12, 13, 0, 1);
    writer.Quad(2, 3, 14, 15);
    writer.Quad(16, 4, 17, 6);
    writer.Quad(9, 18, 11, 19);
    EndShape(20, 42, nullptr, nullptr);
    // Each pie reserves a shape of its own, so this has to come after EndShape has closed the
    // body.
    if (r > 0.0f) {
        for (int k = 0; k < 4; ++k)
            FillPie(centres[k], color, color, r, rotation + starts[k], 90.0f);
    }
}

void Graphics2D::FillRoundedRect(const Rectangle<float>& rect, const ColorRGBA& color, float radius)
{
    // With no rounding, the plain rectangle is used, which also leaves out the soft edges.
    if (radius == 0.0f) {
        FillRect(rect, color);
        return;
    }
    FillRoundedBody(rect, color, radius, 0.0f, {0.0f, 0.0f});
}

void Graphics2D::FillRotatedRoundedRect(const Rectangle<float>& rect, const ColorRGBA& color, const Point2f& pivot,
                                        float radius, float turns)
{
    if (radius == 0.0f) {
        FillRotatedRect(rect, color, pivot, turns);
        return;
    }
    FillRoundedBody(rect, color, radius, turns, pivot);
}

// Draws four straight lines between the corner arcs, then the arcs. Only end points and corner
// centres are turned; DrawLine takes its direction from its two points, and DrawArc gets the turn
// through its start angle.
void Graphics2D::StrokeRoundedBody(const Rectangle<float>& rect, const ColorRGBA& color, float t, float r,
                                   float turns, const Point2f& pivot)
{
    const float x0 = rect.x;
    const float x1 = rect.x + rect.width;
    const float y0 = rect.y;
    const float y1 = rect.y + rect.height;
    // Consecutive pairs are the two ends of one straight edge, in the order top, bottom, left,
    // right. The drawing loop relies on this pairing.
    Point2f ends[8] = {{x0 + r, y0}, {x1 - r, y0}, {x0 + r, y1}, {x1 - r, y1},
                       {x0, y0 + r}, {x0, y1 - r}, {x1, y0 + r}, {x1, y1 - r}};
    Point2f centres[4] = {{x0 + r, y0 + r}, {x0 + r, y1 - r}, {x1 - r, y0 + r}, {x1 - r, y1 - r}};
    const float starts[4] = {180.0f, 90.0f, 270.0f, 0.0f};
    float rotation = 0.0f;
    if (turns != 0.0f) {
        const Point2f centre = {x0 + rect.width * pivot.x, y0 + rect.height * pivot.y};
        float sine = 0.0f;
        float cosine = 1.0f;
        sincosf(turns * 2.0f * kPi, &sine, &cosine);
        auto rotate = [&](Point2f& q) {
            const float dx = q.x - centre.x;
            const float dy = q.y - centre.y;
            q = {centre.x + dx * cosine - dy * sine, centre.y + dx * sine + dy * cosine};
        };
        for (Point2f& q : ends)
            rotate(q);
        for (Point2f& q : centres)
            rotate(q);
        rotation = 360.0f * turns;
        float minX = ends[0].x;
        float maxX = ends[0].x;
        float minY = ends[0].y;
        float maxY = ends[0].y;
        for (const Point2f* list : {static_cast<const Point2f*>(ends), static_cast<const Point2f*>(centres)}) {
            // The two arrays differ in length, so the count depends on which one is being walked:
            // 8 end points or 4 centres.
            for (int k = 0; k < (list == ends ? 8 : 4); ++k) {
                minX = std::min(minX, list[k].x);
                maxX = std::max(maxX, list[k].x);
                minY = std::min(minY, list[k].y);
                maxY = std::max(maxY, list[k].y);
            }
        }
        // The points lie on the outline itself, so the box is widened by t on each side to make
        // room for the stroke.
        if (IsClipped(minX - t + mTranslation.x, minY - t + mTranslation.y, maxX - minX + 2.0f * t,
                      maxY - minY + 2.0f * t))
            return;
    } else if (IsClippedRect(rect)) {
        return;
    }
    // Half the width is passed because DrawArc also makes its solid band only t / 2 wide. Both
    // therefore have to be changed together, or the straight and curved parts stop matching.
    for (int k = 0; k < 8; k += 2)
        DrawLine(ends[k], ends[k + 1], color, CAP_BUTT, t / 2.0f);
    // A line is centred on the edge, while the solid band of an arc lies inward from its radius,
    // so the radius is pushed out to line them up. With t = 2 and r = 10 the arc is solid from 9.5
    // to 10.5, and the line reaches 0.5 to either side of the edge, which is the same band.
    const float radius = t > 1.0f ? r + 0.5f : r + 0.33f;
    for (int k = 0; k < 4; ++k)
        DrawArc(centres[k], color, false, radius, t, rotation + starts[k], 90.0f);
}

void Graphics2D::DrawRoundedRect(const Rectangle<float>& rect, const ColorRGBA& color, float lineWidth, float radius)
{
    if (radius == 0.0f) {
        DrawRect(rect, color, lineWidth);
        return;
    }
    StrokeRoundedBody(rect, color, lineWidth, radius, 0.0f, {0.0f, 0.0f});
}

void Graphics2D::DrawRotatedRoundedRect(const Rectangle<float>& rect, const ColorRGBA& color, const Point2f& pivot,
                                        float lineWidth, float radius, float turns)
{
    if (radius == 0.0f) {
        DrawRotatedRect(rect, color, pivot, lineWidth, turns);
        return;
    }
    StrokeRoundedBody(rect, color, lineWidth, radius, turns, pivot);
}

// Each bracket is a quarter arc, continued by two straight pieces when length reaches past the
// radius. Length is measured from the corner of the rectangle, not from the end of the arc: with r
// = 4 and length 10, the straight pieces run from 4 to 10.
void Graphics2D::DrawRoundedCornerBrackets(const Rectangle<float>& rect, const ColorRGBA& color, float t, float r,
                                           float length)
{
    if (IsClippedRect(rect))
        return;
    // Square corners get brackets 6 long here, whatever length was passed.
    if (r == 0.0f) {
        DrawCornerBrackets(rect, color, t, 6.0f);
        return;
    }
    const float x = rect.x;
    const float y = rect.y;
    const float w = rect.width;
    const float h = rect.height;
    const float l = length;
    if (r < l) {
        const float half = t / 2.0f;
        DrawLine({x + r, y}, {x + l, y}, color, CAP_BUTT, half);
        DrawLine({x + r, y + h}, {x + l, y + h}, color, CAP_BUTT, half);
        DrawLine({x + w - l, y}, {x + w - r, y}, color, CAP_BUTT, half);
        DrawLine({x + w - l, y + h}, {x + w - r, y + h}, color, CAP_BUTT, half);
        DrawLine({x, y + r}, {x, y + l}, color, CAP_BUTT, half);
        DrawLine({x + w, y + r}, {x + w, y + l}, color, CAP_BUTT, half);
        DrawLine({x, y + h - l}, {x, y + h - r}, color, CAP_BUTT, half);
        DrawLine({x + w, y + h - l}, {x + w, y + h - r}, color, CAP_BUTT, half);
    }
    const float radius = t > 1.0f ? r + 0.5f : r + 0.33f;
    // Without straight pieces the arc ends are free, so they get a soft finish. When lines
    // continue the arc, the ends must stay plain, because a feather would overlap the line.
    const bool feathered = r >= l;
    DrawArc({x + r, y + r}, color, feathered, radius, t, 180.0f, 90.0f);
    DrawArc({x + r, y + h - r}, color, feathered, radius, t, 90.0f, 90.0f);
    DrawArc({x + w - r, y + r}, color, feathered, radius, t, 270.0f, 90.0f);
    DrawArc({x + w - r, y + h - r}, color, feathered, radius, t, 0.0f, 90.0f);
}

// Drop shadow.

void Graphics2D::DrawShadow(const Rectangle<float>& rect, float s)
{
    const ColorRGBA corner = {0.0f, 0.0f, 0.0f, 0.45f};
    const ColorRGBA edge = {0.0f, 0.0f, 0.0f, 0.5f};
    const ColorRGBA outer = {0.0f, 0.0f, 0.0f, 0.0f};
    const float x = rect.x;
    const float y = rect.y;
    const float w = rect.width;
    const float h = rect.height;
    // Only the pies need this test. At s = 0 the strips have no area, but a pie still adds its rim
    // of mPixelSize round the centre.
    if (s > 0.0f) {
        FillPie({x, y}, corner, outer, s, 180.0f, 90.0f);
        FillPie({x + w, y}, corner, outer, s, 270.0f, 90.0f);
        FillPie({x + w, y + h}, corner, outer, s, 0.0f, 90.0f);
        FillPie({x, y + h}, corner, outer, s, 90.0f, 90.0f);
    }
    // The dark end of each strip must lie against the rectangle. In the corner order of
    // FillRectGradient, that is the right-hand pair for the left strip and the bottom pair for the
    // top strip.
    FillRectGradient({x - s, y, s, h}, outer, edge, outer, edge);
    FillRectGradient({x + w, y, s, h}, edge, outer, edge, outer);
    FillRectGradient({x, y - s, w, s}, outer, outer, edge, edge);
    FillRectGradient({x, y + h, w, s}, edge, edge, outer, outer);
}

// Ellipses and circles.

void Graphics2D::FillEllipse(const Rectangle<float>& rect, const ColorRGBA& color, int32_t segments, int32_t start)
{
    if (IsClippedRect(rect) || segments < 0)
        return;
    const float rx = rect.width / 2.0f;
    const float ry = rect.height / 2.0f;
    const Point2f centre = {rect.x + rx, rect.y + ry};
    const int32_t limit = MaxSegments(mVertexCapacity, mIndexCapacity, 1, 2, 0, 9);
    int32_t n = segments;
    if (n == 0)
        n = ToCount(10.0f * FastSqrt(std::max(std::max(rx, ry), 0.0f)), limit);
    // A count given by the caller is capped too. The shape turns coarser instead of asking for
    // more than an empty batch can hold.
    n = std::min(n, limit);
    if (n <= 0)
        return;
    const uint32_t vertexCount = 2 * static_cast<uint32_t>(n) + 1;
    const uint32_t indexCount = 9 * static_cast<uint32_t>(n);
    Vertex* v = nullptr;
    uint16_t* i = nullptr;
    if (!BeginShape(vertexCount, indexCount, v, i))
        return;
    const ColorRGBA8 packed = PackColorRGBA8(color);
    const float p = mPixelSize;
    float stepSine = 0.0f;
    float stepCosine = 1.0f;
    // Sine and cosine are computed once for the step and once for the start. After that, each
    // direction is the previous one rotated by the step, which saves a trigonometric call per
    // point.
    sincosf(2.0f * kPi / static_cast<float>(n), &stepSine, &stepCosine);
    float dy = 0.0f;
    float dx = 1.0f;
    sincosf(StartAngle(start) * kPi / 180.0f, &dy, &dx);
    PutVertex(v[0], centre, packed);
    IndexWriter writer(i, mVertexCount);
    for (uint32_t k = 0; k < static_cast<uint32_t>(n); ++k) {
        PutVertex(v[1 + 2 * k], {centre.x + rx * dx, centre.y + ry * dy}, packed);
        PutVertex(v[2 + 2 * k], {centre.x + (rx + p) * dx, centre.y + (ry + p) * dy}, Transparent(packed));
        // The new dx is held aside because the next line still needs the old one to compute dy.
        const float nx = dx * stepCosine - dy * stepSine;
        dy = dx * stepSine + dy * stepCosine;
        dx = nx;
        // The last segment joins back to the first pair of vertices instead of a computed end
        // point, so the ring closes exactly even if the repeated rotation has drifted a little.
        const uint32_t next = (k + 1) % static_cast<uint32_t>(n);
        const uint32_t e0 = 1 + 2 * k;
        const uint32_t f0 = 2 + 2 * k;
        const uint32_t e1 = 1 + 2 * next;
        const uint32_t f1 = 2 + 2 * next;
        writer.Triangle(0, e0, e1);
        // Two triangles form the fringe piece between the solid rim (e0, e1) and the transparent
        // rim (f0, f1).
        writer.Triangle(f0, f1, e0);
        writer.Triangle(e0, f1, e1);
    }
    EndShape(vertexCount, indexCount, nullptr, nullptr);
}

void Graphics2D::FillCircle(const Point2f& centre, const ColorRGBA& color, int32_t segments, int32_t start,
                            float radius)
{
    FillEllipse({centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius}, color, segments, start);
}

// Writes the four vertices across a stroke at one direction, from inside to outside: transparent,
// solid, solid, transparent. The solid band reaches h inward from the radius, not half to each
// side. With rx = 20, h = 2 and a pixel size of 1, they lie at 17, 18, 20 and 21. The index loops
// of DrawEllipse and DrawArc depend on this order.
void Graphics2D::WriteStrokeRing(Vertex* v, const Point2f& centre, float rx, float ry, float h, float dx, float dy,
                                 ColorRGBA8 color) const
{
    const float p = mPixelSize;
    PutVertex(v[0], {centre.x + (rx - p - h) * dx, centre.y + (ry - p - h) * dy}, Transparent(color));
    PutVertex(v[1], {centre.x + (rx - h) * dx, centre.y + (ry - h) * dy}, color);
    PutVertex(v[2], {centre.x + rx * dx, centre.y + ry * dy}, color);
    PutVertex(v[3], {centre.x + (rx + p) * dx, centre.y + (ry + p) * dy}, Transparent(color));
}

// Works like FillEllipse but without a centre vertex: each segment adds one group of four
// vertices, and three quads join it to the next group. The solid band lies inside the outline and
// is lineWidth / 2 wide, since that half is what WriteStrokeRing receives as h.
void Graphics2D::DrawEllipse(const Rectangle<float>& rect, const ColorRGBA& color, int32_t segments, int32_t start,
                             float lineWidth)
{
    if (IsClippedRect(rect) || segments < 0)
        return;
    const float rx = rect.width / 2.0f;
    const float ry = rect.height / 2.0f;
    const Point2f centre = {rect.x + rx, rect.y + ry};
    const int32_t limit = MaxSegments(mVertexCapacity, mIndexCapacity, 0, 4, 0, 18);
    int32_t n = segments;
    if (n == 0)
        n = ToCount(std::roundf(10.0f * FastSqrt(std::max(std::max(rx, ry), 0.0f))), limit);
    n = std::min(n, limit);
    if (n <= 0)
        return;
    const uint32_t count = static_cast<uint32_t>(n);
    Vertex* v = nullptr;
    uint16_t* i = nullptr;
    if (!BeginShape(4 * count, 18 * count, v, i))
        return;
    const ColorRGBA8 packed = PackColorRGBA8(color);
    float stepSine = 0.0f;
    float stepCosine = 1.0f;
    sincosf(2.0f * kPi / static_cast<float>(n), &stepSine, &stepCosine);
    float dy = 0.0f;
    float dx = 1.0f;
    sincosf(StartAngle(start) * kPi / 180.0f, &dy, &dx);
    IndexWriter writer(i, mVertexCount);
    for (uint32_t k = 0; k < count; ++k) {
        WriteStrokeRing(v + 4 * k, centre, rx, ry, lineWidth / 2.0f, dx, dy, packed);
        const float nx = dx * stepCosine - dy * stepSine;
        dy = dx * stepSine + dy * stepCosine;
        dx = nx;
        const uint32_t a = 4 * k;
        // Wraps to group 0 after the last segment, which closes the stroke on its own first
        // vertices.
        const uint32_t b = 4 * ((k + 1) % count);
        for (uint32_t j = 0; j < 3; ++j)
            writer.Quad(a + j, a + j + 1, b + j, b + j + 1);
    }
    EndShape(4 * count, 18 * count, nullptr, nullptr);
}

void Graphics2D::DrawCircle(const Point2f& centre, const ColorRGBA& color, int32_t segments, int32_t start,
                            float radius, float lineWidth)
{
    DrawEllipse({centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius}, color, segments, start,
                lineWidth);
}

// Pie sectors and arcs.

void Graphics2D::FillPie(const Point2f& centre, const ColorRGBA& innerColor, const ColorRGBA& outerColor, float r,
                         float startAngle, float sweepAngle)
{
    const int32_t limit = MaxSegments(mVertexCapacity, mIndexCapacity, 1, 2, 0, 9);
    // The full-circle count is scaled by the share of the circle covered. For r = 100 and a sweep
    // of 90, that is 10 * 0.25 * 10 = about 25 points. A negative sweep gives a negative value
    // here and so falls back to the minimum of 6.
    const float a = FastSqrt(std::max(r, 0.0f)) * (sweepAngle * kPi / 180.0f) / (2.0f * kPi) * 10.0f;
    const int32_t k = std::min(a > 6.0f ? ToCount(a, limit) : 6, limit);
    // k counts points, not segments, and the step below divides by k - 1, so fewer than two points
    // cannot be drawn.
    if (k < 2)
        return;
    const uint32_t points = static_cast<uint32_t>(k);
    const uint32_t vertexCount = 2 * points + 1;
    const uint32_t indexCount = 9 * (points - 1);
    Vertex* v = nullptr;
    uint16_t* i = nullptr;
    if (!BeginShape(vertexCount, indexCount, v, i))
        return;
    const ColorRGBA8 inner = PackColorRGBA8(innerColor);
    const ColorRGBA8 outer = PackColorRGBA8(outerColor);
    const float p = mPixelSize;
    float stepSine = 0.0f;
    float stepCosine = 1.0f;
    sincosf(sweepAngle / static_cast<float>(k - 1) * kPi / 180.0f, &stepSine, &stepCosine);
    float dy = 0.0f;
    float dx = 1.0f;
    sincosf(startAngle * kPi / 180.0f, &dy, &dx);
    PutVertex(v[0], centre, inner);
    IndexWriter writer(i, mVertexCount);
    for (uint32_t j = 0; j < points; ++j) {
        PutVertex(v[1 + 2 * j], {centre.x + r * dx, centre.y + r * dy}, outer);
        PutVertex(v[2 + 2 * j], {centre.x + (r + p) * dx, centre.y + (r + p) * dy}, Transparent(outer));
        const float nx = dx * stepCosine - dy * stepSine;
        dy = dx * stepSine + dy * stepCosine;
        dx = nx;
        // The last point only closes the previous segment. That is why there are 9 * (points - 1)
        // indices.
        if (j + 1 < points) {
            writer.Triangle(0, 1 + 2 * j, 3 + 2 * j);
            writer.Triangle(2 + 2 * j, 4 + 2 * j, 1 + 2 * j);
            writer.Triangle(1 + 2 * j, 4 + 2 * j, 3 + 2 * j);
        }
    }
    EndShape(vertexCount, indexCount, nullptr, nullptr);
}

void Graphics2D::FillSectorGradient(const Point2f& centre, const ColorRGBA& innerColor, const ColorRGBA& outerColor,
                                    float radius, float startAngle, float sweepAngle)
{
    // FillPie itself accepts a radius of 0 and would still draw a dot as large as its fringe. The
    // negated test rejects NaN as well.
    if (!(radius > 0.0f))
        return;
    FillPie(centre, innerColor, outerColor, radius, startAngle, sweepAngle);
}

void Graphics2D::FillSector(const Point2f& centre, const ColorRGBA& color, float radius, float startAngle,
                            float sweepAngle)
{
    FillSectorGradient(centre, color, color, radius, startAngle, sweepAngle);
}

// An open stroke along a circle, made of the same groups of four as DrawEllipse. With
// featheredEnds, two more groups follow the regular ones, placed just beyond the start and the
// end, and fade the stroke out lengthwise.
void Graphics2D::DrawArc(const Point2f& centre, const ColorRGBA& color, bool featheredEnds, float r, float t,
                         float startAngle, float sweepAngle)
{
    const uint32_t extra = featheredEnds ? 2 : 0;
    // The two feather groups are counted as fixed cost, so an arc that is cut down to the limit
    // still has room for them.
    const int32_t limit = MaxSegments(mVertexCapacity, mIndexCapacity, 4 * extra, 4, 18 * extra, 18);
    const float a = FastSqrt(std::max(r, 0.0f)) * (sweepAngle * kPi / 180.0f) / (2.0f * kPi) * 10.0f;
    const int32_t k = std::min(a > 2.0f ? ToCount(a, limit) : 2, limit);
    if (k < 2)
        return;
    const uint32_t points = static_cast<uint32_t>(k);
    const uint32_t vertexCount = 4 * (points + extra);
    const uint32_t indexCount = 18 * (points - 1 + extra);
    Vertex* v = nullptr;
    uint16_t* i = nullptr;
    if (!BeginShape(vertexCount, indexCount, v, i))
        return;
    const ColorRGBA8 packed = PackColorRGBA8(color);
    const float h = t / 2.0f;
    float stepSine = 0.0f;
    float stepCosine = 1.0f;
    sincosf(sweepAngle / static_cast<float>(k - 1) * kPi / 180.0f, &stepSine, &stepCosine);
    float dy = 0.0f;
    float dx = 1.0f;
    sincosf(startAngle * kPi / 180.0f, &dy, &dx);
    IndexWriter writer(i, mVertexCount);
    Point2f firstDirection = {dx, dy};
    Point2f lastDirection = {dx, dy};
    for (uint32_t j = 0; j < points; ++j) {
        WriteStrokeRing(v + 4 * j, centre, r, r, h, dx, dy, packed);
        // Saved before the direction is advanced. After the loop dx and dy point one step past the
        // end of the arc.
        lastDirection = {dx, dy};
        const float nx = dx * stepCosine - dy * stepSine;
        dy = dx * stepSine + dy * stepCosine;
        dx = nx;
        if (j + 1 < points) {
            for (uint32_t q = 0; q < 3; ++q)
                writer.Quad(4 * j + q, 4 * j + q + 1, 4 * j + 4 + q, 4 * j + 5 + q);
        }
    }
    if (featheredEnds) {
        // Travel is clockwise for a positive sweep: along (-sin, cos) of the point's angle.
        const float sense = sweepAngle < 0.0f ? -1.0f : 1.0f;
        const float p = mPixelSize;
        // Both offsets point away from the arc along its tangent. For a start at angle 0 and a
        // positive sweep, the direction is (1, 0) and travel goes down, so back is (0, -p), one
        // step up. The sign flips both for a negative sweep.
        const Point2f back = {firstDirection.y * sense * p, -firstDirection.x * sense * p};
        const Point2f ahead = {-lastDirection.y * sense * p, lastDirection.x * sense * p};
        // Feather groups sit behind the regular ones. With 25 points the last regular group starts
        // at vertex 96, the start feather at 100 and the end feather at 104.
        const uint32_t startGroup = 4 * points;
        const uint32_t endGroup = startGroup + 4;
        const uint32_t lastGroup = 4 * (points - 1);
        for (uint32_t q = 0; q < 4; ++q) {
            // Copies a finished vertex instead of calling PutVertex, because its position already
            // includes the translation and would otherwise be shifted twice.
            Vertex moved = v[q];
            moved.x += back.x;
            moved.y += back.y;
            moved.color.a = 0;
            v[startGroup + q] = moved;
            moved = v[lastGroup + q];
            moved.x += ahead.x;
            moved.y += ahead.y;
            moved.color.a = 0;
            v[endGroup + q] = moved;
        }
        for (uint32_t q = 0; q < 3; ++q) {
            writer.Quad(startGroup + q, startGroup + q + 1, q, q + 1);
            writer.Quad(lastGroup + q, lastGroup + q + 1, endGroup + q, endGroup + q + 1);
        }
    }
    EndShape(vertexCount, indexCount, nullptr, nullptr);
}

// Lines, quadrilaterals and triangles.

void Graphics2D::DrawLine(const Point2f& a, const Point2f& b, const ColorRGBA& color, int32_t cap, float t)
{
    // For very thin lines, a soft end replaces the half discs, whose radius would be under 0.15.
    if (cap == CAP_ROUND && t < 0.3f)
        cap = CAP_FEATHERED;
    if (cap != CAP_BUTT && cap != CAP_FEATHERED && cap != CAP_ROUND)
        return;
    const float h = t / 2.0f;
    const float p = mPixelSize;
    const Point2f d = Sub(b, a);
    const float squared = d.x * d.x + d.y * d.y;
    // Coinciding end points give 0 instead of a division by zero. The normal then vanishes and the
    // strip has no area, although round caps still draw their two half discs.
    const float inverse = squared > 0.0f ? FastInvSqrt(squared) : 0.0f;
    const Point2f normal = {d.y * inverse, -d.x * inverse};
    const uint32_t vertexCount = cap == CAP_FEATHERED ? 12 : 8;
    const uint32_t indexCount = cap == CAP_FEATHERED ? 42 : 18;
    Vertex* v = nullptr;
    uint16_t* i = nullptr;
    if (!BeginShape(vertexCount, indexCount, v, i))
        return;
    const ColorRGBA8 packed = PackColorRGBA8(color);
    const ColorRGBA8 clear = Transparent(packed);
    // Offsets along the normal. With t = 4 and a pixel size of 1 they are -3, -2, 2 and 3, so
    // vertices 0 to 3 cross the line at a and 4 to 7 cross it at b in the same order.
    const float offsets[4] = {-(h + p), -h, h, h + p};
    for (int k = 0; k < 4; ++k) {
        const ColorRGBA8 c = (k == 0 || k == 3) ? clear : packed;
        PutVertex(v[k], Add(a, Scale(normal, offsets[k])), c);
        PutVertex(v[4 + k], Add(b, Scale(normal, offsets[k])), c);
    }
    IndexWriter writer(i, mVertexCount);
    for (uint32_t k = 0; k < 3; ++k)
        writer.Quad(k, k + 1, 4 + k, 5 + k);
    if (cap == CAP_FEATHERED) {
        // One step of mPixelSize in the direction of the line. Vertices 8 and 9 lie that far
        // before a, and 10 and 11 that far beyond b.
        const Point2f along = Scale(d, inverse * p);
        PutVertex(v[8], Sub(Add(a, Scale(normal, -(h + p))), along), clear);
        PutVertex(v[9], Sub(Add(a, Scale(normal, h + p)), along), clear);
        PutVertex(v[10], Add(Add(b, Scale(normal, -(h + p))), along), clear);
        PutVertex(v[11], Add(Add(b, Scale(normal, h + p)), along), clear);
        // A fan from the end edge (fringe, body, body, fringe) out to the two moved corners.
        writer.Triangle(8, 0, 1);
        writer.Triangle(8, 1, 9);
        writer.Triangle(9, 1, 2);
        writer.Triangle(9, 2, 3);
        writer.Triangle(10, 4, 5);
        writer.Triangle(10, 5, 11);
        writer.Triangle(11, 5, 6);
        writer.Triangle(11, 6, 7);
    }
    EndShape(vertexCount, indexCount, nullptr, nullptr);
    if (cap == CAP_ROUND && h > 0.0f) {
        // Finds the angle at which the half disc behind a begins. For a line going right, this is
        // atan2(length, 0) = 90 degrees, so the cap at a sweeps from 90 (down) through 180 (left)
        // to 270 (up), and the cap at b covers the other half.
        const float start = Degrees(std::atan2(b.x - a.x, a.y - b.y));
        FillPie(a, color, color, h, start, 180.0f);
        FillPie(b, color, color, h, start + 180.0f, 180.0f);
    }
}

// Takes the points in order round the outline, unlike the row order of IndexWriter::Quad. The
// shape is split along p0 to p2, so that diagonal has to lie inside it. Edges have no fringe.
void Graphics2D::FillQuad(const Point2f& p0, const Point2f& p1, const Point2f& p2, const Point2f& p3,
                          const ColorRGBA& color)
{
    Vertex* v = nullptr;
    uint16_t* i = nullptr;
    if (!BeginShape(4, 6, v, i))
        return;
    const ColorRGBA8 packed = PackColorRGBA8(color);
    PutVertex(v[0], p0, packed);
    PutVertex(v[1], p1, packed);
    PutVertex(v[2], p2, packed);
    PutVertex(v[3], p3, packed);
    IndexWriter writer(i, mVertexCount);
    writer.Triangle(0, 1, 2);
    writer.Triangle(0, 2, 3);
    EndShape(4, 6, nullptr, nullptr);
}

// Adds a soft border by moving each edge outward and joining the moved edges at their crossings.
// The points may be given in either winding order.
void Graphics2D::FillTriangle(const Point2f& p0, const Point2f& p1, const Point2f& p2, const ColorRGBA& color)
{
    const Point2f points[3] = {p0, p1, p2};
    // Twice the signed area; its sign tells the winding order. For (0,0), (10,0), (0,10) it is
    // 100, and the first edge gets the offset (0, -p), away from the third point. With the reverse
    // order the sign flips, so the offsets still point outward.
    const float winding = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
    const float outward = (winding < 0.0f ? -1.0f : 1.0f) * mPixelSize;
    // normals[k]: the outward offset of the edge from point k to point k + 1.
    Point2f normals[3];
    for (int k = 0; k < 3; ++k) {
        const Point2f d = Normalize(Sub(points[(k + 1) % 3], points[k]));
        normals[k] = {d.y * outward, -d.x * outward};
    }
    // fringe[k]: the crossing of the two edges at point k, each moved out.
    Point2f fringe[3];
    for (int k = 0; k < 3; ++k) {
        // Edge k starts at point k, so the two edges meeting there are edge previous and edge k.
        // Crossing the moved lines keeps the border equally wide along both edges, and at a sharp
        // corner the fringe point lies further out than p.
        const int previous = (k + 2) % 3;
        const int next = (k + 1) % 3;
        IntersectLines(Add(points[previous], normals[previous]), Add(points[k], normals[previous]),
                       Add(points[k], normals[k]), Add(points[next], normals[k]), fringe[k]);
    }
    Vertex* v = nullptr;
    uint16_t* i = nullptr;
    if (!BeginShape(6, 21, v, i))
        return;
    const ColorRGBA8 packed = PackColorRGBA8(color);
    PutVertex(v[0], p0, packed);
    PutVertex(v[1], p1, packed);
    PutVertex(v[2], p2, packed);
    // The fringe is stored one place on: vertex 3 belongs to p1, 4 to p2 and 5 to p0. The
    // triangles below rely on this shift.
    PutVertex(v[3], fringe[1], Transparent(packed));
    PutVertex(v[4], fringe[2], Transparent(packed));
    PutVertex(v[5], fringe[0], Transparent(packed));
    IndexWriter writer(i, mVertexCount);
    writer.Triangle(0, 1, 2);
    // Two triangles for each edge make up the border. Edge p0 to p1, for example, is covered by
    // (0, 3, 1) here and by (5, 3, 0) at the end, which closes the ring.
    writer.Triangle(0, 3, 1);
    writer.Triangle(3, 4, 1);
    writer.Triangle(1, 4, 2);
    writer.Triangle(4, 5, 2);
    writer.Triangle(2, 5, 0);
    writer.Triangle(5, 3, 0);
    EndShape(6, 21, nullptr, nullptr);
}

} // namespace v
