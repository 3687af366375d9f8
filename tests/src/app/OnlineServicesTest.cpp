#include "app/ZTConfigDefaults.h"
#include "app/ZTConfigKeys.h"
#include "app/ZTLocalization.h"
#include "app/ZTUpdater.h"
#include "app/ZTUsageStatistics.h"

#include "tests/support/TempFolder.h"
#include "tests/support/WebFixture.h"

#include "v/core/settings/v_Config.h"

#include "tests/support/LogCapture.h"

#include <Poco/Net/DNS.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <dlfcn.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace onlineservicestest {

// A resolver stub for this test program: while it records, every host name looked up and every connection
// to an address beyond loopback is noted, and names other than loopback resolve to nothing, so that no
// question leaves the machine.
struct NetworkRecord {
    std::mutex mutex;
    bool recording = false;
    std::vector<std::string> contacts;
};

NetworkRecord& Record()
{
    static NetworkRecord record;
    return record;
}

bool IsLoopbackName(const char* node)
{
    const std::string name = node ? node : "";
    return name.empty() || name == "localhost" || name.rfind("127.", 0) == 0 || name == "::1";
}

} // namespace onlineservicestest

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result)
{
    using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    onlineservicestest::NetworkRecord& record = onlineservicestest::Record();
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        if (record.recording) {
            record.contacts.push_back(std::string("lookup ") + (node ? node : ""));
            if (!onlineservicestest::IsLoopbackName(node))
                return EAI_NONAME;
        }
    }
    return real(node, service, hints, result);
}

extern "C" int connect(int socket, const struct sockaddr* address, socklen_t length)
{
    using Real = int (*)(int, const struct sockaddr*, socklen_t);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "connect"));
    onlineservicestest::NetworkRecord& record = onlineservicestest::Record();
    bool loopback = true;
    if (address && address->sa_family == AF_INET)
        loopback = (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == 127;
    else if (address && address->sa_family == AF_INET6)
        loopback = IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        if (record.recording && !loopback)
            record.contacts.push_back("connect");
    }
    return real(socket, address, length);
}

namespace onlineservicestest {

class Indicator : public ZTUpdateIndicator {
public:
    void SetUpdateAvailableVisible(bool visible) override { mShown.push_back(visible); }
    std::vector<bool> mShown;
};

class DialogDouble : public v::UpdaterDialog {
public:
    explicit DialogDouble(int* opened) : mOpened(opened) {}
    void ShowState(const v::UpdaterDialogState&) override {}
    void Open() override { ++*mOpened; }
    int* mOpened;
};

std::string Feed(const std::string& version)
{
    return "<rss xmlns:sparkle=\"s\"><channel><item><enclosure sparkle:version=\"" + version +
           "\"/></item></channel></rss>";
}

class UpdaterFront : public ::testing::Test {
protected:
    UpdaterFront()
    {
        ZTSetConfigDefaults(mConfig);
        // Port 9 of loopback refuses at once: checks end quickly without leaving the machine.
        mConfig.Set<std::string>(kConfigGeneralUpdateURL, "http://127.0.0.1:9/appcast");
    }

    std::unique_ptr<ZTUpdater> Make(uint32_t now)
    {
        ZTUpdater::Environment environment;
        environment.config = &mConfig;
        environment.queue = &mQueue;
        environment.appName = "Zentrope";
        environment.version = v::Version(1, 0, 0, 0);
        environment.now = [now] { return now; };
        environment.makeDialog = [this](v::Updater&) { return std::make_unique<DialogDouble>(&mOpened); };
        return std::make_unique<ZTUpdater>(std::move(environment));
    }

    void Settle(ZTUpdater& updater)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        do {
            mQueue.Dispatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while ((updater.GetUpdater().IsChecking() || !mQueue.IsEmpty()) && std::chrono::steady_clock::now() < end);
        mQueue.Dispatch();
    }

