/*
 * Tests usage statistics at three levels: the store that keeps the device identifier and the queue
 * of events, the session that turns both into queries, and the client that sends without being
 * driven by hand. The offline tests compare files and strings only. The others point a session or
 * client at a local web server and judge it by the requests recorded there. Session tests call
 * Update themselves, so their request counts are exact, while the client test has to wait for
 * requests to arrive.
 */
#include "v/net/usagestats/UsageStatsClient.h"

#include "tests/support/TempFolder.h"
#include "tests/support/WebFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace usagestatstest {

namespace fs = std::filesystem;

// Atomic, so a test can move the time while code on another thread reads it through FakeNow.
std::atomic<uint64_t> sNow{1000000};
uint64_t FakeNow()
{
    return sNow.load();
}

// The statistics' clock stands still unless a test moves it.
class UsageStatsOffline : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock value is a global that tests move, for example to 1234, so each test has to
        // put it back before it installs FakeNow.
        sNow.store(1000000);
        SetUsageStatsClock(&FakeNow);
    }
    void TearDown() override { SetUsageStatsClock(nullptr); }

    // Forty lower-case hex digits, a form that Start accepts; 39 digits or capitals are refused in
    // the last test of this fixture family.
    const std::string mKey = std::string(40, 'a');
};

class UsageStats : public UsageStatsOffline {
protected:

    std::vector<std::string> Requests() const { return mWeb.Requests(); }
    // Undoes percent-encoding so tests can search for readable JSON. A '%' counts only with two
    // characters after it: "%5d" becomes "]", while a trailing "%5" is copied as it stands. A '+'
    // stays a '+'. The two characters must be hex digits, since stoi throws when it finds no
    // number.
    static std::string Decode(const std::string& text)
    {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size()) {
                out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(text[i]);
            }
        }
        return out;
    }
    // Counts events by their "timestamp" key, which each rendered event carries once. The 8 is the
    // length of "&events=". Call it only on a request that has this parameter: for others find
    // returns npos, and the offset would wrap to 7.
    static size_t EventsIn(const std::string& request)
    {
        const std::string events = Decode(request.substr(request.find("&events=") + 8));
        size_t count = 0;
        for (size_t at = events.find("\"timestamp\""); at != std::string::npos; at = events.find("\"timestamp\"", at + 1))
            ++count;
        return count;
    }
    // Polls until at least count requests were recorded, so more may have arrived by the time it
    // returns true. It measures its limit on the steady clock, because the statistics' own clock
    // stands still here.
    bool WaitForRequests(size_t count, int milliseconds = 10000) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (mWeb.Requests().size() < count) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    zt::test::WebFixture mWeb{"stats"};
};

} // namespace usagestatstest

using namespace usagestatstest;

TEST_F(UsageStatsOffline, TheDeviceIdentifierIsRandomPrivateAndKept)
{
    const std::string folder = zt::test::MakeTempDir("store") + "/";
    std::string id;
    {
        // The inner scope destroys this store before the file is read, so the identifier must have
        // reached the disk by then.
        UsageStatsStore store;
        store.SetDataPath(folder);
        id = store.GetDeviceID();
    }
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{40}"))) << id;
    EXPECT_EQ(zt::test::ReadAll(folder + "app.dat"), id + "\n");
    struct stat info {};
    ASSERT_EQ(stat((folder + "app.dat").c_str(), &info), 0);
    // The mask keeps the permission bits only; 0600 lets the owner read and write and gives nobody
    // else access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(UsageStatsStore::GenerateDeviceID(), id);

    UsageStatsStore again;
    again.SetDataPath(folder);
    EXPECT_EQ(again.GetDeviceID(), id);

    // The first line is the identifier; other lines stay. A first line not of that form is replaced,
    // since the identifier goes into queries as it stands.
    zt::test::WriteAll(folder + "app.dat", id + "\nmore\n");
    UsageStatsStore lines;
    lines.SetDataPath(folder);
    EXPECT_EQ(lines.GetDeviceID(), id);
    EXPECT_EQ(zt::test::ReadAll(folder + "app.dat"), id + "\nmore\n");
    // The three contents are an empty first line with a valid identifier below it, a line that
    // would add a parameter of its own to the query, and an empty file. In each case the whole
    // file is rewritten, so even the valid second line of the first one is gone.
    for (const std::string& content : {std::string("\n") + id + "\n", std::string("x&app_key=1\n"), std::string("")}) {
        zt::test::WriteAll(folder + "app.dat", content);
        UsageStatsStore replaced;
        replaced.SetDataPath(folder);
        const std::string fresh = replaced.GetDeviceID();
        EXPECT_TRUE(UsageStatsStore::IsDeviceID(fresh));
        EXPECT_EQ(zt::test::ReadAll(folder + "app.dat"), fresh + "\n");
    }

    // Without a data path nothing lands in the working directory.
    const bool before = fs::exists("app.dat");
    UsageStatsStore nowhere;
    EXPECT_TRUE(UsageStatsStore::IsDeviceID(nowhere.GetDeviceID()));
    // Compares with the state found earlier instead of demanding absence, because an app.dat may
    // already lie in the working directory.
    EXPECT_EQ(fs::exists("app.dat"), before);
}

