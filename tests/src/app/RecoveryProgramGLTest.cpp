// Typed text that was never saved survives an end that was not clean: the program keeps the project in its
// settings folder while it has unsaved changes, and the next start opens it untitled and says so.
#include "tests/src/app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace zt_program_test;

bool IsRecoveredRed(const std::array<int, 3>& colour)
{
    return colour[0] > 200 && colour[1] < 60 && colour[2] < 60;
}

const char* const kRestoredMessage = "Restored the unsaved project of the last run";

// The comment the keys go into: the second line of the long shader, whose first line the cursor reaches at
// once.
const char* const kTypedComment = "// typed:";

bool IsLongShaderBlue(const std::array<int, 3>& colour)
{
    return colour[0] < 60 && colour[1] < 60 && colour[2] > 200;
}

// A project whose fragment text has ten thousand unused functions ahead of main, painting blue.
void WriteLongShaderProject(const std::string& path)
{
    std::string fragment = "#version 150\n" + std::string(kTypedComment) + "\nout vec4 fragColor;\n";
    for (int i = 0; i < 10000; ++i)
        fragment += "float helper" + std::to_string(i) + "(float x) { return x * 1.5 + 0.5; }\n";
    fragment += "void main() { fragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n";
    WriteText(path, "<ztxml v='20' a='GL3'><document><passes><pass><stages><stage type='VERTEX'><shader>"
                    "<source profile='GL3'><![CDATA[#version 150\nin vec4 a_position;\n"
                    "void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }\n]]></source></shader></stage>"
                    "<stage type='FRAGMENT'><shader><source profile='GL3'><![CDATA[" + fragment +
                    "]]></source></shader></stage></stages></pass></passes></document></ztxml>");
}

// What the recovery project holds after the comment; nothing when there is no such file.
std::string TypedInRecovery(const std::string& recovery)
{
    if (!Poco::File(recovery).exists())
        return {};
    const std::string fragment = SavedFragment(recovery);
    const size_t at = fragment.find(kTypedComment);
    // A file that is there must be whole.
    EXPECT_NE(at, std::string::npos) << "the recovery project holds no comment: " << fragment.substr(0, 200);
    if (at == std::string::npos)
        return {};
    const size_t from = at + std::string(kTypedComment).size();
    return fragment.substr(from, fragment.find('\n', from) - from);
}

TEST_F(ProgramTest, AnUnsavedShaderComesBackAfterAKillAndNothingAfterACleanSaveAndQuit)
{
    const std::string home = mHome.path();
    const std::string recovery = home + "/.Zentrope/autosave.ztproj";
    ScriptedDialogs dialogs(home + "/dialogs");
    const std::vector<std::string> size = {"--general.ui.window.size.width=1000",
                                           "--general.ui.window.size.height=700"};
    {
        Program program(home, mInstance, size, {dialogs.PathEntry()});
        ProgramWindow window(mSession, program, "Zentrope - Untitled");
        ASSERT_TRUE(window.WaitUntilShown());
        ASSERT_TRUE(ClickIntoTheEditor(mSession, program, window));
        ASSERT_TRUE(window.Key({"ctrl+a"}));
        // No key after the last line: the red program is the last one made, so no newer program is in its first
        // frame at the kill, which would have the next start hold the pass back.
        ASSERT_TRUE(window.Type("#version 150"));
        ASSERT_TRUE(window.Key({"Return"}));
        ASSERT_TRUE(window.Type("out vec4 fragColor;"));
        ASSERT_TRUE(window.Key({"Return"}));
        ASSERT_TRUE(window.Type("void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }"));
        // Killed the moment the red program shows: its text was on disk before it was first drawn.
        ASSERT_TRUE(mSession.WaitUntil("the preview turns red",
                                       [&] { return PreviewMiddleIs(program, window, IsRecoveredRed); }));
        program.Signal(SIGKILL);
        EXPECT_EQ(program.Wait(), 128 + SIGKILL);
    }
    ASSERT_TRUE(Poco::File(recovery).exists());
    // A stop signal asks nobody about the unsaved changes: the restored project stays for the next start.
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "restored, then stopped" : "restored again, then saved");
        Program program(home, mInstance, size, {dialogs.PathEntry()});
        ProgramWindow window(mSession, program, "Zentrope - Untitled");
        ASSERT_TRUE(window.WaitUntilShown());
        EXPECT_TRUE(mSession.WaitUntil("the restored shader draws red",
                                       [&] { return PreviewMiddleIs(program, window, IsRecoveredRed); }));
        EXPECT_TRUE(WaitForOutput(program, kRestoredMessage));
        EXPECT_NE(program.Output().find(recovery), std::string::npos) << program.Output();
        mSession.Screenshot("program-recovery-restored");
        if (stop) {
            program.Signal(SIGTERM);
            EXPECT_EQ(program.Wait(), 0) << program.Output();
            ASSERT_TRUE(Poco::File(recovery).exists());
            continue;
        }

        // The restored project is unsaved work: saving it ends the recovery, and quitting then asks nothing.
        dialogs.Answer(home + "/kept");
        ASSERT_TRUE(window.Key({"ctrl+s"}));
        ASSERT_TRUE(window.Retitle("Zentrope - kept")) << dialogs.Calls();
        ASSERT_TRUE(window.Key({"ctrl+q"}));
        EXPECT_EQ(program.Wait(), 0) << program.Output();
    }
    EXPECT_NE(SavedFragment(home + "/kept.ztproj").find("vec4(1.0, 0.0, 0.0, 1.0)"), std::string::npos);
    EXPECT_FALSE(Poco::File(recovery).exists());
    {
        Program program(home, mInstance, size, {dialogs.PathEntry()});
        ProgramWindow window(mSession, program, "Zentrope - kept");
        ASSERT_TRUE(window.WaitUntilShown());
        ASSERT_TRUE(window.Frames(10));
        EXPECT_EQ(program.Output().find(kRestoredMessage), std::string::npos) << program.Output();
        ASSERT_TRUE(window.Close());
        EXPECT_EQ(program.Wait(), 0) << program.Output();
    }
}

