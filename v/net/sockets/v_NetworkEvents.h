#pragma once

#include "v/core/events/v_DeliveryLimit.h"
#include "v/core/events/v_Event.h"

namespace v {

// The queue that socket and OSC events are bound to when they are made: the application's deferred-event
// queue, set at start-up and cleared before that queue is destroyed.
void SetNetworkEventQueue(EventQueue* queue);
EventQueue* GetNetworkEventQueue();

} // namespace v
