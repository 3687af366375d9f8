#include "tests/v/net/FakeAvahi.h"
#include "tests/v/net/NetTestSupport.h"

#include "v/net/native/v_AvahiLibrary.h"
#include "v/net/zeroconf/v_ZeroConf.h"

#include <Poco/Environment.h>
#include <Poco/Message.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

const std::string kOwnID = "own-instance";
// Logger names carry the service type, and for advertisers the port. The outer object and its
// avahi implementation log under separate names, so a test can tell which of them wrote a line.
const std::string kAdvertiserLogger = "v.ZeroConfAdvertiser(_osc._udp.:9000)";
const std::string kAdvertiserImplLogger = "v.avahi.PdrZeroConfAdvertiser(_osc._udp.:9000)";
const std::string kBrowserLogger = "v.ZeroConfBrowser(_osc._udp.)";
const std::string kBrowserImplLogger = "v.avahi.PdrZeroConfBrowser(_osc._udp.)";

// The complete output of a load that succeeds with the first library name. Other tests take single
// lines from it by index to build the output of failing loads.
const Strings kLoaded{"Loading avahi shared library...", "Trying 'libavahi-client.so'...", "SUCCESS!",
                      "Loading avahi functions...", "Loading avahi shared library... DONE!"};

class ZeroConfTest : public nettest::NetTest {
protected:
    // The fake must be in place before a test creates an advertiser or browser, because their
    // constructors already try to load the library. The fixed instance ID lets tests present a
    // service as the application's own.
    void SetUp() override
    {
        NetTest::SetUp();
        fakeavahi::Install();
        v::SetZeroConfInstanceID(kOwnID);
    }
    void TearDown() override
    {
        fakeavahi::Uninstall();
        v::SetZeroConfInstanceID("");
        NetTest::TearDown();
    }

    // Changes the fake's state under its mutex, since a poll thread may be using that state at the
    // same time.
    template <class F>
    void Script(F change)
    {
        std::lock_guard<std::mutex> lock(fakeavahi::Mutex());
        change(fakeavahi::GetState());
    }

    // Poco gives more severe messages lower numbers, so "at most PRIO_ERROR" selects errors
    // together with critical and fatal messages and leaves out warnings.
    Strings Errors(const std::string& logger)
    {
        Strings texts;
        for (const auto& entry : mLog->Entries())
            if (entry.mLogger == logger && entry.mPriority <= Poco::Message::PRIO_ERROR)
                texts.push_back(entry.mText);
        return texts;
    }

    zt::test::ScopedLogCapture mLog;
};

TEST_F(ZeroConfTest, LoaderTriesBothNamesAndFailsOnAnyMissingSymbol)
{
    // One load attempt: the names that can be opened, a symbol to hide (empty for none), the exact
    // log output, and whether the library counts as loaded afterwards.
    struct Row {
        std::set<std::string> mOpenable;
        std::string mMissing;
        Strings mLines;
        bool mLoaded;
    };
    const std::string so = "libavahi-client.so", so3 = "libavahi-client.so.3";
    // Here the library opens but a function is missing, so "SUCCESS!" for the opening is still
    // followed by "FAILED!" for the whole load. The second name is not tried in that case.
    const Strings failedAfterOpen{kLoaded[0], kLoaded[1], "SUCCESS!", "Loading avahi functions...", "FAILED!"};
    const std::vector<Row> rows{
        {{so, so3}, "", kLoaded, true},
        {{so3}, "", {kLoaded[0], kLoaded[1], "Trying 'libavahi-client.so.3'...", "SUCCESS!",
                     "Loading avahi functions...", "Loading avahi shared library... DONE!"}, true},
        {{}, "", {kLoaded[0], kLoaded[1], "Trying 'libavahi-client.so.3'...", "FAILED!"}, false},
        // Looked up though never called: its absence still fails the binding.
        {{so, so3}, "avahi_entry_group_is_empty", failedAfterOpen, false},
        {{so, so3}, "avahi_string_list_get_pair", failedAfterOpen, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mMissing + " openable " + std::to_string(row.mOpenable.size()));
        // Missing symbols are only ever added below, so without a fresh state the one hidden by
        // one row would still be missing in the next.
        fakeavahi::Install();
        Script([&](fakeavahi::State& s) {
            s.mOpenableNames = row.mOpenable;
            if (!row.mMissing.empty())
                s.mMissingSymbols.insert(row.mMissing);
        });
        mLog->Clear();
        v::LoadAvahiLibrary();
        EXPECT_EQ(mLog->Texts("v"), row.mLines);
        EXPECT_EQ(v::GetAvahiLibrary().mLoaded.value(), row.mLoaded ? 1 : 0);
    }
}

