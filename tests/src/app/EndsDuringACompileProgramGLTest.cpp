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
std::string BusyProject()
{
    const std::string place = "#version 150\nin vec4 a_position;\n"
                              "void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }\n";
    const std::string paint = "#version 150\nout vec4 fragColor;\n"
                              "void main() { float s = gl_FragCoord.x; for (int i = 0; i < 3000; i++) s += sin(s);\n"
                              "fragColor = vec4(fract(s), 0.0, 0.0, 1.0); }\n";
    return "<ztxml v='20' a='GL3'><document><passes><pass><stages><stage type='VERTEX'><shader>"
           "<source profile='GL3'><![CDATA[" + place + "]]></source></shader></stage>"
           "<stage type='FRAGMENT'><shader><source profile='GL3'><![CDATA[" + paint + "]]></source>"
           "</shader></stage></stages></pass></passes></document></ztxml>";
}

struct EndsDuringACompileProgram : ProgramSessionTest {};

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
        int status = -1;
        std::chrono::milliseconds took{};
        if (row.quit) {
            // The edit is not kept: the question about it is answered at once.
            const auto start = std::chrono::steady_clock::now();
            ASSERT_TRUE(window.Focus());
            ASSERT_TRUE(mSession.XDo({"key", "ctrl+q"}));
            ASSERT_TRUE(window.Click("other"));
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
        std::cout << end << ": ended in " << took.count() << " ms, status " << status << std::endl;
        EXPECT_LT(took, 2s) << mSession.Evidence();
        const std::string output = program.Output();
        EXPECT_EQ(output.find("ERROR: AddressSanitizer"), std::string::npos) << output.substr(output.find("ERROR: "));
        EXPECT_EQ(output.find("runtime error:"), std::string::npos) << output;
        if (HasFatalFailure())
            return;
    }
}

} // namespace
