// Vertex work that makes a frame slow gives way as slow fragment work does, though the software driver runs it
// on the thread that draws: a pass whose vertex stage turns slow once its clock passes 3 s is held back after
// at most two slow frames, the window names it, and the frames flow again.
#include "tests/src/app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zt_program_test;

// Copies of the quad far outside the picture: no fragment is drawn, the vertex stage is all the work.
constexpr int kSlowVertexCopies = 20000;

std::string SlowVertexProject(const std::string& backEnd)
{
    const bool es = backEnd == "ES3";
    const std::string version = es ? "#version 300 es\n" : "#version 150\n";
    const std::string vertex =
        version +
        "in vec4 a_position;\nuniform float time;\n"
        "void main() {\n"
        "    float c = a_position.x;\n"
        "    int n = time > 3.0 ? 3000 : 0;\n"
        "    for (int i = 0; i < n; i++) c = sin(c * 1.0001 + a_position.y);\n"
        "    gl_Position = vec4(a_position.xy * 0.01 + 3.0 - 3.0 * step(100.0, c), 0.0, 1.0);\n"
        "}\n";
    const std::string fragment = version + (es ? "precision mediump float;\n" : "") +
                                 "out vec4 f;\nvoid main() { f = vec4(1.0, 0.0, 0.0, 1.0); }\n";
    const auto stage = [&](const std::string& type, const std::string& text) {
        return "<stage type='" + type + "'><shader><source profile='" + backEnd + "'><![CDATA[" + text +
               "]]></source></shader></stage>";
    };
    return "<ztxml v='20' a='" + backEnd + "'><document><params><param type='CLOCK'><displayName><![CDATA[Clock]]>"
           "</displayName><variableName><![CDATA[time]]></variableName></param></params><passes>"
           "<pass><properties><label><![CDATA[V]]></label><instanceCount>" + std::to_string(kSlowVertexCopies) +
           "</instanceCount></properties><stages>" + stage("VERTEX", vertex) + stage("FRAGMENT", fragment) +
           "</stages></pass></passes></document></ztxml>";
}

struct SlowStagesProgram : ProgramTest, testing::WithParamInterface<const char*> {};

TEST_P(SlowStagesProgram, SlowVertexWorkGivesWayWithinTwoSlowFrames)
{
    const std::string backEnd = GetParam();
    const std::string project = mHome.path() + "/vertex.ztproj";
    WriteText(project, SlowVertexProject(backEnd));
    // Mesa draws with its threads, as for a person; its vertex work stays on the thread that draws.
    Program program(mHome.path(), mInstance,
                    {"--general.renderer=" + backEnd, "--general.ui.window.size.width=1000",
                     "--general.ui.window.size.height=700", project},
                    {"LP_NUM_THREADS=" + std::to_string(std::thread::hardware_concurrency())});
    ProgramWindow window(mSession, program, "Zentrope - vertex");
    ASSERT_TRUE(window.WaitUntilShown());
    const std::string held = "Pass 1 ('V') took ";
    ASSERT_TRUE(WaitForOutput(program, held));
    EXPECT_NE(program.Output().find("It is held back (not drawn) until its next edit"), std::string::npos);
    ASSERT_TRUE(mSession.WaitUntil("the window names the pass", [&] {
        return program.Places().TextStarting(held).has_value();
    }));
    mSession.Screenshot("program-slow-vertex-held-" + backEnd);
    // Held back, the frames flow again.
    ASSERT_TRUE(window.Frames(3));
    const Watched after = Watch(program, 3s);
    EXPECT_LT(after.longestGap, 1500ms) << program.Output();
    EXPECT_EQ(program.Count(held), 1u) << program.Output();
    EXPECT_TRUE(StopTime(program)) << program.Output();
}

INSTANTIATE_TEST_SUITE_P(BackEnds, SlowStagesProgram, testing::Values("GL3", "ES3"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
