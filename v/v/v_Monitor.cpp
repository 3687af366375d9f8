/*
 * Keeps a list of Monitor objects in step with the monitors the window system reports.
 * PdrMonitors::Update compares the source's handles with mHandles, announces new monitors, retires
 * missing ones with a removed and then a release event, and finally refreshes names and
 * rectangles. The release handler deletes the retired object. mMutex guards mMonitors for readers
 * on other threads, but Update also uses mHandles outside it, so two updates must not run at once.
 */
#include "v_Monitor.h"

#include "v_Log.h"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace v {

namespace {

Monitors* sInstance = nullptr;
EventQueue* sDefaultQueue = nullptr;

class GLFWMonitorSource : public MonitorSource {
public:
    std::vector<GLFWmonitor*> GetMonitors() override
    {
        int count = 0;
        GLFWmonitor** monitors = glfwGetMonitors(&count);
        if (!monitors || count <= 0)
            return {};
        // GLFW owns the array and may drop it when the monitor setup changes, so the handles are
        // copied out.
        return std::vector<GLFWmonitor*>(monitors, monitors + count);
    }

    std::string GetName(GLFWmonitor* monitor) override
    {
        const char* name = glfwGetMonitorName(monitor);
        return name ? name : "Unknown";
    }

    void GetPosition(GLFWmonitor* monitor, int& x, int& y) override
    {
        x = 0;
        y = 0;
        glfwGetMonitorPos(monitor, &x, &y);
    }

    bool GetModeSize(GLFWmonitor* monitor, int& width, int& height) override
    {
        const GLFWvidmode* mode = glfwGetVideoMode(monitor);
        if (!mode)
            return false;
        width = mode->width;
        height = mode->height;
        return true;
    }
};

} // namespace

Monitor::Monitor(EventQueue* queue)
{
    mNameChangedEvent.SetEventQueue(queue);
    mRectChangedEvent.SetEventQueue(queue);
}

void Monitor::SetName(const std::string& name)
{
    // Update sets the name on every pass; this check limits the event to real changes.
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
    // The default queue is read only here, so setting another one later does not reach an existing
    // instance.
    if (!sInstance && create)
        sInstance = new PdrMonitors(sDefaultQueue);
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
    mReleaseEvent.AddHandler(EventHandler<Monitors, Monitor*>(this, &Monitors::OnMonitorRelease));
}

void Monitors::Update()
{
}

Monitors::~Monitors()
{
    Poco::Mutex::ScopedLock lock(mMutex);
    // Retired monitors are no longer in this list; deleting them is left to their release event.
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
        // The sums are made in 64 bits, as position plus size may exceed the 32-bit range. On a
        // monitor at 0 with width 1920, x = 1920 still counts as inside.
        if (r.x <= x && int64_t{x} <= int64_t{r.x} + r.width && r.y <= y && int64_t{y} <= int64_t{r.y} + r.height)
            return true;
    }
    return false;
}

bool Monitors::IsRectOnScreen(int32_t x, int32_t y, int32_t width, int32_t height) const
{
    for (const MonitorRect& r : GetRects()) {
        // Strict comparisons: beside a monitor from 0 to 1920, a rectangle starting at 1920 does
        // not overlap, one starting at 1919 does.
        if (x < int64_t{r.x} + r.width && r.x < int64_t{x} + width && y < int64_t{r.y} + r.height &&
            r.y < int64_t{y} + height)
            return true;
    }
    return false;
}

void Monitors::NotifyAllAdded()
{
    // Raises the added event again for the listed monitors, which serves handlers attached after
    // the constructor's first Update.
    Poco::Mutex::ScopedLock lock(mMutex);
    for (Monitor* monitor : mMonitors)
        mAddedEvent.Notify(this, monitor);
}

bool Monitors::OnMonitorRelease(void*, Monitor*& monitor)
{
    delete monitor;
    monitor = nullptr;
    return true;
}

MonitorSource& GetGLFWMonitorSource()
{
    static GLFWMonitorSource source;
    return source;
}

PdrMonitors::PdrMonitors(EventQueue* queue, MonitorSource& source)
    : Monitors(queue), mLogger(GetLogger("v.glfw.Monitors")), mSource(source)
{
    // The base constructor could not do this: a virtual call there would reach the empty
    // Monitors::Update.
    Update();
}

PdrMonitors::~PdrMonitors()
{
    mHandles.clear();
}

void PdrMonitors::Update()
{
    // Starts as the whole list, and monitors still reported are struck out. With A and B listed
    // and B and C reported, B is struck out, C is created and A is left as gone.
    std::vector<Monitor*> gone = GetMonitors();

    for (GLFWmonitor* handle : mSource.GetMonitors()) {
        auto known = mHandles.find(handle);
        if (known != mHandles.end()) {
            gone.erase(std::remove(gone.begin(), gone.end(), known->second), gone.end());
            continue;
        }
        auto* monitor = new Monitor(mEventQueue);
        mHandles.emplace(handle, monitor);
        {
            // The lock covers just the list change and is released before the event is raised.
            Poco::Mutex::ScopedLock lock(mMutex);
            mMonitors.push_back(monitor);
        }
        mAddedEvent.Notify(this, monitor);
    }

    // A removed monitor stays alive until the release event, after every removed-event handler.
    for (Monitor* monitor : gone) {
        // The map is keyed by handle, so the entry is searched by its value. It has to go, or the
        // refresh below would query the source with a handle that no longer exists.
        for (auto it = mHandles.begin(); it != mHandles.end(); ++it) {
            if (it->second == monitor) {
                mHandles.erase(it);
                break;
            }
        }
        {
            Poco::Mutex::ScopedLock lock(mMutex);
            mMonitors.erase(std::remove(mMonitors.begin(), mMonitors.end(), monitor), mMonitors.end());
        }
        mRemovedEvent.Notify(this, monitor);
        mReleaseEvent.Notify(this, monitor);
    }

    // GetRects reads mRect under this mutex, so the rectangles are changed under it too. New
    // monitors also get their first name and rectangle here.
    Poco::Mutex::ScopedLock lock(mMutex);
    for (auto& [handle, monitor] : mHandles) {
        monitor->SetName(mSource.GetName(handle));
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        mSource.GetPosition(handle, x, y);
        if (!mSource.GetModeSize(handle, width, height)) {
            // The source may have written a size before reporting failure, so both values are
            // reset.
            width = 0;
            height = 0;
        }
        monitor->SetRect(x, y, width, height);
    }
}

} // namespace v
