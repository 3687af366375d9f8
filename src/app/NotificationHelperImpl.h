#pragma once

#include "v/core/notifications/v_NotificationHelper.h"

class ZTFileImportNotification;

// Owns the main-loop centre: serves file dialogs and the quit request between turns,
// outside the application mutex.
class NotificationHelperImpl : public v::NotificationHelper {
public:
    NotificationHelperImpl();

    void OnFileNotification(v::FileNotification* notification) override;
    void OnConfigNotification(v::ConfigNotification*) override {}
    void OnQuitNotification(v::QuitNotification* notification) override;
    void OnFileImportNotification(ZTFileImportNotification*) {}

    bool IsQuitting() const { return mQuit; }

private:
    void RequestSaveFile(int32_t fileType, const std::string& path, v::Notification* request);

    bool mQuit = false;
};
