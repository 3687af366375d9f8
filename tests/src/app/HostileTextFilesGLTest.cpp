// Text files handed to a running program as a second start hands them: only a regular file within the
// stage-text limit is read into the editor. A refused one is told in words and neither stops the frames,
// nor takes memory, nor outlives a stop; an accepted one is shown, however long its lines, while frames go on.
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
        {huge, huge + ": 600 MiB, over the limit of 1 MiB"},
        {pipe, pipe + ": a named pipe, not a regular file"},
    };

    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({}), Environment({dialogs.PathEntry()}));
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        ASSERT_TRUE(Forward(program, row.path));
        EXPECT_TRUE(mSession.WaitUntil("the refusal is logged and shown", [&] {
            const std::string reason = row.refusal.substr(row.path.size() + 2);
            return program.Output().find("OpenFile: " + row.refusal) != std::string::npos &&
                   dialogs.Calls().find("Could not open '" + row.path + "': " + reason) != std::string::npos;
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

// One line of nearly 1 MiB, packed with words the highlighter colours: each colouring once copied the whole
// line, so showing it stopped the window for hours.
TEST_F(HostileTextFileTest, AShaderOfOneLongLineIsShownWhileTheWindowDraws)
{
    const std::string home = mHome.path();
    const std::string path = home + "/long.frag";
    std::string line;
    while (line.size() < 1000000)
        line += "x = 1.0 + vec3(a, 2.5); ";
    WriteText(path, line + "\n");

    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({}), Environment());
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    ASSERT_TRUE(window.Frames(1));
    ASSERT_TRUE(Forward(program, path));
    ASSERT_TRUE(mSession.WaitUntil("the file is read into the editor", [&] {
        return program.Output().find("OpenFile: File is of type: Text") != std::string::npos;
    })) << mSession.Evidence();
    const Watched watched = Watch(program, 3s);
    std::cout << "longest time without a frame " << watched.longestGap.count() << " ms, " << watched.frames
              << " frames" << std::endl;
    mSession.Screenshot("program-text-file-long-line");
    EXPECT_GT(watched.frames, 0u) << mSession.Evidence();
    EXPECT_LT(watched.longestGap, 2s);

    int status = -1;
    const std::optional<std::chrono::milliseconds> stopped = StopTime(program, 20s, SIGTERM, &status);
    ASSERT_TRUE(stopped) << mSession.Evidence();
    EXPECT_LT(*stopped, 2s);
    EXPECT_EQ(status, 0);
}

} // namespace
