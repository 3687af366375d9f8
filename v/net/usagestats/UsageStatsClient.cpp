/*
 * Collects usage events and sends them to a statistics server from a worker thread.
 * UsageStatsClient owns a store and a session: RecordEvent only writes to the store, while Run
 * regularly calls the session's Update, which begins the session, sends a batch of events and
 * removes them once they are accepted. The server, key and metrics are kept in the session without
 * a lock, so they have to be set before Start. Destroying the client stops the worker first and
 * then ends the session on the server.
 */
#include "v/net/usagestats/UsageStatsClient.h"

#include "v/core/logging/v_Log.h"


#include <algorithm>
#include <chrono>

namespace {

// Guards the pointer only, not the use of the client after GetInstance has returned it.
std::mutex sInstanceMutex;
UsageStatsClient* sInstance = nullptr;

// Only the status is read, and the whole request waits no longer than its connection may.
v::HTTPClient::Limits RequestLimits(int timeoutMs)
{
    v::HTTPClient::Limits limits;
    limits.connectTimeoutMs = timeoutMs;
    limits.deadlineMs = timeoutMs;
    return limits;
}

} // namespace

UsageStatsSession::UsageStatsSession() = default;

// Reports the end only for a session whose begin was accepted. The request runs on the destroying
// thread, which may wait up to kEndRequestTimeoutMs, and its result is ignored because nothing is
// left to retry it.
UsageStatsSession::~UsageStatsSession()
{
    if (!mBegan)
        return;
    // The worker's connection may be cancelled already; the end request has its own.
    v::HTTPClient http;
    http.Get(Prefix() + "/i?app_key=" + mAppKey + "&device_id=" + mDeviceID + "&end_session=1",
             RequestLimits(kEndRequestTimeoutMs), false);
}

// An address with its own port overrides the given one. With 443 given, an https address without a
// port keeps 443, a plain http one gets 80, and one that names 8080 gets 8080 either way.
bool UsageStatsSession::SetServer(const std::string& url, int port)
{
    mServerURL = url;
    mPort = port;
    const v::HTTPAddress address = v::ParseHTTPAddress(url);
    if (!address.valid) {
        // An empty host marks the server as unusable; SendRequest then fails without touching the
        // network.
        mHost.clear();
        return false;
    }
    mSecure = address.secure;
    // A colon inside the host means an IPv6 address, which needs brackets so that the port added
    // by Prefix can be told apart.
    mHost = address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
    // The given port is the https one; plain http without a port of its own goes to its usual port.
    if (address.port > 0)
        mPort = address.port;
    else if (!address.secure)
        mPort = 80;
    return true;
}

void UsageStatsSession::SetMetrics(const std::string& os, const std::string& osVersion, const std::string& device,
                                   const std::string& resolution, const std::string& carrier,
                                   const std::string& appVersion)
{
    mOS = os;
    mOSVersion = osVersion;
    mDevice = device;
    mResolution = resolution;
    mCarrier = carrier;
    mAppVersion = appVersion;
}

// Works byte by byte, so each byte of a UTF-8 character gets its own escape. The byte must be
// unsigned to keep both digit indexes within 0 to 15: '{' is 0x7b, giving 7 and 11, hence "%7b".
std::string UsageStatsSession::UrlEncode(const std::string& text)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

// Builds a JSON object from the metrics that are set, or an empty text when none is, and
// GetBeginQuery then leaves the parameter out.
std::string UsageStatsSession::GetMetricsText() const
{
    const std::pair<const char*, const std::string*> metrics[] = {
        {"_os", &mOS},           {"_os_version", &mOSVersion}, {"_device", &mDevice},
        {"_resolution", &mResolution}, {"_carrier", &mCarrier}, {"_app_version", &mAppVersion},
    };
    std::string text;
    for (const auto& [name, value] : metrics) {
        if (value->empty())
            continue;
        // Whether text is still empty, not the position in the table, picks the brace or the
        // comma, so skipped leading metrics leave the JSON well formed.
        text += text.empty() ? "{\n" : ",\n";
        text += std::string("\"") + name + "\":\"" + UsageStatsEscapeJSON(*value) + "\"";
    }
    return text.empty() ? text : text + "\n}";
}

