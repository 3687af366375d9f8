// A stop signal on a machine whose processors other work keeps busy: the program still ends within 2 s, with its
// settings saved. The driver's own threads run at the lowest priority, and whichever thread ends last takes the
// process's memory down.
#include "tests/src/app/ProgramTestSupport.h"
#include "tests/support/BusyLoops.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace zt_program_test;

struct BusyStopProgram : ProgramSessionTest {};

TEST_F(BusyStopProgram, AStopEndsTheProgramWithinTwoSecondsOnBusyProcessors)
{
    const std::string home = mHome.path();
    int count = 0;
    const cpu_set_t pinned = zt::test::FirstTwoProcessors(count);
    // The program and a few loops on each of its processors.
    constexpr int kLoopsPerProcessor = 3;
    std::unique_ptr<zt_test::ProgramProcess> program;
    {
        cpu_set_t before;
        pthread_getaffinity_np(pthread_self(), sizeof(before), &before);
        pthread_setaffinity_np(pthread_self(), sizeof(pinned), &pinned);
        // A shader cache of its own, empty as on a new machine: the driver's writer has work when the stop comes.
        // With audio, as a person starts it; JACK finds no server and starts none.
        program = std::make_unique<zt_test::ProgramProcess>(
            ZT_PROGRAM_PATH, home, std::vector<std::string>{"--general.update=false", "--general.audio.enable=true"},
            Environment({"MESA_SHADER_CACHE_DIR=" + home + "/shader-cache", "JACK_DEFAULT_SERVER=zt-no-server-" + mInstance,
                         "JACK_NO_START_SERVER=1"}));
        pthread_setaffinity_np(pthread_self(), sizeof(before), &before);
    }
    zt_test::ProgramWindow window(mSession, *program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    mSession.SetLog([&] { return program->Output(); });
    ASSERT_TRUE(mSession.WaitUntil("the window has settled", [&] { return program->Places().steady >= 30; }));
    std::optional<std::chrono::milliseconds> stopped;
    int status = -1;
    {
        std::vector<std::unique_ptr<zt::test::BusyLoops>> loops;
        for (int i = 0; i < kLoopsPerProcessor; ++i)
            loops.push_back(std::make_unique<zt::test::BusyLoops>(pinned));
        // The load has lasted a while, as on a shared machine, and the frames go on under it.
        EXPECT_GT(Watch(*program, 2s).frames, 0u);
        stopped = StopTime(*program, 20s, SIGTERM, &status);
    }
    ASSERT_TRUE(stopped) << "the program outlived SIGTERM";
    std::cout << "the program ended " << stopped->count() << " ms after SIGTERM" << std::endl;
    // The exit ends it, or, when the main loop given a sliver of the processors does not answer within its
    // second, the stop's watchdog does, by the signal, with the settings as they last changed.
    const bool forcedWithSettings = status == 128 + SIGTERM &&
                                    program->Output().find("ending with the settings as they last changed") !=
                                        std::string::npos;
    EXPECT_TRUE(status == 0 || forcedWithSettings) << "status " << status << mSession.Evidence();
    EXPECT_LT(*stopped, 2s) << mSession.Evidence();
    EXPECT_TRUE(HasLine(Settings(home), "general.first.run: false")) << Settings(home);
}

} // namespace
