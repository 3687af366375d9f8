// A stop that comes while a frame is held, by the test draw of a shader that takes seconds on the software
// rasterizer or by the export of a 3840x2160 picture: the program ends within 2 s, and the settings it leaves
// hold what changed in the run (the project saved, and the one opened, at the top of the recent files).
#include "tests/src/app/ProgramTestSupport.h"
#include "tests/support/XSession.h"
#include "v/core/files/v_Util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace zt_program_test;

// Each pixel 65535 turns of 2048 steps: even the test draw's smallest tile holds the rasterizer for seconds.
// The steps are spelt out, as the rasterizer ends a loop after 65535 turns in all.
const std::vector<std::string> kSlowShader = {
    "#version 150", "out vec4 fragColor;", "#define S4 s += sin(s); s += sin(s); s += sin(s); s += sin(s);",
    "#define S32 S4 S4 S4 S4 S4 S4 S4 S4", "#define S256 S32 S32 S32 S32 S32 S32 S32 S32",
    "#define S2048 S256 S256 S256 S256 S256 S256 S256 S256",
    "void main() { float s = gl_FragCoord.x; for (int i = 0; i < 65535; i++) { S2048 } "
    "fragColor = vec4(s, 0.0, 0.0, 1.0); }"};

// The project file with the document's size replaced; empty when the file holds no size where a project
// keeps it.
std::string Resized(const std::string& project, uint32_t width, uint32_t height)
{
    std::string xml = v::Inflate(ReadAll(project));
    const size_t properties = xml.find("<properties>");
    const size_t start = properties == std::string::npos ? std::string::npos : xml.find("<size>", properties);
    const size_t end = start == std::string::npos ? std::string::npos : xml.find("</size>", start);
    if (end == std::string::npos)
        return {};
    xml.replace(start, end + 7 - start,
                "<size><x>" + std::to_string(width) + "</x><y>" + std::to_string(height) + "</y></size>");
    return v::Deflate(xml);
}

struct StopSettingsProgram : ProgramSessionTest {};

TEST_F(StopSettingsProgram, AStopDuringAHeldFrameEndsWithin2SecondsWithTheSettingsOfTheRun)
{
    const struct {
        const char* name;
        bool exports;
    } rows[] = {
        {"an export at 3840x2160", true},
        // Last: busy processors may leave it without the held frame it needs, and skip it.
        {"a heavy test draw", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string home = mHome.path() + "/" + (row.exports ? "export" : "draw");
        Poco::File(home).createDirectories();
        ScriptedDialogs dialogs(home + "/dialogs");
        zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({"--general.renderer=GL3"}),
                                        Environment({dialogs.PathEntry()}));
        zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
        ASSERT_TRUE(window.WaitUntilShown());
        mSession.SetLog([&] { return program.Output(); });
        ASSERT_TRUE(mSession.WaitUntil("the window has settled", [&] { return program.Places().steady >= 30; }));

        // Saved: the project heads the recent files.
        std::string recent = home + "/scene.ztproj";
        dialogs.Answer(recent);
        ASSERT_TRUE(window.Key({"ctrl+s"}));
        ASSERT_TRUE(window.Retitle("Zentrope - scene")) << dialogs.Calls();
        ASSERT_TRUE(mSession.WaitUntil("the project is on disk", [&] { return !ReadAll(recent).empty(); }));

        if (row.exports) {
            // The same project at 3840x2160, opened: it heads the recent files now.
            const std::string large = Resized(recent, 3840, 2160);
            ASSERT_FALSE(large.empty()) << v::Inflate(ReadAll(recent));
            recent = home + "/large.ztproj";
            WriteText(recent, large);
            ASSERT_TRUE(Forward(program, recent));
            ASSERT_TRUE(window.Retitle("Zentrope - large"));
            ASSERT_TRUE(window.Frames(5));
            // Sent without waiting for frames after it: the export may hold them.
            ASSERT_TRUE(window.Focus());
            ASSERT_TRUE(mSession.XDo({"key", "ctrl+alt+s"}));
            // Half a second into the export, the picture still being read back and written.
            std::this_thread::sleep_for(500ms);
            EXPECT_EQ(program.Output().find("Image saved to"), std::string::npos) << "the export was over before the stop";
        } else {
            ASSERT_TRUE(TypeShader(mSession, program, window, kSlowShader));
            // The worker's test draw holds the rasterizer, and the frame loop waits for it. On busy processors the
            // draw may be refused before it held anything: the text is changed for another draw until one holds.
            const auto refusals = [&] { return program.Count("This shader takes too long"); };
            bool held = false;
            for (int attempt = 1; attempt <= 5 && !held; ++attempt) {
                const size_t refused = refusals();
                uint64_t frame = program.Places().frame;
                auto since = std::chrono::steady_clock::now();
                ASSERT_TRUE(mSession.WaitUntil("the frame loop is held, attempt " + std::to_string(attempt), [&] {
                    if (refusals() > refused)
                        return true;
                    const uint64_t now = program.Places().frame;
                    if (now != frame) {
                        frame = now;
                        since = std::chrono::steady_clock::now();
                    }
                    held = std::chrono::steady_clock::now() - since >= 500ms;
                    return held;
                }));
                if (!held) {
                    ASSERT_TRUE(AddLine(mSession, program, window, "// again " + std::to_string(attempt)));
                }
            }
            // On processors this busy every draw may be refused before it holds: the stop it needs was not met.
            if (!held)
                GTEST_SKIP() << "no test draw held the frame loop in five attempts\n" << mSession.Evidence();
        }

        int status = -1;
        const std::optional<std::chrono::milliseconds> stopped = StopTime(program, 20s, SIGTERM, &status);
        ASSERT_TRUE(stopped) << "the program outlived SIGTERM\n" << mSession.Evidence();
        std::cout << row.name << ": ended " << stopped->count() << " ms after SIGTERM, status " << status << std::endl;
        EXPECT_LT(*stopped, 2s) << mSession.Evidence();
        const std::string settings = Settings(home);
        EXPECT_TRUE(HasLine(settings, "general.recent.0: " + recent)) << settings << "\n" << program.Output();
        EXPECT_TRUE(HasLine(settings, "general.renderer: GL3")) << settings;
    }
}

} // namespace
