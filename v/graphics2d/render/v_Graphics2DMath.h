#pragma once

// Arithmetic shared by the 2D drawing operations.
#include "v/core/math/v_Geometry.h"
#include "v/graphics2d/render/v_Graphics2D.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace v::g2d {

inline constexpr float kPi = 3.14159265358979f;

// One Newton step from the bit-trick estimate: about 0.2 % short, which some segment counts depend on.
inline float FastInvSqrt(float r)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &r, sizeof(bits));
    bits = 0x5F375A86u - (bits >> 1);
    float y = 0.0f;
    std::memcpy(&y, &bits, sizeof(y));
    return y * (1.5f - 0.5f * r * y * y);
}

inline float FastSqrt(float r)
{
    return 1.0f / FastInvSqrt(r);
}

// Truncates towards zero; NaN gives 0 and values beyond the int range its ends.
inline int32_t ToInt(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483520.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A count from a float: NaN and non-positive values give 0, large ones the limit.
inline int32_t ToCount(float value, int32_t limit)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= static_cast<float>(limit))
        return limit;
    return static_cast<int32_t>(value);
}

inline Point2f Add(const Point2f& a, const Point2f& b)
{
    return {a.x + b.x, a.y + b.y};
}

inline Point2f Sub(const Point2f& a, const Point2f& b)
{
    return {a.x - b.x, a.y - b.y};
}

inline Point2f Scale(const Point2f& a, float s)
{
    return {a.x * s, a.y * s};
}

inline float Length(const Point2f& a)
{
    return std::sqrt(a.x * a.x + a.y * a.y);
}

// The unit vector along a; the zero vector for a zero (or non-finite) length.
inline Point2f Normalize(const Point2f& a)
{
    const float length = Length(a);
    if (!(length > 0.0f) || !std::isfinite(length))
        return {0.0f, 0.0f};
    return {a.x / length, a.y / length};
}

// p moved towards q by d.
inline Point2f MoveTowards(const Point2f& p, const Point2f& q, float d)
{
    return Add(p, Scale(Normalize(Sub(q, p)), d));
}

inline float Degrees(float radians)
{
    return radians * 180.0f / kPi;
}

// The angle in degrees of an ellipse's first vertex: 1 right, 2 down, 3 left, anything else up.
inline float StartAngle(int32_t start)
{
    switch (start) {
    case 1:
        return 0.0f;
    case 2:
        return 90.0f;
    case 3:
        return 180.0f;
    default:
        return 270.0f;
    }
}

// Fringe vertices repeat their colour with alpha 0.
inline ColorRGBA8 Transparent(ColorRGBA8 color)
{
    color.a = 0;
    return color;
}

// Writes triangles as vertex numbers of the current shape, offset by the vertices already batched.
class IndexWriter {
public:
    IndexWriter(uint16_t* indices, uint32_t base) : mIndices(indices), mBase(base) {}

    void Triangle(uint32_t a, uint32_t b, uint32_t c)
    {
        *mIndices++ = static_cast<uint16_t>(mBase + a);
        *mIndices++ = static_cast<uint16_t>(mBase + b);
        *mIndices++ = static_cast<uint16_t>(mBase + c);
    }
    // The quad between edge a-b and the edge c-d beside it (same direction).
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        Triangle(a, b, c);
        Triangle(c, b, d);
    }

private:
    uint16_t* mIndices;
    uint32_t mBase;
};

} // namespace v::g2d
