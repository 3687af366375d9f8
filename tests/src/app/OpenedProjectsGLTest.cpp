// Hostile projects handed to a running program as a second start forwards them: the window keeps drawing,
// memory stays bounded and a stop signal ends the program in time. Pass targets have a budget, and the
// stage texts of an opened project compile on the compile worker.
#include "tests/src/app/ProgramTestSupport.h"
#include "tests/support/XSession.h"

#include <Poco/DeflatingStream.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using namespace std::chrono_literals;
using namespace zt_program_test;

constexpr uint64_t kOpenedMemoryBound = 3ull << 29; // 1.5 GiB

// The pass cap of empty passes, compressed as projects are.
std::string WriteEmptyPassesProject(const std::string& path)
{
    std::string xml = "<ztxml v='20' a='GL3'><document><passes>";
    for (int i = 0; i < 256; ++i)
        xml += "<pass/>";
    xml += "</passes></document></ztxml>";
    {
        std::ofstream file(path, std::ios::binary);
        Poco::DeflatingOutputStream deflating(file, Poco::DeflatingStreamBuf::STREAM_ZLIB, 9);
        deflating << xml;
        deflating.close();
    }
    return ReadAll(path);
}

// A stage text of just under 1 MiB that the driver takes a while over: many small functions, each under a
// long comment, one of them used. The image pass paints green.
std::string LongCode(int pass, bool image)
{
    const std::string end = image ? "c = vec4(0.0, 1.0, 0.0, 1.0) + 0.0 * f0(p.x);"
                                  : "c = vec4(float(" + std::to_string(pass) + ") / 16.0) + 0.0 * f0(p.y);";
    const std::string main = "void mainImage(out vec4 c, in vec2 p) { " + end + " }\\n";
    const std::string comment = "// " + std::string(160, '-') + "\\n";
    std::string code;
    for (int count = 0;; ++count) {
        const std::string function = comment + "float f" + std::to_string(count) + "(float x) { return x * " +
                                     std::to_string(count % 97) + ".0 + sin(x * 0.5); }\\n";
        if (code.size() + function.size() + main.size() > (1u << 20) - 4096)
            break;
        code += function;
    }
    return code + main;
}

// Twelve passes, eleven buffers and the image, each with a long text.
std::string WriteLongStagesDescription(const std::string& path)
{
    std::string json = R"({"Shader": {"renderpass": [)";
    for (int pass = 0; pass < 12; ++pass) {
        const bool image = pass == 11;
        json += std::string(pass ? "," : "") + R"({"type": ")" + (image ? "image" : "buffer") + R"(", "name": "P)" +
                std::to_string(pass) + R"(", "code": ")" + LongCode(pass, image) + R"(", "outputs": [{"id": )" +
                std::to_string(pass + 1) + "}]}";
    }
    json += "]}}";
    WriteText(path, json);
    return json;
}

struct OpenedProjectsTest : ProgramSessionTest {
    // The middle of the control panel's project preview is green all over.
    static bool ShowsGreen(const zt_test::ProgramProcess& program, const zt_test::ProgramWindow& window)
    {
        return PreviewMiddleIs(program, window,
                               [](const auto& rgb) { return rgb[1] >= 0xC0 && rgb[0] <= 0x40 && rgb[2] <= 0x40; });
    }
};

TEST_F(OpenedProjectsTest, HostileProjectsOpenWhileTheWindowDrawsWithinTheTargetBudget)
{
    const std::string home = mHome.path();
    ScriptedDialogs dialogs(home + "/dialogs");
    const std::string project = home + "/empty-passes.ztproj";
    const std::string description = home + "/long-stages.json";
    std::cout << "project of " << WriteEmptyPassesProject(project).size() << " bytes, description of "
              << WriteLongStagesDescription(description).size() << " bytes" << std::endl;

    // Room for the description's twelve passes, about half the default budget: a software rasterizer under
    // the sanitizer turns thirteen passes several times a second. The setting is read from the command line.
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({"--general.renderer.targets.budget=576"}),
                                    Environment({dialogs.PathEntry()}));
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    mSession.SetLog([&] { return program.Output(); });

    const struct {
        std::string path;
        std::string title;
        // In the log, and in the message box the person sees.
        std::string logged;
        std::string shown;
        // The texts of the second row take the program far more than any target.
        bool bounded;
    } rows[] = {
        // Thirteen passes of 1280 x 720 in RGBA32F fit in 576 MiB.
        {project, "Zentrope - empty-passes", "'empty-passes': 243 of 256 passes are disabled: their render targets "
                                             "do not fit in the 576 MiB budget for render targets",
         "243 of the 256 passes of 'empty-passes' are disabled", true},
        // Built on the worker; the window shows the empty picture meanwhile, then the image pass's green.
        {description, "Zentrope - Untitled", "Load_SHT: Loading ShaderToy", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        ASSERT_TRUE(Forward(program, row.path));
        // From the moment the path arrives: reading the file, making the views of the new document and
        // building and drawing its passes all happen while the frames go on.
        const Watched watched = Watch(program, 8s);
        ASSERT_TRUE(window.Retitle(row.title));
        std::cout << "longest frame gap " << watched.longestGap.count() << " ms, " << watched.frames << " frames, peak "
                  << (watched.peakBytes >> 20) << " MiB" << std::endl;
        EXPECT_LT(watched.longestGap, 2s) << mSession.Evidence();
        EXPECT_GT(watched.frames, 0u);
        if (row.bounded) {
            EXPECT_LT(watched.peakBytes, kOpenedMemoryBound);
        }
        EXPECT_NE(program.Output().find(row.logged), std::string::npos) << mSession.Evidence();
        if (!row.shown.empty()) {
            EXPECT_NE(dialogs.Calls().find(row.shown), std::string::npos) << dialogs.Calls();
        }
        mSession.Screenshot("opened-" + row.title.substr(11));
    }
    EXPECT_TRUE(mSession.WaitUntil("the image pass's picture shows", [&] { return ShowsGreen(program, window); }));
    mSession.Screenshot("opened-long-stages-drawn");

    const std::optional<std::chrono::milliseconds> stopped = StopTime(program);
    ASSERT_TRUE(stopped) << mSession.Evidence();
    std::cout << "ended " << stopped->count() << " ms after SIGTERM" << std::endl;
    EXPECT_LT(*stopped, 2s);
}

} // namespace
