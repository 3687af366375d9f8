// The program's stop handling under a main loop that stalls where a frame can: a stop signal ends the
// process within 2 s whether the loop answers or not.
#include "tests/src/app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>


namespace {

using namespace std::chrono_literals;

TEST(StopWatchdog, AStopEndsAStalledMainLoopWithin2Seconds)
{
    const std::string forced = "Stop requested: the main loop did not answer within 1000 ms; "
                               "ending without saving the settings";
    const struct {
        const char* stall;
        int signal;
        int status;
        std::string logged;
    } rows[] = {
        {"answer", SIGTERM, 0, "Stop requested: exiting"},
        {"answer", SIGINT, 0, "Stop requested: exiting"},
        {"read", SIGTERM, 128 + SIGTERM, forced},
        {"read", SIGINT, 128 + SIGINT, forced},
        {"spin", SIGTERM, 128 + SIGTERM, forced},
        // The settings writer has them on disk, the last change too.
        {"settings", SIGTERM, 128 + SIGTERM,
         "Stop requested: the main loop did not answer within 1000 ms; ending with the settings as they last changed"},
        {"exit", SIGINT, 128 + SIGINT,
         "Stop requested: the exit did not save the settings within 1000 ms; ending without them"},
        // Only the tearing down was cut short.
        {"saved", SIGTERM, 0, "Stop requested: the settings are saved, but the exit did not end within 1000 ms"},
        // The forced end cannot be logged here, and must not wait for the log.
        {"log", SIGTERM, 128 + SIGTERM, ""},
        // The watchdog logs and exit() waits: the log's objects are not torn down under it.
        {"teardown", SIGTERM, 0, "Stop requested: the settings are saved, but the exit did not end within 1000 ms"},
    };
    Poco::TemporaryFile home;
    Poco::File(home.path()).createDirectories();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.stall) + ", signal " + std::to_string(row.signal));
        zt_test::ProgramProcess program(ZT_STOP_STALL_PATH, home.path(), {row.stall});
        const auto deadline = std::chrono::steady_clock::now() + zt_test::Deadline();
        while (program.Output().find("stalling") == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ASSERT_NE(program.Output().find("stalling"), std::string::npos) << program.Output();

        int status = -1;
        const std::optional<std::chrono::milliseconds> stopped =
            zt_program_test::StopTime(program, 20s, row.signal, &status);
        if (!stopped) {
            ADD_FAILURE() << "still running 20 s after the signal\n" << program.Output();
            continue;
        }
        EXPECT_LT(*stopped, 2s) << program.Output();
        EXPECT_EQ(status, row.status) << program.Output();
        EXPECT_NE(program.Output().find(row.logged), std::string::npos) << program.Output();
        if (std::string(row.stall) == "settings")
            EXPECT_EQ(zt_program_test::ReadAll(home.path() + "/app.cfg"), "general.recent.0: /projects/scene.ztproj\n");
        EXPECT_EQ(program.Output().find("torn down while the watchdog ended the process"), std::string::npos)
            << program.Output();
        std::cout << row.stall << ": ended " << stopped->count() << " ms after the signal" << std::endl;
    }
}

// A frame stuck in a draw is named in the log, and a stop still ends the process in time. The pass is noted
// on disk before the second's bound passes, while the loop is stuck: the note outlives a forced end.
TEST(StopWatchdog, AFrameLoopStuckFor5SecondsLogsTheProjectAndPassItDraws)
{
    Poco::TemporaryFile home;
    Poco::File(home.path()).createDirectories();
    const std::string note = home.path() + "/slow-pass.txt";
    const std::string noted = "Zentrope slow pass\n2\nBlur\n/projects/scene.ztproj\n";
    zt_test::ProgramProcess program(ZT_STOP_STALL_PATH, home.path(), {"draw"});
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + zt_test::Deadline();
    // Renamed into place whole: never seen in part.
    std::string read;
    while ((read = zt_program_test::ReadAll(note)).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 600ms);
    ASSERT_EQ(read, noted) << program.Output();

    const std::string logged = "The frame loop has not turned for 5 s; it is drawing pass 2 ('Blur') of "
                               "'/projects/scene.ztproj'";
    while (program.Output().find(logged) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(program.Output().find(logged), std::string::npos) << program.Output();
    EXPECT_EQ(program.Count("The frame loop has not turned"), 1u) << "one line a stall";
    const std::optional<std::chrono::milliseconds> stopped = zt_program_test::StopTime(program);
    ASSERT_TRUE(stopped) << program.Output();
    EXPECT_LT(*stopped, 2s);
    EXPECT_EQ(zt_program_test::ReadAll(note), noted) << "the note stays for the next start";
}

TEST(StopWatchdog, AForcedEndEndsTheMessageBox)
{
    Poco::TemporaryFile home;
    const std::string dialogs = home.path() + "/dialogs";
    // A box that stays up for a minute unless it is ended, noting its process id.
    const std::string pathEntry = zt_program_test::InstallDialogProgram(
        dialogs, "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/box\"\n"
                 "i=0; while [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n");
    zt_test::ProgramProcess program(ZT_STOP_STALL_PATH, home.path(), {"box"}, {pathEntry});
    pid_t box = 0;
    const auto deadline = std::chrono::steady_clock::now() + zt_test::Deadline();
    while (!(std::istringstream(zt_program_test::ReadAll(dialogs + "/box")) >> box) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_GT(box, 0) << program.Output();
    ASSERT_EQ(::kill(box, 0), 0);

    int status = -1;
    const std::optional<std::chrono::milliseconds> stopped = zt_program_test::StopTime(program, 20s, SIGTERM, &status);
    ASSERT_TRUE(stopped) << program.Output();
    EXPECT_LT(*stopped, 2s);
    EXPECT_EQ(status, 128 + SIGTERM);
    // Ended and collected by the program: no such process, not even a zombie.
    EXPECT_NE(::kill(box, 0), 0) << "the box outlived the program";
    ::kill(box, SIGKILL);
}

} // namespace
