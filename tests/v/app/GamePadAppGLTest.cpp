/*
 * Builds a whole application and checks two things about the game pad manager inside it: which
 * mapping text it hands to its source at construction, and that one application update runs the
 * manager before an adapter. A fake source takes the place of the joysticks, so the tests decide
 * what is plugged in and can read what the manager passed on. In the second test the manager and
 * the adapter live in an inner scope, so that one more update can run after both are gone.
 */
#include "tests/support/LogCapture.h"
#include "tests/support/TestIdentity.h"
#include "tests/v/app/GamePadTestSupport.h"
#include "v/app/input/v_GamePadEventAdapter.h"
#include "v/core/files/v_Util.h"

#include <Poco/File.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using zt::test::FakeGamePadSource;

struct ConnectCounter {
    bool On(void*, v::VoidEventArg&)
    {
        ++mCount;
        // False lets the event go on to handlers added later.
        return false;
    }
    int mCount = 0;
};

} // namespace

TEST(GamePadsInApp, MappingDatabaseComesFromTheConfigurationFolder)
{
    v::App app(v::TestIdentity());
    const std::string folder = app.GetConfPath();
    Poco::File(folder).createDirectories();
    const std::string path = v::JoinPath(folder, "gamecontrollerdb.txt");
    const std::string line = "03000000de280000ff11000001000000,Test Pad,a:b0,b:b1,platform:Linux,\n";
    const std::string logger = "v.glfw.PdrGamePads";

    // Without the file, and with a folder in its place: nothing is read and nothing is said.
    for (bool folderInPlace : {false, true}) {
        if (folderInPlace)
            Poco::File(path).createDirectories();
        zt::test::ScopedLogCapture log(logger, Poco::Message::PRIO_INFORMATION);
        FakeGamePadSource source;
        v::PdrGamePads pads(source);
        EXPECT_TRUE(source.mMappings.empty());
        EXPECT_TRUE(log->Texts(logger).empty());
        if (folderInPlace)
            Poco::File(path).remove();
    }

    // A file far larger than any database is not read.
    std::ofstream(path) << line;
    // The file still begins with the good line, so an empty mapping list can only come from the
    // size and not from the content.
    std::filesystem::resize_file(path, 64ull * 1024 * 1024);
    {
        FakeGamePadSource source;
        v::PdrGamePads pads(source);
        EXPECT_TRUE(source.mMappings.empty());
    }

    std::ofstream(path, std::ios::trunc) << line;
    // The source's answer is only logged: with 1 or 0 it gets the line once, and just the number
    // at the end of the log text differs.
    for (int result : {1, 0}) {
        zt::test::ScopedLogCapture log(logger, Poco::Message::PRIO_INFORMATION);
        FakeGamePadSource source;
        source.mMappingResult = result;
        v::PdrGamePads pads(source);
        EXPECT_EQ(source.mMappings, (std::vector<std::string>{line}));
        EXPECT_EQ(log->Texts(logger),
                  (std::vector<std::string>{"Updated GamePad mappings from '" + path + "': " + std::to_string(result)}));
    }
}

TEST(GamePadsInApp, TheManagerPollsBeforeTheAdaptersReadInEveryTick)
{
    v::App app(v::TestIdentity());
    FakeGamePadSource source;
    {
        v::PdrGamePads pads(source);
        v::GamePads::SetInstance(&pads);
        v::GamePadEventAdapter adapter(1);
        ConnectCounter connects;
        adapter.mConnectedEvent.AddHandler(v::EventHandler<ConnectCounter, v::VoidEventArg>(&connects, &ConnectCounter::On));

        source[1].present = true;
        app.Update();
        EXPECT_EQ(connects.mCount, 1); // plugged in and seen in the same tick
        // The fake's released trigger reads -1 while a fresh record holds 0, so the pad's state
        // came through in the same update as the plug event.
        EXPECT_EQ(adapter.mValues[v::GamePadInput::TRIGGER_LEFT], -1.0f);
    }
    // Both took themselves off the update list: a tick now touches neither.
    source[1].present = false;
    app.Update();
}
