#pragma once

// The most heap that all threads together held at once while one input ran, above what they held when it
// began: decoders allocate on threads of their own. The sanitizer's allocator calls the hooks for every
// allocation and release.
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zt_fuzz {

class HeapPeak {
public:
    // Once, before the first input.
    static void Install() { __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree); }
    // Counts from what is held now.
    static void Start()
    {
        sBase = sLive.load();
        sPeak.store(sBase);
    }
    static int64_t Bytes() { return sPeak.load() - sBase; }

private:
    static void OnMalloc(const volatile void*, size_t size)
    {
        const int64_t live =
            sLive.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) + static_cast<int64_t>(size);
        int64_t peak = sPeak.load(std::memory_order_relaxed);
        while (live > peak && !sPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
        }
    }

    static void OnFree(const volatile void* pointer)
    {
        if (pointer)
            sLive.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer))),
                            std::memory_order_relaxed);
    }

    static inline std::atomic<int64_t> sLive{0};
    static inline std::atomic<int64_t> sPeak{0};
    static inline int64_t sBase = 0;
};

// The most heap one input held and the longest one took, told at the end of a run.
struct Costliest {
    void Add(int64_t bytes, double seconds)
    {
        mBytes = std::max(mBytes, bytes);
        mSeconds = std::max(mSeconds, seconds);
    }
    void Tell(const char* target) const
    {
        std::fprintf(stderr, "%s: largest input peak %.2f MiB, slowest input %.3f s\n", target,
                     static_cast<double>(mBytes) / (1 << 20), mSeconds);
    }
    int64_t mBytes = 0;
    double mSeconds = 0.0;
};

} // namespace zt_fuzz