TEST_F(UsageStatsOffline, EventsRenderAsEscapedJSON)
{
    sNow.store(1234);
    // Given as b, a but expected as a, b: segments are written in key order, not in the order of
    // the initializer.
    const UsageStatsStore::Segmentation two = {{"b", "2"}, {"a", "1"}};
    const UsageStatsStore::Segmentation none;
    // The larger value shows the rounding to six significant digits: 1234567 is written as
    // 1.23457e+06. The sum is quoted while the count is a bare number, and a null pointer leaves
    // the sum out. For the segmentation null also means no entry, but an empty set still writes an
    // empty object.
    const double half = 0.5, large = 1234567;
    struct Row {
        std::string text;
        std::string expected;
    } rows[] = {
        {UsageStatsStore::RenderEvent("k", nullptr, 3, nullptr),
         "{\n  \"timestamp\": \"1234\",\n  \"key\": \"k\",\n  \"count\": 3\n}"},
        {UsageStatsStore::RenderEvent("k", nullptr, -1, &half),
         "{\n  \"timestamp\": \"1234\",\n  \"key\": \"k\",\n  \"count\": -1,\n  \"sum\": \"0.5\"\n}"},
        {UsageStatsStore::RenderEvent("k", &two, 1, &large),
         "{\n  \"timestamp\": \"1234\",\n  \"key\": \"k\",\n  \"count\": 1,\n  \"sum\": \"1.23457e+06\",\n"
         "  \"segmentation\": {\n    \"a\": \"1\",\n    \"b\": \"2\"\n  }\n}"},
        {UsageStatsStore::RenderEvent("k", &none, 1, nullptr),
         "{\n  \"timestamp\": \"1234\",\n  \"key\": \"k\",\n  \"count\": 1,\n  \"segmentation\": {\n  }\n}"},
        // Quotes and controls in outside text cannot break the JSON.
        {UsageStatsStore::RenderEvent("a\"b\\\n", nullptr, 1, nullptr),
         "{\n  \"timestamp\": \"1234\",\n  \"key\": \"a\\\"b\\\\\\n\",\n  \"count\": 1\n}"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.text, row.expected);

    UsageStatsStore store;
    // GetEvent takes a position in the queue, and a position past the end yields the ID -1 with an
    // empty text instead of failing.
    EXPECT_EQ(store.GetEvent(0).mID, -1);
    store.RecordEvent("a", 1);
    store.RecordEvent("b", 1, 2.0);
    EXPECT_EQ(store.GetEventCount(), 2);
    EXPECT_EQ(store.GetEvent(1).mID, 1);
    EXPECT_EQ(store.GetEvent(2).mID, -1);
    EXPECT_EQ(store.GetEvent(2).mText, "");
    // Popping drops the oldest event. The one with ID 1 moves to position 0 and keeps its ID, so
    // IDs and positions differ from here on.
    store.PopEvent();
    EXPECT_EQ(store.GetEvent(0).mID, 1);
}

TEST_F(UsageStatsOffline, TheServerPortFollowsItsAddress)
{
    // Every row is passed port 443. A port written in the address wins over it, the path is cut
    // off, and the colons inside the brackets of an IPv6 address are not taken for the start of a
    // port.
    const struct {
        const char* address;
        const char* prefix;
    } rows[] = {
        {"http://stats.example", "http://stats.example:80"}, // the given port is the https one
        {"https://stats.example", "https://stats.example:443"},
        {"http://stats.example:8080/path", "http://stats.example:8080"},
        {"https://[::1]", "https://[::1]:443"},
    };
    for (const auto& row : rows) {
        UsageStatsSession session;
        ASSERT_TRUE(session.SetServer(row.address, 443)) << row.address;
        EXPECT_EQ(session.Prefix(), row.prefix) << row.address;
    }
}

TEST_F(UsageStatsOffline, QueriesAreEncodedAsTheServerReadsThem)
{
    // Letters, digits and "-._~" pass unchanged; everything else is escaped byte by byte in
    // lower-case hex, so the two bytes of one accented letter give two escapes.
    struct Row {
        const char* text;
        const char* encoded;
    } rows[] = {
        {"Az09-._~", "Az09-._~"}, {"\n{\":, ", "%0a%7b%22%3a%2c%20"}, {"\xc3\xa9", "%c3%a9"}, {"&=?", "%26%3d%3f"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(UsageStatsSession::UrlEncode(row.text), row.encoded);

    UsageStatsSession session;
    session.SetAppKey(mKey);
    EXPECT_EQ(session.GetBeginQuery(), "/i?app_key=" + mKey + "&device_id=&sdk_version=16.02&begin_session=1");
    // The four empty values leave no key and no stray comma in the metrics; only the system and
    // the application version appear.
    session.SetMetrics("Linux", "", "", "", "", "1.2.9.212");
    EXPECT_EQ(session.GetBeginQuery(), "/i?app_key=" + mKey +
                                           "&device_id=&sdk_version=16.02&begin_session=1&metrics=%7b%0a%22_os%22%3a%"
                                           "22Linux%22%2c%0a%22_app_version%22%3a%221.2.9.212%22%0a%7d");
}

TEST_F(UsageStats, DurationUpdatesFollowThirtySecondsAfterTheLastSuccess)
{
    UsageStatsStore store;
    UsageStatsSession session;
    session.SetAppKey(mKey);
    // The path of the address is dropped; its port is taken.
    ASSERT_TRUE(session.SetServer(mWeb.Address() + "/some/path", 443));
    const std::string prefix = "/i?app_key=" + mKey + "&device_id=" + store.GetDeviceID();

    const uint64_t start = sNow.load();
    session.Update(store);
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0].rfind(prefix + "&sdk_version=16.02&begin_session=1", 0), 0u) << Requests()[0];
    // The limit must be exceeded, not just reached: a difference of exactly 30000 still sends
    // nothing, and 30001 does.
    for (uint64_t later : {29999u, 30000u}) {
        sNow.store(start + later);
        session.Update(store);
    }
    EXPECT_EQ(Requests().size(), 1u);
    sNow.store(start + 30001);
    session.Update(store);
    ASSERT_EQ(Requests().size(), 2u);
    // The 30001 milliseconds since the begin are reported as 30 whole seconds.
    EXPECT_EQ(Requests()[1], prefix + "&session_duration=30");

    // A clock set back makes the unsigned difference huge: the update goes at once.
    sNow.store(start - 5000);
    session.Update(store);
    EXPECT_EQ(Requests().size(), 3u);
}

TEST_F(UsageStats, EventsGoInBatchesAndStayQueuedUntilSent)
{
    UsageStatsStore store;
    UsageStatsSession session;
    session.SetAppKey(mKey);
    ASSERT_TRUE(session.SetServer(mWeb.Address(), 443));
    session.SetMaxEventsPerRequest(40);

    // A begin that fails sends nothing else, whatever is queued.
    mWeb.SetStatus("/i", 503);
    for (int i = 0; i < 45; ++i)
        store.RecordEvent("e" + std::to_string(i), 1);
    // Each turn tries the begin once and stops at its failure, hence two requests. The clock does
    // not move in this test, so no duration update mixes into the counts.
    session.Update(store);
    session.Update(store);
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_EQ(store.GetEventCount(), 45);

    // The turn whose begin succeeds also sends the 40 oldest; the next one the other 5.
    mWeb.SetStatus("/i", 200);
    session.Update(store);
    ASSERT_EQ(Requests().size(), 4u);
    // Index 3, because the two failed begins and the successful one come first.
    EXPECT_EQ(EventsIn(Requests()[3]), 40u);
    EXPECT_NE(Decode(Requests()[3]).find("\"key\": \"e0\""), std::string::npos);
    EXPECT_EQ(store.GetEventCount(), 5);

    // A failed events request keeps them; the next turn sends them again, newcomers joining.
    mWeb.SetStatus("/i", 500);
    session.Update(store);
    mWeb.SetStatus("/i", 200);
    store.RecordEvent("late", 1);
    session.Update(store);
    ASSERT_EQ(Requests().size(), 6u);
    // The failed request ends in "%5d", the encoded closing bracket. Without those three
    // characters it must be the start of the repeated one: the same five events go first, and
    // "late" follows as the sixth.
    EXPECT_EQ(Requests()[4], Requests()[5].substr(0, Requests()[4].size() - 3) + "%5d");
    EXPECT_EQ(EventsIn(Requests()[5]), 6u);
    EXPECT_EQ(store.GetEventCount(), 0);

    // A limit below one never sends events.
    session.SetMaxEventsPerRequest(0);
    store.RecordEvent("kept", 1);
    session.Update(store);
    EXPECT_EQ(store.GetEventCount(), 1);
}

TEST_F(UsageStats, TheClientBeginsAtOnceAndEndsOnceOnRelease)
{
    const std::string folder = zt::test::MakeTempDir("client") + "/";
    UsageStatsClient* client = UsageStatsClient::GetInstance();
    EXPECT_EQ(UsageStatsClient::GetInstance(), client);
    // Set before Start, so that the identifier sent with the begin is the one kept in this folder.
    client->SetDataPath(folder);
    ASSERT_TRUE(client->Start(mKey, mWeb.Address(), 443));
    client->SetUpdatePeriod(100);
    ASSERT_TRUE(WaitForRequests(1));
    const std::string id = client->GetDeviceID();
    EXPECT_EQ(zt::test::ReadAll(folder + "app.dat"), id + "\n");
    // Events go only once the session began.
    client->RecordEvent("e", 1);
    ASSERT_TRUE(WaitForRequests(2));
    const auto started = std::chrono::steady_clock::now();
    // Release has to send the end and return within three seconds. The pointer is not used after
    // it, which is why the identifier was copied earlier.
    UsageStatsClient::Release();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    const std::vector<std::string> requests = Requests();
    // Exactly the begin, the events and the end, in that order.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[1].find("&events="), std::string::npos);
    EXPECT_EQ(requests[2], "/i?app_key=" + mKey + "&device_id=" + id + "&end_session=1");

    // A session that never began ends without a request.
    {
        // Start succeeds although the server cannot be reached, since it judges the form of the
        // address and not whether anyone answers. The client is destroyed at the end of this
        // scope.
        UsageStatsClient unreachable;
        ASSERT_TRUE(unreachable.Start(mKey, "http://127.0.0.1:9", 443));
    }
    EXPECT_EQ(Requests().size(), 3u);
}

TEST_F(UsageStats, NoKeyOrNoUsableServerSendsNothing)
{
    // Each row spoils either the key or the address and leaves the other one good, so a refusal
    // can be traced to a single cause.
    struct Row {
        std::string key;
        std::string server;
    } rows[] = {
        {"", mWeb.Address()},
        {std::string(40, 'A'), mWeb.Address()}, // upper case
        {std::string(39, 'a'), mWeb.Address()},
        {mKey, ""},
        {mKey, "127.0.0.1:" + std::to_string(mWeb.Port())}, // no scheme
        {mKey, "http://"},
        {mKey, "file:///tmp"},
    };
    for (const Row& row : rows) {
        UsageStatsClient client;
        EXPECT_FALSE(client.Start(row.key, row.server, mWeb.Port())) << row.key << " " << row.server;
        EXPECT_FALSE(client.IsRunning());
    }
    // The absence of a request cannot be waited for, so this gives a wrongly started client some
    // time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Requests().empty());
}