    v::Config mConfig;
    v::EventQueue mQueue;
    int mOpened = 0;
};

} // namespace onlineservicestest

using namespace onlineservicestest;

TEST_F(UpdaterFront, TheChannelPicksTheFeedAddress)
{
    mConfig.Set<bool>(kConfigGeneralUpdate, false);
    mConfig.Set<std::string>(kConfigGeneralUpdateURL, "https://example.org/zentrope/appcast");
    auto updater = Make(1);
    EXPECT_EQ(updater->GetURL(), "https://example.org/zentrope/appcast/linux/");
    mConfig.Set<bool>(kConfigGeneralUpdateBeta, true);
    auto beta = Make(1);
    EXPECT_EQ(beta->GetURL(), "https://example.org/zentrope/appcast/linux/beta");

    // No feed is set until someone sets one: no address is made up from an empty base.
    mConfig.Set<std::string>(kConfigGeneralUpdateURL, "");
    EXPECT_EQ(Make(1)->GetURL(), "");
}

TEST_F(UpdaterFront, AnAutomaticCheckWaitsForTheInterval)
{
    const uint32_t start = 1700000000;
    struct Row {
        uint32_t now;
        bool checks;
    } rows[] = {
        {start, true}, // never checked: last is 0
        {start + 86400, false},
        {start + 86401, true},
        {start - 10, true}, // a clock set back
    };
    uint32_t last = 0;
    for (const Row& row : rows) {
        mConfig.Set<unsigned int>(kConfigGeneralUpdateLast, last);
        auto updater = Make(row.now);
        Settle(*updater);
        EXPECT_EQ(mConfig.Get<unsigned int>(kConfigGeneralUpdateLast, 0u), row.checks ? row.now : last) << row.now;
        if (row.checks)
            last = row.now;
        if (row.now == start)
            last = start;
    }
    EXPECT_EQ(mOpened, 0); // automatic checks are silent

    // Off: no automatic check, but an asked-for one runs, opens the dialog and moves the time on.
    mConfig.Set<bool>(kConfigGeneralUpdate, false);
    mConfig.Set<unsigned int>(kConfigGeneralUpdateLast, 5u);
    auto updater = Make(start + 999999);
    EXPECT_EQ(mConfig.Get<unsigned int>(kConfigGeneralUpdateLast, 0u), 5u);
    updater->Check(false);
    Settle(*updater);
    EXPECT_EQ(mConfig.Get<unsigned int>(kConfigGeneralUpdateLast, 0u), start + 999999);
    EXPECT_EQ(mOpened, 1);
}

TEST_F(UpdaterFront, ASilentCheckShowsTheMenuBarButtonWhenNewerExists)
{
    zt::test::WebFixture web("front");
    web.Put("/appcast/linux/", Feed("2.0"));
    mConfig.Set<std::string>(kConfigGeneralUpdateURL, web.Address() + "/appcast/");
    mConfig.Set<bool>(kConfigGeneralUpdate, false);
    auto updater = Make(1);
    Indicator indicator;
    updater->SetIndicator(&indicator);
    updater->Check(true);
    Settle(*updater);
    EXPECT_EQ(indicator.mShown, std::vector<bool>{true});
    EXPECT_EQ(mOpened, 0);

    web.Put("/appcast/linux/", Feed("1.0.0.0"));
    updater->Check(true);
    Settle(*updater);
    EXPECT_EQ(indicator.mShown, (std::vector<bool>{true, false}));

    // A failed check leaves the button as it is.
    web.SetStatus("/appcast/linux/", 500);
    updater->Check(true);
    Settle(*updater);
    EXPECT_EQ(indicator.mShown.size(), 2u);
}

