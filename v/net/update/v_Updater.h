#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/system/v_Version.h"
#include "v/net/http/v_HTTPClient.h"

#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace v {

class Updater;

// What the result dialog shows in one state; texts are ready to show.
struct UpdaterDialogState {
    enum class Kind { CHECKING, ERROR, UP_TO_DATE, FOUND };
    Kind kind = Kind::CHECKING;
    std::string title;
    std::string message; // empty in the checking state: the shown message stays
    std::string notes;   // HTML release notes; only when found and not empty
};

// The checker's dialog, made by the application from its widgets. Main thread only. It reads its three
// button captions from Updater::sStrings when it is made and reports presses to Updater::OnDialogButton.
class UpdaterDialog {
public:
    enum class Button { OK = 0, CANCEL = 1, OTHER = 2 };
    virtual ~UpdaterDialog() = default;
    virtual void ShowState(const UpdaterDialogState& state) = 0;
    // Opens the dialog as a modal view.
    virtual void Open() = 0;
};

// Reads an RSS appcast on a worker thread, compares its newest version with the running one, fetches the
// release notes of a newer version and shows the outcome in its dialog. The event base is the finished
// event, delivered on the main thread through the event queue after the dialog shows the result.
class Updater : public Event<VoidEventArg> {
public:
    struct Setup {
        EventQueue* queue = nullptr; // null: states and the finished event arrive on the worker thread
        std::string appName;
        Version running;
        // The maker's site; the Download button opens it followed by "/", the lower-case name and "/releases/".
        std::string siteURL;
        std::function<void(const std::string&)> openURL;
    };

    // Limits on what the feed's server may make the checker wait for or hold.
    static constexpr int kFeedTimeoutMs = 10000;
    static constexpr int kNotesTimeoutMs = 5000;
    static constexpr int kFeedDeadlineMs = 60000;
    static constexpr int kNotesDeadlineMs = 30000;
    static constexpr uint32_t kMinBytesPerSecond = 1024;
    static constexpr uint64_t kMaxFeedBytes = 1024 * 1024;
    static constexpr uint64_t kMaxNotesBytes = 256 * 1024;

    explicit Updater(Setup setup);
    // Cancels a check in flight and waits for the worker.
    ~Updater() override;

    // Main thread; call before the first Start. Null: outcomes are only logged.
    void SetDialog(std::unique_ptr<UpdaterDialog> dialog);
    UpdaterDialog* GetDialog() const { return mDialog.get(); }

    // Never waits for a running check: checks started later read the new address.
    void SetURL(const std::string& url);
    std::string GetURL() const;
    // Main thread. A start during a check runs another check after it.
    void Start(bool silent);
    bool IsUpdateAvailable() const { return mUpdateAvailable.load() == 1; }
    bool IsChecking() const;

    // Main thread: the dialog's buttons. Download opens the release page and returns true.
    bool OnDialogButton(void* sender, UpdaterDialog::Button& button);
    std::string GetReleasePageURL() const;

    // "1.3" gives 1.3.0.1; parts that do not parse keep their starting value.
    static Version ParseVersion(const std::string& text);
    static bool IsNewer(const Version& a, const Version& b);

    // The dialog texts by key; a missing key reads as empty. Replace before constructing an updater.
    static std::unordered_map<std::string, std::string> sStrings;
    static const std::string& GetString(const std::string& key);

private:
    struct Outcome {
        bool completed = false; // false: the error state, no finished event
        Version running;
        Version newest;
        std::string notes;
    };

    void Run();
    void CheckUpdate(const std::string& url);
    void Post(const Outcome& outcome);
    bool OnOutcome(void* sender, VoidEventArg& arg);
    void ShowOutcome(const Outcome& outcome);
    // Release notes come only from the feed's own host and over https (http only on loopback).
    bool IsNotesAddressAllowed(const std::string& feed, const std::string& notes) const;

    Setup mSetup;
    std::unique_ptr<UpdaterDialog> mDialog;
    std::atomic<int32_t> mUpdateAvailable{0};
    mutable Poco::FastMutex mURLMutex;
    std::string mURL;
    std::string mReleaseNotes; // worker only
    HTTPClient mHTTP;

    mutable std::mutex mWorkMutex;
    std::condition_variable mWorkSignal;
    std::deque<std::string> mPendingURLs; // one per started check, in order
    bool mRunning = false; // a check is under way
    bool mStopping = false;
    std::thread mWorker;

    Poco::FastMutex mOutcomeMutex;
    std::deque<Outcome> mOutcomes;
    Event<VoidEventArg> mOutcomeEvent; // deferred hand-over of outcomes to the main thread
    Poco::Logger& mLogger;
};

} // namespace v