std::string UsageStatsSession::GetBeginQuery() const
{
    std::string query = "/i?app_key=" + mAppKey + "&device_id=" + mDeviceID + "&sdk_version=" + mSDKVersion +
                        "&begin_session=1";
    const std::string metrics = GetMetricsText();
    if (!metrics.empty())
        query += "&metrics=" + UrlEncode(metrics);
    return query;
}

std::string UsageStatsSession::Prefix() const
{
    return std::string(mSecure ? "https://" : "http://") + mHost + ":" + std::to_string(mPort);
}

bool UsageStatsSession::SendRequest(const std::string& pathAndQuery, int timeoutMs)
{
    if (mHost.empty())
        return false;
    return mHTTP.Get(Prefix() + pathAndQuery, RequestLimits(timeoutMs), false).IsOK();
}

// Success also starts the clock from which Update measures the next duration report.
bool UsageStatsSession::BeginSession()
{
    const bool sent = SendRequest(GetBeginQuery());
    if (sent)
        mLastSuccess = UsageStatsNowMs();
    return sent;
}

// Does one round of work and returns at the first failure, so the next round resumes at the step
// that failed. Without a device ID nothing is sent.
void UsageStatsSession::Update(UsageStatsStore& store)
{
    if (mDeviceID.empty())
        mDeviceID = store.GetDeviceID();
    if (mDeviceID.empty())
        return;
    if (!mBegan) {
        if (!BeginSession())
            return;
        mBegan = true;
    }
    const std::string prefix = "/i?app_key=" + mAppKey + "&device_id=" + mDeviceID;
    // Read once, so a change from another thread cannot move the bound during the loop.
    const int limit = mMaxEventsPerRequest.load();
    std::string batch;
    int count = 0;
    for (int i = 0; i < limit; ++i) {
        // Only looks at the event; it stays in the store until the server has accepted it. An mID
        // of -1 means there are no more.
        const UsageStatsEvent event = store.GetEvent(i);
        if (event.mID == -1)
            break;
        batch += (count ? "," : "") + event.mText;
        ++count;
    }
    if (count == 0) {
        // Unsigned: a clock set back makes the difference huge, so the update goes at once.
        if (UsageStatsNowMs() - mLastSuccess > kDurationPeriodMs && SendRequest(prefix + "&session_duration=30"))
            mLastSuccess = UsageStatsNowMs();
        return;
    }
    if (!SendRequest(prefix + "&events=" + UrlEncode("[" + batch + "]")))
        return;
    mLastSuccess = UsageStatsNowMs();
    // Removes as many events as were sent, not all that are stored, because RecordEvent may have
    // added some during the request. After a failed request none is removed and the next round
    // sends them again.
    for (int i = 0; i < count; ++i)
        store.PopEvent();
}

UsageStatsClient* UsageStatsClient::GetInstance()
{
    std::lock_guard<std::mutex> lock(sInstanceMutex);
    if (!sInstance)
        sInstance = new UsageStatsClient();
    return sInstance;
}

void UsageStatsClient::Release()
{
    UsageStatsClient* client = nullptr;
    {
        std::lock_guard<std::mutex> lock(sInstanceMutex);
        // Only the swap happens under the lock. Deleting joins the worker and may send the end
        // request, and GetInstance should not wait for that.
        std::swap(client, sInstance);
    }
    delete client;
}

UsageStatsClient::UsageStatsClient()
    : mStore(std::make_unique<UsageStatsStore>()), mSession(std::make_unique<UsageStatsSession>()),
      mLogger(v::GetLogger("v.UsageStatsClient"))
{
}

UsageStatsClient::~UsageStatsClient()
{
    // The worker uses both the store and the session, so it must have ended before either goes.
    // Resetting the session is what sends the end request.
    Stop();
    mStore.reset();
    mSession.reset();
}

