#pragma once

#include "v/core/events/v_Event.h"

#include <Poco/AtomicCounter.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/Net/SocketAddress.h>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {

class PdrZeroConfAdvertiser;
class PdrZeroConfBrowser;

using ZeroConfTXTRecords = std::unordered_map<std::string, std::string>;

// The application instance identifier that advertisers publish under "IID" and browsers skip; set at
// start-up, since the network module cannot reach the application object.
void SetZeroConfInstanceID(const std::string& instanceID);
std::string GetZeroConfInstanceID();

// The name tried on the given attempt: the base, then base-1, base-2 ..., cut back at a character
// boundary so that the whole fits one DNS label.
std::string MakeZeroConfServiceName(const std::string& base, int attempt);

// One discovered service. Two records describe the same service when type, name and domain are equal.
struct ZeroConfServiceInfo {
    std::string mType;
    std::string mName;
    std::string mDomain;
    // One entry per resolution (the newest); empty in a removal.
    std::vector<Poco::Net::SocketAddress> mAddresses;
    ZeroConfTXTRecords mTXTRecords;

    bool IsSameService(const ZeroConfServiceInfo& other) const
    {
        return mType == other.mType && mName == other.mName && mDomain == other.mDomain;
    }
};

// Publishes one service on the local network. Main thread only; an advertiser whose back end could
// not be set up (no avahi, no daemon) does nothing.
class ZeroConfAdvertiser {
public:
    // A service name is one DNS label.
    static constexpr size_t kMaxNameLength = 63;
    // Renaming on collision gives up after this many alternatives.
    static constexpr int kMaxCollisionRetries = 100;

    // An empty name means the machine's node name, an empty domain avahi's default one. The TXT
    // records always get "IID" (the instance identifier) unless the caller gave one.
    ZeroConfAdvertiser(const std::string& type, int port, const std::string& name, const std::string& domain,
                       const ZeroConfTXTRecords& txtRecords);
    ~ZeroConfAdvertiser();
    ZeroConfAdvertiser(const ZeroConfAdvertiser&) = delete;
    ZeroConfAdvertiser& operator=(const ZeroConfAdvertiser&) = delete;

    void Start();
    void Stop();

    const std::string& GetType() const { return mType; }
    int GetPort() const { return mPort; }
    const std::string& GetName() const { return mName; }
    const std::string& GetDomain() const { return mDomain; }
    const ZeroConfTXTRecords& GetTXTRecords() const { return mTXTRecords; }

private:
    std::string mType;
    int mPort;
    std::string mName;
    std::string mDomain;
    Poco::Logger* mLogger;
    ZeroConfTXTRecords mTXTRecords;
    std::unique_ptr<PdrZeroConfAdvertiser> mImpl;
};

// Finds the services of one type, skipping the program's own. Start, Stop and destruction on the main
// thread; the back end's poll thread calls OnServiceResolved and OnServiceRemoved, and the three events
// reach their handlers on the main thread through the network event queue.
class ZeroConfBrowser {
public:
    // Services known at once; more are ignored until some go away.
    static constexpr size_t kMaxServices = 256;

    explicit ZeroConfBrowser(const std::string& type);
    ~ZeroConfBrowser();
    ZeroConfBrowser(const ZeroConfBrowser&) = delete;
    ZeroConfBrowser& operator=(const ZeroConfBrowser&) = delete;

    // Does nothing while running.
    void Start();
    // Forgets the known services, so a new Start reports them all as added again.
    void Stop();

    void OnServiceResolved(const ZeroConfServiceInfo& info);
    void OnServiceRemoved(const ZeroConfServiceInfo& info);

    const std::string& GetType() const { return mType; }
    bool IsRunning() const { return mRunning.value() != 0; }

    Event<ZeroConfServiceInfo> mServiceAddedEvent;
    Event<ZeroConfServiceInfo> mServiceUpdatedEvent;
    Event<ZeroConfServiceInfo> mServiceRemovedEvent;

private:
    std::string mType;
    std::vector<ZeroConfServiceInfo> mServices;
    Poco::AtomicCounter mRunning;
    Poco::Mutex mMutex; // the known services and the back end's avahi objects
    Poco::Logger* mLogger;
    bool mListFullLogged = false; // under mMutex
    std::unique_ptr<PdrZeroConfBrowser> mImpl;
};

} // namespace v
