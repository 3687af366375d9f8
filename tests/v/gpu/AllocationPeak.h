#pragma once
// The most the calling thread holds on the heap at once while it is watched, above what it held when the
// watch began: what one decode takes, whatever takes it. The sanitizer's allocator tells hooks of every
// allocation and release; a build without the sanitizer counts nothing.

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define ZT_COUNTS_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZT_COUNTS_ALLOCATIONS 1
#endif
#endif

#if defined(ZT_COUNTS_ALLOCATIONS)
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}
#endif

namespace zt_images {

class AllocationPeak {
public:
    AllocationPeak()
    {
        Install();
        sCounters = Counters{true, 0, 0};
    }
    ~AllocationPeak() { sCounters.watching = false; }
    AllocationPeak(const AllocationPeak&) = delete;
    AllocationPeak& operator=(const AllocationPeak&) = delete;

    // Bytes so far; always 0 where nothing is counted.
    uint64_t Bytes() const { return static_cast<uint64_t>(sCounters.peak); }
    static constexpr bool IsCounted()
    {
#if defined(ZT_COUNTS_ALLOCATIONS)
        return true;
#else
        return false;
#endif
    }

private:
    // Plain data, so that the hooks reach it without an allocation of their own.
    struct Counters {
        bool watching;
        int64_t held;
        int64_t peak;
    };
    static inline thread_local Counters sCounters{};

#if defined(ZT_COUNTS_ALLOCATIONS)
    static void OnMalloc(const volatile void*, size_t size)
    {
        if (!sCounters.watching)
            return;
        sCounters.held += static_cast<int64_t>(size);
        if (sCounters.held > sCounters.peak)
            sCounters.peak = sCounters.held;
    }
    static void OnFree(const volatile void* pointer)
    {
        if (sCounters.watching && pointer)
            sCounters.held -= static_cast<int64_t>(__sanitizer_get_allocated_size(pointer));
    }
    static void Install()
    {
        static const bool sInstalled = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
        (void)sInstalled;
    }
#else
    static void Install() {}
#endif
};

} // namespace zt_images
