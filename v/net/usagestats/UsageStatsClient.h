#pragma once

#include "v/net/http/v_HTTPClient.h"
#include "v/net/usagestats/UsageStatsStore.h"

#include <Poco/Logger.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The server, the application key, the metrics and the state of one reported session; builds and sends
// the requests. Set up before the worker starts; afterwards only the worker uses it.
class UsageStatsSession {
public:
    static constexpr int kRequestTimeoutMs = 10000;
    // The end request goes out while the program closes, so it may not hold it up for long.
    static constexpr int kEndRequestTimeoutMs = 2000;
    static constexpr uint64_t kDurationPeriodMs = 30000;

    UsageStatsSession();
    // Sends the end request when the session began.
    ~UsageStatsSession();

    void SetAppKey(const std::string& key) { mAppKey = key; }
    // Scheme, host and port; a path is dropped and a port written into the address wins over port, which
    // is taken for https only (http without a port uses 80). False, and no server, for an address that is
    // not http or https with a host.
    bool SetServer(const std::string& url, int port);
    bool HasServer() const { return !mHost.empty(); }
    void SetMetrics(const std::string& os, const std::string& osVersion, const std::string& device,
                    const std::string& resolution, const std::string& carrier, const std::string& appVersion);
    void SetMaxEventsPerRequest(int count) { mMaxEventsPerRequest.store(count); }

    static std::string UrlEncode(const std::string& text);
    // The begin request's metrics object, or empty when no metric is set.
    std::string GetMetricsText() const;
    std::string GetBeginQuery() const;
    bool SendRequest(const std::string& pathAndQuery, int timeoutMs = kRequestTimeoutMs);
    bool BeginSession();
    // One turn of the worker: begin, then either the queued events or the duration update when due.
    void Update(UsageStatsStore& store);
    // Stops the request in flight and refuses further worker requests. Any thread.
    void Cancel() { mHTTP.Cancel(); }
    bool HasBegun() const { return mBegan; }
    // Scheme, host and port of the server, as every request begins.
    std::string Prefix() const;

private:

    std::string mAppKey;
    std::string mServerURL;
    std::string mHost;
    int mPort = 443;
    std::atomic<int> mMaxEventsPerRequest{50};
    std::string mDeviceID;
    std::string mSDKVersion = "16.02";
    uint64_t mLastSuccess = 0;
    bool mBegan = false;
    bool mSecure = true;
    std::string mOS, mOSVersion, mDevice, mResolution, mCarrier, mAppVersion;
    v::HTTPClient mHTTP;
};

// Reports usage sessions to a statistics server from one worker thread: the begin request, a duration
// update about every 30 seconds, and the recorded events. One per process through GetInstance.
class UsageStatsClient {
public:
    static UsageStatsClient* GetInstance();
    // Stops the worker and destroys the client, sending the end request of a begun session.
    static void Release();

    UsageStatsClient();
    ~UsageStatsClient();
    UsageStatsClient(const UsageStatsClient&) = delete;
    UsageStatsClient& operator=(const UsageStatsClient&) = delete;

    void SetDataPath(const std::string& path);
    void SetMetrics(const std::string& os, const std::string& osVersion, const std::string& device,
                    const std::string& resolution, const std::string& carrier, const std::string& appVersion);
    // Starts the worker. Refused, and nothing is ever sent, without a key of 40 lower-case hexadecimal
    // digits or without an http or https server address with a host.
    bool Start(const std::string& appKey, const std::string& serverURL, int port);
    void Stop();
    bool IsRunning() const { return mRunning.load(); }
    void SetMaxEventsPerRequest(int count);
    // Milliseconds between two turns, kept between 100 and 4,294,967.
    void SetUpdatePeriod(int milliseconds);
    std::string GetDeviceID();
    static std::string GetSDKVersion() { return "16.02"; }
    static bool IsApplicationKey(const std::string& key);

    void RecordEvent(const std::string& key, int32_t count);
    void RecordEvent(const std::string& key, int32_t count, double sum);
    void RecordEvent(const std::string& key, const UsageStatsStore::Segmentation& segmentation, int32_t count);
    void RecordEvent(const std::string& key, const UsageStatsStore::Segmentation& segmentation, int32_t count,
                     double sum);

private:
    void Run();

    std::unique_ptr<UsageStatsStore> mStore;
    std::unique_ptr<UsageStatsSession> mSession;
    std::atomic<int> mUpdatePeriod{1000};
    std::thread mWorker;
    std::atomic<bool> mRunning{false};
    std::mutex mSleepMutex;
    std::condition_variable mSleepSignal;
    Poco::Logger& mLogger;
};
