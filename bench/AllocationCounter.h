#pragma once

#include <cstdint>

// Heap allocations made by the calling thread while counting is on, through the replaced operators new
// and delete that a benchmark links with this file; other threads (drivers, watchers) are not counted.
namespace zt::bench {

void CountAllocations(bool on);
void ResetAllocationCount();
uint64_t GetAllocationCount();

} // namespace zt::bench
