/*
 * Builds the updater from the application's own config, event queue, name and version, and passes
 * requests for an update check on to it.
 */
#include "app/Zentrope.h"

#include "app/ZTUpdater.h"
#include "ui/dialogs/ZTUpdaterDialog.h"

#include "v/app/platform/v_Platform.h"

void Zentrope::CreateUpdater()
{
    ZTUpdater::Environment environment;
    environment.config = &mConfig;
    environment.queue = GetEventQueue();
    environment.appName = GetAppName();
    environment.version = GetVersion();
    environment.openURL = [](const std::string& url) { v::Platform::OpenURL(url); };
    environment.makeDialog = [](v::Updater& updater) { return std::make_unique<ZTUpdaterDialog>(updater); };
    mUpdater = std::make_unique<ZTUpdater>(std::move(environment));
}

void Zentrope::CheckForUpdates(bool silent)
{
    // A check asked for before CreateUpdater has run does nothing.
    if (mUpdater)
        mUpdater->Check(silent);
}
