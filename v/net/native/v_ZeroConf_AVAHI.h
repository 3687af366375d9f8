#pragma once

#include <Poco/Logger.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/simple-watch.h>

namespace v {

class ZeroConfAdvertiser;
class ZeroConfBrowser;

// The avahi side of an advertiser. Every call runs on the calling thread; its poll object is never run.
class PdrZeroConfAdvertiser {
public:
    explicit PdrZeroConfAdvertiser(ZeroConfAdvertiser* owner);
    // Frees the client (and the entry group with it), then the poll object.
    ~PdrZeroConfAdvertiser();
    PdrZeroConfAdvertiser(const PdrZeroConfAdvertiser&) = delete;
    PdrZeroConfAdvertiser& operator=(const PdrZeroConfAdvertiser&) = delete;

    void Start();
    void Stop();

private:
    ZeroConfAdvertiser* mOwner;
    Poco::Logger* mLogger;
    AvahiClient* mClient = nullptr;
    AvahiEntryGroup* mGroup = nullptr;
    AvahiSimplePoll* mPoll = nullptr;
};

// The avahi side of a browser: a poll thread that runs the browse and resolve callbacks.
class PdrZeroConfBrowser : public Poco::Runnable {
public:
    explicit PdrZeroConfBrowser(ZeroConfBrowser* owner);
    ~PdrZeroConfBrowser() override;
    PdrZeroConfBrowser(const PdrZeroConfBrowser&) = delete;
    PdrZeroConfBrowser& operator=(const PdrZeroConfBrowser&) = delete;

    // Called by the front under its mutex.
    void Start();
    // Called by the front without its mutex, after it stopped running; waits for the poll thread.
    void Stop();

    void run() override;

private:
    ZeroConfBrowser* mOwner;
    Poco::Thread mThread;
    Poco::Logger* mLogger;
    AvahiClient* mClient = nullptr;
    AvahiSimplePoll* mPoll = nullptr;
    AvahiServiceBrowser* mServiceBrowser = nullptr;
    bool mThreadStarted = false;
};

} // namespace v
