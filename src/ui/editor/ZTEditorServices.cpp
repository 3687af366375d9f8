/*
 * Keeps one pointer to the installed services and falls back to a default object when none is set.
 * The default methods ask the running v::App and return an empty or null result without one.
 */
#include "ui/editor/ZTEditorServices.h"

#include "v/app/application/v_App.h"
#include "v/core/notifications/v_NotificationCenter.h"

namespace {

// Borrowed: the installer keeps the object alive until Set replaces it.
ZTEditorServices* sInstalled = nullptr;

} // namespace

ZTEditorServices& ZTEditorServices::Get()
{
    static ZTEditorServices defaults;
    return sInstalled ? *sInstalled : defaults;
}

void ZTEditorServices::Set(ZTEditorServices* services)
{
    sInstalled = services;
}

std::string ZTEditorServices::GetDocumentFolder()
{
    v::App* app = v::App::GetInstance();
    return app ? app->GetDocPath() : std::string();
}

v::NotificationCenter* ZTEditorServices::GetNotificationCenter()
{
    v::App* app = v::App::GetInstance();
    return app ? app->GetNotificationCenter() : nullptr;
}

// The reference is used up either way, so without an app it is released here.
void ZTEditorServices::PostToMainLoop(v::Notification* notification)
{
    if (v::App* app = v::App::GetInstance())
        app->PostNotification(notification);
    else if (notification)
        notification->Release();
}
