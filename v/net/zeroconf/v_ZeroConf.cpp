/*
 * Publishes and finds services on the local network, leaving the avahi work to back-end objects
 * that are given a pointer to their owner. The browser's back end reports resolved and removed
 * services; the browser keeps them in a list under mMutex and raises an added, updated or removed
 * event for a change. The instance identifier ties both sides together: an advertiser copies it
 * into its TXT records when constructed, and the browser compares against it to skip the program's
 * own services. It therefore has to be set before the first advertiser is made.
 */
#include "v/net/zeroconf/v_ZeroConf.h"

#include "v/core/logging/v_Log.h"
#include "v/net/native/v_ZeroConf_AVAHI.h"
#include "v/net/sockets/v_NetworkEvents.h"

#include <algorithm>

namespace v {

namespace {

Poco::Mutex sInstanceIDMutex;
std::string sInstanceID;

} // namespace

void SetZeroConfInstanceID(const std::string& instanceID)
{
    Poco::Mutex::ScopedLock lock(sInstanceIDMutex);
    sInstanceID = instanceID;
}

std::string GetZeroConfInstanceID()
{
    Poco::Mutex::ScopedLock lock(sInstanceIDMutex);
    return sInstanceID;
}

std::string MakeZeroConfServiceName(const std::string& base, int attempt)
{
    const std::string suffix = attempt > 0 ? "-" + std::to_string(attempt) : std::string();
    // The minimum keeps the unsigned subtraction from wrapping below zero.
    const size_t room = ZeroConfAdvertiser::kMaxNameLength - std::min(suffix.size(), ZeroConfAdvertiser::kMaxNameLength);
    if (base.size() <= room)
        return base + suffix;
    size_t cut = room;
    // base[cut] is the first byte dropped; while it is a UTF-8 continuation byte the cut would
    // split a character. For attempt 1 room is 61, and if a two-byte character starts at 60, cut
    // moves to 60 and the name has 62 bytes.
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
        --cut;
    return base.substr(0, cut) + suffix;
}

ZeroConfAdvertiser::ZeroConfAdvertiser(const std::string& type, int port, const std::string& name,
                                       const std::string& domain, const ZeroConfTXTRecords& txtRecords)
    : mType(type), mPort(port), mName(name), mDomain(domain),
      mLogger(&GetLogger("v.ZeroConfAdvertiser(" + type + ":" + std::to_string(port) + ")")),
      mTXTRecords(txtRecords)
{
    if (mTXTRecords.find("IID") == mTXTRecords.end())
        mTXTRecords["IID"] = GetZeroConfInstanceID();
    // Made last, so the object whose pointer it receives already has its complete TXT records.
    mImpl = std::make_unique<PdrZeroConfAdvertiser>(this);
}

ZeroConfAdvertiser::~ZeroConfAdvertiser()
{
    // Stop calls through mImpl, so it has to run before the reset.
    Stop();
    mImpl.reset();
}

void ZeroConfAdvertiser::Start()
{
    mLogger->debug("Start...");
    mImpl->Start();
    mLogger->debug("Start... DONE!");
}

void ZeroConfAdvertiser::Stop()
{
    mLogger->debug("Stop...");
    mImpl->Stop();
    mLogger->debug("Stop... DONE!");
}

ZeroConfBrowser::ZeroConfBrowser(const std::string& type)
    : mType(type), mLogger(&GetLogger("v.ZeroConfBrowser(" + type + ")"))
{
    EventQueue* queue = GetNetworkEventQueue();
    mServiceAddedEvent.SetEventQueue(queue);
    mServiceUpdatedEvent.SetEventQueue(queue);
    mServiceRemovedEvent.SetEventQueue(queue);
    mImpl = std::make_unique<PdrZeroConfBrowser>(this);
}

ZeroConfBrowser::~ZeroConfBrowser()
{
    Stop();
    mImpl.reset();
}

void ZeroConfBrowser::Start()
{
    if (mRunning.value() != 0)
        return;
    mLogger->debug("Start...");
    // Set before the back end starts, because OnServiceResolved drops whatever arrives while this
    // is 0.
    mRunning = 1;
    Poco::Mutex::ScopedLock lock(mMutex);
    mImpl->Start();
    mLogger->debug("Start... DONE!");
}

void ZeroConfBrowser::Stop()
{
    if (mRunning.value() == 0)
        return;
    mLogger->debug("Stop...");
    mRunning = 0;
    // Not under mMutex: the back end waits for the poll thread, whose callbacks take it.
    mImpl->Stop();
    {
        // Cleared after the back end has stopped, since a callback already past its mRunning check
        // could still add a service until then.
        Poco::Mutex::ScopedLock lock(mMutex);
        mServices.clear();
        mListFullLogged = false;
    }
    mLogger->debug("Stop... DONE!");
}

void ZeroConfBrowser::OnServiceResolved(const ZeroConfServiceInfo& info)
{
    if (mRunning.value() == 0)
        return;
    Poco::Mutex::ScopedLock lock(mMutex);
    for (ZeroConfServiceInfo& known : mServices) {
        if (!known.IsSameService(info))
            continue;
        // A repeated resolution replaces addresses and TXT records in place, so a service is
        // listed once.
        known.mAddresses = info.mAddresses;
        known.mTXTRecords = info.mTXTRecords;
        mServiceUpdatedEvent.Notify(this, known);
        return;
    }
    const auto iid = info.mTXTRecords.find("IID");
    const std::string ownID = GetZeroConfInstanceID();
    // An empty own identifier is not compared; otherwise services publishing an empty IID would be
    // skipped as our own.
    if (iid != info.mTXTRecords.end() && !ownID.empty() && iid->second == ownID) {
        mLogger->debug("Skipping ZeroConfServiceInfo with own app instance ID!");
        return;
    }
    if (mServices.size() >= kMaxServices) {
        // A flood of announcements must not grow the list without bound.
        if (!mListFullLogged)
            mLogger->warning("Too many services (" + std::to_string(kMaxServices) + "): ignoring new ones");
        mListFullLogged = true;
        return;
    }
    mServices.push_back(info);
    mServiceAddedEvent.Notify(this, info);
}

void ZeroConfBrowser::OnServiceRemoved(const ZeroConfServiceInfo& info)
{
    if (mRunning.value() == 0)
        return;
    Poco::Mutex::ScopedLock lock(mMutex);
    const auto it = std::find_if(mServices.begin(), mServices.end(),
                                 [&](const ZeroConfServiceInfo& known) { return known.IsSameService(info); });
    // Services that were skipped or ignored were never listed, so their removal raises no event.
    if (it == mServices.end())
        return;
    mServices.erase(it);
    // There is room again, so the next overflow is logged anew.
    mListFullLogged = false;
    mServiceRemovedEvent.Notify(this, info);
}

} // namespace v