TEST_F(ZeroConfTest, FailedLoadIsRetriedByEachObjectAndASuccessfulOneIsNot)
{
    // With no name left to open, both objects below stay without a library.
    Script([](fakeavahi::State& s) { s.mOpenableNames.clear(); });
    {
        v::ZeroConfAdvertiser advertiser("_osc._udp.", 9000, "", "", {});
        advertiser.Start();
        v::ZeroConfBrowser browser("_osc._udp.");
        browser.Start();
        browser.Stop();
    }
    // Inert objects make no avahi call at all.
    EXPECT_TRUE(fakeavahi::Calls().empty());
    // The outer object logs a full start and stop even when inert, whereas its implementation
    // writes only the opening lines. The advertiser is never stopped by hand; its stop lines come
    // from its destructor.
    EXPECT_EQ(mLog->Texts(kAdvertiserLogger), (Strings{"Start...", "Start... DONE!", "Stop...", "Stop... DONE!"}));
    EXPECT_EQ(mLog->Texts(kAdvertiserImplLogger), (Strings{"Start...", "Stop..."}));
    EXPECT_EQ(mLog->Texts(kBrowserImplLogger), (Strings{"Start...", "Stop..."}));
    // One failed attempt for the advertiser and one for the browser; starting them adds no further
    // attempt.
    const Strings failedTwice{kLoaded[0], kLoaded[1], "Trying 'libavahi-client.so.3'...", "FAILED!",
                              kLoaded[0], kLoaded[1], "Trying 'libavahi-client.so.3'...", "FAILED!"};
    EXPECT_EQ(mLog->Texts("v"), failedTwice);

    // The fake is changed without a new Install, so the earlier failures are still behind the
    // library when the first constructor tries again and succeeds.
    Script([](fakeavahi::State& s) { s.mOpenableNames = {"libavahi-client.so"}; });
    mLog->Clear();
    v::ZeroConfAdvertiser first("_osc._udp.", 9000, "", "", {});
    v::ZeroConfAdvertiser second("_osc._udp.", 9000, "", "", {});
    v::ZeroConfBrowser browser("_osc._udp.");
    // Three constructors, but the output of a single load: the second advertiser and the browser
    // find the library ready. None of them was started, so loading belongs to construction.
    EXPECT_EQ(mLog->Texts("v"), kLoaded);
}

TEST_F(ZeroConfTest, AdvertiserPublishesOnlyTheInstanceIDUnderTheNodeNameAndWithdrawsOnDestruction)
{
    // The port's low 16 bits are published; the logger names the port as given.
    const int port = 65536 + 9000;
    {
        // The port is 74536, which is 9000 in its low 16 bits. The empty name is replaced by the
        // node name, and the empty domain reaches avahi as null.
        v::ZeroConfAdvertiser advertiser("_osc._udp.", port, "", "", {});
        advertiser.Start();
    }
    // The exact order matters. The TXT list is freed right after the add, before the commit, and
    // the group is reset to withdraw the service before its client is freed. The group has no free
    // call of its own, because avahi_client_free also frees the groups that belong to the client.
    const Strings expected{
        "avahi_simple_poll_new",
        "avahi_simple_poll_get poll=set",
        "avahi_client_new poll=1 flags=0 callback=0 userdata=0",
        "avahi_entry_group_new callback=0 userdata=0",
        "avahi_entry_group_add_service_strlst if=-1 proto=-1 flags=0 name=" + Poco::Environment::nodeName() +
            " type=_osc._udp. domain=(null) host=(null) port=9000 txt=[IID=" + kOwnID + "]",
        "avahi_string_list_free",
        "avahi_entry_group_commit",
        "avahi_entry_group_reset",
        "avahi_client_free",
        "avahi_simple_poll_free",
    };
    EXPECT_EQ(fakeavahi::Calls(), expected);
    // Zero means that every item of the TXT list built for the add was released again.
    EXPECT_EQ(fakeavahi::GetState().mLiveTXTItems, 0);
    const Strings lines{"Start...", "Start... DONE!", "Stop...", "Stop... DONE!"};
    EXPECT_EQ(mLog->Texts("v.ZeroConfAdvertiser(_osc._udp.:74536)"), lines);
    EXPECT_EQ(mLog->Texts("v.avahi.PdrZeroConfAdvertiser(_osc._udp.:74536)"), lines);
}

