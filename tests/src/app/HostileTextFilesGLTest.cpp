// Text files handed to a running program as a second start hands them: only a regular file within the
// stage-text limit is read into the editor. A refused one is told in words and neither stops the frames,
// nor takes memory, nor outlives a stop.
#include "tests/src/app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace zt_program_test;

struct HostileTextFileTest : ProgramSessionTest {};

TEST_F(HostileTextFileTest, AHugeFileAndAPipeAreRefusedWhileTheWindowDraws)
{
    const std::string home = mHome.path();
    ScriptedDialogs dialogs(home + "/dialogs");
    const std::string folder = home + "/files";
    Poco::File(folder).createDirectories();
    // 600 MiB without a byte written.
    const std::string huge = folder + "/huge.glsl";
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 600ll << 20), 0);
    ::close(fd);
    const std::string pipe = folder + "/x.glsl";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string refusal;
    } rows[] = {
        {huge, "Cannot read file: " + huge + ": 600 MiB, over the limit of 1 MiB"},
        {pipe, "Cannot open file: " + pipe + ": a named pipe, not a regular file"},
    };

    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({}), Environment({dialogs.PathEntry()}));
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        ASSERT_TRUE(Forward(program, row.path));
        EXPECT_TRUE(mSession.WaitUntil("the refusal is logged and shown", [&] {
            return program.Output().find("OpenFile: " + row.refusal) != std::string::npos &&
                   dialogs.Calls().find(row.refusal) != std::string::npos;
        })) << dialogs.Calls();
        const Watched watched = Watch(program, 3s);
        EXPECT_GT(watched.frames, 0u);
        EXPECT_LT(watched.longestGap, 2s);
        EXPECT_LT(watched.peakBytes, 1536ull << 20);
        std::cout << "longest time without a frame " << watched.longestGap.count() << " ms, " << watched.frames
                  << " frames, peak " << (watched.peakBytes >> 20) << " MiB" << std::endl;
        mSession.Screenshot("program-text-file-refused");
    }

    int status = -1;
    const std::optional<std::chrono::milliseconds> stopped = StopTime(program, 20s, SIGTERM, &status);
    ASSERT_TRUE(stopped) << mSession.Evidence();
    std::cout << "ended " << stopped->count() << " ms after SIGTERM" << std::endl;
    EXPECT_LT(*stopped, 2s);
    EXPECT_EQ(status, 0);
    EXPECT_NE(program.Output().find("Stop requested: exiting"), std::string::npos);
    EXPECT_TRUE(HasLine(Settings(home), "general.first.run: false")) << Settings(home);
}

} // namespace
