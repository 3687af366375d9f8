// A compute text that writes far past a shared array takes the software driver down with the program, in the
// frame that first runs it. That run is lost, but no more: the next start draws, holds the pass back and says
// why, and its editor keeps the text, whether the text was typed into a running project or opened from a file.
#include "tests/src/app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zt_program_test;

// The compute stage's text on a back end, ending in the line that decides where it writes: the end of the text
// is the end of that line.
std::string CrashComputeText(const std::string& backEnd, const std::string& lastLine)
{
    return std::string(backEnd == "ES3" ? "#version 310 es\nprecision highp float;\n" : "#version 430\n") +
           "layout(local_size_x = 8, local_size_y = 8) in;\n"
           "layout(rgba32f, binding = 0) uniform writeonly highp image2D prevPass;\n"
           "shared float s[64];\n"
           "uint at(uint i);\n"
           "void main()\n"
           "{\n"
           "    s[at(gl_LocalInvocationIndex)] = 1.0;\n"
           "    barrier();\n"
           "    imageStore(prevPass, ivec2(gl_GlobalInvocationID.xy), vec4(0.0, s[gl_LocalInvocationIndex], 0.0, 1.0));\n"
           "}\n" +
           lastLine;
}

const std::string kCrashInBounds = "uint at(uint i) { return i; }";
const std::string kCrashFarPast = "uint at(uint i) { return i * 100000u + 1000000u; }";

std::string CrashCdata(const std::string& text)
{
    return "<![CDATA[" + text + "]]>";
}

// A red canvas and a compute pass writing into its image.
std::string CrashProject(const std::string& backEnd, const std::string& lastLine)
{
    const bool es = backEnd == "ES3";
    const std::string version = es ? "#version 300 es\n" : "#version 150\n";
    const std::string vertex = version + "in vec4 a_position;\nvoid main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }\n";
    const std::string fragment = version + (es ? "precision mediump float;\n" : "") +
                                 "out vec4 f;\nvoid main() { f = vec4(1.0, 0.0, 0.0, 1.0); }\n";
    const auto source = [&](const std::string& text) {
        return "<shader><source profile='" + backEnd + "'>" + CrashCdata(text) + "</source></shader>";
    };
    return "<ztxml v='20' a='" + backEnd + "'><document><passes>"
           "<pass type='RENDER'><properties><label>" + CrashCdata("Canvas") + "</label></properties><stages>"
           "<stage type='VERTEX'>" + source(vertex) + "</stage><stage type='FRAGMENT'>" + source(fragment) +
           "</stage></stages></pass>"
           "<pass type='COMPUTE'><properties><label>" + CrashCdata("Crash") + "</label><groups><x>8</x><y>8</y><z>1</z>"
           "</groups><threads><x>8</x><y>8</y><z>1</z></threads></properties><stages><stage type='COMPUTE'><params>"
           "<param type='FRAME_PREV_PASS'><displayName>" + CrashCdata("Previous Pass") + "</displayName><variableName>" +
           CrashCdata("prevPass") + "</variableName><renderPassIndex>-1</renderPassIndex><attachment>1</attachment>"
           "<variant>1</variant><imageParams><accessMode>WRITE_ONLY</accessMode></imageParams></param></params>" +
           source(CrashComputeText(backEnd, lastLine)) + "</stage></stages></pass></passes></document></ztxml>";
}

const char* const kCrashHeld = "Pass 2 ('Crash') is held back (not drawn): the last run ended while it drew a new program";

struct CrashingProgram : ProgramTest, testing::WithParamInterface<const char*> {
    std::vector<std::string> Arguments(const std::string& project = {}) const
    {
        std::vector<std::string> arguments = {"--general.renderer=" + std::string(GetParam()), "--general.debug=true",
                                              "--general.ui.window.size.width=1000",
                                              "--general.ui.window.size.height=700"};
        if (!project.empty())
            arguments.push_back(project);
        return arguments;
    }
    // The fault ends the program at once, as it does a person's: the sanitizer's report would keep the frame
    // drawing long enough to be noted as slow.
    static std::vector<std::string> Environment() { return {"ASAN_OPTIONS=detect_leaks=0:handle_segv=0"}; }

    // The run ends by the driver's fault, not by a stop.
    void ExpectCrash(Program& program)
    {
        const int status = program.Wait(60s);
        ASSERT_GE(status, 0) << "the program still runs\n" << program.Output();
        EXPECT_NE(status, 0) << program.Output();
    }

    // Started without a file: frames flow, and the pass is held back in words.
    void ExpectHeldAtStart(const std::string& home, const std::string& title, const std::string& shot)
    {
        Program program(home, mInstance, Arguments(), Environment());
        ProgramWindow window(mSession, program, title);
        ASSERT_TRUE(window.WaitUntilShown()) << program.Output();
        ASSERT_TRUE(WaitForOutput(program, kCrashHeld));
        ASSERT_TRUE(window.Frames(5));
        const Watched watched = Watch(program, 3s);
        EXPECT_TRUE(IsRunning(program.Pid()));
        EXPECT_GT(watched.frames, 3u) << program.Output();
        ASSERT_TRUE(window.ClickText("Crash"));
        EXPECT_TRUE(mSession.WaitUntil("the message shows", [&] {
            return program.Places().TextStarting("Pass 2 ('Crash') is held back (not drawn)").has_value();
        }));
        mSession.Screenshot(shot);
        EXPECT_TRUE(StopTime(program)) << program.Output();
    }
};

TEST_P(CrashingProgram, ATextThatCrashesTheDriverCostsOnlyItsOwnRun)
{
    const std::string backEnd = GetParam();
    // Typed over the last line of a running project's compute text.
    {
        const std::string home = mHome.path() + "/typed";
        Poco::File(home).createDirectories();
        const std::string project = home + "/compute.ztproj";
        WriteText(project, CrashProject(backEnd, kCrashInBounds));
        {
            Program program(home, mInstance, Arguments(project), Environment());
            ProgramWindow window(mSession, program, "Zentrope - compute");
            ASSERT_TRUE(window.WaitUntilShown());
            ASSERT_TRUE(WaitForOutput(program, "drawn with every pass built"));
            ASSERT_TRUE(window.ClickText("Crash"));
            ASSERT_TRUE(ClickIntoTheEditor(mSession, program, window));
            ASSERT_TRUE(window.Key({"ctrl+End", "shift+Home"}));
            ASSERT_TRUE(mSession.XDo({"type", "--delay", "30", kCrashFarPast}));
            mSession.Screenshot("program-crashing-text-typed-" + backEnd);
            ExpectCrash(program);
        }
        // The restored project keeps the typed text.
        EXPECT_NE(Inflated(home + "/.Zentrope/autosave.ztproj").find(kCrashFarPast), std::string::npos);
        ExpectHeldAtStart(home, "Zentrope - Untitled", "program-crashing-text-typed-held-" + backEnd);
    }
    // Opened from a file: the next start reopens it.
    {
        const std::string home = mHome.path() + "/opened";
        Poco::File(home).createDirectories();
        const std::string project = home + "/crash.ztproj";
        WriteText(project, CrashProject(backEnd, kCrashFarPast));
        {
            Program program(home, mInstance, Arguments(project), Environment());
            ExpectCrash(program);
        }
        ExpectHeldAtStart(home, "Zentrope - crash", "program-crashing-text-opened-held-" + backEnd);
    }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, CrashingProgram, testing::Values("GL3", "ES3"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
