#pragma once

// What the frame benchmarks of the whole program report: durations in milliseconds and their medians.
#include <algorithm>
#include <chrono>
#include <vector>

namespace zt::bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace zt::bench
