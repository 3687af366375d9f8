#pragma once

// A stand-in for the avahi client library: an opener that hands out the addresses of fake functions,
// which record every call and play scripted answers, collisions and browse/resolve callbacks.

#include "v/net/native/v_AvahiLibrary.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fakeavahi {

struct TXTItem {
    std::string mKey;
    std::optional<std::string> mValue;
};

// One resolution the poll thread reports through the resolve callback of the last resolver made.
struct Resolution {
    std::string mName;
    std::string mType = "_osc._udp.";
    std::string mDomain = "local";
    std::string mAddress; // numeric text; anything else is handed to the program as it is
    uint16_t mPort = 9000;
    std::vector<TXTItem> mTXT;
};

struct State {
    // What the opener offers.
    std::set<std::string> mOpenableNames{"libavahi-client.so", "libavahi-client.so.3"};
    std::set<std::string> mMissingSymbols;
    std::vector<std::string> mOpened;

    // Scripted answers.
    bool mFailPoll = false;
    int mClientError = 0; // non-zero: avahi_client_new fails with it
    bool mFailGroup = false;
    bool mFailBrowser = false;
    bool mFailResolver = false;
    int mCollisions = 0; // add_service answers AVAHI_ERR_COLLISION this many times first
    int mAddResult = 0;
    int mCommitResult = 0;
    int mClientErrno = AVAHI_ERR_FAILURE;
    bool mIterateEnds = false; // the next iteration returns non-zero

    // What the program did. mCalls holds one line per call: the function, then its arguments.
    std::vector<std::string> mCalls;
    std::vector<std::string> mPublishedNames;
    std::set<std::thread::id> mPollThreads;
    int mLiveStrings = 0; // handed out by get_pair and not yet given to avahi_free
    int mLiveTXTItems = 0;

    // Work for the poll thread: each iteration runs what is queued.
    std::vector<std::function<void()>> mScript;
    AvahiServiceBrowserCallback mBrowseCallback = nullptr;
    void* mBrowseUserData = nullptr;
    AvahiServiceResolverCallback mResolveCallback = nullptr;
    void* mResolveUserData = nullptr;
};

// Guards State; the poll thread and the test both touch it.
std::mutex& Mutex();
State& GetState();

void Reset();
// Installs the fake opener (and forgets any load); Uninstall puts the real one back.
void Install();
void Uninstall();

// Calls whose line starts with the function name.
std::vector<std::string> CallsOf(const std::string& function);
size_t CountCalls(const std::string& function);
std::vector<std::string> Calls();

// Queue a browse event or a resolution for the poll thread.
void Browse(AvahiBrowserEvent event, const std::string& name, const std::string& type = "_osc._udp.",
            const std::string& domain = "local");
void Resolve(const Resolution& resolution);

} // namespace fakeavahi
