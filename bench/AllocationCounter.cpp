/*
 * Replaces the global operators new and delete so that heap allocations can be counted per
 * measured section. Every replaced new goes through Allocate, which adds to one shared total only
 * if the calling thread has switched counting on. A caller resets the total, switches counting on,
 * runs its work, switches it off and reads the total.
 */
#include "bench/AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> sAllocations{0};
thread_local bool tCounting = false;

void* Allocate(std::size_t size, std::size_t alignment)
{
    // The request is counted before memory is obtained, so one that fails counts too. Relaxed
    // order is enough because the total orders no other data.
    if (tCounting)
        sAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the throwing operators would turn into bad_alloc.
    if (size == 0)
        size = 1;
    // aligned_alloc gets a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128.
    // The plain operators pass 0 and so take malloc.
    return alignment > alignof(std::max_align_t)
               ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
               : std::malloc(size);
}

} // namespace

namespace zt::bench {

void CountAllocations(bool on)
{
    // Changes the calling thread's flag only; the total stays as it is.
    tCounting = on;
}

void ResetAllocationCount()
{
    sAllocations.store(0);
}

uint64_t GetAllocationCount()
{
    return sAllocations.load();
}

} // namespace zt::bench

void* operator new(std::size_t size)
{
    if (void* p = Allocate(size, 0))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = Allocate(size, 0))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* p = Allocate(size, static_cast<std::size_t>(alignment)))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    if (void* p = Allocate(size, static_cast<std::size_t>(alignment)))
        return p;
    throw std::bad_alloc();
}
// A failure reaches the caller as null instead of an exception.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0); }
// The replacements pair with the allocator above; GCC cannot see that and warns about free after new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// free also takes back aligned_alloc memory, so the alignment is not needed here.
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
