#include "v/core/events/v_Event.h"

namespace v {

void EventQueue::Push(AbstractEvent* event)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    mLinks.emplace_back(event);
}

void EventQueue::Dispatch()
{
    std::vector<Link<AbstractEvent>> taken;
    {
        Poco::Mutex::ScopedLock lock(mMutex);
        if (mLinks.empty())
            return;
        taken.swap(mLinks);
        mLinks.swap(mSpare);
    }
    // No queue lock while handlers run: they may fire deferred events or destroy events.
    for (auto& link : taken)
        if (AbstractEvent* event = link.Get())
            event->DispatchQueued();
    taken.clear();
    Poco::Mutex::ScopedLock lock(mMutex);
    if (mSpare.capacity() < taken.capacity())
        mSpare.swap(taken);
}

bool EventQueue::IsEmpty() const
{
    Poco::Mutex::ScopedLock lock(mMutex);
    return mLinks.empty();
}

} // namespace v
