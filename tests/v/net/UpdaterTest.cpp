/*
 * Runs the updater against feeds served by a local web fixture and records what it shows, opens
 * and announces. A check starts on the test's thread and its outcome comes back through the event
 * queue, so nothing is complete until the queue has been drained; Check does the whole round of
 * setting the address, starting and draining. The recording dialog gathers states in order, and
 * the finished handler notes which state was showing when it ran. Make can replace the updater and
 * dialog in mid-test, while the web fixture, the queue and the other records carry on.
 */
#include "v/net/update/v_Updater.h"

#include "tests/support/LogCapture.h"
#include "tests/support/WebFixture.h"
#include "tests/support/WideText.h"

#include "v/core/events/v_Event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace updatertest {

using Kind = v::UpdaterDialogState::Kind;

// Stands in for the real window. States are appended and not replaced, so tests can check their
// order and number; those that run several checks clear the list or look at its last entry.
class RecordingDialog : public v::UpdaterDialog {
public:
    void ShowState(const v::UpdaterDialogState& state) override { mStates.push_back(state); }
    void Open() override { ++mOpened; }
    std::vector<v::UpdaterDialogState> mStates;
    int mOpened = 0;
};

// Builds one feed entry. Empty notes leave the link element out, and the blanks around the link
// make the updater trim it. The arguments go in unescaped, so they must not contain characters
// special to XML.
std::string Item(const std::string& version, const std::string& notes)
{
    std::string item = "<item><title>Zentrope " + version + "</title>";
    if (!notes.empty())
        item += "<sparkle:releaseNotesLink> " + notes + " </sparkle:releaseNotesLink>";
    return item + "<enclosure url=\"https://example.org/z.tar.gz\" sparkle:version=\"" + version +
           "\" length=\"12\" type=\"application/octet-stream\"/></item>";
}

// The XML declaration at the front is exactly 21 characters long; the encoding test cuts it off
// with substr(21), so the two must change together.
std::string Feed(const std::string& items)
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/"
           "sparkle\"><channel><title>Zentrope</title>" +
           items + "</channel></rss>";
}

class UpdaterTest : public ::testing::Test {
protected:
    UpdaterTest() { Make(); }

    void Make()
    {
        // The old updater goes first, and its dialog with it, so mDialog dangles until it is set
        // again below.
        mUpdater.reset();
        v::Updater::Setup setup;
        setup.queue = &mQueue;
        setup.appName = "Zentrope";
        setup.running = v::Version(1, 0, 0, 0);
        setup.siteURL = "https://zentrope.org";
        // Addresses are noted down instead of being opened in a browser.
        setup.openURL = [this](const std::string& url) { mOpened.push_back(url); };
        mUpdater = std::make_unique<v::Updater>(setup);
        auto dialog = std::make_unique<RecordingDialog>();
        // The pointer has to be taken before the move hands the dialog to the updater.
        mDialog = dialog.get();
        mUpdater->SetDialog(std::move(dialog));
        mUpdater->AddHandler(v::EventHandler<UpdaterTest, v::VoidEventArg>(this, &UpdaterTest::OnFinished));
    }

    bool OnFinished(void*, v::VoidEventArg&)
    {
        // The dialog shows the outcome before the finished event's handlers run.
        mStatesAtFinish.push_back(mDialog->mStates.empty() ? Kind::CHECKING : mDialog->mStates.back().kind);
        return false;
    }

    // Drains the queue as the main loop does until the check is over; counts the turns.
    int RunUntilIdle(int timeoutMs = 15000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int turns = 0;
        // Dispatches at least once even if the check is already over. When time runs out it
        // returns as usual, so a check that hangs shows up in the caller's expectations.
        do {
            mQueue.Dispatch();
            ++turns;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while ((mUpdater->IsChecking() || !mQueue.IsEmpty()) && std::chrono::steady_clock::now() < end);
        // Delivers whatever was queued after the last turn, or was still waiting when time ran
        // out.
        mQueue.Dispatch();
        return turns;
    }

    // A silent check does not open the dialog or show CHECKING, so it normally adds one state,
    // where one the user asked for adds two.
    void Check(const std::string& path, bool silent = true)
    {
        mUpdater->SetURL(mWeb.Address() + path);
        mUpdater->Start(silent);
        RunUntilIdle();
    }

    // Counts requests for exactly this path since the fixture was created, so the numbers add up
    // over several checks in a test.
    size_t Count(const std::string& path) const
    {
        const std::vector<std::string> requests = mWeb.Requests();
        return static_cast<size_t>(std::count(requests.begin(), requests.end(), path));
    }

    zt::test::WebFixture mWeb{"updater"};
    // Declared before mUpdater and therefore destroyed after it, as the updater holds a pointer to
    // this queue.
    v::EventQueue mQueue;
    std::unique_ptr<v::Updater> mUpdater;
    // Not owned: valid until mUpdater is reset or Make runs again.
    RecordingDialog* mDialog = nullptr;
    std::vector<Kind> mStatesAtFinish;
    std::vector<std::string> mOpened;
};

} // namespace updatertest

