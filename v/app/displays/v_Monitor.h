#pragma once

#include "v/core/events/v_Event.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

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

// The window system's monitor list, made by the platform layer.
Monitors* CreatePlatformMonitors(EventQueue* queue);

} // namespace v