// A suite of its own: its many program starts run beside the other tests. Five kills by default, which the
// suite's time allows; ZT_KILLS_WHILE_TYPING asks for more (20 for the full check).
struct KillsWhileTypingProgram : ProgramTest {
    static int Kills()
    {
        const char* kills = std::getenv("ZT_KILLS_WHILE_TYPING");
        return kills ? std::max(1, std::atoi(kills)) : 5;
    }
};

// A forced end at a random moment while keys go into a long shader: the recovery project holds every key the
// program took but the last, in order, each time. Two runs in three compile only once the typing pauses: no
// compile under way then has the recovery written sooner.
TEST_F(KillsWhileTypingProgram, AKillWhileTypingInALongShaderLosesAtMostTheLastKey)
{
    const int kills = Kills();
    const std::string home = mHome.path();
    const std::string recovery = home + "/.Zentrope/autosave.ztproj";
    const std::string project = home + "/long.ztproj";
    WriteLongShaderProject(project);
    // More keys than the latest kill leaves time for.
    const std::string keys = "abcdefghijklmnopqrstuvwxyz0123456789";
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::cout << "seed " << seed << std::endl;
    for (int kill = 0; kill < kills; ++kill) {
        // Each run starts from the project: the last run's recovery would be restored instead.
        std::filesystem::remove(recovery);
        // A server of each run's own: on the one a killed program drew to, the next program's window stayed
        // black for some twenty seconds.
        zt_test::XServer server("1920x1080x24");
        zt_test::XSession session(server);
        ASSERT_TRUE(server.IsRunning());
        const bool delayed = kill % 3 != 0;
        Program program(home, mInstance,
                        {"--general.ui.window.size.width=1000", "--general.ui.window.size.height=700",
                         "--shader.eval=" + std::string(delayed ? "2" : "1"), project});
        ProgramWindow window(session, program, "Zentrope - long");
        ASSERT_TRUE(window.WaitUntilShown());
        ASSERT_TRUE(session.WaitUntil("the long shader draws blue", [&] { return PreviewMiddleIs(program, window, IsLongShaderBlue); }));
        ASSERT_TRUE(ClickIntoTheEditor(session, program, window));
        ASSERT_TRUE(window.Key({"ctrl+Home", "Down", "End"}));

        // A key is taken once the window has drawn two frames after it reached the program: the frame each
        // was sent at, by the program's own report.
        std::mutex sentMutex;
        std::vector<uint64_t> sentFrames;
        size_t takenAtKill = 0;
        const std::chrono::milliseconds delay(std::uniform_int_distribution<int>(0, 3000)(random));
        std::thread killer([&] {
            std::this_thread::sleep_for(delay);
            const std::lock_guard<std::mutex> lock(sentMutex);
            const uint64_t frame = program.Places().frame;
            takenAtKill = static_cast<size_t>(std::count_if(sentFrames.begin(), sentFrames.end(),
                                                            [&](uint64_t sentAt) { return sentAt + 2 <= frame; }));
            program.Signal(SIGKILL);
        });
        // One key every 100 ms, as a person types, straight to the window that has the keyboard.
        size_t sent = 0;
        auto next = std::chrono::steady_clock::now();
        while (sent < keys.size() && !program.Ended()) {
            if (!session.XDo({"key", keys.substr(sent, 1)}))
                break;
            {
                const std::lock_guard<std::mutex> lock(sentMutex);
                sentFrames.push_back(program.Places().frame);
            }
            ++sent;
            next += 100ms;
            std::this_thread::sleep_until(next);
        }
        killer.join();
        EXPECT_EQ(program.Wait(), 128 + SIGKILL);

        const std::string typed = TypedInRecovery(recovery);
        const std::string run = "kill " + std::to_string(kill + 1) + " after " + std::to_string(delay.count()) + " ms" +
                                (delayed ? ", compiles delayed" : "");
        std::cout << run << ": " << takenAtKill << " keys taken, " << typed.size() << " kept" << std::endl;
        SCOPED_TRACE(run);
        EXPECT_EQ(typed, keys.substr(0, typed.size()));
        EXPECT_LE(typed.size(), sent);
        EXPECT_GE(typed.size() + 1, takenAtKill) << "kept '" << typed << "' of " << takenAtKill << " keys taken";
    }
}

} // namespace
