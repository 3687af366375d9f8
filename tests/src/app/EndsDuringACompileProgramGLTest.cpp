// A quit or a stop signal soon after a typed edit, while the compile worker builds and test-draws the new text:
// the program ends within 2 s and nothing it ran reports a fault. The worker used to be left drawing in the
// driver while the process took down what the draw used.
#include "tests/src/app/ProgramTestSupport.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace zt_program_test;

// A GL3 project whose pass takes the rasterizer a while per pixel: its test draw goes through all its tiles.
// With more steps to a turn, the driver takes long to get the pass ready and to draw each pixel: a driver may
// cut a long loop short, but not a long text.
std::string BusyProject(int turns = 3000, int steps = 1)
{
    const std::string place = "#version 150\nin vec4 a_position;\n"
                              "void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }\n";
    std::string turn;
    for (int i = 0; i < steps; ++i)
        turn += "s += sin(s);\n";
    const std::string paint = "#version 150\nout vec4 fragColor;\n"
                              "void main() { float s = gl_FragCoord.x; for (int i = 0; i < " + std::to_string(turns) +
                              "; i++) {\n" + turn + "}\nfragColor = vec4(fract(s), 0.0, 0.0, 1.0); }\n";
    return "<ztxml v='20' a='GL3'><document><passes><pass><stages><stage type='VERTEX'><shader>"
           "<source profile='GL3'><![CDATA[" + place + "]]></source></shader></stage>"
           "<stage type='FRAGMENT'><shader><source profile='GL3'><![CDATA[" + paint + "]]></source>"
           "</shader></stage></stages></pass></passes></document></ztxml>";
}

struct EndsDuringACompileProgram : ProgramSessionTest {
    // Ends the program by a quit (the edit's question answered "Don't Save") or by SIGTERM: within 2 s, without
    // a fault.
    void End(zt_test::ProgramProcess& program, zt_test::ProgramWindow& window, bool quit, const std::string& what,
             bool edited = true)
    {
        int status = -1;
        std::chrono::milliseconds took{};
        if (quit) {
            const auto start = std::chrono::steady_clock::now();
            ASSERT_TRUE(window.Focus());
            ASSERT_TRUE(mSession.XDo({"key", "ctrl+q"}));
            if (edited) {
                ASSERT_TRUE(window.Click("other"));
            }
            status = program.Wait(20s);
            took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            EXPECT_EQ(status, 0) << mSession.Evidence();
        } else {
            const std::optional<std::chrono::milliseconds> stopped = StopTime(program, 20s, SIGTERM, &status);
            ASSERT_TRUE(stopped) << "the program outlived SIGTERM\n" << mSession.Evidence();
            took = *stopped;
            // The exit ends it, or the stop's watchdog does by the signal when the main loop does not answer.
            EXPECT_TRUE(status == 0 || status == 128 + SIGTERM) << "status " << status << mSession.Evidence();
        }
        std::cout << what << ": ended in " << took.count() << " ms, status " << status << std::endl;
        EXPECT_LT(took, 2s) << mSession.Evidence();
        const std::string output = program.Output();
        EXPECT_EQ(output.find("ERROR: AddressSanitizer"), std::string::npos) << output.substr(output.find("ERROR: "));
        EXPECT_EQ(output.find("runtime error:"), std::string::npos) << output;
    }
};

// Two quits and a stop by default; with ZT_ENDS_DURING_COMPILES=n, n of each at random moments in the 200 ms
// after the edit.
TEST_F(EndsDuringACompileProgram, AQuitOrAStopSoonAfterAnEditEndsWithin2SecondsWithoutAFault)
{
    struct Row {
        bool quit;
        std::chrono::milliseconds after;
    };
    std::vector<Row> rows;
    if (const char* many = std::getenv("ZT_ENDS_DURING_COMPILES"); many && std::atoi(many) > 0) {
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<int> moment(0, 200);
        for (int i = 0; i < std::atoi(many); ++i)
            for (const bool quit : {true, false})
                rows.push_back({quit, std::chrono::milliseconds(moment(random))});
    } else {
        rows = {{true, 0ms}, {true, 150ms}, {false, 100ms}};
    }
    const std::string project = mHome.path() + "/busy.ztproj";
    WriteText(project, BusyProject());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const std::string end = std::string(row.quit ? "a quit " : "SIGTERM ") + std::to_string(row.after.count()) + " ms after the edit";
        SCOPED_TRACE(end);
        const std::string home = mHome.path() + "/run" + std::to_string(i);
        Poco::File(home).createDirectories();
        zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home,
                                        Arguments({"--general.renderer=GL3", "--general.debug=true", project}),
                                        Environment());
        mSession.SetLog([&] { return program.Output(); });
        zt_test::ProgramWindow window(mSession, program, "Zentrope - busy");
        ASSERT_TRUE(window.WaitUntilShown());
        ASSERT_TRUE(mSession.WaitUntil("the project draws", [&] {
            return program.Count("Project 'busy' drawn with every pass built") > 0;
        }));
        ASSERT_TRUE(AddLine(mSession, program, window, "// edit"));
        std::this_thread::sleep_for(row.after);
        End(program, window, row.quit, end);
        if (HasFatalFailure())
            return;
    }
}

