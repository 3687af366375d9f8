// A pass whose frames turn out slower than the frame bound, in the running application: what the person typed
// meanwhile is built and drawn, not replaced by the pass's way back.
#include "app/ZTShaderCompiler.h"
#include "app/Zentrope.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "render/ZTRenderer.h"
#include "tests/src/app/CompileTestSupport.h"
#include "tests/src/app/ShellAppSupport.h"
#include "tests/support/LogCapture.h"
#include "ui/editor/ZTEditorShaderStageView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

class AppSlowPassEdits : public zt_test::ShellAppFixture {
protected:
    void SetUp() override
    {
        StartApp({});
        Turns(1);
    }
    void TearDown() override { StopApp(); }

    ZTPass* Pass() { return mApp->GetCurrentDocument()->GetPasses()[0]; }
    std::string Fragment() { return Pass()->GetShaderStage(4)->GetShader()->mShaderResource->GetSource(""); }
    // Typed, built and drawn for a few frames.
    void Take(const std::string& text)
    {
        mApp->GetFrontStageEditor()->SetText(text);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Fragment() != text && std::chrono::steady_clock::now() < deadline) {
            Turns(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(Fragment(), text);
        Turns(3);
    }
};

std::string Colour(const std::string& colour, int sines = 0, int lines = 0)
{
    std::string body;
    for (int line = 0; line < lines; ++line)
        body += "    c += " + std::to_string(line % 97) + ".0 * c * 0.0;\n";
    return "#version 150\nout vec4 fragColor;\nvoid main() {\n    float c = gl_FragCoord.x;\n" + body +
           "    for (int i = 0; i < " + std::to_string(sines) + "; i++) c = sin(c * 1.0001 + 0.5);\n"
           "    fragColor = " + colour + " + vec4(c * 0.000001);\n}\n";
}

TEST_F(AppSlowPassEdits, AnEditOnItsWayWhenThePassGivesWayIsDrawn)
{
    const std::string red = Colour("vec4(1.0, 0.0, 0.0, 1.0)");
    // Well within the bound of a second for the test draw.
    const std::string heavy = Colour("vec4(0.0, 1.0, 0.0, 1.0)", 100);
    // A long text, which the worker is still building when the pass gives way.
    const std::string blue = Colour("vec4(0.0, 0.0, 1.0, 1.0)", 0, 8000);
    Take(red);
    Take(heavy);
    ASSERT_TRUE(Pass()->IsEnabled());

    // The next turn sends the text to the worker, then draws the heavy program over a bound that no frame keeps.
    zt::test::ScopedLogCapture log("zt", Poco::Message::PRIO_WARNING);
    mApp->GetFrontStageEditor()->SetText(blue);
    mApp->GetRenderer()->mFrameBound = std::chrono::nanoseconds(1);
    Turns(1);
    mApp->GetRenderer()->mFrameBound = ZTShaderCompiler::kFrameBound;
    ASSERT_TRUE(log->Mentions("Pass 1 ('A') took ")) << "the pass did not give way";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((Fragment() != blue || !Pass()->IsEnabled()) && std::chrono::steady_clock::now() < deadline) {
        Turns(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Compared whole but not printed: the text is long.
    EXPECT_TRUE(Fragment() == blue) << (Fragment() == red ? "the way back replaced the edit" : "another text is drawn");
    EXPECT_TRUE(Pass()->IsEnabled());
}

} // namespace