using namespace updatertest;

TEST(UpdaterVersion, PartsParseAsNumbersAndCompareNumerically)
{
    struct Row {
        const char* text;
        v::Version expected;
    } rows[] = {
        {"1.3", {1, 3, 0, 1}},
        {"1..3", {1, 0, 3, 1}},
        {"2.0.1.200", {2, 0, 1, 200}},
        {"", {0, 0, 0, 1}},
        {"  1.2.3.4.5 ", {1, 2, 3, 4}},
        {"4294967296.7", {0, 7, 0, 1}}, // does not fit in 32 bits
        {"-1.2", {0, 2, 0, 1}},
        {"1,000.+2", {1000, 2, 0, 1}},
        {"1.2 beta", {1, 2, 0, 1}},
        {"x.9.y.z", {0, 9, 0, 1}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(v::Updater::ParseVersion(row.text), row.expected) << row.text;

    // As text "1.10" would sort before "1.9"; as numbers 10 is greater than 9.
    EXPECT_TRUE(v::Updater::IsNewer(v::Updater::ParseVersion("1.10"), v::Updater::ParseVersion("1.9")));
    EXPECT_FALSE(v::Updater::IsNewer(v::Updater::ParseVersion("1.9"), v::Updater::ParseVersion("1.10")));
    EXPECT_TRUE(v::Updater::IsNewer(v::Updater::ParseVersion("1.2"), v::Version(1, 2, 0, 0)));
    EXPECT_FALSE(v::Updater::IsNewer(v::Version(1, 2, 0, 0), v::Version(1, 2, 0, 0)));
}

TEST_F(UpdaterTest, AnEqualVersionIsUpToDate)
{
    mWeb.Put("/feed", Feed(Item("1.0.0.0", mWeb.Address() + "/notes")));
    // Not silent, so the dialog opens once and shows CHECKING before the outcome.
    Check("/feed", false);
    EXPECT_EQ(mDialog->mOpened, 1);
    ASSERT_EQ(mDialog->mStates.size(), 2u);
    EXPECT_EQ(mDialog->mStates[0].kind, Kind::CHECKING);
    EXPECT_EQ(mDialog->mStates[1].kind, Kind::UP_TO_DATE);
    EXPECT_EQ(mDialog->mStates[1].title, "You're up to date!");
    EXPECT_EQ(mDialog->mStates[1].message, "Zentrope 1.0.0.0 is currently the newest version available.");
    EXPECT_FALSE(mUpdater->IsUpdateAvailable());
    EXPECT_EQ(mStatesAtFinish, std::vector<Kind>{Kind::UP_TO_DATE});
    // The entry does name notes, but they are not requested for a version that is no newer than
    // the running one.
    EXPECT_EQ(Count("/notes"), 0u);
}

TEST_F(UpdaterTest, TheNewestVersionWinsAndItsNotesAreFetchedOnce)
{
    mWeb.Put("/feed", Feed(Item("2.0.0.0", mWeb.Address() + "/notes2") + Item("3.0.0.0", mWeb.Address() + "/notes3")));
    mWeb.Put("/notes2", "<p>two</p>");
    mWeb.Put("/notes3", "<p>three</p>");
    Check("/feed");
    EXPECT_EQ(mDialog->mOpened, 0); // silent
    ASSERT_EQ(mDialog->mStates.size(), 1u);
    const v::UpdaterDialogState& found = mDialog->mStates[0];
    EXPECT_EQ(found.kind, Kind::FOUND);
    EXPECT_EQ(found.title, "A new version of Zentrope is available!");
    EXPECT_EQ(found.message, "Zentrope version 3.0.0.0 is now available - you have 1.0.0.0.");
    EXPECT_EQ(found.notes, "<p>two</p>");
    EXPECT_TRUE(mUpdater->IsUpdateAvailable());
    EXPECT_EQ(mStatesAtFinish, std::vector<Kind>{Kind::FOUND});

    // A later check shows the notes it has without fetching them again.
    Check("/feed");
    EXPECT_EQ(mDialog->mStates.back().notes, "<p>two</p>");
    EXPECT_EQ(Count("/notes2"), 1u);
    EXPECT_EQ(Count("/notes3"), 0u);

    // OTHER is the download button and OK just closes. Only the download adds an address, made
    // from siteURL, so mOpened ends up with exactly one entry.
    v::UpdaterDialog::Button download = v::UpdaterDialog::Button::OTHER, close = v::UpdaterDialog::Button::OK;
    EXPECT_FALSE(mUpdater->OnDialogButton(nullptr, close));
    EXPECT_TRUE(mUpdater->OnDialogButton(nullptr, download));
    EXPECT_EQ(mOpened, std::vector<std::string>{"https://zentrope.org/zentrope/releases/"});
}

TEST_F(UpdaterTest, NotesComeOnlyFromTheFeedsOwnHost)
{
    // Each link is refused: another scheme, another host text, a plain-http host that is not loopback.
    for (const std::string& link : {std::string("file:///etc/passwd"), "http://localhost:" + std::to_string(mWeb.Port()) +
                                    "/notes", std::string("http://example.org/notes"), std::string("ftp://127.0.0.1/x")}) {
        // A new updater for each link, so that no notes or dialog states carry over from the link
        // before.
        Make();
        mWeb.Put("/feed", Feed(Item("2.0.0.0", link)));
        Check("/feed");
        ASSERT_EQ(mDialog->mStates.size(), 1u) << link;
        // A refused link costs only the notes; the update itself is still announced.
        EXPECT_EQ(mDialog->mStates[0].kind, Kind::FOUND) << link;
        EXPECT_EQ(mDialog->mStates[0].notes, "") << link;
    }
    // The localhost link leads to this same fixture, so a request would be counted here. It is
    // refused because its host is spelled differently from the feed's, though both reach the same
    // machine.
    EXPECT_EQ(Count("/notes"), 0u);
}

TEST_F(UpdaterTest, FailedChecksShowTheErrorAndFireNothing)
{
    // A successful check comes first, so that there is a set flag and one finished event for the
    // failures to leave unchanged.
    mWeb.Put("/good", Feed(Item("2.0", "")));
    Check("/good");
    ASSERT_TRUE(mUpdater->IsUpdateAvailable());

    mWeb.Put("/empty", "");
    mWeb.Put("/broken", "<rss><channel>");
    mWeb.Put("/doctype", "<!DOCTYPE rss [<!ENTITY a \"aaaa\">]><rss>&a;</rss>");
    // Well-formed XML with a hundred elements inside one another, to test nesting depth and not
    // syntax.
    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep = "<a>" + deep + "</a>";
    mWeb.Put("/deep", deep);
    // The body is a valid feed, so the status of 500 is the only thing that can turn this into an
    // error.
    mWeb.Put("/gone", Feed(Item("1.0", "")));
    mWeb.SetStatus("/gone", 500);
    for (const char* path : {"/missing", "/empty", "/broken", "/doctype", "/deep", "/gone"}) {
        // Clearing makes the count of one apply to this path alone.
        mDialog->mStates.clear();
        Check(path);
        ASSERT_EQ(mDialog->mStates.size(), 1u) << path;
        EXPECT_EQ(mDialog->mStates[0].kind, Kind::ERROR) << path;
        EXPECT_EQ(mDialog->mStates[0].title, "Update Error!");
    }
    // A feed that is not http or https is never requested.
    mDialog->mStates.clear();
    mUpdater->SetURL("file:///etc/passwd");
    mUpdater->Start(true);
    RunUntilIdle();
    ASSERT_EQ(mDialog->mStates.size(), 1u);
    EXPECT_EQ(mDialog->mStates[0].kind, Kind::ERROR);

    // No address: only a log line.
    mDialog->mStates.clear();
    mUpdater->SetURL("");
    mUpdater->Start(true);
    RunUntilIdle();
    EXPECT_TRUE(mDialog->mStates.empty());
    EXPECT_TRUE(mUpdater->IsUpdateAvailable()); // errors leave the flag
    // The single entry is from the first check: no failure fired the finished event.
    EXPECT_EQ(mStatesAtFinish.size(), 1u);
    // Asked for with no address, the opened dialog tells the error instead of checking for ever.
    mUpdater->Start(false);
    // Nothing is dispatched after Start here, so both states must have been shown before it
    // returned.
    ASSERT_EQ(mDialog->mStates.size(), 2u);
    EXPECT_EQ(mDialog->mStates[0].kind, Kind::CHECKING);
    EXPECT_EQ(mDialog->mStates[1].kind, Kind::ERROR);
    EXPECT_FALSE(mUpdater->IsChecking());
}

TEST_F(UpdaterTest, ErrorsAreLoggedAsWhatHappened)
{
    // The feed alone is within the limit; kMaxFeedBytes blanks after it push the answer over by
    // the feed's own length, while the XML stays valid.
    mWeb.Put("/large", Feed(Item("2.0", "") + std::string(v::Updater::kMaxFeedBytes, ' ')));
    mWeb.Put("/gone", Feed(Item("2.0", "")));
    mWeb.SetStatus("/gone", 503);
    const struct {
        const char* path;
        std::string line;
    } rows[] = {
        // The server said 200: the size is what went wrong.
        {"/large", "Error checking for update: the answer is larger than 1048576 bytes."},
        {"/gone", "Error checking for update. Status code '503'."},
    };
    for (const auto& row : rows) {
        // The capture has to exist before the check starts. A new one for each row keeps an
        // earlier row's line from satisfying this one.
        zt::test::ScopedLogCapture log("v.Updater", Poco::Message::PRIO_INFORMATION);
        Check(row.path);
        EXPECT_TRUE(log->Contains("v.Updater", row.line)) << row.path;
    }
}

TEST_F(UpdaterTest, ASlowAnswerNeverHoldsUpTheMainThread)
{
    mWeb.Put("/slow", Feed(Item("1.0.0.0", "")));
    // The delay is in seconds: the check is expected to take over 4,500 ms below.
    mWeb.SetDelay("/slow", 5);
    mUpdater->SetURL(mWeb.Address() + "/slow");
    auto started = std::chrono::steady_clock::now();
    mUpdater->Start(false);
    // Nothing is served at /other, so the UP_TO_DATE state below also shows that the check under
    // way kept its own address.
    mUpdater->SetURL(mWeb.Address() + "/other"); // read by the next check, without waiting
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    const int turns = RunUntilIdle();
    EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4500));
    // Each turn sleeps 5 ms or more, so five seconds allow up to about 1,000 turns. A limit of 100
    // leaves room for a slow machine, yet a check that blocked the loop would stay far below it.
    EXPECT_GT(turns, 100); // the loop went on turning while the answer was on its way
    ASSERT_EQ(mDialog->mStates.size(), 2u);
    EXPECT_EQ(mDialog->mStates[1].kind, Kind::UP_TO_DATE);

    // At exit a check in flight is cancelled rather than waited for.
    mUpdater->SetURL(mWeb.Address() + "/slow");
    mUpdater->Start(true);
    // Gives the request time to be under way, so that destruction meets a check that is really in
    // flight.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    started = std::chrono::steady_clock::now();
    mUpdater.reset();
    // About 4.7 seconds of the delay remain at this point, so a destructor that waited for the
    // answer would exceed three seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3000));
}