TEST_F(UpdaterFront, TheJapaneseInterfaceTranslatesTheDialogTexts)
{
    const auto english = v::Updater::sStrings;
    mConfig.Set<bool>(kConfigGeneralUpdate, false);
    ZTSetLanguage(ZTLanguage::JAPANESE);
    auto updater = Make(1);
    EXPECT_EQ(v::Updater::GetString("button_download"), ZTLocalize(ZTText::DOWNLOAD));
    EXPECT_EQ(v::Updater::GetString("title_error"), ZTLocalize(ZTText::UPDATE_ERROR_TITLE));
    EXPECT_NE(v::Updater::GetString("title_error"), "Update Error!");
    ZTSetLanguage(ZTLanguage::ENGLISH);
    v::Updater::sStrings = english;
}

TEST(UsageStatistics, ASessionStartsOnlyWithUsageOnAServerAndAKey)
{
    zt::test::WebFixture web("usage");
    const std::string key(40, '0');
    const std::string folder = zt::test::MakeTempDir("conf");
    struct Row {
        bool usage;
        std::string server;
        std::string key;
        bool starts;
    } rows[] = {
        {false, web.Address(), key, false},
        {true, "", key, false},
        {true, web.Address(), "", false},
        {true, web.Address(), "not-a-key", false},
        {true, web.Address(), key, true},
    };
    for (const Row& row : rows) {
        v::Config config;
        ZTSetConfigDefaults(config);
        config.Set<bool>(kConfigGeneralUsage, row.usage);
        config.Set<std::string>(kConfigGeneralUsageServer, row.server);
        config.Set<std::string>(kConfigGeneralUsageKey, row.key);
        v::PropertyMap properties;
        EXPECT_EQ(ZTStartUsageStatistics(config, folder, "1.2.9.212", properties), row.starts) << row.server;
        EXPECT_EQ(properties.count("countlyDeviceID"), row.starts ? 1u : 0u);
        if (!row.starts) {
            EXPECT_TRUE(web.Requests().empty());
        }
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (web.Requests().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ZTStopUsageStatistics();
    const std::vector<std::string> requests = web.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests[0].find("&begin_session=1&metrics="), std::string::npos);
    EXPECT_NE(requests[0].find("1.2.9.212"), std::string::npos);
    EXPECT_EQ(zt::test::ReadAll(folder + "/app.dat").size(), 41u);
    EXPECT_FALSE(std::filesystem::exists("app.dat"));
}

TEST(NoHostByDefault, DefaultSettingsAskNoHostAndSayOnceWhy)
{
    v::Config config;
    ZTSetConfigDefaults(config);
    NetworkRecord& record = Record();
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        record.recording = true;
        record.contacts.clear();
    }
    // The stub sees what the libraries look up.
    Poco::Net::DNS::resolve("localhost");
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        ASSERT_EQ(record.contacts, std::vector<std::string>{"lookup localhost"});
        record.contacts.clear();
    }

    zt::test::ScopedLogCapture log(Poco::Message::PRIO_INFORMATION);
    v::EventQueue queue;
    {
        // A start as the program makes it: the automatic check is due, and usage statistics are allowed.
        ZTUpdater::Environment environment;
        environment.config = &config;
        environment.queue = &queue;
        environment.appName = "Zentrope";
        environment.version = v::Version(1, 0, 0, 0);
        environment.now = [] { return 1700000000u; };
        ZTUpdater updater(std::move(environment));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        do {
            queue.Dispatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (updater.GetUpdater().IsChecking() && std::chrono::steady_clock::now() < end);
        queue.Dispatch();
        EXPECT_EQ(log->Lines(),
                  std::vector<std::string>{
                      "ZTUpdater: No update feed is set (general.update.url): updates are not checked."});
        v::PropertyMap properties;
        EXPECT_FALSE(ZTStartUsageStatistics(config, zt::test::MakeTempDir("conf"), "1.2.9.212", properties));
    }
    std::lock_guard<std::mutex> lock(record.mutex);
    record.recording = false;
    EXPECT_TRUE(record.contacts.empty()) << record.contacts.front();
}
