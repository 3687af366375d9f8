/*
 * Keeps the list of attached monitors and tells listeners when one changes its name or rectangle.
 * The events are bound to the queue passed at construction, and a monitor's new value is stored
 * before its event is fired, so a handler reads the new state from the monitor itself. The list is
 * guarded by mMutex, while the setters of a single monitor take no lock. A monitor taken off the
 * list is deleted through the release event; those still listed are deleted with the list.
 */
#include "v/app/displays/v_Monitor.h"

#include "v/core/logging/v_Log.h"

#include <algorithm>

namespace v {

namespace {

Monitors* sInstance = nullptr;
EventQueue* sDefaultQueue = nullptr;


} // namespace

Monitor::Monitor(EventQueue* queue)
{
    mNameChangedEvent.SetEventQueue(queue);
    mRectChangedEvent.SetEventQueue(queue);
}

void Monitor::SetName(const std::string& name)
{
    if (name == mName)
        return;
    mName = name;
    mNameChangedEvent.Notify(this, VoidEventArg{});
}

void Monitor::SetRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const MonitorRect rect{x, y, width, height};
    if (rect == mRect)
        return;
    mRect = rect;
    mRectChangedEvent.Notify(this, VoidEventArg{});
}

Monitors* Monitors::GetInstance(bool create)
{
    // The default queue is read only at this moment, so setting another one later does not reach
    // an instance that already exists.
    if (!sInstance && create)
        sInstance = CreatePlatformMonitors(sDefaultQueue);
    return sInstance;
}

void Monitors::SetDefaultEventQueue(EventQueue* queue)
{
    sDefaultQueue = queue;
}

Monitors::Monitors(EventQueue* queue) : mEventQueue(queue)
{
    mAddedEvent.SetEventQueue(queue);
    mRemovedEvent.SetEventQueue(queue);
    mReleaseEvent.SetEventQueue(queue);
    // Firing the release event hands over ownership: the monitor must be off mMonitors by then, or
    // the destructor would delete it a second time.
    mReleaseEvent.AddHandler(EventHandler<Monitors, Monitor*>(this, &Monitors::OnMonitorRelease));
}

void Monitors::Update()
{
}

Monitors::~Monitors()
{
    Poco::Mutex::ScopedLock lock(mMutex);
    for (Monitor* monitor : mMonitors)
        delete monitor;
    mMonitors.clear();
}

std::vector<Monitor*> Monitors::GetMonitors() const
{
    Poco::Mutex::ScopedLock lock(mMutex);
    return mMonitors;
}

std::vector<MonitorRect> Monitors::GetRects() const
{
    // Rectangles, not pointers: a monitor may be released on the main thread once the lock is gone.
    Poco::Mutex::ScopedLock lock(mMutex);
    std::vector<MonitorRect> rects;
    rects.reserve(mMonitors.size());
    for (const Monitor* monitor : mMonitors)
        rects.push_back(monitor->mRect);
    return rects;
}

bool Monitors::IsPointOnScreen(int32_t x, int32_t y) const
{
    for (const MonitorRect& r : GetRects()) {
        // The sums are widened to 64 bits because position plus size can exceed int32_t. With x 0
        // and width 1920, the point 1920 still counts and 1921 does not.
        if (r.x <= x && int64_t{x} <= int64_t{r.x} + r.width && r.y <= y && int64_t{y} <= int64_t{r.y} + r.height)
            return true;
    }
    return false;
}

bool Monitors::IsRectOnScreen(int32_t x, int32_t y, int32_t width, int32_t height) const
{
    for (const MonitorRect& r : GetRects()) {
        // Strict comparisons on both axes: against a monitor from 0 to 1920, a rectangle starting
        // at 1919 overlaps and one starting at 1920 does not.
        if (x < int64_t{r.x} + r.width && r.x < int64_t{x} + width && y < int64_t{r.y} + r.height &&
            r.y < int64_t{y} + height)
            return true;
    }
    return false;
}

void Monitors::NotifyAllAdded()
{
    Poco::Mutex::ScopedLock lock(mMutex);
    for (Monitor* monitor : mMonitors)
        mAddedEvent.Notify(this, monitor);
}

bool Monitors::OnMonitorRelease(void*, Monitor*& monitor)
{
    // The argument is a reference, so clearing it leaves no dangling pointer in the event's
    // argument after the delete.
    delete monitor;
    monitor = nullptr;
    return true;
}


} // namespace v