// A GL3 project whose fragment text has this many functions, main calling each once: the driver takes seconds to
// compile it. The calls go round 64 values, so that no chain of them is deep enough to overflow the driver's stack.
std::string LongTextProject(int functions)
{
    std::string paint = "#version 150\nout vec4 fragColor;\n";
    std::string calls;
    for (int i = 0; i < functions; ++i) {
        paint += "float h" + std::to_string(i) + "(float x){return x*1.5+0.5;}\n";
        calls += "v[" + std::to_string(i % 64) + "]=h" + std::to_string(i) + "(v[" + std::to_string(i * 7 % 64) + "]);\n";
    }
    paint += "void main() { float v[64]; for (int i = 0; i < 64; i++) v[i] = gl_FragCoord.x + float(i);\n" + calls +
             "float s = 0.0; for (int i = 0; i < 64; i++) s += v[i];\nfragColor = vec4(fract(s), 0.0, 1.0, 1.0); }\n";
    return "<ztxml v='20' a='GL3'><document><passes><pass><stages><stage type='VERTEX'><shader>"
           "<source profile='GL3'><![CDATA[#version 150\nin vec4 a_position;\n"
           "void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }\n]]></source></shader></stage>"
           "<stage type='FRAGMENT'><shader><source profile='GL3'><![CDATA[" + paint + "]]></source>"
           "</shader></stage></stages></pass></passes></document></ztxml>";
}

// Ends while the worker is still in the driver, in steps nobody can cut short: a test draw of a pixel that takes
// minutes, seen under way or after the frame loop gave up on it, and the compile of a very long text. Nothing the
// worker draws or compiles with may be taken down under it, and the end may not wait for it. A stop signal ends
// without the teardown whatever the worker does: one row of it is enough.
TEST_F(EndsDuringACompileProgram, AnEndWhileTheWorkerIsLongInTheDriverEndsWithin2SecondsWithoutAFault)
{
    enum class Step { DRAWING, GIVEN_UP, COMPILING };
    const struct {
        Step step;
        bool quit;
        const char* what;
    } rows[] = {
        {Step::DRAWING, true, "a quit during the test draw"},
        {Step::GIVEN_UP, true, "a quit after the frame loop gave up on the test draw"},
        {Step::COMPILING, true, "a quit during a long compile"},
        {Step::COMPILING, false, "SIGTERM during a long compile"},
    };
    const std::string endless = mHome.path() + "/endless.ztproj";
    WriteText(endless, BusyProject(50000, 3000));
    const std::string longText = mHome.path() + "/long.ztproj";
    WriteText(longText, LongTextProject(50000));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.what);
        const std::string home = mHome.path() + "/run" + std::to_string(i);
        Poco::File(home).createDirectories();
        const bool compiling = row.step == Step::COMPILING;
        zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home,
                                        Arguments({"--general.renderer=GL3", "--general.debug=true",
                                                   compiling ? longText : endless}),
                                        Environment());
        mSession.SetLog([&] { return program.Output(); });
        zt_test::ProgramWindow window(mSession, program, compiling ? "Zentrope - long" : "Zentrope - endless");
        ASSERT_TRUE(window.WaitUntilShown());
        if (row.step == Step::GIVEN_UP) {
            ASSERT_TRUE(mSession.WaitUntil("the frame loop gives up on the draw", [&] {
                return program.Output().find("the worker is left to end its draw") != std::string::npos;
            }));
        } else {
            // Said under the editor half a second into the job: a short text is compiled and linked by then.
            ASSERT_TRUE(mSession.WaitUntil("the job goes on", [&] {
                return program.Places().TextStarting("Compiling... ").has_value();
            }));
            ASSERT_EQ(program.Output().find("the worker is left to end its draw"), std::string::npos);
        }
        End(program, window, row.quit, row.what, false);
        if (HasFatalFailure())
            return;
    }
}

} // namespace
