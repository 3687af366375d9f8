// The code editor in a real window: a highlighted fragment shader as the X server shows it, and a person
// opening the find bar, typing and pressing Enter through xdotool. Both save the window as a PNG beside
// the tests.
#include "tests/support/XServerForTheProgram.h"
#include "tests/support/XSession.h"

#include "v/app/native/v_Display_GLFW.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/graphics2d/fonts/v_EmbeddedFonts.h"
#include "v/graphics2d/fonts/v_Graphics2DResources.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextAreaSearchView.h"
#include "v/gui/editor/v_SyntaxHighlighting.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUILayout.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <VShaders.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Named: the test files of this executable are compiled together.
namespace code_editor_gl {

// The tests open a GLFW window on an X server of their own, put a text area with a find bar under
// it, and send keys to it from outside as a person would. Input arrives only while the program
// runs, so Turn() is handed to the session as the step that polls events, dispatches the queue and
// draws a frame. After sending keys a test waits for a state of the widgets or the picture before
// it checks anything, as the effect comes some turns later. SetUp and TearDown build and remove
// the display, the fonts and the render device for each test.
constexpr int kWidth = 560;
constexpr int kHeight = 300;

const char* const kShader = "#version 330 core\n"
                            "// Rings that move with the time.\n"
                            "uniform float iTime;\n"
                            "uniform vec2 iResolution;\n"
                            "out vec4 fragColor;\n"
                            "\n"
                            "void main()\n"
                            "{\n"
                            "    vec2 uv = gl_FragCoord.xy / iResolution.xy;\n"
                            "    float d = length(uv - vec2(0.5));\n"
                            "    float ring = smoothstep(0.02, 0.0, abs(fract(d * 8.0 - iTime) - 0.5));\n"
                            "    if (d > 0.45)\n"
                            "        discard;\n"
                            "    fragColor = vec4(mix(vec3(0.1), vec3(1.0, 0.6, 0.2), ring), 1.0);\n"
                            "}\n";

class CodeEditorGL : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zt_test::ProgramXServer::Get().IsRunning()) << "Xvfb did not start";
        // From the second test on this returns at once with GLFW_TRUE, because TearDown leaves the
        // library initialised.
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(false));
        v::RenderDevice::sPreferredKeys = {"GL3"};
        mDisplay = std::make_unique<v::PdrDisplay>(kWidth, kHeight, &mQueue);
        ASSERT_NE(mDisplay->mRenderContext, nullptr);
        v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
        const v::EmbeddedFont& mono = v::GetApplicationFonts()[0];
        mMonoFont = v::Graphics2DResources::GetInstance().OpenFontFromMemory(mono.name, mono.data, mono.size);
        mDisplay->Show();
        // Set before the window is wrapped and focused, so that the session can already keep the
        // program running while it deals with the window.
        mSession.SetTurn([this] { Turn(); });
        mWindow = std::make_unique<zt_test::LocalWindow>(mSession, *mDisplay);
        ASSERT_TRUE(mWindow->Focus());

        // A column as the stage editor has it: the code, and the find bar under it.
        v::GUI* gui = v::GUI::Get(mDisplay.get());
        ASSERT_NE(gui, nullptr);
        auto* column = new v::GUIView();
        column->SetFrame({0.0f, 0.0f, float(kWidth), float(kHeight)});
        auto* layout = new v::GUILayoutVertical();
        layout->SetDefaultSizing({v::GUISizingMode::STRETCH, v::GUISizingMode::STRETCH, 1.0f, 1.0f});
        column->SetLayout(layout);
        gui->AddView(column);
        // AddView keeps its own reference, so the one from new is given back here. The same goes
        // for the area and the bar, whose plain pointers in the fixture stay valid only as long as
        // the column holds them.
        column->Release();

        mArea = new v::GUITextArea();
        mArea->SetFont(mMonoFont);
        mArea->SetFontSize(14);
        mArea->SetShowGutter(true);
        // The area only gets the address of the fixture's member, so it must not highlight any
        // more once the fixture is gone.
        mArea->mHighlighter = &mHighlighter;
        mArea->mFindEnabled = true;
        mArea->SetText(kShader);
        column->AddView(mArea);
        mArea->Release();
        mBar = new v::GUITextAreaSearchView(mArea);
        column->AddView(mBar);
        mBar->Release();
        gui->SetFocus(mArea);
    }

    // GLFW stays up: glfwTerminate would unload Mesa's driver, which then leaks out of sight.
    void TearDown() override
    {
        // The window wrapper was built on the display and goes first. The display has the address
        // of mQueue, which is declared after it and would be destroyed before it, so it cannot be
        // left to the destructor. The render device goes last, after what was made with it. This
        // also runs when SetUp stops early; reset on an empty pointer does nothing.
        mWindow.reset();
        mDisplay.reset();
        v::Graphics2DResources::DestroyInstance();
        v::RenderDevice::DestroyDefaultRenderDevice();
    }

    // One turn of the main loop: the window's events, the queued events, and a frame.
    void Turn()
    {
        glfwPollEvents();
        // Polling comes first so that events it puts into the queue are handled in this same turn
        // and show in the frame below.
        mQueue.Dispatch();
        v::RenderContext* context = mDisplay->mRenderContext;
        context->MakeCurrent();
        v::Display::SetCurrentDisplay(mDisplay.get());
        // A failure here leaves only this turn, not the test, which goes on until its own wait
        // gives up.
        ASSERT_TRUE(context->BeginFrame());
        const int32_t viewport[4] = {0, 0, kWidth, kHeight};
        std::copy(viewport, viewport + 4, context->mViewport);
        v::ClearState clear;
        clear.mFlags = v::ClearState::CLEAR_COLOR;
        clear.mColor = {0, 0, 0, 1};
        context->Clear(clear);
        v::GUI::Get(mDisplay.get())->Draw();
        context->EndFrame();
        context->SwapBuffers();
        // Sleeps for at most 10 ms and wakes early for an event, so a waiting test does not spin
        // and typed keys are not held up.
        glfwWaitEventsTimeout(0.01);
    }

    // Pixels within a few steps of the colour: glyph stems reach the text colour itself.
    static int CountNear(const zt_test::Image& image, uint32_t rgb)
    {
        // Splits 0xRRGGBB into its channels: 0xee61c9 becomes 238, 97, 201. A pixel counts if each
        // channel is at most 12 away, so blended glyph edges mostly drop out. An empty image gives
        // 0.
        const int want[3] = {int(rgb >> 16 & 0xff), int(rgb >> 8 & 0xff), int(rgb & 0xff)};
        int count = 0;
        for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
            if (std::abs(image.rgb[i] - want[0]) <= 12 && std::abs(image.rgb[i + 1] - want[1]) <= 12 &&
                std::abs(image.rgb[i + 2] - want[2]) <= 12)
                ++count;
        return count;
    }

    std::unique_ptr<v::PdrDisplay> mDisplay;
    v::EventQueue mQueue;
    v::SyntaxHighlightingGLSL mHighlighter;
    int32_t mMonoFont = 0;
    v::GUITextArea* mArea = nullptr;
    v::GUITextAreaSearchView* mBar = nullptr;
    zt_test::XSession mSession{zt_test::ProgramXServer::Get()};
    std::unique_ptr<zt_test::LocalWindow> mWindow;
};

