/*
 * Answers avahi client calls from memory, so that code written against the library runs in tests
 * without a daemon. The opener maps symbol names to functions here, which return what a test has
 * set in one shared State; nearly all of them log their calls there too. Browse and Resolve queue
 * steps that SimplePollIterate later runs on the polling thread, where they call the callbacks
 * stored by ServiceBrowserNew and ServiceResolverNew. One non-recursive mutex guards State, so
 * Record and program callbacks must be called without holding it. Install has to come before the
 * program loads the library.
 */
#include "tests/v/net/FakeAvahi.h"

#include <arpa/inet.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

namespace fakeavahi {

namespace {

// Distinct addresses for the opaque handles; the program never looks inside them.
char sPollToken, sPollInterfaceToken, sClientToken, sGroupToken, sBrowserToken, sResolverToken;

// Casts a token's address to the opaque type wanted. The pointer can be compared and passed back
// but never dereferenced, because only one char lies behind it.
template <class T>
T* Handle(char& token)
{
    return reinterpret_cast<T*>(&token);
}

// The fake's TXT list, handed to the program as an AvahiStringList it only passes back.
struct Item {
    Item* mNext;
    TXTItem mRecord;
};

Item* AsItem(AvahiStringList* list)
{
    return reinterpret_cast<Item*>(list);
}

AvahiStringList* AsList(Item* item)
{
    return reinterpret_cast<AvahiStringList*>(item);
}

// Building a std::string from a null pointer is undefined, so null becomes visible text. An empty
// string stays empty, and the log tells the two apart.
std::string Str(const char* text)
{
    return text ? text : "(null)";
}

void Record(const std::string& line)
{
    std::lock_guard<std::mutex> lock(Mutex());
    GetState().mCalls.push_back(line);
}

// --- the thirty functions ---

void Free(void* p)
{
    // Null is legal and not counted: for a record without a value, StringListGetPair hands out one
    // string and a null, and freeing both must subtract only one.
    if (p) {
        std::lock_guard<std::mutex> lock(Mutex());
        --GetState().mLiveStrings;
    }
    std::free(p);
}

AvahiClient* ClientNew(const AvahiPoll* poll, AvahiClientFlags flags, AvahiClientCallback callback, void* userData,
                       int* error)
{
    // Pointers are logged as 0 or 1, because their values differ from run to run. poll=1 means the
    // argument is exactly what SimplePollGet returned.
    std::ostringstream line;
    line << "avahi_client_new poll=" << (poll == Handle<const AvahiPoll>(sPollInterfaceToken)) << " flags=" << flags
         << " callback=" << (callback != nullptr) << " userdata=" << (userData != nullptr);
    Record(line.str());
    std::lock_guard<std::mutex> lock(Mutex());
    if (GetState().mClientError != 0) {
        *error = GetState().mClientError;
        return nullptr;
    }
    return Handle<AvahiClient>(sClientToken);
}

void ClientFree(AvahiClient*)
{
    Record("avahi_client_free");
}

// Reports mClientErrno, not mClientError, so a test sets the reason for later failures apart from
// the reason for a refused client. Leaves no line in the log.
int ClientErrno(AvahiClient*)
{
    std::lock_guard<std::mutex> lock(Mutex());
    return GetState().mClientErrno;
}

AvahiEntryGroup* EntryGroupNew(AvahiClient*, AvahiEntryGroupCallback callback, void* userData)
{
    Record("avahi_entry_group_new callback=" + std::to_string(callback != nullptr) +
           " userdata=" + std::to_string(userData != nullptr));
    std::lock_guard<std::mutex> lock(Mutex());
    return GetState().mFailGroup ? nullptr : Handle<AvahiEntryGroup>(sGroupToken);
}

int EntryGroupIsEmpty(AvahiEntryGroup*)
{
    Record("avahi_entry_group_is_empty");
    return 1;
}

// Logs only its name. The variadic tail has to stay, because FAKE_ENTRY casts the function to
// avahi's declared type.
int EntryGroupAddService(AvahiEntryGroup*, AvahiIfIndex, AvahiProtocol, AvahiPublishFlags, const char*, const char*,
                         const char*, const char*, uint16_t, ...)
{
    Record("avahi_entry_group_add_service");
    return 0;
}

int EntryGroupAddServiceStrlst(AvahiEntryGroup*, AvahiIfIndex interface, AvahiProtocol protocol,
                               AvahiPublishFlags flags, const char* name, const char* type, const char* domain,
                               const char* host, uint16_t port, AvahiStringList* txt)
{
    // The sorted set makes the log line independent of list order: b=2 and a=1 print as [a=1][b=2]
    // whichever was added first. Identical records collapse into one, and a key without a value
    // prints like one with an empty value, as key=.
    std::set<std::string> records;
    for (Item* item = AsItem(txt); item; item = item->mNext)
        records.insert(item->mRecord.mKey + "=" + item->mRecord.mValue.value_or(""));
    std::ostringstream line;
    line << "avahi_entry_group_add_service_strlst if=" << interface << " proto=" << protocol << " flags=" << flags
         << " name=" << Str(name) << " type=" << Str(type) << " domain=" << Str(domain) << " host=" << Str(host)
         << " port=" << port << " txt=";
    for (const std::string& record : records)
        line << "[" << record << "]";
    if (!txt)
        line << "(null)";
    Record(line.str());
    std::lock_guard<std::mutex> lock(Mutex());
    State& state = GetState();
    // The name is kept before the collision check, so refused attempts show too. With mCollisions
    // at 2, the first two calls return AVAHI_ERR_COLLISION, the third returns mAddResult, and
    // mPublishedNames has gained three names.
    state.mPublishedNames.push_back(Str(name));
    if (state.mCollisions > 0) {
        --state.mCollisions;
        return AVAHI_ERR_COLLISION;
    }
    return state.mAddResult;
}

AvahiClient* EntryGroupGetClient(AvahiEntryGroup*)
{
    Record("avahi_entry_group_get_client");
    return Handle<AvahiClient>(sClientToken);
}

int EntryGroupCommit(AvahiEntryGroup*)
{
    Record("avahi_entry_group_commit");
    std::lock_guard<std::mutex> lock(Mutex());
    return GetState().mCommitResult;
}

int EntryGroupReset(AvahiEntryGroup*)
{
    Record("avahi_entry_group_reset");
    return 0;
}

const char* StrError(int error)
{
    switch (error) {
    case AVAHI_ERR_FAILURE:
        return "Operation failed";
    case AVAHI_ERR_COLLISION:
        return "Local name collision";
    case AVAHI_ERR_NO_DAEMON:
        return "Daemon not running";
    case AVAHI_ERR_INVALID_SERVICE_NAME:
        return "Invalid service name";
    default:
        return "Unknown error";
    }
}

AvahiSimplePoll* SimplePollNew()
{
    Record("avahi_simple_poll_new");
    std::lock_guard<std::mutex> lock(Mutex());
    return GetState().mFailPoll ? nullptr : Handle<AvahiSimplePoll>(sPollToken);
}

const AvahiPoll* SimplePollGet(AvahiSimplePoll* poll)
{
    Record(std::string("avahi_simple_poll_get poll=") + (poll ? "set" : "null"));
    return Handle<const AvahiPoll>(sPollInterfaceToken);
}

int SimplePollLoop(AvahiSimplePoll*)
{
    Record("avahi_simple_poll_loop");
    return 0;
}

// Not recorded: it runs every 30 ms. Plays the queued script on the calling (poll) thread.
int SimplePollIterate(AvahiSimplePoll*, int sleepTime)
{
    // Steps are taken out under the lock but run after its release, because each step locks the
    // mutex again and its callback may enter other fakes that do the same.
    std::vector<std::function<void()>> script;
    {
        std::lock_guard<std::mutex> lock(Mutex());
        State& state = GetState();
        state.mPollThreads.insert(std::this_thread::get_id());
        // With a sleep time other than 0, or with mIterateEnds set, the queued steps stay in
        // mScript and do not run.
        if (sleepTime != 0 || state.mIterateEnds)
            return 1;
        // The swap leaves mScript empty, so each step runs once, and a step queued while these run
        // waits for the next iteration.
        script.swap(state.mScript);
    }
    for (auto& step : script)
        step();
    return 0;
}

void SimplePollQuit(AvahiSimplePoll*)
{
    Record("avahi_simple_poll_quit");
}

void SimplePollFree(AvahiSimplePoll*)
{
    Record("avahi_simple_poll_free");
}

AvahiServiceBrowser* ServiceBrowserNew(AvahiClient*, AvahiIfIndex interface, AvahiProtocol protocol,
                                       const char* type, const char* domain, AvahiLookupFlags flags,
                                       AvahiServiceBrowserCallback callback, void* userData)
{
    std::ostringstream line;
    line << "avahi_service_browser_new if=" << interface << " proto=" << protocol << " type=" << Str(type)
         << " domain=" << Str(domain) << " flags=" << flags;
    Record(line.str());
    std::lock_guard<std::mutex> lock(Mutex());
    State& state = GetState();
    // A failed browser leaves the stored callback as it was, unlike a failed resolver, whose
    // callback is still stored.
    if (state.mFailBrowser)
        return nullptr;
    state.mBrowseCallback = callback;
    state.mBrowseUserData = userData;
    return Handle<AvahiServiceBrowser>(sBrowserToken);
}

int ServiceBrowserFree(AvahiServiceBrowser*)
{
    Record("avahi_service_browser_free");
    return 0;
}

AvahiClient* ServiceBrowserGetClient(AvahiServiceBrowser*)
{
    return Handle<AvahiClient>(sClientToken);
}

AvahiServiceResolver* ServiceResolverNew(AvahiClient*, AvahiIfIndex interface, AvahiProtocol protocol,
                                         const char* name, const char* type, const char* domain,
                                         AvahiProtocol addressProtocol, AvahiLookupFlags flags,
                                         AvahiServiceResolverCallback callback, void* userData)
{
    std::ostringstream line;
    line << "avahi_service_resolver_new if=" << interface << " proto=" << protocol << " name=" << Str(name)
         << " type=" << Str(type) << " domain=" << Str(domain) << " aproto=" << addressProtocol << " flags=" << flags;
    Record(line.str());
    std::lock_guard<std::mutex> lock(Mutex());
    // Kept even when failing, so that scripted resolutions still have a callback to call.
    State& state = GetState();
    state.mResolveCallback = callback;
    state.mResolveUserData = userData;
    return state.mFailResolver ? nullptr : Handle<AvahiServiceResolver>(sResolverToken);
}

AvahiClient* ServiceResolverGetClient(AvahiServiceResolver*)
{
    Record("avahi_service_resolver_get_client");
    return Handle<AvahiClient>(sClientToken);
}

int ServiceResolverFree(AvahiServiceResolver*)
{
    Record("avahi_service_resolver_free");
    return 0;
}

// The text of the address being resolved on this thread, so that tests can hand over unreadable text.
thread_local std::string tAddressText;

char* AddressSnprint(char* text, size_t length, const AvahiAddress*)
{
    std::snprintf(text, length, "%s", tAddressText.c_str());
    return text;
}

AvahiStringList* StringListNew(const char*, ...)
{
    Record("avahi_string_list_new");
    return nullptr;
}

void StringListFree(AvahiStringList* list)
{
    Record("avahi_string_list_free");
    std::lock_guard<std::mutex> lock(Mutex());
    // A null list frees nothing. The next pointer is read before the delete, since the item is
    // gone afterwards.
    for (Item* item = AsItem(list); item;) {
        Item* next = item->mNext;
        delete item;
        --GetState().mLiveTXTItems;
        item = next;
    }
}

// Puts the new record in front and returns it as the new head, so the caller must go on with the
// returned pointer: adding a and then b gives b, a. A null list starts a new one.
AvahiStringList* StringListAddPair(AvahiStringList* list, const char* key, const char* value)
{
    std::lock_guard<std::mutex> lock(Mutex());
    ++GetState().mLiveTXTItems;
    return AsList(new Item{AsItem(list), {key, value ? std::optional<std::string>(value) : std::nullopt}});
}

AvahiStringList* StringListGetNext(AvahiStringList* list)
{
    return AsList(AsItem(list)->mNext);
}

// Both strings are copies that strdup takes from malloc, which is why Free ends in std::free. The
// caller owns them and gives them back through avahi_free.
int StringListGetPair(AvahiStringList* list, char** key, char** value, size_t* size)
{
    const TXTItem& record = AsItem(list)->mRecord;
    *key = strdup(record.mKey.c_str());
    *value = record.mValue ? strdup(record.mValue->c_str()) : nullptr;
    std::lock_guard<std::mutex> lock(Mutex());
    // Has to mirror what Free subtracts: two for a key with a value, one for a key alone.
    GetState().mLiveStrings += record.mValue ? 2 : 1;
    *size = record.mValue ? record.mValue->size() : 0;
    return 0;
}

// Each entry's signature is checked against avahi's declaration.
#define FAKE_ENTRY(symbol, function) {#symbol, reinterpret_cast<void*>(static_cast<decltype(&::symbol)>(&function))}

// Built on first use and not changed afterwards, so FindSymbol can search it without the mutex.
const std::map<std::string, void*>& Symbols()
{
    static const std::map<std::string, void*> symbols{
        FAKE_ENTRY(avahi_free, Free),
        FAKE_ENTRY(avahi_client_new, ClientNew),
        FAKE_ENTRY(avahi_client_free, ClientFree),
        FAKE_ENTRY(avahi_client_errno, ClientErrno),
        FAKE_ENTRY(avahi_entry_group_new, EntryGroupNew),
        FAKE_ENTRY(avahi_entry_group_is_empty, EntryGroupIsEmpty),
        FAKE_ENTRY(avahi_entry_group_add_service, EntryGroupAddService),
        FAKE_ENTRY(avahi_entry_group_add_service_strlst, EntryGroupAddServiceStrlst),
        FAKE_ENTRY(avahi_entry_group_get_client, EntryGroupGetClient),
        FAKE_ENTRY(avahi_entry_group_commit, EntryGroupCommit),
        FAKE_ENTRY(avahi_entry_group_reset, EntryGroupReset),
        FAKE_ENTRY(avahi_strerror, StrError),
        FAKE_ENTRY(avahi_simple_poll_new, SimplePollNew),
        FAKE_ENTRY(avahi_simple_poll_get, SimplePollGet),
        FAKE_ENTRY(avahi_simple_poll_loop, SimplePollLoop),
        FAKE_ENTRY(avahi_simple_poll_iterate, SimplePollIterate),
        FAKE_ENTRY(avahi_simple_poll_quit, SimplePollQuit),
        FAKE_ENTRY(avahi_simple_poll_free, SimplePollFree),
        FAKE_ENTRY(avahi_service_browser_new, ServiceBrowserNew),
        FAKE_ENTRY(avahi_service_browser_free, ServiceBrowserFree),
        FAKE_ENTRY(avahi_service_browser_get_client, ServiceBrowserGetClient),
        FAKE_ENTRY(avahi_service_resolver_new, ServiceResolverNew),
        FAKE_ENTRY(avahi_service_resolver_get_client, ServiceResolverGetClient),
        FAKE_ENTRY(avahi_service_resolver_free, ServiceResolverFree),
        FAKE_ENTRY(avahi_address_snprint, AddressSnprint),
        FAKE_ENTRY(avahi_string_list_new, StringListNew),
        FAKE_ENTRY(avahi_string_list_free, StringListFree),
        FAKE_ENTRY(avahi_string_list_add_pair, StringListAddPair),
        FAKE_ENTRY(avahi_string_list_get_next, StringListGetNext),
        FAKE_ENTRY(avahi_string_list_get_pair, StringListGetPair),
    };
    return symbols;
}

class FakeOpener : public v::AvahiLibraryOpener {
public:
    // Refused names are logged too, so mOpened shows the order in which they were tried.
    bool Open(const std::string& name) override
    {
        std::lock_guard<std::mutex> lock(Mutex());
        GetState().mOpened.push_back(name);
        return GetState().mOpenableNames.count(name) > 0;
    }

