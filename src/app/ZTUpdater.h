#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/system/v_Version.h"
#include "v/net/update/v_Updater.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace v {
class Config;
}

// The menu bar's "Update available" button as the update front sees it.
class ZTUpdateIndicator {
public:
    virtual ~ZTUpdateIndicator() = default;
    virtual void SetUpdateAvailableVisible(bool visible) = 0;
};

// The application's side of the update check: the feed address from the settings, the translated texts,
// one automatic check per start when the settings allow it, and the time of every check. Its event fires
// at once, on the main thread, after every completed check.
class ZTUpdater : public v::Event<v::VoidEventArg> {
public:
    struct Environment {
        v::Config* config = nullptr;
        v::EventQueue* queue = nullptr;
        std::string appName;
        v::Version version;
        std::function<void(const std::string&)> openURL;
        // Makes the checker's dialog; empty: the outcome is only logged.
        std::function<std::unique_ptr<v::UpdaterDialog>(v::Updater&)> makeDialog;
        // Seconds since 1970-01-01 UTC; empty: the system's clock.
        std::function<uint32_t()> now;
    };

    // May start the automatic check.
    explicit ZTUpdater(Environment environment);
    ~ZTUpdater() override;

    // Silent: the dialog stays closed. Stores the start time under "general.update.last".
    void Check(bool silent);
    bool IsUpdateAvailable() const;
    const std::string& GetURL() const { return mURL; }
    v::Updater& GetUpdater() { return *mUpdater; }
    // Shown exactly when a completed check found a newer version; null: none. The indicator's owner
    // clears it before the indicator goes.
    void SetIndicator(ZTUpdateIndicator* indicator) { mIndicator = indicator; }
    ZTUpdateIndicator* GetIndicator() const { return mIndicator; }

private:
    void BuildURL();
    uint32_t Now() const;
    bool OnUpdaterEvent(void* sender, v::VoidEventArg& arg);

    Environment mEnvironment;
    std::unique_ptr<v::Updater> mUpdater;
    std::string mURL;
    ZTUpdateIndicator* mIndicator = nullptr;
};
