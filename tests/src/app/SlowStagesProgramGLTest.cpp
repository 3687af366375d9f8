// Work before the fragments that makes a frame slow gives way as slow fragment work does, though the software
// driver runs it on the thread that draws: a pass whose vertex, geometry or tessellation stage turns slow once
// its clock passes 3 s is held back after at most two slow frames and the window names it; a pass slow from the
// start is refused by the compile worker's test draw. Either way the frames flow again, and a fix typed into one of
// its stages draws within a second.
#include "tests/src/app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace zt_program_test;

// Every stage puts its vertices far outside the picture unless the vertex stage gives them a depth: no fragment
// is drawn, the stage is all the work. Given a depth they pass through, and nothing runs the loops.
const std::string kPlace = "p.z > 0.25 ? p : vec4(p.xy * 0.01 + 3.0 - 3.0 * step(100.0, c), 0.0, 1.0)";
const std::string kSteps = "for (int i = 0; i < n; i++) c = sin(c * 1.0001 + p.y);\n";

struct SlowStage {
    const char* name;
    // Instances of the six-vertex quad: two triangles or patches each.
    int copies;
    // Stage type and text after the version line, in the order they run; SLOW stands for the condition that
    // makes the steps run.
    std::vector<std::pair<std::string, std::string>> stages;
    // Slow from the start: refused before it draws.
    bool atOnce = false;
    // The stage the fix is typed into, and its lines after the version line; by default a vertex stage that
    // gives the vertices a depth, so that nothing runs the steps and the first instance covers the picture.
    int fixSlot = 0;
    std::vector<std::string> fix = {"in vec4 a_position;",
                                    "void main(){gl_Position=vec4(a_position.xy,0.5,gl_InstanceID==0?1.0:0.0);}"};
};

const std::string kPassThrough = "in vec4 a_position;\nvoid main() { gl_Position = a_position; }\n";

// Both ends of the tessellation; the level as given, on each patch.
std::vector<std::pair<std::string, std::string>> Tessellation(const std::string& level, int steps)
{
    return {{"VERTEX", kPassThrough},
            {"TESS_CONTROL", "layout(vertices = 3) out;\nuniform float time;\n"
                             "void main() {\n"
                             "    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
                             "    float level = SLOW && gl_in[0].gl_Position.z < 0.25 ? " + level + " : 1.0;\n"
                             "    gl_TessLevelInner[0] = level;\n"
                             "    gl_TessLevelOuter[0] = level;\n    gl_TessLevelOuter[1] = level;\n"
                             "    gl_TessLevelOuter[2] = level;\n}\n"},
            {"TESS_EVAL", "layout(triangles) in;\nuniform float time;\n"
                          "void main() {\n"
                          "    vec4 p = gl_TessCoord.x * gl_in[0].gl_Position + gl_TessCoord.y * gl_in[1].gl_Position +\n"
                          "             gl_TessCoord.z * gl_in[2].gl_Position;\n"
                          "    float c = p.x;\n"
                          "    int n = SLOW && p.z < 0.25 ? " + std::to_string(steps) + " : 0;\n    " + kSteps +
                          "    gl_Position = " + kPlace + ";\n}\n"}};
}

const std::vector<SlowStage> kSlowStages = {
    {"Vertex",
     1000,
     {{"VERTEX", "in vec4 a_position;\nuniform float time;\n"
                 "void main() {\n"
                 "    vec4 p = a_position;\n    float c = p.x;\n"
                 "    int n = SLOW ? 60000 : 0;\n    " + kSteps +
                 "    gl_Position = " + kPlace + ";\n}\n"}}},
    // Many steps before each of the vertices every triangle emits.
    {"Geometry",
     1000,
     {{"VERTEX", "in vec4 a_position;\n"
                 "void main() { gl_Position = gl_InstanceID == 0 ? a_position : vec4(3.0, 3.0, 0.0, 1.0); }\n"},
      {"GEOMETRY", "layout(triangles) in;\nlayout(triangle_strip, max_vertices = 8) out;\nuniform float time;\n"
                   "void main() {\n"
                   "    vec4 p = gl_in[0].gl_Position;\n    float c = p.x;\n"
                   "    int n = SLOW && p.z < 0.25 ? 20000 : 0;\n"
                   "    for (int k = 0; k < 8; k++) {\n        " + kSteps +
                   "        p = gl_in[k % 3].gl_Position;\n"
                   "        gl_Position = " + kPlace + ";\n"
                   "        EmitVertex();\n    }\n}\n"}},
     false,
     3,
     {"layout(triangles) in;", "layout(triangle_strip, max_vertices = 3) out;",
      "void main(){for(int k=0;k<3;k++){gl_Position=gl_in[k].gl_Position;EmitVertex();}}"}},
    // The highest level on 72 patches, with steps for each vertex it makes.
    {"Tessellation", 36, Tessellation("64.0", 1500)},
    // A level far past the highest, which the driver clamps, on 128 patches: a frame of many seconds that the
    // test draw weighs before it is drawn.
    {"HugeTessellation", 64, Tessellation("1e6", 3000), true},
};