TEST_F(ZeroConfTest, AdvertiserPassesTheCallersNameDomainAndInstanceID)
{
    // A caller's own IID takes the place of the application's, so the record holds one IID and not
    // two.
    v::ZeroConfAdvertiser advertiser("_osc._udp.", 9000, "Studio", "example.org", {{"IID", "theirs"}, {"k", "v"}});
    advertiser.Start();
    EXPECT_EQ(fakeavahi::CallsOf("avahi_entry_group_add_service_strlst"),
              (Strings{"avahi_entry_group_add_service_strlst if=-1 proto=-1 flags=0 name=Studio type=_osc._udp. "
                       "domain=example.org host=(null) port=9000 txt=[IID=theirs][k=v]"}));
}

TEST_F(ZeroConfTest, ServiceNamesFitOneLabelAndAreCutAtACharacterBoundary)
{
    const std::string e = "\xC3\xA9"; // two bytes
    std::string accents;
    // Makes 32 letters of two bytes each, 64 bytes in all and one more than fits. A cut at 63
    // would split the last letter, so the expected name ends at 62.
    for (int i = 0; i < 32; ++i)
        accents += e;
    struct Row {
        std::string mBase;
        int mAttempt;
        std::string mExpected;
    };
    // Attempt 0 adds no suffix; later ones append "-" and the number, and the base is shortened to
    // make room. For 63 letters and "-1" that leaves 61. In the last row 60 letters and a two-byte
    // one make 62 bytes; cutting at 61 would split the accent, so all of it goes and the result is
    // 62 bytes long.
    const std::vector<Row> rows{
        {"node", 0, "node"},
        {"node", 12, "node-12"},
        {std::string(63, 'a'), 0, std::string(63, 'a')},
        {std::string(63, 'a'), 1, std::string(61, 'a') + "-1"},
        {std::string(80, 'a'), 0, std::string(63, 'a')},
        {accents, 0, accents.substr(0, 62)},
        {std::string(60, 'a') + e, 1, std::string(60, 'a') + "-1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mBase + " " + std::to_string(row.mAttempt));
        const std::string name = v::MakeZeroConfServiceName(row.mBase, row.mAttempt);
        EXPECT_EQ(name, row.mExpected);
        EXPECT_LE(name.size(), v::ZeroConfAdvertiser::kMaxNameLength);
    }
}

TEST_F(ZeroConfTest, CollisionsRenameTheServiceAndEndlessOnesGiveUp)
{
    Script([](fakeavahi::State& s) { s.mCollisions = 2; });
    {
        v::ZeroConfAdvertiser advertiser("_osc._udp.", 9000, "node", "", {});
        advertiser.Start();
    }
    // Two collisions cost two renames, and the third name is accepted. The list holds every name
    // that was tried, while the commit happens once, after the add that worked.
    EXPECT_EQ(fakeavahi::GetState().mPublishedNames, (Strings{"node", "node-1", "node-2"}));
    EXPECT_EQ(fakeavahi::CountCalls("avahi_entry_group_commit"), 1u);

    fakeavahi::Install();
    // More collisions than the advertiser has retries, so the add can never succeed.
    Script([](fakeavahi::State& s) { s.mCollisions = 1000000; });
    {
        v::ZeroConfAdvertiser advertiser("_osc._udp.", 9000, "node", "", {});
        advertiser.Start();
    }
    // The first try comes on top of the retries, hence the one added. Giving up is logged as a
    // single error, not one for each try, and nothing is committed.
    EXPECT_EQ(fakeavahi::GetState().mPublishedNames.size(), v::ZeroConfAdvertiser::kMaxCollisionRetries + 1u);
    EXPECT_EQ(fakeavahi::CountCalls("avahi_entry_group_commit"), 0u);
    EXPECT_EQ(Errors(kAdvertiserImplLogger), (Strings{"Failed to add service: Local name collision"}));
}

TEST_F(ZeroConfTest, AdvertiserFailuresAreLoggedAndStopTheLaterSteps)
{
    struct Row {
        const char* mWhat;
        std::function<void(fakeavahi::State&)> mScript;
        Strings mErrors;
        size_t mAdds;
        size_t mCommits;
        bool mStopDone; // only with a client
    };
    // The rows follow the order of the set-up steps, so each gets one step further than the one
    // before. The failing call itself is counted: a refused add gives one add and no commit, a
    // refused commit gives one of each.
    const std::vector<Row> rows{
        {"poll", [](auto& s) { s.mFailPoll = true; }, {"Failed to create simple poll object."}, 0, 0, false},
        {"client", [](auto& s) { s.mClientError = AVAHI_ERR_NO_DAEMON; },
         {"Failed to create client: Daemon not running"}, 0, 0, false},
        {"group", [](auto& s) { s.mFailGroup = true; }, {"avahi_entry_group_new() failed: Operation failed"}, 0, 0,
         true},
        {"add", [](auto& s) { s.mAddResult = AVAHI_ERR_INVALID_SERVICE_NAME; },
         {"Failed to add service: Invalid service name"}, 1, 0, true},
        {"commit", [](auto& s) { s.mCommitResult = AVAHI_ERR_FAILURE; },
         {"Failed to commit entry group: Operation failed\n"}, 1, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mWhat);
        fakeavahi::Install();
        Script(row.mScript);
        mLog->Clear();
        {
            // The advertiser is destroyed before the checks, so the lines of its stop and the
            // release of the TXT items are included in them.
            v::ZeroConfAdvertiser advertiser("_osc._udp.", 9000, "", "", {});
            advertiser.Start();
        }
        EXPECT_EQ(Errors(kAdvertiserImplLogger), row.mErrors);
        EXPECT_EQ(fakeavahi::CountCalls("avahi_entry_group_add_service_strlst"), row.mAdds);
        EXPECT_EQ(fakeavahi::CountCalls("avahi_entry_group_commit"), row.mCommits);
        EXPECT_EQ(mLog->Contains(kAdvertiserImplLogger, "Stop... DONE!"), row.mStopDone);
        // The outer log is the same in every row: a failed start shows up only in the
        // implementation's log, and the caller is not told by an exception.
        EXPECT_EQ(mLog->Texts(kAdvertiserLogger), (Strings{"Start...", "Start... DONE!", "Stop...", "Stop... DONE!"}));
        EXPECT_EQ(fakeavahi::GetState().mLiveTXTItems, 0);
    }
}

// Records what the browser's events deliver.
struct ZeroConfRecorder {
    bool OnAdded(void*, v::ZeroConfServiceInfo& info)
    {
        // Stores a copy, since the reference is only lent for the duration of the event.
        mAdded.push_back(info);
        return false;
    }
    bool OnUpdated(void*, v::ZeroConfServiceInfo& info)
    {
        mUpdated.push_back(info);
        return false;
    }
    bool OnRemoved(void*, v::ZeroConfServiceInfo& info)
    {
        mRemoved.push_back(info);
        return false;
    }
    // The handlers are given the address of this recorder, so it must not move or go away while
    // events can still be delivered.
    void Bind(v::ZeroConfBrowser& browser)
    {
        browser.mServiceAddedEvent.AddHandler(v::EventHandler<ZeroConfRecorder, v::ZeroConfServiceInfo>(this, &ZeroConfRecorder::OnAdded));
        browser.mServiceUpdatedEvent.AddHandler(
            v::EventHandler<ZeroConfRecorder, v::ZeroConfServiceInfo>(this, &ZeroConfRecorder::OnUpdated));
        browser.mServiceRemovedEvent.AddHandler(
            v::EventHandler<ZeroConfRecorder, v::ZeroConfServiceInfo>(this, &ZeroConfRecorder::OnRemoved));
    }
    std::vector<v::ZeroConfServiceInfo> mAdded, mUpdated, mRemoved;
};

TEST_F(ZeroConfTest, BrowserReportsOthersServicesOnceEachAndSkipsItsOwn)
{
    v::ZeroConfBrowser browser("_osc._udp.");
    ZeroConfRecorder recorder;
    recorder.Bind(browser);
    browser.Start();
    // Starting twice must change nothing. The single call that creates a service browser and the
    // single poll thread checked further down prove it.
    browser.Start();

    using fakeavahi::Resolution;
    fakeavahi::Browse(AVAHI_BROWSER_NEW, "peer");
    fakeavahi::Resolve(Resolution{"peer", "_osc._udp.", "local", "192.0.2.7", 9000, {{"IID", std::string("other")}}});
    // Resolved again, over IPv6: an update that carries the newest address only.
    fakeavahi::Resolve(Resolution{"peer", "_osc._udp.", "local", "2001:db8::7", 9001,
                                  {{"IID", std::string("other")}, {"x", std::string("1")}}});
    // Carries the application's own instance ID, so it is logged as skipped and reported neither
    // as added nor later as removed.
    fakeavahi::Resolve(Resolution{"self", "_osc._udp.", "local", "192.0.2.8", 9000, {{"IID", kOwnID}}});
    // No IID; a key alone, an empty value and a repeated key.
    fakeavahi::Resolve(Resolution{"plain", "_osc._udp.", "local", "192.0.2.9", 9002,
                                  {{"a", std::nullopt}, {"b", std::string()}, {"c", std::string("1")},
                                   {"c", std::string("2")}}});
    // Neither "self" nor "ghost" was ever listed, so their removal stays silent; only "peer" gives
    // a removed event.
    fakeavahi::Browse(AVAHI_BROWSER_REMOVE, "self");
    fakeavahi::Browse(AVAHI_BROWSER_REMOVE, "ghost");
    fakeavahi::Browse(AVAHI_BROWSER_REMOVE, "peer");
    // The removal of "peer" is the last result fed in, so once it has arrived the earlier events
    // are expected to be there too. That allows exact counts below.
    ASSERT_TRUE(WaitFor([&] { return !recorder.mRemoved.empty(); }));
    mQueue.Dispatch();

    ASSERT_EQ(recorder.mAdded.size(), 2u);
    EXPECT_EQ(recorder.mAdded[0].mName, "peer");
    EXPECT_EQ(recorder.mAdded[0].mAddresses, (std::vector<Poco::Net::SocketAddress>{{"192.0.2.7", 9000}}));
    EXPECT_EQ(recorder.mAdded[1].mName, "plain");
    // A key without a value reads the same as one with an empty value, and of a repeated key the
    // last value stays: c is "2", not "1".
    EXPECT_EQ(recorder.mAdded[1].mTXTRecords, (v::ZeroConfTXTRecords{{"a", ""}, {"b", ""}, {"c", "2"}}));
    ASSERT_EQ(recorder.mUpdated.size(), 1u);
    EXPECT_EQ(recorder.mUpdated[0].mAddresses, (std::vector<Poco::Net::SocketAddress>{{"2001:db8::7", 9001}}));
    EXPECT_EQ(recorder.mUpdated[0].mTXTRecords, (v::ZeroConfTXTRecords{{"IID", "other"}, {"x", "1"}}));
    ASSERT_EQ(recorder.mRemoved.size(), 1u);
    EXPECT_EQ(recorder.mRemoved[0].mName, "peer");
    EXPECT_EQ(recorder.mRemoved[0].mType, "_osc._udp.");
    EXPECT_EQ(recorder.mRemoved[0].mDomain, "local");
    // A removal names the service but carries no addresses or TXT records, so a handler has to
    // identify it by name, type and domain.
    EXPECT_TRUE(recorder.mRemoved[0].mAddresses.empty());
    EXPECT_TRUE(recorder.mRemoved[0].mTXTRecords.empty());
    EXPECT_TRUE(mLog->Contains(kBrowserLogger, "Skipping ZeroConfServiceInfo with own app instance ID!"));

    EXPECT_EQ(fakeavahi::CallsOf("avahi_service_browser_new"),
              (Strings{"avahi_service_browser_new if=-1 proto=-1 type=_osc._udp. domain=(null) flags=0"}));
    // Only the browse result for "peer" asks avahi to resolve. The other services were handed
    // straight to the resolve callback and leave no such call.
    EXPECT_EQ(fakeavahi::CallsOf("avahi_service_resolver_new"),
              (Strings{"avahi_service_resolver_new if=2 proto=0 name=peer type=_osc._udp. domain=local aproto=-1 "
                       "flags=0"}));
    EXPECT_EQ(fakeavahi::GetState().mLiveStrings, 0);

    // Marks where the record stands, so that the calls made by Stop can be cut out of the whole
    // list.
    const size_t before = fakeavahi::Calls().size();
    browser.Stop();
    Strings stopCalls = fakeavahi::Calls();
    stopCalls.erase(stopCalls.begin(), stopCalls.begin() + static_cast<std::ptrdiff_t>(before));
    // Quitting comes first, so the poll loop can end before anything it uses is freed. Then the
    // objects go in the reverse order of their creation: browser, client, poll.
    EXPECT_EQ(stopCalls, (Strings{"avahi_simple_poll_quit", "avahi_service_browser_free", "avahi_client_free",
                                  "avahi_simple_poll_free"}));
    EXPECT_EQ(fakeavahi::GetState().mPollThreads.size(), 1u);
    EXPECT_EQ(mLog->Texts(kBrowserLogger).back(), "Stop... DONE!");

    // A second Stop must do nothing at all, not even write a log line.
    const size_t lines = mLog->Entries().size();
    browser.Stop();
    EXPECT_EQ(mLog->Entries().size(), lines);

    // Stopping forgot the known services: a new run reports them as added again.
    browser.Start();
    fakeavahi::Browse(AVAHI_BROWSER_NEW, "peer");
    fakeavahi::Resolve(Resolution{"peer", "_osc._udp.", "local", "192.0.2.7", 9000, {}});
    // Two services were added in the first run, so the third entry has to come from the second
    // run.
    ASSERT_TRUE(WaitFor([&] { return recorder.mAdded.size() == 3; }));
}

TEST_F(ZeroConfTest, BrowserSetUpFailuresStartNoThreadAndStopFreesWhatWasMade)
{
    struct Row {
        const char* mWhat;
        std::function<void(fakeavahi::State&)> mScript;
        std::string mError;
        Strings mStopCalls;
    };
    // How much Stop has to free depends on how far the set-up got: nothing without a poll object,
    // the poll alone after a failed client, client and poll after a failed browser. The quit call
    // is made as soon as a poll object exists, though no loop is running.
    const std::vector<Row> rows{
        {"poll", [](auto& s) { s.mFailPoll = true; }, "Failed to create simple poll object.", {}},
        {"client", [](auto& s) { s.mClientError = AVAHI_ERR_NO_DAEMON; },
         "Failed to create client: Daemon not running", {"avahi_simple_poll_quit", "avahi_simple_poll_free"}},
        {"browser", [](auto& s) { s.mFailBrowser = true; }, "Failed to create service browser: Operation failed",
         {"avahi_simple_poll_quit", "avahi_client_free", "avahi_simple_poll_free"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mWhat);
        fakeavahi::Install();
        Script(row.mScript);
        mLog->Clear();
        v::ZeroConfBrowser browser("_osc._udp.");
        browser.Start();
        const size_t before = fakeavahi::Calls().size();
        browser.Stop();
        Strings stopCalls = fakeavahi::Calls();
        stopCalls.erase(stopCalls.begin(), stopCalls.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(stopCalls, row.mStopCalls);
        EXPECT_EQ(Errors(kBrowserImplLogger), (Strings{row.mError}));
        // The thread is started only after the whole set-up succeeded, so none of these rows may
        // have polled.
        EXPECT_TRUE(fakeavahi::GetState().mPollThreads.empty());
    }
}

TEST_F(ZeroConfTest, CallbackFaultsAreLoggedAndBrowsingGoesOn)
{
    // Direct delivery, so that a throwing handler runs inside the resolve callback on the poll thread.
    v::SetNetworkEventQueue(nullptr);
    struct Thrower {
        bool OnAdded(void*, v::ZeroConfServiceInfo& info)
        {
            mNames.push_back(info.mName);
            if (info.mName == "throws")
                throw std::runtime_error("boom");
            // Runs on the poll thread, hence the atomic. The name is stored first, so a test that
            // sees true here can also see the names. The throwing service never gets this far.
            mDone.store(info.mName == "last");
            return false;
        }
        Strings mNames;
        std::atomic<bool> mDone{false};
    } thrower;
    v::ZeroConfBrowser browser("_osc._udp.");
    browser.mServiceAddedEvent.AddHandler(v::EventHandler<Thrower, v::ZeroConfServiceInfo>(&thrower, &Thrower::OnAdded));
    Script([](fakeavahi::State& s) { s.mFailResolver = true; });
    // Drops the lines written when the constructor loaded the library. They go to the same logger
    // "v" that is compared at the end.
    mLog->Clear();
    browser.Start();

    // The name holds an escape character and a line feed. Each is expected as a '?' in the log, so
    // a name from the network can neither steer a terminal nor begin a log line of its own.
    fakeavahi::Browse(AVAHI_BROWSER_NEW, "bad\x1b[31mname\n");
    fakeavahi::Browse(AVAHI_BROWSER_FAILURE, "");
    fakeavahi::Resolve(fakeavahi::Resolution{"odd", "_osc._udp.", "local", "not-an-address", 9000, {}});
    fakeavahi::Resolve(fakeavahi::Resolution{"throws", "_osc._udp.", "local", "192.0.2.1", 9000, {}});
    fakeavahi::Resolve(fakeavahi::Resolution{"last", "_osc._udp.", "local", "192.0.2.2", 9000, {}});
    ASSERT_TRUE(WaitFor([&] { return thrower.mDone.load(); }));
    browser.Stop();

    // "odd" is missing because its address cannot be read, so no added event is raised for it.
    // "last" arriving after "throws" shows that the exception did not end the poll loop.
    EXPECT_EQ(thrower.mNames, (Strings{"throws", "last"}));
    const Strings expected{"Failed to resolve service 'bad?[31mname?': Operation failed", "(Browser) Operation failed",
                           "Unreadable address 'not-an-address' of service 'odd'",
                           "Exception in resolve callback: boom"};
    EXPECT_EQ(mLog->Texts("v"), expected);
}

TEST_F(ZeroConfTest, BrowserListIsCapped)
{
    v::ZeroConfBrowser browser("_osc._udp.");
    ZeroConfRecorder recorder;
    recorder.Bind(browser);
    browser.Start();
    const size_t cap = v::ZeroConfBrowser::kMaxServices;
    fakeavahi::Browse(AVAHI_BROWSER_NEW, "s0");
    // The bound is inclusive, so one service more than the cap is offered. The last of them finds
    // the list full and is dropped with a warning.
    for (size_t i = 0; i <= cap; ++i)
        fakeavahi::Resolve(fakeavahi::Resolution{"s" + std::to_string(i), "_osc._udp.", "local", "192.0.2.1", 9000, {}});
    // Frees one place, which "late" then takes; without this removal it would be refused as well.
    fakeavahi::Browse(AVAHI_BROWSER_REMOVE, "s0");
    fakeavahi::Resolve(fakeavahi::Resolution{"late", "_osc._udp.", "local", "192.0.2.1", 9000, {}});
    ASSERT_TRUE(WaitFor([&] { return !recorder.mAdded.empty() && recorder.mAdded.back().mName == "late"; }));
    // The cap's worth of services from the loop plus "late"; the one refused in between never
    // raised an event.
    EXPECT_EQ(recorder.mAdded.size(), cap + 1);
    EXPECT_EQ(mLog->Texts(kBrowserLogger).size(), 3u); // Start, Start DONE and one warning
}

} // namespace
