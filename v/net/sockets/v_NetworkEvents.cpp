/*
 * Holds one process-wide queue pointer, null until set and atomic so that threads can share it.
 */
#include "v/net/sockets/v_NetworkEvents.h"

#include <atomic>

namespace v {

namespace {
std::atomic<EventQueue*> sNetworkEventQueue{nullptr};
}

void SetNetworkEventQueue(EventQueue* queue)
{
    sNetworkEventQueue.store(queue);
}

EventQueue* GetNetworkEventQueue()
{
    return sNetworkEventQueue.load();
}

} // namespace v
