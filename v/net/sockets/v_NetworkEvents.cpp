#include "v/net/sockets/v_NetworkEvents.h"

#include <string>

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

void DeliveryLimit::Dropped()
{
    mDropped.fetch_add(1);
    // One line when a run of drops starts and one when it ends, not one per datagram.
    if (mDroppedInRun++ == 0 && mLogger.warning())
        mLogger.warning("Receive queue full (" + std::to_string(kMaxPending) + " waiting): dropping deliveries");
}

void DeliveryLimit::Resumed()
{
    if (mDroppedInRun == 0)
        return;
    if (mLogger.warning())
        mLogger.warning("Dropped " + std::to_string(mDroppedInRun) + " deliveries while the receive queue was full");
    mDroppedInRun = 0;
}

} // namespace v