std::string SlowStageProject(const std::string& backEnd, const SlowStage& slow)
{
    const bool es = backEnd == "ES3";
    // The stages of one program share a version; ES takes geometry and tessellation from 3.2 on.
    const std::string version = !es ? "#version 150\n" : slow.stages.size() > 1 ? "#version 320 es\n" : "#version 300 es\n";
    const std::string fragment = version + (es ? "precision mediump float;\n" : "") +
                                 "out vec4 f;\nvoid main() { f = vec4(1.0, 0.0, 0.0, 1.0); }\n";
    // Stages other than the two ends are drawn only when enabled.
    const auto stage = [&](const std::string& type, const std::string& text) {
        return "<stage type='" + type + "'><properties><enabled>true</enabled></properties><shader><source profile='" +
               backEnd + "'><![CDATA[" + text + "]]></source></shader></stage>";
    };
    std::string stages;
    for (auto [type, text] : slow.stages) {
        for (size_t at = text.find("SLOW"); at != std::string::npos; at = text.find("SLOW"))
            text.replace(at, 4, slow.atOnce ? "true" : "time > 3.0");
        stages += stage(type, (type == "VERTEX" || es ? version : "#version 400\n") + text);
    }
    return "<ztxml v='20' a='" + backEnd + "'><document><params><param type='CLOCK'><displayName><![CDATA[Clock]]>"
           "</displayName><variableName><![CDATA[time]]></variableName></param></params><passes>"
           "<pass><properties><label><![CDATA[V]]></label><selectedShaderStageIndex>" + std::to_string(slow.fixSlot) +
           "</selectedShaderStageIndex><instanceCount>" + std::to_string(slow.copies) +
           "</instanceCount></properties><stages>" + stages + stage("FRAGMENT", fragment) +
           "</stages></pass></passes></document></ztxml>";
}

// Gaps over 1.5 s between frames within the span given, until the state holds.
int SlowGapsUntil(const Program& program, const std::function<bool()>& state, std::chrono::milliseconds span)
{
    int slow = 0;
    uint64_t frame = program.Places().frame;
    auto last = std::chrono::steady_clock::now();
    bool counted = false;
    for (const auto start = last; std::chrono::steady_clock::now() - start < span && !state();) {
        std::this_thread::sleep_for(50ms);
        const auto now = std::chrono::steady_clock::now();
        if (const uint64_t latest = program.Places().frame; latest != frame) {
            frame = latest;
            last = now;
            counted = false;
        } else if (now - last > 1500ms && !counted) {
            ++slow;
            counted = true;
        }
    }
    return slow;
}

struct SlowStagesProgram : ProgramTest, testing::WithParamInterface<std::tuple<const char*, size_t>> {};

