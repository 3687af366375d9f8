#pragma once

#include <cstdint>

namespace v {

// Primitive codes of a draw; project files store them by name in this order.
enum class PrimitiveType : int32_t {
    POINTS = 0,
    LINES = 1,
    LINE_STRIP = 2,
    TRIANGLES = 3,
    TRIANGLE_STRIP = 4,
    TRIANGLE_FAN = 5,
    PATCHES = 6,
};

// Length of every table indexed by a primitive type.
inline constexpr int32_t PRIMITIVE_COUNT = 7;

} // namespace v
