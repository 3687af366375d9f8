/*
 * Gives a class its own notification centre and a virtual hook for each kind. A subclass overrides
 * the hooks it needs, other code posts through GetNotificationCenter, and the hooks run on the
 * thread that calls the centre's Dispatch.
 */
#pragma once

#include "v/core/notifications/v_NotificationCenter.h"

#include <memory>

namespace v {

// Owns a notification centre and turns the framework's fourteen notification kinds into hooks.
class NotificationHelper {
public:
    NotificationHelper();
    // Not copyable, since the centre's handlers point to this very object.
    NotificationHelper(const NotificationHelper&) = delete;
    NotificationHelper& operator=(const NotificationHelper&) = delete;
    virtual ~NotificationHelper();

    // The empty defaults let unhandled kinds pass without effect. The centre releases the
    // notification after its observers have run, so a hook must not keep the bare pointer.
    virtual void OnAboutNotification(AboutNotification*) {}
    virtual void OnPreferencesNotification(PreferencesNotification*) {}
    virtual void OnNewNotification(NewNotification*) {}
    virtual void OnUndoNotification(UndoNotification*) {}
    virtual void OnRedoNotification(RedoNotification*) {}
    virtual void OnSelectNotification(SelectNotification*) {}
    virtual void OnSelectAllNotification(SelectAllNotification*) {}
    virtual void OnDeleteNotification(DeleteNotification*) {}
    virtual void OnHelpNotification(HelpNotification*) {}
    virtual void OnFileNotification(FileNotification*) {}
    virtual void OnClipboardNotification(ClipboardNotification*) {}
    virtual void OnConfigNotification(ConfigNotification*) {}
    virtual void OnQuitNotification(QuitNotification*) {}
    virtual void OnContactNotification(ContactNotification*) {}

    NotificationCenter* GetNotificationCenter() const { return mNotificationCenter.get(); }

protected:
    std::unique_ptr<NotificationCenter> mNotificationCenter;
};

} // namespace v
