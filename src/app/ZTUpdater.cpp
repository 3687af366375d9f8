/*
 * Connects the application's settings, texts and callbacks to a v::Updater. Construction sets the
 * feed address, captions and dialog, and registers the event handler before deciding whether an
 * automatic check is due. Check reads the address settings again, starts the checker and stores
 * the time. When the checker's event arrives, the indicator is brought up to date and the event
 * goes on to this object's own listeners.
 */
#include "app/ZTUpdater.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTLocalization.h"
#include "app/ZTWebAddresses.h"

#include "v/core/logging/v_Log.h"
#include "v/core/settings/v_Config.h"

#include <Poco/Format.h>
#include <Poco/Timestamp.h>

ZTUpdater::ZTUpdater(Environment environment) : mEnvironment(std::move(environment))
{
    BuildURL();
    // The checker reads its captions when it is made, so the table is replaced first.
    if (ZTCurrentLanguage > 0) {
        v::Updater::sStrings = {
            {"title_checking", ZTLocalize(ZTText::UPDATE_CHECKING_TITLE)},
            {"title_error", ZTLocalize(ZTText::UPDATE_ERROR_TITLE)},
            {"title_found", ZTLocalize(ZTText::UPDATE_FOUND_TITLE)},
            {"title_notfound", ZTLocalize(ZTText::UPDATE_NOTFOUND_TITLE)},
            {"message_error", ZTLocalize(ZTText::UPDATE_ERROR_MESSAGE)},
            {"message_found", ZTLocalize(ZTText::UPDATE_FOUND_MESSAGE)},
            {"message_notfound", ZTLocalize(ZTText::UPDATE_NOTFOUND_MESSAGE)},
            {"button_cancel", ZTLocalize(ZTText::CANCEL)},
            {"button_close", ZTLocalize(ZTText::CLOSE)},
            {"button_download", ZTLocalize(ZTText::DOWNLOAD)},
        };
    }
    v::Updater::Setup setup;
    setup.queue = mEnvironment.queue;
    setup.appName = mEnvironment.appName;
    setup.running = mEnvironment.version;
    setup.siteURL = ZTHomeURL;
    setup.openURL = mEnvironment.openURL;
    mUpdater = std::make_unique<v::Updater>(std::move(setup));
    if (mEnvironment.makeDialog)
        mUpdater->SetDialog(mEnvironment.makeDialog(*mUpdater));
    mUpdater->SetURL(mURL);
    mUpdater->AddHandler(v::EventHandler<ZTUpdater, v::VoidEventArg>(this, &ZTUpdater::OnUpdaterEvent));

    v::Config& config = *mEnvironment.config;
    if (config.Get<bool>(kConfigGeneralUpdate, false)) {
        const uint32_t interval = config.Get<unsigned int>(kConfigGeneralUpdateInterval, 0u);
        // With a last check at 1000 and an interval of 600, a start at 1600 does not check and one
        // at 1601 does; a clock set back to 900 wraps to 4294967196 and checks.
        const uint32_t last = config.Get<unsigned int>(kConfigGeneralUpdateLast, 0u);
        // Wrapping: a clock set back before the last check makes the next start check.
        if (static_cast<uint32_t>(Now() - last) > interval)
            Check(true);
    }
}

ZTUpdater::~ZTUpdater()
{
    mUpdater.reset();
}

uint32_t ZTUpdater::Now() const
{
    if (mEnvironment.now)
        return mEnvironment.now();
    return static_cast<uint32_t>(Poco::Timestamp().epochMicroseconds() / 1000000);
}

void ZTUpdater::BuildURL()
{
    std::string base = mEnvironment.config->Get<std::string>(kConfigGeneralUpdateURL, "");
    // Cleared before the early return, so a feed removed from the settings leaves an empty address
    // for Check to see, not the former one.
    mURL.clear();
    // Without a feed of its own the program asks no host at all.
    if (base.empty())
        return;
    if (base.back() != '/')
        base.push_back('/');
    // A base of "feed" becomes "feed/linux/", or "feed/linux/beta" when beta versions are wanted.
    mURL = base + "linux/";
    if (mEnvironment.config->Get<bool>(kConfigGeneralUpdateBeta, false))
        mURL += "beta";
    v::GetLogger("v").debug(Poco::format("ZTUpdater: URL is '%s'", mURL));
}

void ZTUpdater::Check(bool silent)
{
    BuildURL();
    // An asked-for check still runs, so that its dialog tells the outcome.
    if (mURL.empty() && silent) {
        v::GetLogger("v").information("ZTUpdater: No update feed is set (general.update.url): updates are not checked.");
        return;
    }
    mUpdater->SetURL(mURL);
    mUpdater->Start(silent);
    // Stored once the check has started, without waiting for its outcome, so a failed check also
    // puts off the next automatic one. The silent return above leaves the stored time alone.
    mEnvironment.config->Set<unsigned int>(kConfigGeneralUpdateLast, Now());
}

bool ZTUpdater::IsUpdateAvailable() const
{
    return mUpdater->IsUpdateAvailable();
}

bool ZTUpdater::OnUpdaterEvent(void*, v::VoidEventArg&)
{
    // The indicator changes first, so that listeners told by Notify find it up to date.
    if (mIndicator)
        mIndicator->SetUpdateAvailableVisible(IsUpdateAvailable());
    Notify(this, v::VoidEventArg());
    return true;
}
