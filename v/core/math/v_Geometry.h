#pragma once

#include <cstdint>

namespace v {

struct Point2f {
    float x = 0.0f;
    float y = 0.0f;
};

// An axis-aligned rectangle: top-left corner and size.
template <class T>
struct Rectangle {
    T x = 0;
    T y = 0;
    T width = 0;
    T height = 0;

    bool operator==(const Rectangle&) const = default;
};

// Placement of a view in its layout cell: 0 the layout's default, 1 start, 2 centre, 3 end.
struct Alignment {
    int32_t h = 0;
    int32_t v = 0;
};

// Sizing of a view per axis: mode 0 the layout's default, 1 fixed, 2 fill, 3 wrap; values are weights.
struct Sizing {
    int32_t modeH = 0;
    int32_t modeV = 0;
    float valueH = 0.0f;
    float valueV = 0.0f;
};

// The crossing of the infinite lines p1-p2 and p3-p4. Parallel lines give the midpoint of p1 and p2
// and false; coincident lines give that midpoint and true.
bool IntersectLines(const Point2f& p1, const Point2f& p2, const Point2f& p3, const Point2f& p4, Point2f& out);
// The same for the segments; segments that do not reach each other give (0, 0) and false.
bool IntersectLineSegments(const Point2f& p1, const Point2f& p2, const Point2f& p3, const Point2f& p4, Point2f& out);

} // namespace v
