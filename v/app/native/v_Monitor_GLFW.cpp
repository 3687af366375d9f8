/*
 * Keeps a list of Monitor objects in step with the monitors GLFW reports. PdrMonitors::Update
 * compares the handles from the source with mHandles: a new handle gets a Monitor and an added
 * event, and one no longer reported is taken out, announced as removed and then released. The
 * handles that remain then get their names and rectangles read again. The constructor runs Update
 * once, so the list is filled from the start.
 */
#include "v/app/native/v_Monitor_GLFW.h"

#include "v/core/logging/v_Log.h"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace v {

namespace {

class GLFWMonitorSource : public MonitorSource {
public:
    std::vector<GLFWmonitor*> GetMonitors() override
    {
        int count = 0;
        GLFWmonitor** monitors = glfwGetMonitors(&count);
        if (!monitors || count <= 0)
            return {};
        // GLFW owns the array and may free it when the monitor configuration changes, so the
        // handles are copied out.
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

Monitors* CreatePlatformMonitors(EventQueue* queue)
{
    return new PdrMonitors(queue);
}

MonitorSource& GetGLFWMonitorSource()
{
    static GLFWMonitorSource source;
    return source;
}

PdrMonitors::PdrMonitors(EventQueue* queue, MonitorSource& source)
    : Monitors(queue), mLogger(GetLogger("v.glfw.Monitors")), mSource(source)
{
    Update();
}

PdrMonitors::~PdrMonitors()
{
    // Only the handle map is emptied here; the Monitor objects are not deleted by this destructor.
    mHandles.clear();
}

void PdrMonitors::Update()
{
    // Starts as the whole list and is crossed off as handles are met again. With A and B known and
    // B and C reported, B is crossed off, C is created, and A is left as gone.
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
            // The lock covers just the list change and is released before Notify, so handlers run
            // without mMutex held.
            Poco::Mutex::ScopedLock lock(mMutex);
            mMonitors.push_back(monitor);
        }
        mAddedEvent.Notify(this, monitor);
    }

    // A removed monitor stays alive until the release event, after every removed-event handler.
    for (Monitor* monitor : gone) {
        // The map is keyed by handle, so the entry is searched by its value. The loop must stop
        // after erase, which invalidates the iterator.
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

    // Known monitors are refreshed too, so a moved monitor or a changed mode shows after the next
    // Update.
    Poco::Mutex::ScopedLock lock(mMutex);
    for (auto& [handle, monitor] : mHandles) {
        monitor->SetName(mSource.GetName(handle));
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        mSource.GetPosition(handle, x, y);
        if (!mSource.GetModeSize(handle, width, height)) {
            width = 0;
            height = 0;
        }
        monitor->SetRect(x, y, width, height);
    }
}

} // namespace v