TEST_F(UpdaterTest, OnlyAUTF8FeedIsRead)
{
    using zt::test::Widened;
    const std::string feed = Feed(Item("2.0", ""));
    // The entities of a document type, which the scan refuses in UTF-8, hidden by another encoding.
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                               "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><rss>&c;</rss>";
    const std::string utf16le = "\xFF\xFE", utf16be = "\xFE\xFF";
    // The length is passed because these marks contain zero bytes. Read as C strings, the first
    // would shrink to the UTF-16 little-endian mark and the second to nothing. Since the first
    // begins with that shorter mark, four bytes must be looked at before settling on UTF-16.
    const std::string utf32le("\xFF\xFE\0\0", 4), utf32be("\0\0\xFE\xFF", 4);
    const auto refused = [](const std::string& what) {
        return "Error parsing XML: 'it is " + what + "; only UTF-8 feeds are read'";
    };
    // Each row pairs a body with its refusal. The row with entities, which would expand to 10 x 10
    // x 10 = 1,000 characters, expects the encoding message, so encoding is judged before the
    // document type. Byte 0xE9 opens a three-byte UTF-8 sequence but plain ASCII follows it, hence
    // no character at offset 60. The last row holds a valid two-byte character, showing that text
    // beyond ASCII is accepted.
    const struct {
        const char* name;
        std::string body;
        std::string logged; // empty: read
    } rows[] = {
        {"UTF-16 LE with its mark", Widened(feed, 2, false, utf16le), refused("UTF-16 (little-endian)")},
        {"UTF-16 BE with its mark", Widened(feed, 2, true, utf16be), refused("UTF-16 (big-endian)")},
        {"UTF-16 LE laughs", Widened(laughs, 2, false, utf16le), refused("UTF-16 (little-endian)")},
        {"UTF-16 LE without a mark", Widened(feed, 2, false), refused("UTF-16 (little-endian)")},
        {"UTF-16 BE without a mark", Widened(feed, 2, true), refused("UTF-16 (big-endian)")},
        {"UTF-32 LE with its mark", Widened(feed, 4, false, utf32le), refused("UTF-32 (little-endian)")},
        {"UTF-32 BE with its mark", Widened(feed, 4, true, utf32be), refused("UTF-32 (big-endian)")},
        {"UTF-32 LE without a mark", Widened(feed, 4, false), refused("UTF-32 (little-endian)")},
        {"UTF-32 BE without a mark", Widened(feed, 4, true), refused("UTF-32 (big-endian)")},
        {"a zero byte", Feed(Item("2.0", "")).insert(50, 1, '\0'), refused("not UTF-8 (a zero byte at offset 50)")},
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + feed.substr(21),
         refused("ISO-8859-1 by its XML declaration")},
        {"Latin-1 bytes", Feed(Item("2.0", "")).insert(60, "\xE9"), refused("not UTF-8 (no UTF-8 character at offset 60)")},
        {"UTF-8", feed, ""},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + feed, ""},
        {"UTF-8 declared", "<?xml version='1.0' encoding='utf-8'?>" + feed.substr(21) + "<!-- \xC3\xA9 -->", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        mDialog->mStates.clear();
        mWeb.Put("/feed", row.body);
        zt::test::ScopedLogCapture log("v.Updater", Poco::Message::PRIO_INFORMATION);
        Check("/feed");
        ASSERT_EQ(mDialog->mStates.size(), 1u);
        if (row.logged.empty()) {
            EXPECT_EQ(mDialog->mStates[0].kind, Kind::FOUND);
        } else {
            EXPECT_EQ(mDialog->mStates[0].kind, Kind::ERROR);
            EXPECT_TRUE(log->Contains("v.Updater", row.logged)) << testing::PrintToString(log->Texts("v.Updater"));
        }
    }
}

