// Samplers that nothing feeds, in the running program: an opened description whose image pass reads a
// channel without an input, and a project whose video cannot be played, add nothing to the picture, where
// they used to show whatever the window's own drawing left bound.
#include "tests/src/app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

namespace {

using namespace std::chrono_literals;
using namespace zt_program_test;

// A project for the back end given, which opening it switches to. The pass covers its target; its
// fragment stage paints half green and adds what the video's sampler reads, tiled over the pass.
std::string FailedVideoProject(const std::string& backEnd, const std::string& video)
{
    const std::string place = "void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }\n";
    const std::string gl3 = "#version 150\nuniform sampler2D video;\nout vec4 fragColor;\n"
                            "void main() { fragColor = vec4(0.0, 0.5, 0.0, 1.0) + texture(video, gl_FragCoord.xy / 64.0); }\n";
    const std::string es3 = "#version 300 es\nprecision mediump float;\nuniform sampler2D video;\nout vec4 fragColor;\n"
                            "void main() { fragColor = vec4(0.0, 0.5, 0.0, 1.0) + texture(video, gl_FragCoord.xy / 64.0); }\n";
    const std::string gl2 = "#ifdef GL_ES\nprecision mediump float;\n#endif\nuniform sampler2D video;\n"
                            "void main() { gl_FragColor = vec4(0.0, 0.5, 0.0, 1.0) + texture2D(video, gl_FragCoord.xy / 64.0); }\n";
    return "<ztxml v='20' a='" + backEnd + "'><document><params><param type='CONSTANT_AVPLAYER'>"
           "<displayName><![CDATA[Video]]></displayName><variableName><![CDATA[video]]></variableName>"
           "<path><![CDATA[" + video + "]]></path></param></params>"
           "<passes><pass><stages><stage type='VERTEX'><shader>"
           "<source profile='GL3'><![CDATA[#version 150\nin vec4 a_position;\n" + place + "]]></source>"
           "<source profile='ES3'><![CDATA[#version 300 es\nin vec4 a_position;\n" + place + "]]></source>"
           "<source profile='GL2'><![CDATA[attribute vec4 a_position;\n" + place + "]]></source>"
           "</shader></stage><stage type='FRAGMENT'><shader>"
           "<source profile='GL3'><![CDATA[" + gl3 + "]]></source>"
           "<source profile='ES3'><![CDATA[" + es3 + "]]></source>"
           "<source profile='GL2'><![CDATA[" + gl2 + "]]></source>"
           "</shader></stage></stages></pass></passes></document></ztxml>";
}

// The sharing service's format: an image pass, half blue, that adds channel 0, which has no input.
const char* const kUnfedChannelDescription = R"({"Shader": {"renderpass": [{"type": "image", "inputs": [],
    "code": "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.0, 0.0, 0.5, 1.0) + texture(iChannel0, p / 64.0); }"}]}})";

struct EmptySamplersProgram : ProgramSessionTest {
    // Whether the middle half of the project preview shows the stage's own colour alone (channel 1 is green,
    // 2 blue): what an unfed sampler reads adds nothing to the other two channels. The first pixel that
    // does not goes to seen.
    static bool ShowsOnly(int channel, const zt_test::ProgramProcess& program, const zt_test::ProgramWindow& window,
                          std::string& seen)
    {
        const zt_test::Image image = PreviewMiddle(program, window);
        if (image.Empty())
            return false;
        for (int y = 0; y < image.height; y += 2) {
            for (int x = 0; x < image.width; x += 2) {
                const auto rgb = image.At(x, y);
                bool pure = rgb[channel] >= 0x60 && rgb[channel] <= 0xD0;
                for (int other = 0; other < 3; ++other)
                    pure = pure && (other == channel || rgb[other] <= 0x10);
                if (!pure) {
                    std::ostringstream text;
                    text << "(" << rgb[0] << "," << rgb[1] << "," << rgb[2] << ") at " << x << "," << y;
                    seen = text.str();
                    return false;
                }
            }
        }
        return true;
    }
};

TEST_F(EmptySamplersProgram, UnfedSamplersAddNothingToThePictureOnEveryBackEnd)
{
    const std::string home = mHome.path();
    const std::string project = home + "/failed-video.ztproj";
    const std::string description = home + "/unfed-channel.json";
    WriteText(description, kUnfedChannelDescription);

    const struct {
        std::string backEnd;
        bool imported;
    } rows[] = {
        {"GL3", false}, {"GL2", false}, {"ES2", false}, {"ES3", false},
        // The import moves the program to GL3 (GL2 where it has none) whichever back end it started on.
        {"GL3", true},  {"GL2", true},  {"ES2", true},  {"ES3", true},
    };
    for (const auto& row : rows) {
        const std::string name = (row.imported ? "empty-samplers-import-" : "empty-samplers-video-") + row.backEnd;
        SCOPED_TRACE(name);
        if (!row.imported)
            WriteText(project, FailedVideoProject(row.backEnd, home + "/no-such-clip.ogv"));
        // The description's picture is blue, the project's green.
        const int channel = row.imported ? 2 : 1;
        zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({"--general.renderer=" + row.backEnd}),
                                        Environment());
        zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
        ASSERT_TRUE(window.WaitUntilShown());
        mSession.SetLog([&] { return program.Output(); });
        ASSERT_TRUE(Forward(program, row.imported ? description : project));
        if (row.imported) {
            ASSERT_TRUE(mSession.WaitUntil("the description is opened", [&] {
                return program.Output().find("Load_SHT: Loading ShaderToy") != std::string::npos;
            }));
        } else {
            ASSERT_TRUE(window.Retitle("Zentrope - failed-video"));
        }
        std::string seen;
        const bool pure = static_cast<bool>(
            mSession.WaitUntil("the preview shows the stage's colour alone", [&] {
                return ShowsOnly(channel, program, window, seen);
            }));
        mSession.Screenshot(name);
        EXPECT_TRUE(pure) << "last read " << seen;
        // Frames later the picture is still the same: nothing drawn since was picked up.
        ASSERT_TRUE(window.Frames(10));
        EXPECT_TRUE(ShowsOnly(channel, program, window, seen)) << seen;

        program.Signal(SIGTERM);
        EXPECT_EQ(program.Wait(20s), 0) << mSession.Evidence();
        if (!row.imported) {
            EXPECT_TRUE(HasLine(Settings(home), "general.renderer: " + row.backEnd)) << Settings(home);
        }
        // The imported description is unsaved: the stop keeps it for the next start, which is not this test's.
        for (const char* name : {"/.Zentrope/app.cfg", "/.Zentrope/autosave.ztproj"})
            if (Poco::File file(home + name); file.exists())
                file.remove();
    }
}

} // namespace
