/*
 * Publishes and browses zeroconf services through the run-time avahi table. An advertiser creates
 * its poll object, client and entry group in the constructor; Start fills and commits the group,
 * and Stop empties it. A browser creates its avahi objects in Start and then polls them on its own
 * thread. There a new service goes from BrowseCallback to a resolver, then to ResolveCallback and
 * the owner, while a removed one goes straight to the owner. If the library did not load, Start
 * and Stop just return.
 */
#include "v/net/native/v_ZeroConf_AVAHI.h"

#include "v/core/logging/v_Log.h"
#include "v/net/native/v_AvahiLibrary.h"
#include "v/net/zeroconf/v_ZeroConf.h"

#include <Poco/Environment.h>
#include <Poco/Format.h>
#include <Poco/Net/IPAddress.h>

#include <exception>
#include <memory>

namespace v {

namespace {

// The casts are needed because C++ does not convert an integer to an enum implicitly.
constexpr auto kNoFlags = static_cast<AvahiPublishFlags>(0);
constexpr auto kNoLookupFlags = static_cast<AvahiLookupFlags>(0);
// Room for a full IPv6 text: eight groups of four digits and seven colons make 39 characters, plus
// the NUL.
constexpr int kAddressTextSize = 40;
static_assert(AVAHI_ADDRESS_STR_MAX == kAddressTextSize);
// Sleep between two passes of the poll thread, so about 33 passes a second. It also bounds how
// long Stop may wait on a sleeping thread.
constexpr long kPollIntervalMilliseconds = 30;

std::string ErrorText(int error)
{
    // Building a std::string from a null pointer is undefined, hence the fallback to an empty
    // text.
    const char* text = GetAvahiLibrary().avahi_strerror(error);
    return text ? text : "";
}

// Reads the client's most recent error, so call it right after the failure, before another avahi
// call on that client.
std::string ClientErrorText(AvahiClient* client)
{
    return ErrorText(GetAvahiLibrary().avahi_client_errno(client));
}

std::string Text(const char* text)
{
    return text ? text : "";
}

// Names from the network go into the log with control characters replaced, so they cannot break lines
// or carry escape sequences.
std::string Printable(const char* text)
{
    std::string result = Text(text);
    // The cast keeps UTF-8 names whole: byte 0xC3 counts as 195 and stays, where a signed char
    // would be negative and be replaced. "a\nb" becomes "a?b".
    for (char& c : result)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return result;
}

// Nothing may leave a callback: it would unwind through avahi's C frames.
void LogCallbackException(const char* where, const char* what)
{
    // Formatting and logging can throw too, and this runs inside the callbacks' own handlers, so a
    // second failure is dropped here.
    try {
        GetLogger("v").error(Poco::format("Exception in %s callback: %s", std::string(where), std::string(what)));
    } catch (...) {
    }
}

// Runs on the poll thread, from avahi_simple_poll_iterate. It turns one resolved address into a
// ZeroConfServiceInfo; a service reachable over several interfaces or protocols can therefore be
// reported several times.
void ResolveCallback(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char* name,
                     const char* type, const char* domain, const char*, const AvahiAddress* address, uint16_t port,
                     AvahiStringList* txt, AvahiLookupResultFlags, void* userData)
{
    try {
        if (event != AVAHI_RESOLVER_FOUND || !address)
            return;
        const AvahiLibrary& library = GetAvahiLibrary();
        // Zero-filled here and closed again at the last byte below, so the text ends inside the
        // buffer.
        char addressText[kAddressTextSize] = {};
        library.avahi_address_snprint(addressText, sizeof(addressText), address);
        addressText[kAddressTextSize - 1] = '\0';
        // Numeric text only: a name here would start a blocking host lookup on the poll thread.
        Poco::Net::IPAddress ip;
        if (!Poco::Net::IPAddress::tryParse(addressText, ip)) {
            GetLogger("v").debug(
                Poco::format("Unreadable address '%s' of service '%s'", Printable(addressText), Printable(name)));
            return;
        }

        ZeroConfServiceInfo info;
        info.mType = Text(type);
        info.mName = Text(name);
        info.mDomain = Text(domain);
        info.mAddresses.emplace_back(ip, port);

        // Key and value are allocated by avahi and must go back through avahi_free. The owners do
        // that on the continue path and when the map insertion throws.
        const auto release = [&library](char* p) { library.avahi_free(p); };
        for (AvahiStringList* item = txt; item; item = library.avahi_string_list_get_next(item)) {
            char* key = nullptr;
            char* value = nullptr;
            size_t size = 0;
            const int result = library.avahi_string_list_get_pair(item, &key, &value, &size);
            const std::unique_ptr<char, decltype(release)> keyOwner(key, release);
            const std::unique_ptr<char, decltype(release)> valueOwner(value, release);
            if (result < 0 || !key)
                continue;
            // The size is passed along, so a value may contain NUL bytes. A record without a value
            // is stored as an empty string, and a key met twice keeps the later value of the walk.
            info.mTXTRecords[key] = value && size > 0 ? std::string(value, size) : std::string();
        }
        // The cast relies on Start passing the ZeroConfBrowser front as user data, not the
        // PdrZeroConfBrowser.
        static_cast<ZeroConfBrowser*>(userData)->OnServiceResolved(info);
    } catch (const std::exception& e) {
        LogCallbackException("resolve", e.what());
    } catch (...) {
        LogCallbackException("resolve", "unknown exception");
    }
}

void BrowseCallback(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                    AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                    AvahiLookupResultFlags, void* userData)
{
    try {
        const AvahiLibrary& library = GetAvahiLibrary();
        auto* owner = static_cast<ZeroConfBrowser*>(userData);
        switch (event) {
        case AVAHI_BROWSER_NEW: {
            // User data leads to the front, which is not the avahi client, so the client is taken
            // from the browser that raised the event.
            AvahiClient* client = library.avahi_service_browser_get_client(browser);
            // Resolvers are not freed one by one: they go with the client.
            if (!library.avahi_service_resolver_new(client, interface, protocol, name, type, domain,
                                                    AVAHI_PROTO_UNSPEC, kNoLookupFlags, ResolveCallback, owner))
                GetLogger("v").debug(Poco::format("Failed to resolve service '%s': %s", Printable(name),
                                                  ClientErrorText(client)));
            break;
        }
        // Nothing is resolved for a removal: the info holds type, name and domain, with no address
        // or TXT records.
        case AVAHI_BROWSER_REMOVE: {
            ZeroConfServiceInfo info;
            info.mType = Text(type);
            info.mName = Text(name);
            info.mDomain = Text(domain);
            owner->OnServiceRemoved(info);
            break;
        }
        case AVAHI_BROWSER_FAILURE:
            GetLogger("v").debug(
                Poco::format("(Browser) %s", ClientErrorText(library.avahi_service_browser_get_client(browser))));
            break;
        // The other events, such as the end of cached results, carry no service.
        default:
            break;
        }
    } catch (const std::exception& e) {
        LogCallbackException("browse", e.what());
    } catch (...) {
        LogCallbackException("browse", "unknown exception");
    }
}

} // namespace

// Each failure returns early and leaves the later pointers null, which Start and Stop test. For
// type "_osc._udp" and port 8000 the logger name ends in "(_osc._udp:8000)".
PdrZeroConfAdvertiser::PdrZeroConfAdvertiser(ZeroConfAdvertiser* owner)
    : mOwner(owner), mLogger(&GetLogger("v.avahi.PdrZeroConfAdvertiser(" + owner->GetType() + ":" +
                                        std::to_string(owner->GetPort()) + ")"))
{
    AvahiLibrary& library = GetAvahiLibrary();
    if (library.mLoaded.value() == 0)
        LoadAvahiLibrary();
    if (library.mLoaded.value() == 0)
        return;
    mPoll = library.avahi_simple_poll_new();
    if (!mPoll) {
        mLogger->error("Failed to create simple poll object.");
        return;
    }
    // Without a client there is nothing to ask for an error, so avahi_client_new reports it
    // through this variable.
    int error = 0;
    mClient = library.avahi_client_new(library.avahi_simple_poll_get(mPoll), static_cast<AvahiClientFlags>(0),
                                       nullptr, nullptr, &error);
    if (!mClient) {
        mLogger->error(Poco::format("Failed to create client: %s", ErrorText(error)));
        return;
    }
    mGroup = library.avahi_entry_group_new(mClient, nullptr, nullptr);
    if (!mGroup)
        mLogger->error(Poco::format("avahi_entry_group_new() failed: %s", ClientErrorText(mClient)));
}

PdrZeroConfAdvertiser::~PdrZeroConfAdvertiser()
{
    // No mLoaded test is needed: the pointers are set only after a successful load. The client
    // goes first because it still has watches registered with the poll object.
    const AvahiLibrary& library = GetAvahiLibrary();
    if (mClient)
        library.avahi_client_free(mClient);
    if (mPoll)
        library.avahi_simple_poll_free(mPoll);
}

void PdrZeroConfAdvertiser::Start()
{
    mLogger->debug("Start...");
    const AvahiLibrary& library = GetAvahiLibrary();
    if (library.mLoaded.value() == 0 || !mClient || !mGroup)
        return;

    AvahiStringList* list = nullptr;
    // A failed add returns null and leaves the old list valid, so keeping the old head loses that
    // one pair and not the whole list.
    for (const auto& [key, value] : mOwner->GetTXTRecords())
        if (AvahiStringList* longer = library.avahi_string_list_add_pair(list, key.c_str(), value.c_str()))
            list = longer;

    const std::string base = mOwner->GetName().empty() ? Poco::Environment::nodeName() : mOwner->GetName();
    // A null domain lets avahi use its default domain.
    const char* domain = mOwner->GetDomain().empty() ? nullptr : mOwner->GetDomain().c_str();
    const auto port = static_cast<uint16_t>(mOwner->GetPort() & 0xFFFF);
    int result = 0;
    // Renaming stops after a bounded number of alternatives; every name fits one DNS label.
    for (int attempt = 0; attempt <= ZeroConfAdvertiser::kMaxCollisionRetries; ++attempt) {
        const std::string name = MakeZeroConfServiceName(base, attempt);
        // Any result but a collision ends the loop, success and other errors alike. If every name
        // collides, the last collision code remains in result and is logged below as a failure.
        result = library.avahi_entry_group_add_service_strlst(mGroup, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, kNoFlags,
                                                              name.c_str(), mOwner->GetType().c_str(), domain,
                                                              nullptr, port, list);
        if (result != AVAHI_ERR_COLLISION)
            break;
    }
    // Every attempt used the same list and avahi did not take it over, so it is freed once, ahead
    // of the error returns.
    if (list)
        library.avahi_string_list_free(list);
    if (result < 0) {
        mLogger->error(Poco::format("Failed to add service: %s", ErrorText(result)));
        return;
    }
    // Adding only fills the group; the service is announced once the group is committed.
    result = library.avahi_entry_group_commit(mGroup);
    if (result < 0) {
        mLogger->error(Poco::format("Failed to commit entry group: %s\n", ErrorText(result)));
        return;
    }
    mLogger->debug("Start... DONE!");
}

void PdrZeroConfAdvertiser::Stop()
{
    mLogger->debug("Stop...");
    const AvahiLibrary& library = GetAvahiLibrary();
    if (library.mLoaded.value() == 0 || !mClient)
        return;
    // Reset withdraws the service but keeps the group, so a later Start can fill it again.
    if (mGroup)
        library.avahi_entry_group_reset(mGroup);
    mLogger->debug("Stop... DONE!");
}

// Only binds the library; the poll object, client and service browser are created by Start.
PdrZeroConfBrowser::PdrZeroConfBrowser(ZeroConfBrowser* owner)
    : mOwner(owner), mThread("ZeroConfBrowser"),
      mLogger(&GetLogger("v.avahi.PdrZeroConfBrowser(" + owner->GetType() + ")"))
{
    if (GetAvahiLibrary().mLoaded.value() == 0)
        LoadAvahiLibrary();
}

PdrZeroConfBrowser::~PdrZeroConfBrowser()
{
    // The front stops first; this only covers a browser destroyed half set up.
    if (mThreadStarted)
        mThread.join();
}

// On failure, whatever was already created stays in its member for Stop to free.
void PdrZeroConfBrowser::Start()
{
    mLogger->debug("Start...");
    const AvahiLibrary& library = GetAvahiLibrary();
    if (library.mLoaded.value() == 0)
        return;
    mPoll = library.avahi_simple_poll_new();
    if (!mPoll) {
        mLogger->error("Failed to create simple poll object.");
        return;
    }
    int error = 0;
    mClient = library.avahi_client_new(library.avahi_simple_poll_get(mPoll), static_cast<AvahiClientFlags>(0),
                                       nullptr, nullptr, &error);
    if (!mClient) {
        mLogger->error(Poco::format("Failed to create client: %s", ErrorText(error)));
        return;
    }
    mServiceBrowser = library.avahi_service_browser_new(mClient, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                        mOwner->GetType().c_str(), nullptr, kNoLookupFlags,
                                                        BrowseCallback, mOwner);
    if (!mServiceBrowser) {
        mLogger->error(Poco::format("Failed to create service browser: %s", ClientErrorText(mClient)));
        return;
    }
    // Comes last because run and the callbacks use the objects set up above from the moment the
    // thread starts.
    mThread.start(*this);
    mThreadStarted = true;
}

// Must not be reached from a callback: that runs on the poll thread, which cannot join itself.
void PdrZeroConfBrowser::Stop()
{
    mLogger->debug("Stop...");
    const AvahiLibrary& library = GetAvahiLibrary();
    if (library.mLoaded.value() == 0)
        return;
    // Makes the next avahi_simple_poll_iterate return nonzero, which ends the loop in run.
    if (mPoll)
        library.avahi_simple_poll_quit(mPoll);
    if (mThreadStarted) {
        mThread.join();
        mThreadStarted = false;
    }
    // Freed only after the join, since the thread used these objects until then. The service
    // browser goes before the client, because freeing the client would free it as well and leave
    // this pointer dangling. Nulling each pointer makes a second Stop harmless and lets Start
    // build a new set.
    if (mServiceBrowser) {
        library.avahi_service_browser_free(mServiceBrowser);
        mServiceBrowser = nullptr;
    }
    if (mClient) {
        library.avahi_client_free(mClient);
        mClient = nullptr;
    }
    if (mPoll) {
        library.avahi_simple_poll_free(mPoll);
        mPoll = nullptr;
    }
    mLogger->debug("Stop... DONE!");
}

void PdrZeroConfBrowser::run()
{
    const AvahiLibrary& library = GetAvahiLibrary();
    // The front must already report running when the thread gets here, or the loop ends without
    // one pass.
    while (mOwner->IsRunning()) {
        // A timeout of 0 handles what is pending without blocking. Nonzero means a quit request or
        // an error, and both end the thread.
        if (library.avahi_simple_poll_iterate(mPoll, 0) != 0)
            break;
        Poco::Thread::sleep(kPollIntervalMilliseconds);
    }
}

} // namespace v