bool UsageStatsClient::IsApplicationKey(const std::string& key)
{
    // Application keys and device IDs have the same form, so one test serves both.
    return UsageStatsStore::IsDeviceID(key);
}

void UsageStatsClient::SetDataPath(const std::string& path)
{
    mStore->SetDataPath(path);
}

void UsageStatsClient::SetMetrics(const std::string& os, const std::string& osVersion, const std::string& device,
                                  const std::string& resolution, const std::string& carrier,
                                  const std::string& appVersion)
{
    mSession->SetMetrics(os, osVersion, device, resolution, carrier, appVersion);
}

// Key and address are checked before the thread is made, so a refused call leaves the client
// stopped and Start can be called again.
bool UsageStatsClient::Start(const std::string& appKey, const std::string& serverURL, int port)
{
    if (mRunning.load() || mWorker.joinable())
        return false;
    // Neither the key nor the address is logged: both are the maker's configuration.
    if (!IsApplicationKey(appKey)) {
        mLogger.warning("Usage statistics are off: the application key is missing or not 40 hexadecimal digits.");
        return false;
    }
    if (!mSession->SetServer(serverURL, port)) {
        mLogger.warning("Usage statistics are off: the server address is not an http or https address with a host.");
        return false;
    }
    mSession->SetAppKey(appKey);
    // Must be set before the thread exists: Run reads it after its first round and would otherwise
    // finish at once.
    mRunning.store(true);
    try {
        mWorker = std::thread(&UsageStatsClient::Run, this);
    } catch (const std::system_error&) {
        // The thread could not be created; clearing the flag lets a later Start try again.
        mRunning.store(false);
        return false;
    }
    return true;
}

void UsageStatsClient::Stop()
{
    if (!mRunning.exchange(false)) {
        if (mWorker.joinable())
            mWorker.join();
        return;
    }
    {
        // The empty locked block closes a gap: the worker has either yet to test mRunning, and
        // will see false, or is already waiting and gets the signal. Without it the signal could
        // fall in between and Stop would wait a whole period.
        std::lock_guard<std::mutex> lock(mSleepMutex);
    }
    mSleepSignal.notify_all();
    mSession->Cancel();
    if (mWorker.joinable())
        mWorker.join();
}

void UsageStatsClient::SetMaxEventsPerRequest(int count)
{
    mSession->SetMaxEventsPerRequest(count);
}

// Keeps the period between 100 ms and about 71 minutes, so 50 becomes 100. Run reads it before
// each wait, so a change does not shorten a wait already begun.
void UsageStatsClient::SetUpdatePeriod(int milliseconds)
{
    mUpdatePeriod.store(std::clamp(milliseconds, 100, 4294967));
}

std::string UsageStatsClient::GetDeviceID()
{
    return mStore->GetDeviceID();
}

// Returns without any network work, as do the other overloads; the events wait in the store for
// the worker's next round.
void UsageStatsClient::RecordEvent(const std::string& key, int32_t count)
{
    mStore->RecordEvent(key, count);
}

void UsageStatsClient::RecordEvent(const std::string& key, int32_t count, double sum)
{
    mStore->RecordEvent(key, count, sum);
}

void UsageStatsClient::RecordEvent(const std::string& key, const UsageStatsStore::Segmentation& segmentation,
                                   int32_t count)
{
    mStore->RecordEvent(key, segmentation, count);
}

void UsageStatsClient::RecordEvent(const std::string& key, const UsageStatsStore::Segmentation& segmentation,
                                   int32_t count, double sum)
{
    mStore->RecordEvent(key, segmentation, count, sum);
}

// The first round runs at once, before any wait. The mutex is taken only after Update, so Stop can
// take it and cancel while a request is still running.
void UsageStatsClient::Run()
{
    do {
        mSession->Update(*mStore);
        std::unique_lock<std::mutex> lock(mSleepMutex);
        mSleepSignal.wait_for(lock, std::chrono::milliseconds(mUpdatePeriod.load()), [this] { return !mRunning.load(); });
    } while (mRunning.load());
}
