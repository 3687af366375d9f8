#pragma once

namespace v {

// A colour as four floats, normally 0 to 1; alpha 1 is opaque.
struct ColorRGBA {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

} // namespace v
