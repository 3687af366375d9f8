#pragma once

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace zt::test {

// Loops that never wait, as long as this lives: other work on a shared machine. One on every processor, or one
// pinned to each of the processors given.
class BusyLoops {
public:
    BusyLoops()
    {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            mThreads.emplace_back([this] { Spin(); });
    }
    explicit BusyLoops(const cpu_set_t& processors)
    {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &processors))
                continue;
            mThreads.emplace_back([this, cpu] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
                Spin();
            });
        }
    }
    ~BusyLoops()
    {
        mStop.store(true);
        for (std::thread& thread : mThreads)
            thread.join();
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    void Spin()
    {
        while (!mStop.load(std::memory_order_relaxed)) {
        }
    }

    std::atomic<bool> mStop{false};
    std::vector<std::thread> mThreads;
};

// The first two processors the calling thread may run on.
inline cpu_set_t FirstTwoProcessors(int& count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof(allowed), &allowed);
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    count = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && count < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++count;
        }
    }
    return chosen;
}

} // namespace zt::test
