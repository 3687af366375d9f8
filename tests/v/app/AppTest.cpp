/*
 * Checks the application object as a whole: version parsing, property lookup, startup with its
 * directories and log, the update step, notification routing, deferred events and rendering. Most
 * tests build a real v::App from TestIdentity(), step it by calling Update() by hand and compare
 * what handlers and hooks recorded. They work on real files below HOME, so the tests for
 * FIRST_RUN, the banner and the document fallback need a HOME without directories left by another
 * test. Interval timing comes from a ManualClock, so no test has to wait.
 */
#include "tests/support/TestIdentity.h"
#include "v/app/application/v_App.h"
#include "v/core/time/v_Clock.h"
#include "v/core/files/v_Util.h"

#include <Poco/File.h>
#include <Poco/Path.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace {

// Needs HOME to be set, since the string is built straight from the pointer getenv returns.
std::string Home()
{
    return std::getenv("HOME");
}

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed search
// in the caller.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Version, ParsesTextAsTheApplicationWritesIt)
{
    const struct {
        const char* mText;
        const char* mExpected;
    } rows[] = {
        {"1.2.9.212", "1.2.9.212"}, {"1.2", "1.2.0.1"},          {"1.x.3", "1.0.3.1"},
        {" 1.2.3.4 ", "1.2.3.4"},   {"1.2.3.4 beta", "1.2.3.4"}, {"1.2.3.4.5", "1.2.3.4"},
        {"", "0.0.0.1"},            {"1..3", "1.0.3.1"},         {"1,000.2", "1000.2.0.1"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(v::Version(row.mText).ToString(), row.mExpected) << "'" << row.mText << "'";
    EXPECT_EQ(v::Version().ToString(), "0.0.0.1");
}

TEST(AppProperties, LookupDefaultsAndErrors)
{
    v::PropertyMap properties;
    EXPECT_EQ(v::App::GetProperty<std::string>(properties, "appName", "none"), "none");
    EXPECT_TRUE(properties.empty()); // nothing inserted
    EXPECT_EQ(v::App::GetProperty<v::Version>(properties, "appVersion", v::Version()).ToString(), "0.0.0.1");

    properties["number"] = 42;
    // The stored int is converted to the type asked for.
    EXPECT_EQ(v::App::GetProperty<std::string>(properties, "number", ""), "42");
    properties["empty"] = Poco::Dynamic::Var();
    // A key that is present with an empty value is not treated as missing: the default stays
    // unused and the lookup throws.
    EXPECT_THROW(v::App::GetProperty<std::string>(properties, "empty", ""), Poco::InvalidAccessException);
    properties["text"] = std::string("1.2.3.4");
    // No conversion exists between a string and v::Version, here or in the opposite direction
    // below, so the type asked for has to match the stored one.
    EXPECT_THROW(v::App::GetProperty<v::Version>(properties, "text", v::Version()), Poco::BadCastException);
    properties["version"] = v::Version("2.0");
    EXPECT_THROW(v::App::GetProperty<std::string>(properties, "version", ""), Poco::BadCastException);
}

// A save killed between writing and renaming leaves its temporary file; the next start takes it away.
TEST(AppStart, TemporaryFilesOfAKilledSaveGo)
{
    const std::string folder = Home() + "/.ZentropeTest";
    Poco::File(folder).createDirectories();
    // A stale name has a leading dot, a hexadecimal group after ".tmp-" and a last part that is
    // not empty. The rows marked false each break at least one of these and must survive.
    const struct {
        const char* mName;
        bool mStale;
    } rows[] = {
        {".app.cfg.tmp-1f2e3d4c-1", true},
        {".audio.cfg.tmp-a0-12", true},
        {"notes.tmp-1", false},
        {".app.cfg.tmp-x1-1", false}, // not hexadecimal
        {"app.cfg.tmp-ab-1", false},  // no leading dot
        {".app.cfg.tmp-ab-", false},
        {"app.cfg", false},
    };
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete on disk before the app starts.
    for (const auto& row : rows)
        std::ofstream(folder + "/" + row.mName) << "half a settings file";
    {
        // The inner block ends the app before the folder is checked, so the checks see what is
        // left after a whole start and shutdown.
        v::App app(v::TestIdentity());
    }
    for (const auto& row : rows)
        EXPECT_EQ(Poco::File(folder + "/" + row.mName).exists(), !row.mStale) << row.mName;
    EXPECT_NE(ReadAll(folder + "/app.log").find("Removed a temporary file left by an earlier run: '" + folder +
                                                "/.app.cfg.tmp-1f2e3d4c-1'"),
              std::string::npos);
}

TEST(App, IdentityDirectoriesLogFileAndBanner)
{
    // Selects the Documents branch of GetDocPath(); without this folder the path falls back to the
    // resource directory.
    Poco::File(Home() + "/Documents").createDirectories();
    {
        v::App app(v::TestIdentity());
        EXPECT_EQ(v::App::GetInstance(), &app);
        EXPECT_NE(app.GetEventQueue(), nullptr);
        EXPECT_EQ(app.GetAppName(), "ZentropeTest");
        EXPECT_EQ(app.GetVersionString(), "1.2.9.212");
        EXPECT_EQ(app.GetConfPath(), Home() + "/.ZentropeTest");
        EXPECT_EQ(app.GetLogPath(), app.GetConfPath());
        EXPECT_EQ(app.GetDocPath(), Home() + "/Documents/ZentropeTest");
        EXPECT_EQ(app.GetResPath(), Poco::Path::current());
        EXPECT_EQ(app.GetResPath().back(), '/');
        EXPECT_TRUE(Poco::File(app.GetDocPath()).isDirectory());
        EXPECT_TRUE(app.GetProperties().count("FIRST_RUN"));
        EXPECT_EQ(app.GetInstanceID().size(), 36u);

        // The searched prefix is 9 characters long, so the row of slashes must begin right behind
        // the first v.App prefix in the log. If neither text is found, npos + 9 wraps to 8 and
        // differs from npos, so an empty log fails too.
        const std::string log = ReadAll(app.GetLogPath() + "/app.log");
        // The banner is the first thing a new instance writes into the file.
        EXPECT_EQ(log.find(std::string(80, '/')), log.find("][v.App] ") + 9);
        for (const char* line : {"BUILD TYPE       : Release", "OS NAME          : Linux (", "OS ARCH          : ",
                                 "APP NAME         : 'ZentropeTest'", "APP VERSION      : '1.2.9.212'",
                                 "RES DIRECTORY    : '"})
            EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    // The first app is gone at the end of the block above, so the two never exist together.
    v::App second(v::TestIdentity()); // the configuration directory exists now
    EXPECT_FALSE(second.GetProperties().count("FIRST_RUN"));
}

TEST(App, DocumentsFallBackToTheResourceDirectory)
{
    // Relies on HOME having no Documents folder, which is why none is created here.
    v::App app(v::TestIdentity());
    EXPECT_EQ(app.GetDocPath(), app.GetResPath());
}

// Counts the call before running the action, so an action that reads mCalls sees the current call
// included.
struct CountingUpdateable : v::Updateable {
    int mCalls = 0;
    std::function<void()> mAction;
    void Update() override
    {
        ++mCalls;
        if (mAction)
            mAction();
    }
};

// The source must be reset in TearDown because mClock dies with the fixture, while the global
// clock setting would go on pointing at it.
struct ClockFixture : testing::Test {
    v::ManualClock mClock;
    void SetUp() override { v::SetClockSource(&mClock); }
    void TearDown() override { v::SetClockSource(nullptr); }
};

using AppUpdate = ClockFixture;

TEST_F(AppUpdate, UpdateablesRunAtTheirIntervals)
{
    v::App app(v::TestIdentity());
    CountingUpdateable everyStep, every100, removedLater, addedLater;
    every100.mUpdateInterval = 100;
    app.AddUpdateable(&everyStep);
    app.AddUpdateable(&everyStep); // kept once
    app.AddUpdateable(&every100);
    app.AddUpdateable(&removedLater);
    // An updateable may change the list under the walk.
    everyStep.mAction = [&] {
        // True once, in step 2 at 32 ms. everyStep is first in the list, so removedLater has run
        // in steps 0 and 1 and is taken out before its third turn.
        if (everyStep.mCalls == 3) {
            app.RemoveUpdateable(&removedLater);
            app.AddUpdateable(&addedLater);
        }
    };
    for (int step = 0; step <= 14; ++step) { // 0 ms to 224 ms
        mClock.SetMilliseconds(16.0 * step);
        app.Update();
    }
    EXPECT_EQ(everyStep.mCalls, 15);
    // The interval counts from the last run: 96 ms is too early and 112 ms runs; at 208 ms only 96
    // ms have passed since, so the next run is at 224 ms.
    EXPECT_EQ(every100.mCalls, 2); // at 112 ms and 224 ms: every seventh step
    EXPECT_EQ(removedLater.mCalls, 2);
    EXPECT_EQ(addedLater.mCalls, 13); // appended during the walk of step 2, so it runs in that step too
    app.RemoveUpdateable(&everyStep);
    app.RemoveUpdateable(&everyStep); // absent: nothing happens
}

struct QuitRecorder : v::NotificationHelper {
    std::vector<int> mValues;
    void OnQuitNotification(v::QuitNotification* n) override { mValues.push_back(n->mValue); }
};

// The request carries 0 and the hook's answer to the main loop carries 1, so the recorded value
// tells which of the two arrived. A single entry also proves that the earlier, dropped request
// does not turn up later.
TEST(App, DefaultQuitHookAsksTheMainLoopToQuit)
{
    v::App app(v::TestIdentity());
    // Without a main-loop centre the request is dropped (ASan checks that it is released).
    app.GetNotificationCenter()->PostNotification(new v::QuitNotification(0));
    app.Update();

    QuitRecorder mainLoop;
    app.SetNotificationCenter(mainLoop.GetNotificationCenter());
    app.GetNotificationCenter()->PostNotification(new v::QuitNotification(0));
    // Runs the quit hook, which posts to the main-loop centre; the recorder sees that only after
    // the centre's own Dispatch() below.
    app.Update();
    mainLoop.GetNotificationCenter()->Dispatch();
    EXPECT_EQ(mainLoop.mValues, std::vector<int>{1});
    // The recorder was declared after the app and is destroyed first, so the app must let go of
    // its centre here.
    app.SetNotificationCenter(nullptr);
}

struct ConfigRecorder : v::NotificationHelper {
    std::vector<std::string> mKeys;
    void OnConfigNotification(v::ConfigNotification* n) override { mKeys.push_back(n->mKey); }
};

TEST(App, SettingChangesReachBothCentresOnceTheMainLoopCentreIsSet)
{
    struct RecordingApp : v::App {
    RecordingApp() : v::App(v::TestIdentity()) {}

        std::vector<std::string> mKeys;
        void OnConfigNotification(v::ConfigNotification* n) override { mKeys.push_back(n->mKey); }
    } app;
    ConfigRecorder mainLoop;
    // Sent before the main-loop centre is known, so only the app itself hears of this change.
    app.GetConfig().Set<int>("general.lang", 1);
    app.SetNotificationCenter(mainLoop.GetNotificationCenter());
    app.GetConfig().Set<int>("general.lang", 0);
    // Both changes wait for this step, which calls the app's hook twice; the main-loop centre
    // needs its own Dispatch() for the one it got.
    app.Update();
    mainLoop.GetNotificationCenter()->Dispatch();
    EXPECT_EQ(app.mKeys, (std::vector<std::string>{"general.lang", "general.lang"}));
    EXPECT_EQ(mainLoop.mKeys, std::vector<std::string>{"general.lang"});
    app.SetNotificationCenter(nullptr);
}

TEST(App, DeferredEventsFromWorkersRunOnTheMainThreadInTheUpdateStep)
{
    struct Listener {
        std::thread::id mThread;
        std::vector<int> mValues;
        bool On(void*, int& value)
        {
            mThread = std::this_thread::get_id();
            mValues.push_back(value);
            return false;
        }
    } listener;
    // Fires from the update hook, after this step's drain.
    struct FiringApp : v::App {
    FiringApp() : v::App(v::TestIdentity()) {}

        // A member of the derived class is destroyed before the v::App base, so the event goes
        // before the app whose queue it uses.
        v::Event<int> mEvent;
        bool mFire = false;
        void OnUpdate() override
        {
            if (mFire)
                mEvent.Notify(this, 2);
            mFire = false;
        }
    } app;
    app.mEvent.SetEventQueue(app.GetEventQueue());
    app.mEvent.AddHandler(v::EventHandler<Listener, int>(&listener, &Listener::On));

    // The join makes sure Notify() has finished, so the empty list below proves that the value was
    // queued and not merely late.
    std::thread([&] { app.mEvent.Notify(nullptr, 1); }).join();
    EXPECT_TRUE(listener.mValues.empty());
    app.mFire = true;
    // Drains 1 first, then OnUpdate() fires 2. That value is queued although it comes from the
    // main thread, and waits for the next step.
    app.Update();
    EXPECT_EQ(listener.mValues, std::vector<int>{1});
    EXPECT_EQ(listener.mThread, std::this_thread::get_id());
    app.Update();
    EXPECT_EQ(listener.mValues, (std::vector<int>{1, 2}));
}

TEST(App, RenderWithoutADeviceDoesNothing)
{
    struct RenderApp : v::App {
    RenderApp() : v::App(v::TestIdentity()) {}

        int mRenders = 0;
        void OnRender(v::Display*) override { ++mRenders; }
    } app;
    // The app was given no display, so Render() must return before it reaches the hook.
    app.Render();
    EXPECT_EQ(app.mRenders, 0);
}

} // namespace
