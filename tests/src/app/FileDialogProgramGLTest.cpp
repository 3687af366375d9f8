// The whole program with a file dialog up and with Export -> Image, in a home without a documents folder.
#include "tests/src/app/ProgramTestSupport.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace zt_program_test;

namespace fs = std::filesystem;

// The desktop's dialog program as a person at it: a file dialog stays up, noting its process id, until
// the test leaves an answer or the dialog is ended.
class HeldFileDialogs {
public:
    explicit HeldFileDialogs(const fs::path& folder)
        : mFolder(folder)
        , mPathEntry(InstallDialogProgram(folder.string(), "#!/bin/sh\n"
                                                           "dir=$(dirname \"$0\")\n"
                                                           "printf '%s\\n' \"$*\" >> \"$dir/calls\"\n"
                                                           "case \"$*\" in *--file-selection*) ;; *) exit 0;; esac\n"
                                                           "echo $$ > \"$dir/up\"\n"
                                                           "i=0; while [ ! -e \"$dir/answer\" ] && [ $i -lt 6000 ]; do "
                                                           "sleep 0.1; i=$((i+1)); done\n"
                                                           "cat \"$dir/answer\" 2>/dev/null || exit 1\n"))
    {
    }
    ~HeldFileDialogs() { Answer(""); }
    const std::string& PathEntry() const { return mPathEntry; }
    bool IsUp() const { return fs::exists(mFolder / "up"); }
    // The dialog program's process, running (a zombie counts as ended).
    bool IsRunning() const
    {
        std::ifstream pidFile(mFolder / "up");
        pid_t pid = 0;
        return pidFile >> pid && zt_program_test::IsRunning(pid);
    }
    void Answer(const std::string& path) const { std::ofstream(mFolder / "answer") << path << "\n"; }
    std::string Calls() const { return ReadAll((mFolder / "calls").string()); }

private:
    fs::path mFolder;
    std::string mPathEntry;
};

struct FileDialogProgram : ProgramSessionTest {};

TEST_F(FileDialogProgram, PicturesLeaveTheWorkingFolderAloneAndAFileDialogStopsNeitherFramesNorAStop)
{
    const fs::path home = mHome.path();
    HeldFileDialogs dialogs(home / "dialogs");
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home.string(), Arguments({}),
                                    Environment({dialogs.PathEntry()}));
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());

    // No ~/Documents: Export -> Image writes into ~/Pictures, not where the program was started.
    const fs::path pictures = home / "Pictures";
    // A picture on its way is written under a hidden name, which a person's folder view does not show.
    const auto written = [&] {
        std::vector<fs::path> shown = FolderEntries(pictures);
        std::erase_if(shown, [](const fs::path& entry) { return entry.filename().string().starts_with("."); });
        return shown;
    };
    ASSERT_TRUE(window.Key({"ctrl+alt+s"}));
    ASSERT_TRUE(mSession.WaitUntil("a picture is in ~/Pictures", [&] { return written().size() == 1; }));
    const fs::path picture = written().front();
    EXPECT_EQ(picture.extension(), ".png");
    EXPECT_FALSE(fs::exists(fs::current_path() / picture.filename())) << picture;
    ASSERT_TRUE(window.Frames(5));
    mSession.Screenshot("program-export-image");

    // Save on an untitled project asks for a name; the picture runs on while the dialog is up.
    EXPECT_TRUE(window.Key({"ctrl+s"}));
    ASSERT_TRUE(mSession.WaitUntil("the save dialog is up", [&] { return dialogs.IsUp(); })) << dialogs.Calls();
    EXPECT_NE(dialogs.Calls().find("--save"), std::string::npos) << dialogs.Calls();
    // The example's picture follows its clock, so frames drawn later show another picture.
    const zt_test::Box area{40, 160, 320, 160};
    const zt_test::Image before = window.Read(area);
    EXPECT_TRUE(window.Frames(10)) << "the frame loop waits for the dialog";
    const zt_test::Image after = window.Read(area);
    ASSERT_FALSE(before.Empty());
    EXPECT_NE(before.rgb, after.rgb) << "the picture stands still";
    EXPECT_TRUE(dialogs.IsRunning());

    // A stop ends the program, and the dialog with it.
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20s), 0) << mSession.Evidence();
    EXPECT_NE(program.Output().find("Stop requested"), std::string::npos);
    EXPECT_TRUE(mSession.WaitUntil("the dialog program ended", [&] { return !dialogs.IsRunning(); }));
}

// With every descriptor taken the dialog program cannot start: the save says so under the editor, and the
// project stays unsaved.
TEST_F(FileDialogProgram, ASaveWhoseDialogCannotStartSaysSo)
{
    const fs::path home = mHome.path();
    ScriptedDialogs dialogs((home / "dialogs").string());
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home.string(), Arguments({}),
                                    Environment({dialogs.PathEntry()}));
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    ASSERT_TRUE(AddLine(mSession, program, window, "// unsaved"));
    const std::string said = "The file dialog cannot be shown: Too many open files. Nothing is saved or opened.";
    // The result of the edit's compile replaces the messages under the editor: a word that a compile ending just
    // after the save took away is asked for again by another save.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        const size_t failures = program.Count("Cannot start the dialog program");
        // No new descriptor from here on, whatever number is free: those open stay.
        ASSERT_EQ(zt_test::RunTool({"prlimit", "--pid", std::to_string(program.Pid()), "--nofile=3:"}), 0);
        // Straight to the window: its frame report may not be written meanwhile.
        ASSERT_TRUE(mSession.XDo({"key", "ctrl+s"}));
        EXPECT_TRUE(mSession.WaitUntil("the log says the dialog program cannot start", [&] {
            return program.Count("Cannot start the dialog program") > failures;
        }));
        ASSERT_EQ(zt_test::RunTool({"prlimit", "--pid", std::to_string(program.Pid()), "--nofile=1024:"}), 0);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!(shown = program.Places().TextStarting(said).has_value()) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(shown) << "the editor says the dialog cannot be shown\n" << program.Output();
    EXPECT_EQ(dialogs.Calls(), "");
    mSession.Screenshot("program-save-without-descriptors");
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20s), 0) << program.Output();
}

} // namespace