TEST_P(SlowStagesProgram, SlowStageGivesWayWithinTwoSlowFramesAndATypedFixDraws)
{
    const std::string backEnd = std::get<0>(GetParam());
    const SlowStage& slow = kSlowStages[std::get<1>(GetParam())];
    const std::string project = mHome.path() + "/stage.ztproj";
    WriteText(project, SlowStageProject(backEnd, slow));
    // Mesa draws with its threads, as for a person; its work before the fragments stays on the thread that draws.
    Program program(mHome.path(), mInstance,
                    {"--general.renderer=" + backEnd, "--general.ui.window.size.width=1000",
                     "--general.ui.window.size.height=700", "--general.debug=true", project},
                    {"LP_NUM_THREADS=" + std::to_string(std::thread::hardware_concurrency())});
    ProgramWindow window(mSession, program, "Zentrope - stage");
    ASSERT_TRUE(window.WaitUntilShown());
    ASSERT_TRUE(window.Frames(3));
    // Held back by the frame timer, or refused by the test draw.
    const std::string held = slow.atOnce ? "This shader takes too long to draw: " : "Pass 1 ('V') took ";
    const int slowGaps = SlowGapsUntil(
        program, [&] { return program.Output().find(held) != std::string::npos; }, 15s);
    ASSERT_TRUE(WaitForOutput(program, held)) << program.Output();
    // Refused before it draws, it holds the window for no frame at all.
    EXPECT_LE(slowGaps, slow.atOnce ? 0 : 2) << program.Output();
    if (!slow.atOnce) {
        EXPECT_NE(program.Output().find("It is held back (not drawn) until its next edit"), std::string::npos);
    }
    ASSERT_TRUE(mSession.WaitUntil("the window names the pass", [&] {
        return program.Places().TextStarting(held).has_value();
    }));
    mSession.Screenshot("program-slow-" + std::string(slow.name) + "-held-" + backEnd);
    // A frame the driver had already taken may still end slow after the words: it counts among the two.
    const int laterGaps = SlowGapsUntil(program, [] { return false; }, 3s);
    EXPECT_LE(slowGaps + laterGaps, slow.atOnce ? 0 : 2) << program.Output();
    // Held back, the frames flow again.
    ASSERT_TRUE(window.Frames(3));
    const Watched after = Watch(program, 3s);
    EXPECT_LT(after.longestGap, 1500ms) << program.Output();

    // The fix runs no steps, and the first instance covers the picture red.
    const bool es = backEnd == "ES3";
    std::vector<std::string> fix = {es && slow.stages.size() > 1 ? "#version 320 es"
                                    : es                         ? "#version 300 es"
                                    : slow.fixSlot == 0          ? "#version 150"
                                                                 : "#version 400"};
    fix.insert(fix.end(), slow.fix.begin(), slow.fix.end());
    ASSERT_TRUE(TypeShader(mSession, program, window, fix));
    const auto typed = std::chrono::steady_clock::now();
    const auto red = [](const std::array<int, 3>& c) { return c[0] > 200 && c[1] < 80 && c[2] < 80; };
    ASSERT_TRUE(mSession.WaitUntil("the fix draws red", [&] { return PreviewMiddleIs(program, window, red); }))
        << program.Output();
    EXPECT_LT(std::chrono::steady_clock::now() - typed, 1s) << program.Output();
    EXPECT_EQ(program.Count(held), 1u) << program.Output();

    // The slow vertex stage typed into the running pass gives way as the opened one did.
    if (std::string(slow.name) == "Vertex") {
        std::string text = slow.stages[0].second;
        // Ten times the opened stage's steps, so that it is slow on a fast machine too.
        text.replace(text.find("SLOW ? 60000"), 12, "true ? 600000");
        std::vector<std::string> lines = {fix[0]};
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        ASSERT_TRUE(TypeShader(mSession, program, window, lines));
        // Refused by the test draw, or held back by the frame timer if the test draw let it through.
        const auto givenWay = [&] {
            return program.Places().TextStarting("This shader takes too long to draw: ").has_value() ||
                   program.Count(held) > 1;
        };
        const int typedGaps = SlowGapsUntil(program, givenWay, 15s);
        ASSERT_TRUE(mSession.WaitUntil("the typed stage gives way", givenWay)) << program.Output();
        EXPECT_LE(typedGaps, 2) << program.Output();
        mSession.Screenshot("program-slow-typed-" + backEnd);
        const Watched typedAfter = Watch(program, 3s);
        EXPECT_LT(typedAfter.longestGap, 1500ms) << program.Output();
    }
    EXPECT_TRUE(StopTime(program)) << program.Output();
}

INSTANTIATE_TEST_SUITE_P(BackEnds, SlowStagesProgram,
                         testing::Combine(testing::Values("GL3", "ES3"), testing::Range<size_t>(0, kSlowStages.size())),
                         [](const testing::TestParamInfo<std::tuple<const char*, size_t>>& info) {
                             return std::string(std::get<0>(info.param)) + "_" + kSlowStages[std::get<1>(info.param)].name;
                         });

} // namespace
