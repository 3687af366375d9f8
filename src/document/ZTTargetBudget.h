#pragma once

#include "v/gpu/textures/v_TextureFormat.h"

#include <cstdint>

// The memory that the render targets of the open documents' passes may take together. A render pass
// reserves what its targets can take before it may draw into them; one that does not fit is disabled and
// holds no target, so a small file can never make the program take gigabytes. Main thread only.
class ZTTargetBudget {
public:
    static constexpr uint64_t MEBIBYTE = 1024 * 1024;
    static constexpr uint64_t DEFAULT_LIMIT = 1024 * MEBIBYTE;

    explicit ZTTargetBudget(uint64_t limit = DEFAULT_LIMIT) : mLimit(limit) {}

    // What a render pass's targets take at their largest: the colour texture and the two of its history
    // ring in the colour format, and the 16-bit depth texture. Formats without a plain pixel size count
    // as the widest colour format.
    static uint64_t TargetBytes(uint32_t width, uint32_t height, v::TextureFormat format);

    // False, and nothing taken, when the bytes do not fit beside what is reserved.
    bool Reserve(uint64_t bytes);
    void Release(uint64_t bytes);

    uint64_t GetLimit() const { return mLimit; }
    uint64_t GetReserved() const { return mReserved; }
    // A lower limit takes nothing back: it holds for the reservations that follow.
    void SetLimit(uint64_t limit) { mLimit = limit; }

private:
    uint64_t mLimit;
    uint64_t mReserved = 0;
};
