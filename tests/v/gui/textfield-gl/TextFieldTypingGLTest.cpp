// A person types into a focused text field: xdotool sends keys through the X server, GLFW turns them
// into text, the GUI root hands it to the field, and the next frame lays out a glyph for every character.
#include "tests/support/TestIdentity.h"
#include "tests/support/XServerForTheProgram.h"
#include "tests/support/XSession.h"

#include "v/app/application/v_App.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/graphics2d/fonts/v_EmbeddedFonts.h"
#include "v/graphics2d/fonts/v_Graphics2DResources.h"
#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUI.h"

#include <VShaders.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct TypingApp : v::App {
    TypingApp() : v::App(v::TestIdentity()) {}
    void OnRender(v::Display* display) override
    {
        if (v::GUI* gui = v::GUI::Get(display))
            gui->Draw();
    }
};

TEST(TextFieldTyping, TypedAccentAndCJKArriveInTheFocusedFieldAndAreDrawn)
{
    zt_test::XServer& server = zt_test::ProgramXServer::Get();
    ASSERT_TRUE(server.IsRunning()) << "Xvfb did not start";
    ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
    v::RenderDevice::sPreferredKeys = {"GL3"};
    {
        TypingApp app;
        ASSERT_NE(v::RenderDevice::GetDefaultRenderDevice(true), nullptr);
        v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
        std::vector<int32_t> fonts;
        for (const v::EmbeddedFont& font : v::GetApplicationFonts())
            fonts.push_back(v::Graphics2DResources::GetInstance().OpenFontFromMemory(font.name, font.data, font.size));
        // The interface face, with the CJK face behind it.
        v::Graphics2DResources::GetInstance().AddFallbackFont(fonts.at(2));

        v::Display* display = app.CreateDisplay(300, 80);
        ASSERT_NE(display, nullptr);
        v::Display::SetCurrentDisplay(display);
        v::GUI* gui = v::GUI::Get(display);
        ASSERT_NE(gui, nullptr);
        auto* field = new v::GUITextField();
        field->SetFrame({20, 20, 260, 30});
        field->SetFont(fonts.at(1));
        field->SetFontSize(16);
        gui->AddView(field);
        field->Release();
        gui->SetFocus(field);
        display->Show();
        zt_test::XSession session(server);
        session.SetTurn([&] {
            app.Update();
            app.Render();
        });
        zt_test::LocalWindow window(session, *display);
        ASSERT_TRUE(window.Focus());

        // Layouts with each character on a key of its own, as a French and a Japanese kana keyboard have
        // them (a key that xdotool maps for the moment is often read back after it was unmapped).
        ASSERT_EQ(zt_test::RunTool({"setxkbmap", "fr"}), 0);
        ASSERT_TRUE(window.Type("A\xC3\xA9", 60));
        ASSERT_TRUE(session.WaitUntil("the accent arrives", [&] { return field->GetText() == "A\xC3\xA9"; }))
            << field->GetText();
        ASSERT_EQ(zt_test::RunTool({"setxkbmap", "jp", "-variant", "kana"}), 0);
        ASSERT_TRUE(window.Type("\xE3\x82\xA2", 60));
        const std::string typed = "A\xC3\xA9\xE3\x82\xA2";
        ASSERT_TRUE(session.WaitUntil("the kana arrives", [&] { return field->GetText() == typed; }))
            << field->GetText();
        EXPECT_EQ(field->GetCursorOffset(), 3u);

        // The frame after the text arrived lays out one glyph quad per character, all with a glyph.
        app.Render();
        EXPECT_EQ(gui->GetGraphics()->mGlyphScratch.size(), 3u * 4u);
        EXPECT_TRUE(gui->GetGraphics()->HasGlyph(0x30A2, fonts.at(1), true));
        EXPECT_GT(field->GetTextWidth(), 0.0f);
        v::Display::SetCurrentDisplay(nullptr);
    }
    v::Graphics2DResources::DestroyInstance();
    v::RenderDevice::DestroyDefaultRenderDevice();
}

} // namespace
