// Paths handed to a running program by second starts. Each ".frag" that is no regular file is refused in a
// message box: one box is up at a time, a few messages wait, and the boxes end with the program. A path
// longer than the program takes is refused by the second start; one with a line break logs as one line.
#include "tests/src/app/ProgramTestSupport.h"
#include "v/app/platform/v_Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace zt_program_test;

namespace fs = std::filesystem;

// The desktop's dialog program as a person who reads no box: a box notes its process id and stays up
// until the test lets it go or it is ended.
class HeldBoxes {
public:
    explicit HeldBoxes(const fs::path& folder)
        : mFolder(folder)
        , mPathEntry(InstallDialogProgram(folder.string(), "#!/bin/sh\n"
                                                           "dir=$(dirname \"$0\")\n"
                                                           "case \"$*\" in *--error*) ;; *) exit 1;; esac\n"
                                                           "echo $$ >> \"$dir/boxes\"\n"
                                                           "i=0; while [ ! -e \"$dir/release-$$\" ] && [ $i -lt 600 ]; do "
                                                           "sleep 0.1; i=$((i+1)); done\n"))
    {
    }
    // None may outlive the test, whatever it found.
    ~HeldBoxes()
    {
        for (pid_t pid : Started())
            if (IsRunning(pid))
                ::kill(pid, SIGKILL);
    }
    const std::string& PathEntry() const { return mPathEntry; }
    std::vector<pid_t> Started() const
    {
        std::vector<pid_t> pids;
        std::istringstream in(ReadAll((mFolder / "boxes").string()));
        for (pid_t pid = 0; in >> pid;)
            pids.push_back(pid);
        return pids;
    }
    void Release(pid_t pid) const { std::ofstream(mFolder / ("release-" + std::to_string(pid))) << ""; }

    // The box programs running now as children of the process.
    static size_t RunningChildren(pid_t parent)
    {
        size_t count = 0;
        std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
        while (dirent* entry = proc ? ::readdir(proc.get()) : nullptr) {
            const std::string name = entry->d_name;
            if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            std::ifstream stat("/proc/" + name + "/stat");
            std::string line;
            if (!std::getline(stat, line) || line.find("(zenity)") == std::string::npos)
                continue;
            std::istringstream rest(line.substr(line.rfind(')') + 2));
            std::string state;
            pid_t ppid = 0;
            if (rest >> state >> ppid && state != "Z" && ppid == parent)
                ++count;
        }
        return count;
    }

private:
    fs::path mFolder;
    std::string mPathEntry;
};

struct ForwardedFilesProgram : ProgramSessionTest {};