TEST_F(CodeEditorGL, AHighlightedShaderShowsEachKindInItsColour)
{
    const struct {
        const char* kind;
        uint32_t rgb;
    } colours[] = {
        {"keyword", 0xffff00}, {"type", 0xee61c9}, {"comment", 0x78c76a}, {"built-in", 0x66d9ef}, {"number", 0xae81ff},
    };
    // Every kind is on screen once the text is drawn.
    zt_test::Image image;
    // Only an EXPECT, so that after a timeout the last picture is still saved and the loop below
    // names each colour that is missing. Both places use the same limit of 20 pixels.
    EXPECT_TRUE(mSession.WaitUntil("the shader is drawn", [&] {
        image = mWindow->Read();
        for (const auto& colour : colours)
            if (CountNear(image, colour.rgb) <= 20)
                return false;
        return true;
    }));
    zt_test::SavePNG(image, "code-editor-highlighted.png");
    for (const auto& colour : colours)
        EXPECT_GT(CountNear(image, colour.rgb), 20) << colour.kind;
}

TEST_F(CodeEditorGL, CtrlFTypedTextAndEnterSelectTheHit)
{
    mArea->SetCursorOffset(0, false);
    ASSERT_TRUE(mWindow->Key({"ctrl+f"}));
    ASSERT_TRUE(mSession.WaitUntil("the find bar opens", [&] { return mBar->IsVisible(); }));
    ASSERT_TRUE(mWindow->Type("vec2"));
    ASSERT_TRUE(mSession.WaitUntil("the search field holds vec2", [&] { return mBar->mSearchField->GetText() == "vec2"; }))
        << mBar->mSearchField->GetText();
    // "vec2" first stands in the uniform's line; Enter moves on to the next line's.
    const uint64_t first = mArea->GetOffsetFromPos(mArea->GetSelection().start);
    ASSERT_TRUE(mWindow->Key({"Return"}));
    ASSERT_TRUE(mSession.WaitUntil("the selection moves",
                                   [&] { return mArea->GetOffsetFromPos(mArea->GetSelection().start) != first; }));
    EXPECT_EQ(mArea->GetSelectedText(), "vec2");
    EXPECT_EQ(mArea->GetSelection().start.line, 8u);
    mWindow->Save("code-editor-find");
}

TEST_F(CodeEditorGL, TypingIntoATenThousandLineShaderLandsAtTheCursor)
{
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "    float d" + std::to_string(i) + " = length(uv - vec2(0.5)) * 2.0; // line\n";
    // Unwrapped, so records are lines.
    mArea->SetWordWrap(false);
    mArea->SetText(text);
    // Column 4 is just behind the indentation. Five typed characters bring the cursor to column 9,
    // and waiting for that makes sure the whole text has arrived.
    mArea->SetCursorPosition({4, 5000}, true);
    ASSERT_TRUE(mWindow->Settle());
    ASSERT_TRUE(mWindow->Type("vec3 "));
    ASSERT_TRUE(mSession.WaitUntil("the typed text arrives", [&] { return mArea->GetCursorPosition().column == 9; }))
        << mArea->GetCursorPosition().column;
    // Four spaces, "vec3 " and "float" make the 14 characters compared. The line count must stay
    // at 10000: the newline that ends the text adds no record, and typing must not split a line.
    EXPECT_EQ(mArea->mLines[5000].text.substr(0, 14), "    vec3 float");
    EXPECT_EQ(mArea->mLines.size(), 10000u);
    mWindow->Save("code-editor-typed-10000");
}

} // namespace code_editor_gl
