/*
 * Finds where two lines or two segments meet. Both public functions pass their four points to
 * Intersect, which tells coincident, parallel and crossing pairs apart and gives the crossing as
 * fractions ua of p1-p2 and ub of p3-p4. Along then turns ua into a point; the segment version
 * first checks that both fractions lie within the segments.
 */
#include "v/core/math/v_Geometry.h"

namespace v {

namespace {

constexpr float kEpsilon = 1e-6f;

bool IsZero(float value)
{
    return value >= -kEpsilon && value <= kEpsilon;
}

enum class Crossing { kCoincident, kParallel, kCrossing };

Crossing Intersect(const Point2f& p1, const Point2f& p2, const Point2f& p3, const Point2f& p4, float& ua, float& ub)
{
    // The cross product of the two directions, zero when they are parallel. For (0,0)-(4,0) and
    // (1,-1)-(1,3), d is 16 and na and nb are 4, so ua and ub are 0.25 and the lines cross at
    // (1,0).
    const float d = (p4.y - p3.y) * (p2.x - p1.x) - (p4.x - p3.x) * (p2.y - p1.y);
    const float na = (p4.x - p3.x) * (p1.y - p3.y) - (p4.y - p3.y) * (p1.x - p3.x);
    const float nb = (p2.x - p1.x) * (p1.y - p3.y) - (p2.y - p1.y) * (p1.x - p3.x);
    // Must come before the parallel test, since d is near zero in both cases. Neither case sets ua
    // or ub.
    if (IsZero(na) && IsZero(nb) && IsZero(d))
        return Crossing::kCoincident;
    if (IsZero(d))
        return Crossing::kParallel;
    ua = na / d;
    ub = nb / d;
    return Crossing::kCrossing;
}

Point2f Midpoint(const Point2f& a, const Point2f& b)
{
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
}

Point2f Along(const Point2f& p1, const Point2f& p2, float u)
{
    return {p1.x + u * (p2.x - p1.x), p1.y + u * (p2.y - p1.y)};
}

} // namespace

bool IntersectLines(const Point2f& p1, const Point2f& p2, const Point2f& p3, const Point2f& p4, Point2f& out)
{
    float ua = 0.0f;
    float ub = 0.0f;
    switch (Intersect(p1, p2, p3, p4, ua, ub)) {
    case Crossing::kCoincident:
        out = Midpoint(p1, p2);
        return true;
    case Crossing::kParallel:
        out = Midpoint(p1, p2);
        return false;
    case Crossing::kCrossing:
        break;
    }
    out = Along(p1, p2, ua);
    return true;
}

bool IntersectLineSegments(const Point2f& p1, const Point2f& p2, const Point2f& p3, const Point2f& p4, Point2f& out)
{
    float ua = 0.0f;
    float ub = 0.0f;
    switch (Intersect(p1, p2, p3, p4, ua, ub)) {
    case Crossing::kCoincident:
        out = Midpoint(p1, p2);
        return true;
    case Crossing::kParallel:
        out = Midpoint(p1, p2);
        return false;
    case Crossing::kCrossing:
        break;
    }
    // Fractions 0 and 1 are the end points and count as inside, so segments that cross exactly at
    // an end meet.
    if (ua < 0.0f || ua > 1.0f || ub < 0.0f || ub > 1.0f) {
        out = {0.0f, 0.0f};
        return false;
    }
    out = Along(p1, p2, ua);
    return true;
}

} // namespace v