TEST_F(UpdaterTest, NotesAreFetchedAtMostOnceACheck)
{
    // Every item is newer than the last and names notes that cannot be had.
    std::string items;
    // Versions 2.0 to 39.0 make 38 entries in rising order. Fetching notes at each newer one would
    // send 38 requests in a single check.
    for (int i = 2; i < 40; ++i)
        items += Item(std::to_string(i) + ".0", mWeb.Address() + "/notes" + std::to_string(i));
    mWeb.Put("/feed", Feed(items));
    const auto notesRequests = [&] {
        size_t count = 0;
        // rfind with position 0 can match only at the start, so this counts every path beginning
        // with /notes, over all checks so far.
        for (const std::string& request : mWeb.Requests())
            count += request.rfind("/notes", 0) == 0 ? 1 : 0;
        return count;
    };
    Check("/feed");
    ASSERT_EQ(mDialog->mStates.size(), 1u);
    EXPECT_EQ(mDialog->mStates[0].kind, Kind::FOUND);
    // Notes that could not be fetched leave the text empty and do not turn the check into an
    // error.
    EXPECT_EQ(mDialog->mStates[0].notes, "");
    EXPECT_EQ(notesRequests(), 1u);
    // The one attempt went to the first newer entry, and its failure did not lead on to the next.
    EXPECT_EQ(Count("/notes2"), 1u);

    // Notes not had yet are asked for again by a later check, once.
    mWeb.Put("/notes2", "<p>two</p>");
    Check("/feed");
    EXPECT_EQ(mDialog->mStates.back().notes, "<p>two</p>");
    // One failed request from the first check and one successful request from the second.
    EXPECT_EQ(notesRequests(), 2u);
}
