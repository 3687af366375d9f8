#pragma once

// The application started as main starts it, with its editor, on a chosen back end.
#include "app/Zentrope.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "tests/src/app/CompileTestSupport.h"
#include "tests/support/TestDesktop.h"
#include "ui/editor/ZTEditorDocumentView.h"
#include "ui/editor/ZTEditorPassView.h"
#include "ui/editor/ZTEditorShaderStageView.h"
#include "ui/panel/ZTKontrolPanelView.h"
#include "ui/ZTOutputView.h"
#include "ui/ZTRootView.h"

#include "v/app/native/v_Display_GLFW.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/es2/v_RenderDevice_ES2.h"
#include "v/gpu/gl/es3/v_RenderDevice_ES3.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gui/editor/v_GUITextArea.h"

#include <Poco/Buffer.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace zt_test {

constexpr size_t kFragmentSlot = 4;
constexpr size_t kComputeSlot = 5;

class EditorApp : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
        ASSERT_TRUE(v::es3::CheckAndRegisterRenderDevice(true));
        ASSERT_TRUE(v::es2::CheckAndRegisterRenderDevice(true));
        ZTRootView::Install();
        ZTOutputView::Install();
        ZTKontrolPanelView::Install();
    }

    static void TearDownTestSuite()
    {
        ZTGetShellParts().mRootView = nullptr;
        ZTGetShellParts().mOutputView = nullptr;
        ZTRootPanelMakers::Get().mOutputView = nullptr;
        ZTRootPanelMakers::Get().mKontrolPanel = nullptr;
    }

    void SetUp() override
    {
        // A failed open or save shows a box: here it is recorded, never a dialog program left waiting.
        v::SetDesktop(&mDesktop);
        Start({});
    }

    void TearDown() override
    {
        mApp.reset();
        v::SetDesktop(nullptr);
        gZentrope = nullptr;
        v::RenderDevice::DestroyDefaultRenderDevice();
    }

    // Starts again with settings given on the command line.
    void Start(const std::vector<std::string>& settings)
    {
        mApp.reset();
        v::RenderDevice::DestroyDefaultRenderDevice();
        mApp = std::make_unique<Zentrope>();
        gZentrope = mApp.get();
        std::vector<std::string> arguments{"zentrope", "--general.renderer=GL3"};
        arguments.insert(arguments.end(), settings.begin(), settings.end());
        mApp->Init(arguments);
        ASSERT_NE(mApp->GetRootView(), nullptr);
        // The input here is synthetic: a window of another test on the shared X server taking the keyboard
        // would make this window drop its focused view between two steps of a test.
        if (auto* display = dynamic_cast<v::PdrDisplay*>(mApp->GetMainDisplay()); display && display->mWindow)
            glfwSetWindowFocusCallback(display->mWindow, nullptr);
    }

    // Main-loop turns, each followed by the compiles it started: the next turn draws what they stored.
    void Turns(int count)
    {
        for (int i = 0; i < count; ++i) {
            mApp->Update();
            mApp->Render();
            FinishCompiles();
        }
    }

    void FinishCompiles() { zt_test::FinishCompiles(*mApp); }

    ZTDocument* Document() const { return mApp->GetCurrentDocument(); }
    ZTRootView* Root() const { return dynamic_cast<ZTRootView*>(mApp->GetRootView()); }
    ZTEditorDocumentView* DocumentView() const { return Root()->FindEditorDocumentView(Document()); }
    ZTEditorPassView* PassView(size_t pass) const { return DocumentView()->GetPassView(pass); }
    ZTEditorShaderStageView* StageView(size_t pass, size_t slot) const
    {
        return mApp->FindEditorStageView(Document(), pass, slot);
    }

    // The visible tabs of a pass editor, by slot.
    std::vector<size_t> VisibleTabs(size_t pass) const
    {
        std::vector<size_t> slots;
        for (size_t slot = 0; slot < 6; ++slot)
            if (PassView(pass)->IsTabVisible(slot))
                slots.push_back(slot);
        return slots;
    }

    // RGBA8 of the master image's centre.
    std::array<int, 4> MasterCentre()
    {
        v::RenderContext* context = mApp->GetMainDisplay()->mRenderContext;
        context->MakeCurrent();
        v::Texture2D* master = Document()->GetMasterTexture();
        std::unique_ptr<Poco::Buffer<char>> pixels(context->ReadTexture(master->mResource.Get()));
        if (!pixels)
            return {-1, -1, -1, -1};
        const size_t at = (size_t(master->GetHeight() / 2) * master->GetWidth() + master->GetWidth() / 2) * 4;
        const auto* bytes = reinterpret_cast<const unsigned char*>(pixels->begin());
        return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
    }

    v::TestDesktop mDesktop;
    std::unique_ptr<Zentrope> mApp;
};

// A fragment stage of the GL3 back end that paints one colour; extra lines go before main.
inline std::string SolidFragment(const std::string& colour, const std::string& extra = "")
{
    return "#version 150\n"
           "out vec4 fragColor;\n" +
           extra + "void main()\n{\n    fragColor = vec4(" + colour + ");\n}\n";
}

} // namespace zt_test
