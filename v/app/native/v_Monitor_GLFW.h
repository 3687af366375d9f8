#pragma once

#include "v/app/displays/v_Monitor.h"

#include <Poco/Logger.h>

#include <string>
#include <unordered_map>
#include <vector>

struct GLFWmonitor;

namespace v {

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