    void* FindSymbol(const std::string& name) override
    {
        {
            // A name in mMissingSymbols wins over the table, which lets a test take one function
            // away from an otherwise complete library.
            std::lock_guard<std::mutex> lock(Mutex());
            if (GetState().mMissingSymbols.count(name))
                return nullptr;
        }
        const auto it = Symbols().find(name);
        return it == Symbols().end() ? nullptr : it->second;
    }
};

FakeOpener sOpener;

} // namespace

std::mutex& Mutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns the reference without locking; hold Mutex for as long as it is used.
State& GetState()
{
    static State state;
    return state;
}

// Queued steps, stored callbacks and counts are lost too. A string handed out before a reset and
// freed after it would take mLiveStrings to -1.
void Reset()
{
    std::lock_guard<std::mutex> lock(Mutex());
    GetState() = State();
}

void Install()
{
    Reset();
    v::SetAvahiLibraryOpener(&sOpener);
}

void Uninstall()
{
    v::SetAvahiLibraryOpener(nullptr);
}

std::vector<std::string> Calls()
{
    std::lock_guard<std::mutex> lock(Mutex());
    return GetState().mCalls;
}

std::vector<std::string> CallsOf(const std::string& function)
{
    std::vector<std::string> result;
    // The name must be the whole line or be followed by a space. Asking for
    // avahi_entry_group_add_service therefore skips the avahi_entry_group_add_service_strlst
    // lines, although they start with the same text.
    for (const std::string& line : Calls())
        if (line == function || line.rfind(function + " ", 0) == 0)
            result.push_back(line);
    return result;
}

size_t CountCalls(const std::string& function)
{
    return CallsOf(function).size();
}

// The step holds its own copies of the strings, as it runs later on another thread. The pointers
// it passes on are valid only during the callback.
void Browse(AvahiBrowserEvent event, const std::string& name, const std::string& type, const std::string& domain)
{
    std::lock_guard<std::mutex> lock(Mutex());
    GetState().mScript.push_back([event, name, type, domain] {
        AvahiServiceBrowserCallback callback;
        void* userData;
        {
            // The callback is looked up when the step runs, so a test may queue events before the
            // browser exists. It must exist by then, as the pointer is called unchecked.
            std::lock_guard<std::mutex> inner(Mutex());
            callback = GetState().mBrowseCallback;
            userData = GetState().mBrowseUserData;
        }
        callback(Handle<AvahiServiceBrowser>(sBrowserToken), 2, AVAHI_PROTO_INET, event, name.c_str(), type.c_str(),
                 domain.c_str(), static_cast<AvahiLookupResultFlags>(0), userData);
    });
}

void Resolve(const Resolution& resolution)
{
    std::lock_guard<std::mutex> lock(Mutex());
    GetState().mScript.push_back([resolution] {
        AvahiServiceResolverCallback callback;
        void* userData;
        {
            std::lock_guard<std::mutex> inner(Mutex());
            callback = GetState().mResolveCallback;
            userData = GetState().mResolveUserData;
        }
        // Only the protocol is set and the address bytes stay zero. AddressSnprint prints
        // tAddressText instead, which must therefore be filled before the callback.
        AvahiAddress address{};
        address.proto = AVAHI_PROTO_INET6;
        tAddressText = resolution.mAddress;
        Item* list = nullptr;
        // Walks backwards because each item goes in front: for a, b the list is first b, then a,
        // b, which is the order of mTXT again. Without records the list stays null.
        for (auto it = resolution.mTXT.rbegin(); it != resolution.mTXT.rend(); ++it)
            list = new Item{list, *it};
        callback(Handle<AvahiServiceResolver>(sResolverToken), 2, AVAHI_PROTO_INET, AVAHI_RESOLVER_FOUND,
                 resolution.mName.c_str(), resolution.mType.c_str(), resolution.mDomain.c_str(), "host.local",
                 &address, resolution.mPort, AsList(list), static_cast<AvahiLookupResultFlags>(0), userData);
        // The step owns this list, so the callback must neither free nor keep it. Its items are
        // not counted in mLiveTXTItems, which only StringListAddPair raises.
        while (list) {
            Item* next = list->mNext;
            delete list;
            list = next;
        }
    });
}

} // namespace fakeavahi
