// A description that sets up its state in frame 0, as many on the shader service do, handed to the running
// program: its passes build away from the frame loop, and the first frame they draw must still be frame 0.
#include "tests/src/app/ProgramTestSupport.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>

namespace {

using namespace std::chrono_literals;
using namespace zt_program_test;

// Unused functions, one a line, that make a text take the driver a while.
std::string Unused(int count)
{
    std::string code;
    for (int i = 0; i < count; ++i)
        code += "float unused" + std::to_string(i) + "(float x) { return sin(x * " + std::to_string(i % 89) + ".0) + x; }\\n";
    return code;
}

// "Buffer A" is white in frame 0 and keeps its own last picture after it; the image pass shows Buffer A. Buffer
// A's text takes the driver many frames, so that its program is never ready for the document's first frame.
std::string Description(int imageLines)
{
    return R"({"Shader": {"renderpass": [
        {"name": "Image", "type": "image", "inputs": [{"id": 257, "channel": 0, "ctype": "buffer"}],
         "code": ")" + Unused(imageLines) + R"(void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p / iResolution.xy); }"},
        {"name": "Buffer A", "type": "buffer", "inputs": [{"id": 257, "channel": 0, "ctype": "buffer"}],
         "outputs": [{"id": 257}], "code": ")" + Unused(2000) +
           R"(void mainImage(out vec4 c, in vec2 p) { c = iFrame < 1 ? vec4(1.0) : texture(iChannel0, p / iResolution.xy); }"}]}})";
}

// The middle of the project's preview is white all over (and shown).
bool ShowsWhite(const zt_test::ProgramProcess& program, const zt_test::ProgramWindow& window)
{
    return PreviewMiddleIs(program, window, [](const auto& rgb) { return std::ranges::min(rgb) >= 0xF0; });
}

// Imported on another back end than the import's own, saved and opened again, and with a long image pass: the
// picture is white each time. A new document between them puts a picture that is not white in the preview,
// so that each white comes from the document just opened.
TEST_F(ProgramSessionTest, ADescriptionThatSetsUpItsStateInFrameZeroDrawsIt)
{
    const std::string home = mHome.path();
    ScriptedDialogs dialogs(home + "/dialogs");
    const std::string description = home + "/frame0.json";
    const std::string longDescription = home + "/frame0-long.json";
    const std::string project = home + "/frame0.ztproj";
    WriteText(description, Description(0));
    WriteText(longDescription, Description(4000));

    // Without the driver's cache of programs, the texts that the rows share take it as long each time.
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({"--general.renderer=ES3"}),
                                    Environment({dialogs.PathEntry(), "MESA_SHADER_CACHE_DISABLE=true"}));
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    mSession.SetLog([&] { return program.Output(); });
    const auto white = [&] { return ShowsWhite(program, window); };

    const struct {
        std::string name;
        std::string path;
        std::string title;
    } rows[] = {
        {"imported", description, "Zentrope - Untitled"},
        {"saved and opened again", project, "Zentrope - frame0"},
        {"with a long image pass", longDescription, "Zentrope - Untitled"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (&row != &rows[0]) {
            ASSERT_TRUE(window.Key({"ctrl+n"}));
            ASSERT_TRUE(window.Retitle("Zentrope - Untitled"));
            ASSERT_TRUE(mSession.WaitUntil("the new document's picture shows", [&] {
                return !PreviewMiddle(program, window).Empty() && !white();
            }));
        }
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(Forward(program, row.path));
        ASSERT_TRUE(window.Retitle(row.title));
        const testing::AssertionResult shown = mSession.WaitUntil("the preview shows the white of frame 0", white);
        EXPECT_TRUE(shown) << mSession.Evidence();
        if (shown)
            std::cout << row.name << ": white after "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
                      << " ms" << std::endl;
        mSession.Screenshot("first-frame-" + row.name.substr(0, row.name.find(' ')));
        if (&row == &rows[0]) {
            EXPECT_NE(program.Output().find("SetRenderer: 'GL3'... DONE!"), std::string::npos);
            dialogs.Answer(project);
            ASSERT_TRUE(window.Key({"ctrl+s"}));
            ASSERT_TRUE(window.Retitle("Zentrope - frame0")) << dialogs.Calls();
        }
    }

    // The last document was imported and counts as changed: a stop, not a close that would ask about it.
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20s), 0) << mSession.Evidence();
}

} // namespace
