#pragma once

#include "v/core/notifications/v_NotificationHelper.h"

class ZTFileImportNotification;

// Owns the main-loop centre: serves the quit request between turns, outside the application mutex,
// and shows file dialogs beside the loop, one at a time; a request made while one is up is dropped.
class NotificationHelperImpl : public v::NotificationHelper {
public:
    NotificationHelperImpl();

    void OnFileNotification(v::FileNotification* notification) override;
    void OnConfigNotification(v::ConfigNotification*) override {}
    void OnQuitNotification(v::QuitNotification* notification) override;
    void OnFileImportNotification(ZTFileImportNotification*) {}

    bool IsQuitting() const { return mQuit; }

private:
    bool mQuit = false;
};
