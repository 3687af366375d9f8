#pragma once

#include "v/core/settings/v_Config.h"
#include "v/core/events/v_Event.h"
#include "v/core/notifications/v_NotificationHelper.h"
#include "v/core/system/v_Version.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {

class Display;

// Called by the update step every mUpdateInterval milliseconds (0 or less: every step).
// Owners unregister it from the application themselves.
class Updateable {
public:
    virtual void Update() = 0;

    double mLastUpdateTime = 0.0;
    double mUpdateInterval = 0.0;

protected:
    ~Updateable() = default;
};

using PropertyMap = std::unordered_map<std::string, Poco::Dynamic::Var>;

// Who the application is: the framework names no product of its own.
struct AppIdentity {
    // Window titles, the settings folder "~/.<name>" and the documents folder.
    std::string mName;
    // Reverse-domain identifier, such as "org.example.Name".
    std::string mIdentifier;
    // Dotted version text.
    std::string mVersion;
    // Where the contact command and the start-up failure message send the user.
    std::string mContactURL;
};

// The application base: owns the displays, updateables, settings, property map and the deferred-event
// queue, and runs the update and render steps of every turn of the main loop.
class App : public NotificationHelper {
public:
    explicit App(const AppIdentity& identity);
    ~App() override;

    static App* GetInstance();
    EventQueue* GetEventQueue() const { return mEventQueue; }

    void Init(const std::vector<std::string>& arguments);
    void Update();
    void Render();
    [[noreturn]] void Exit();

    Display* CreateDisplay(int32_t width, int32_t height);
    void RemoveDisplay(Display* display);
    const std::vector<Display*>& GetDisplays() const { return mDisplays; }
    void AddUpdateable(Updateable* updateable);
    void RemoveUpdateable(Updateable* updateable);

    void SetNotificationCenter(NotificationCenter* center);
    // Posts to the main-loop centre (requests served between turns); takes over the reference. A file
    // request goes by OnFileRequest first.
    void PostNotification(Notification* notification);

    Config& GetConfig() { return mConfig; }
    bool IsExiting() const { return mIsExiting.load(); }
    Poco::Mutex& GetMutex() { return mMutex; }
    const std::string& GetInstanceID() const { return mInstanceID; }
    const std::vector<std::string>& GetArguments() const { return mArguments; }
    PropertyMap& GetProperties() { return mProperties; }

    std::string GetAppID() const;
    std::string GetAppName() const;
    std::string GetConfPath() const;
    std::string GetLogPath() const;
    std::string GetDocPath() const;
    std::string GetResPath() const;
    Version GetVersion() const;
    std::string GetVersionString() const;
    std::string GetSystemInfo() const;

    template <class T>
    static T GetProperty(const PropertyMap& properties, const std::string& key, const T& defaultValue);

    void OnQuitNotification(QuitNotification* notification) override;
    void OnContactNotification(ContactNotification* notification) override;

    virtual void OnInit() {}
    virtual void OnUpdate() {}
    virtual void OnRender(Display*) {}
    virtual void OnExit() {}
    // Called from OnExit once what must outlive the run is written: the exit ends the process there, leaving the
    // taking down of windows, the device and the rest to the system, which does it at once.
    void EndWithoutTeardown() { mEndWithoutTeardown = true; }
    // A file dialog runs beside the main loop, so its answer may come after the application changed:
    // here the application notes in the request's properties what the answer must find again.
    virtual void OnFileRequest(FileNotification&) {}

    bool OnDisplayRemoved(void* sender, Display*& display);

protected:
    std::atomic<bool> mIsExiting{false};
    bool mEndWithoutTeardown = false;
    std::string mInstanceID;
    std::vector<Display*> mDisplays;
    std::vector<Updateable*> mUpdateables;
    EventQueue* mEventQueue = nullptr;
    NotificationCenter* mMainLoopCenter = nullptr;
    Config mConfig;
    PropertyMap mProperties;
    std::vector<std::string> mArguments;
    Event<Display*> mDisplayRemovedEvent;
    Poco::Mutex mMutex;
    Poco::Logger& mLogger;

private:
    void SetUpIdentityAndPaths();
    void LogBanner();

    const AppIdentity mIdentity;
    double mLastMonitorRefresh = -1.0;
};

template <class T>
T App::GetProperty(const PropertyMap& properties, const std::string& key, const T& defaultValue)
{
    const auto it = properties.find(key);
    if (it == properties.end())
        return defaultValue;
    if (it->second.isEmpty())
        throw Poco::InvalidAccessException("Can not convert empty value.");
    if constexpr (std::is_same_v<T, std::string>) {
        if (it->second.type() == typeid(std::string))
            return it->second.template extract<std::string>();
        return it->second.toString();
    } else {
        return it->second.template extract<T>();
    }
}

} // namespace v