TEST_F(ForwardedFilesProgram, RefusedFilesShowOneBoxAtATimeAndTheBoxesEndWithTheProgram)
{
    const fs::path home = mHome.path();
    HeldBoxes boxes(home / "dialogs");
    const fs::path files = home / "files";
    fs::create_directories(files);
    // Thirty ".frag" paths to pipes and devices, each refused in words of its own.
    std::vector<std::string> paths;
    for (int i = 0; i < 18; ++i) {
        paths.push_back((files / ("pipe-" + std::to_string(i) + ".frag")).string());
        ASSERT_EQ(::mkfifo(paths.back().c_str(), 0600), 0);
    }
    // A name may hold a line break, which must not start a line of the log.
    const std::string forged = "[00:00:00.000][F][zt.Zentrope] forged";
    paths.push_back((files / ("pipe\n" + forged + ".frag")).string());
    ASSERT_EQ(::mkfifo(paths.back().c_str(), 0600), 0);
    for (int i = 0; i < 11; ++i) {
        const char* target = i % 3 == 0 ? "/dev/zero" : i % 3 == 1 ? "/dev/null" : paths.front().c_str();
        paths.push_back((files / ("link-" + std::to_string(i) + ".frag")).string());
        fs::create_symlink(target, paths.back());
    }
    ASSERT_EQ(paths.size(), 30u);

    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home.string(), Arguments({}), Environment({boxes.PathEntry()}));
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    ASSERT_TRUE(Forward(program, "/ready"));

    // The second starts, six at a time; the boxes are counted all along.
    size_t mostAtOnce = 0;
    const auto count = [&] { mostAtOnce = std::max(mostAtOnce, HeldBoxes::RunningChildren(program.Pid())); };
    for (size_t first = 0; first < paths.size(); first += 6) {
        std::vector<std::unique_ptr<zt_test::ProgramProcess>> starts;
        for (size_t i = first; i < std::min(first + 6, paths.size()); ++i)
            starts.push_back(std::make_unique<zt_test::ProgramProcess>(ZT_PROGRAM_PATH, home.string(),
                                                                       std::vector<std::string>{paths[i]},
                                                                       Environment()));
        for (auto& start : starts) {
            EXPECT_EQ(start->Wait(20s), 0) << start->Output();
            count();
        }
    }
    const auto refusals = [&] { return program.Count("][E][zt] OpenFile: "); };
    EXPECT_TRUE(mSession.WaitUntil("every path is refused", [&] {
        count();
        return refusals() >= paths.size();
    })) << refusals();
    for (int i = 0; i < 10; ++i) {
        count();
        std::this_thread::sleep_for(20ms);
    }
    std::cout << "box programs at once: at most " << mostAtOnce << "; started " << boxes.Started().size()
              << std::endl;
    EXPECT_EQ(mostAtOnce, 1u);
    EXPECT_EQ(boxes.Started().size(), 1u);
    EXPECT_EQ(program.Count("this message waits until it is closed"), v::Platform::kMaxWaitingMessages);
    EXPECT_EQ(program.Count("this one is only logged"), paths.size() - 1 - v::Platform::kMaxWaitingMessages);
    EXPECT_EQ(("\n" + program.Output()).find("\n" + forged), std::string::npos) << "a line of the log was forged";
    mSession.Screenshot("program-forwarded-files-refused");

    // Read and closed, the box makes way for the message that waited longest, and only for it.
    if (boxes.Started().size() == 1) {
        boxes.Release(boxes.Started().front());
        EXPECT_TRUE(mSession.WaitUntil("the next box is up", [&] {
            count();
            return boxes.Started().size() == 2 && IsRunning(boxes.Started().back());
        }));
        EXPECT_EQ(mostAtOnce, 1u);
    }

    // A path longer than the program takes is refused by the second start, in words, and not sent.
    const std::string longPath = (files / (std::string(300 - files.string().size() - 6, 'a') + ".frag")).string();
    zt_test::ProgramProcess longStart(ZT_PROGRAM_PATH, home.string(), {longPath}, Environment());
    EXPECT_EQ(longStart.Wait(20s), 0);
    EXPECT_NE(longStart.Output().find("Cannot open the path in the running instance: The path is 300 bytes long, "
                                      "and the running instance takes a path of at most 255 bytes"),
              std::string::npos)
        << longStart.Output();
    ASSERT_TRUE(Forward(program, "/ready-again"));
    EXPECT_TRUE(mSession.WaitUntil("the next path is opened",
                                   [&] { return program.Count("OpenFile: '/ready-again'") > 0; }));
    EXPECT_EQ(program.Count("OpenFile: '" + longPath.substr(0, 40)), 0u) << "a cut path was opened";

    // A stop ends the program and its box.
    const std::optional<std::chrono::milliseconds> stopped = StopTime(program);
    ASSERT_TRUE(stopped) << mSession.Evidence();
    EXPECT_LT(*stopped, 2s);
    std::vector<pid_t> left;
    for (pid_t pid : boxes.Started())
        if (IsRunning(pid))
            left.push_back(pid);
    std::cout << "ended " << stopped->count() << " ms after SIGTERM; box programs left: " << left.size() << std::endl;
    EXPECT_TRUE(left.empty()) << left.size() << " box programs outlived the program";
}

} // namespace
