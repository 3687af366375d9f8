#pragma once

#include <string>

namespace v {
class Config;
class NotificationCenter;
} // namespace v

// What the preferences pages need of the application, without depending on the application class.
// The defaults read the running v::App (its settings, notification centre and log folder), close the
// current display's modal view, and do nothing for the update check and the about box; tests and the
// application replace them. Main thread only.
class ZTOptionsServices {
public:
    virtual ~ZTOptionsServices() = default;

    // Null without an application.
    virtual v::Config* GetConfig();
    virtual v::NotificationCenter* GetNotificationCenter();
    virtual std::string GetLogPath();
    // false: a check the person asked for.
    virtual void CheckForUpdates(bool) {}
    // Closes the shown modal view and opens the about box on its privacy tab.
    virtual void ShowAboutPage() {}
    // Closes the modal view of the main window, which is the preferences dialog while a page acts.
    virtual void CloseModal();

    // The installed services, or the defaults.
    static ZTOptionsServices& Get();
    // Null restores the defaults.
    static void Set(ZTOptionsServices* services);
};
