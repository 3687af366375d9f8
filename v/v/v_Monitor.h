#pragma once

#include "v_Event.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct GLFWmonitor;

namespace v {

// An area on the virtual desktop, in screen pixels.
struct MonitorRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const MonitorRect&) const = default;
};

// One display monitor; created and deleted only by Monitors.
class Monitor {
public:
    explicit Monitor(EventQueue* queue);
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    void SetName(const std::string& name);
    void SetRect(int32_t x, int32_t y, int32_t width, int32_t height);

    Event<VoidEventArg> mNameChangedEvent;
    Event<VoidEventArg> mRectChangedEvent;
    std::unordered_map<std::string, Poco::Dynamic::Var> mProperties;
    std::string mName = "Unknown";
    MonitorRect mRect;
};

// The monitors attached to the machine. Every event is deferred through the queue given at
// construction, so handlers run on the main thread when that queue is drained.
class Monitors {
public:
    // The single instance (a PdrMonitors); created by the first call with true, never destroyed.
    static Monitors* GetInstance(bool create);
    // The queue the single instance defers its events through; set before it is created.
    static void SetDefaultEventQueue(EventQueue* queue);

    explicit Monitors(EventQueue* queue);
    Monitors(const Monitors&) = delete;
    Monitors& operator=(const Monitors&) = delete;
    virtual void Update();
    virtual ~Monitors();

    std::vector<Monitor*> GetMonitors() const;
    // Both ends of each range included.
    bool IsPointOnScreen(int32_t x, int32_t y) const;
    // True when the rectangle overlaps a monitor; touching at an edge is no overlap.
    bool IsRectOnScreen(int32_t x, int32_t y, int32_t width, int32_t height) const;
    void NotifyAllAdded();
    bool OnMonitorRelease(void* sender, Monitor*& monitor);

    Event<Monitor*> mAddedEvent;
    Event<Monitor*> mRemovedEvent;
    std::vector<Monitor*> mMonitors;
    Event<Monitor*> mReleaseEvent;
    mutable Poco::Mutex mMutex;

protected:
    EventQueue* mEventQueue;

private:
    std::vector<MonitorRect> GetRects() const;
};

// What the monitor list reads from the window system; tests stand in their own.
class MonitorSource {
public:
    virtual ~MonitorSource() = default;
    virtual std::vector<GLFWmonitor*> GetMonitors() = 0;
    virtual std::string GetName(GLFWmonitor* monitor) = 0;
    virtual void GetPosition(GLFWmonitor* monitor, int& x, int& y) = 0;
    // False when the monitor has no current video mode.
    virtual bool GetModeSize(GLFWmonitor* monitor, int& width, int& height) = 0;
};

// The source used by the program.
MonitorSource& GetGLFWMonitorSource();

class PdrMonitors : public Monitors {
public:
    // The source is not owned and must outlive the list.
    explicit PdrMonitors(EventQueue* queue, MonitorSource& source = GetGLFWMonitorSource());
    ~PdrMonitors() override;
    void Update() override;

    std::unordered_map<GLFWmonitor*, Monitor*> mHandles;
    Poco::Logger& mLogger;

private:
    MonitorSource& mSource;
};

} // namespace v
