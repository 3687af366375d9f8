// A disk that fills while a person works: the program goes on, the failed save says why in an error box, and
// the same command saves the typed line once there is room again.
#include "tests/src/app/ProgramTestSupport.h"
#include "tests/support/MountedFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace zt_program_test;

// HOME on a small file system of its own: a tmpfs where the test may mount, else the preloaded stand-in
// (ZT_TEST_NO_MOUNT=1 takes the stand-in where mounting works too).
class SmallDisk {
public:
    SmallDisk(const std::string& home, const std::string& flag) : mHome(home), mFlag(flag)
    {
        if (!std::getenv("ZT_TEST_NO_MOUNT"))
            mDisk.emplace(home, 32u << 20);
        Poco::File(home).createDirectories();
    }
    bool IsMounted() const { return mDisk && mDisk->IsMounted(); }
    // What the program's environment needs for the stand-in.
    std::vector<std::string> Environment() const
    {
        if (IsMounted())
            return {"HOME=" + mHome};
        return {"HOME=" + mHome, "LD_PRELOAD=" ZT_FULL_DISK_PRELOAD, "ZT_FULL_DISK_ROOT=" + mHome,
                "ZT_FULL_DISK_FLAG=" + mFlag,
                // The stand-in comes before the sanitizer's runtime, which only passes its calls on.
                "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"};
    }
    bool Fill()
    {
        if (!IsMounted()) {
            WriteText(mFlag, "");
            return Poco::File(mFlag).exists();
        }
        // The room left in the last page of the open log goes too: the next line must find the disk full.
        const std::string log = mHome + "/.Zentrope/app.log";
        const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        bool full = mDisk->Fill() && fd >= 0;
        while (full && ::write(fd, "\n", 1) == 1) {
        }
        full = full && errno == ENOSPC;
        if (fd >= 0)
            ::close(fd);
        return full;
    }
    void Free()
    {
        if (IsMounted())
            mDisk->Free();
        else
            std::filesystem::remove(mFlag);
    }

private:
    std::optional<zt::test::MountedFolder> mDisk;
    std::string mHome;
    std::string mFlag;
};

TEST_F(ProgramTest, AFullDiskFailsTheSaveWithItsCauseAndTheLineIsSavedOnceThereIsRoom)
{
    const std::string home = mHome.path() + "/home";
    SmallDisk disk(home, mHome.path() + "/disk-full");
    RecordProperty("disk", disk.IsMounted() ? "tmpfs" : "stand-in");
    ScriptedDialogs dialogs(mHome.path() + "/dialogs");
    std::vector<std::string> environment = disk.Environment();
    environment.push_back(dialogs.PathEntry());
    Program program(mHome.path(), mInstance,
                    {"--general.ui.window.size.width=1000", "--general.ui.window.size.height=700"}, environment);
    ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    const std::string project = home + "/work.ztproj";
    dialogs.Answer(home + "/work");
    ASSERT_TRUE(window.Key({"ctrl+s"}));
    ASSERT_TRUE(window.Retitle("Zentrope - work")) << dialogs.Calls();
    ASSERT_TRUE(mSession.WaitUntil("the project is saved", [&] { return Poco::File(project).exists(); }));
    const std::string saved = ReadAll(project);

    ASSERT_TRUE(disk.Fill());
    const std::string line = "// typed on a full disk";
    ASSERT_TRUE(AddLine(mSession, program, window, line));
    ASSERT_TRUE(window.Key({"ctrl+s"}));
    EXPECT_TRUE(mSession.WaitUntil("the error box names the cause", [&] {
        const std::string calls = dialogs.Calls();
        return calls.find("--error") != std::string::npos &&
               calls.find("Could not write '" + project + "': No space left on device.") != std::string::npos;
    })) << dialogs.Calls();
    // The program goes on, the old file whole, and the log says why.
    ASSERT_TRUE(window.Frames(10));
    EXPECT_EQ(ReadAll(project), saved);
    EXPECT_TRUE(WaitForOutput(program, "SaveDocument: cannot write '" + project + "': No space left on device"));
    mSession.Screenshot("program-full-disk-save-failed");

    disk.Free();
    ASSERT_TRUE(window.Key({"ctrl+s"}));
    EXPECT_TRUE(mSession.WaitUntil("the typed line is saved", [&] {
        return ReadAll(project) != saved && SavedFragment(project).find(line) != std::string::npos;
    }));
    EXPECT_EQ(program.Count("Cannot write the log file"), 1u) << program.Output();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Output();
}

// Exports a person makes one after another, then one onto a full disk: the area follows its newest line, so the
// failure is in view, not below the successes that filled the area before it.
TEST_F(ProgramTest, AnExportOntoAFullDiskIsSaidInViewAfterTheExportsBeforeIt)
{
    const std::string home = mHome.path() + "/home";
    SmallDisk disk(home, mHome.path() + "/disk-full");
    RecordProperty("disk", disk.IsMounted() ? "tmpfs" : "stand-in");
    // One colour: each picture takes a few KiB of the small disk.
    const std::string project = home + "/plain.ztproj";
    WriteText(project, "<ztxml v='20' a='GL3'><document><passes><pass><stages><stage type='VERTEX'><shader>"
                       "<source profile='GL3'><![CDATA[#version 150\nin vec4 a_position;\n"
                       "void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }\n]]></source></shader></stage>"
                       "<stage type='FRAGMENT'><shader><source profile='GL3'><![CDATA[#version 150\nout vec4 f;\n"
                       "void main() { f = vec4(0.0, 0.4, 0.8, 1.0); }\n]]></source></shader></stage></stages></pass>"
                       "</passes></document></ztxml>");
    Program program(mHome.path(), mInstance,
                    {"--general.ui.window.size.width=1000", "--general.ui.window.size.height=700", project},
                    disk.Environment());
    ProgramWindow window(mSession, program, "Zentrope - plain");
    ASSERT_TRUE(window.WaitUntilShown());
    mSession.SetLog([&] { return program.Output(); });
    const std::string saved = "Image saved to '";
    for (size_t exported = 1; exported <= 12; ++exported) {
        ASSERT_TRUE(window.Key({"ctrl+alt+s"}));
        ASSERT_TRUE(mSession.WaitUntil("export " + std::to_string(exported) + " is saved",
                                       [&] { return program.Count(saved) == exported; }));
    }
    // The newest success is in view; the first is scrolled away.
    const std::string output = program.Output();
    const auto said = [&](size_t at) { return output.substr(at, output.find('\n', at) - at); };
    const std::string firstSaved = said(output.find(saved));
    const std::string lastSaved = said(output.rfind(saved));
    EXPECT_TRUE(mSession.WaitUntil("the area follows its newest line", [&] {
        const zt_test::ViewPlaces places = program.Places();
        return places.Text(lastSaved) && !places.Text(firstSaved);
    })) << lastSaved;
    mSession.Screenshot("program-twelve-exports");

    ASSERT_TRUE(disk.Fill());
    ASSERT_TRUE(window.Key({"ctrl+alt+s"}));
    const std::string failed = "No image saved: cannot write '";
    EXPECT_TRUE(WaitForOutput(program, failed));
    EXPECT_TRUE(mSession.WaitUntil("the failure is in view", [&] {
        const std::optional<Box> line = program.Places().TextStarting(failed);
        return line.has_value();
    }));
    EXPECT_NE(program.Output().find("No space left on device"), std::string::npos);
    mSession.Screenshot("program-export-onto-a-full-disk");
    disk.Free();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Output();
}

} // namespace
