/*
 * Gives the options pages their access to the application through one replaceable object: Get
 * returns what Set installed, or the built-in defaults. Without an application, the default
 * getters return null or an empty string.
 */
#include "ui/options/ZTOptionsServices.h"

#include "v/app/application/v_App.h"
#include "v/app/displays/v_Display.h"
#include "v/gui/views/v_GUI.h"

namespace {
ZTOptionsServices* sInstalledOptionsServices = nullptr;
} // namespace

v::Config* ZTOptionsServices::GetConfig()
{
    v::App* app = v::App::GetInstance();
    return app ? &app->GetConfig() : nullptr;
}

v::NotificationCenter* ZTOptionsServices::GetNotificationCenter()
{
    v::App* app = v::App::GetInstance();
    return app ? app->GetNotificationCenter() : nullptr;
}

std::string ZTOptionsServices::GetLogPath()
{
    v::App* app = v::App::GetInstance();
    return app ? app->GetLogPath() : std::string();
}

void ZTOptionsServices::CloseModal()
{
    v::App* app = v::App::GetInstance();
    // Prefers the application's first display and falls back to the current one.
    v::Display* display = app && !app->GetDisplays().empty() ? app->GetDisplays().front()
                                                              : v::Display::GetCurrentDisplay();
    if (v::GUI* gui = display ? v::GUI::Get(display) : nullptr)
        gui->CloseModalView();
}

ZTOptionsServices& ZTOptionsServices::Get()
{
    static ZTOptionsServices sDefaults;
    return sInstalledOptionsServices ? *sInstalledOptionsServices : sDefaults;
}

// Stores only the pointer, so the object must outlive its use; null brings the defaults back.
void ZTOptionsServices::Set(ZTOptionsServices* services)
{
    sInstalledOptionsServices = services;
}
