#pragma once

#include "v/core/events/v_Event.h"

#include <Poco/Logger.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace v {

// The queue that socket and OSC events are bound to when they are made: the application's deferred-event
// queue, set at start-up and cleared before that queue is destroyed.
void SetNetworkEventQueue(EventQueue* queue);
EventQueue* GetNetworkEventQueue();

// Bounds what one socket leaves waiting on a deferred event, so that a peer sending faster than the main
// thread drains cannot grow memory without limit. Direct events never hold anything back.
class DeliveryLimit {
public:
    static constexpr size_t kMaxPending = 4096;

    explicit DeliveryLimit(Poco::Logger& logger) : mLogger(logger) {}

    template <class T>
    void Notify(Event<T>& event, void* sender, T arg)
    {
        if (event.GetPendingCount() >= kMaxPending) {
            Dropped();
            return;
        }
        Resumed();
        event.Notify(sender, std::move(arg));
    }

    uint64_t GetDroppedCount() const { return mDropped.load(); }

private:
    void Dropped();
    void Resumed();

    Poco::Logger& mLogger;
    std::atomic<uint64_t> mDropped{0};
    uint64_t mDroppedInRun = 0; // touched by the producing thread only
};

} // namespace v
