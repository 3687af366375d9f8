// Keys typed into the program's window reach the fragment editor, and the evaluation mode decides when
// the picture follows.
#include "app/Zentrope.h"
#include "app/ZTConfigKeys.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "tests/v/app/DisplayTestSupport.h"
#include "ui/dialogs/ZTAboutView.h"
#include "ui/dialogs/ZTDialogRendererInfo.h"
#include "ui/editor/ZTEditorShaderStageView.h"
#include "ui/ZTRootView.h"

#include "v/core/notifications/v_NotificationCenter.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/views/v_GUI.h"

#include <Poco/Buffer.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr size_t kFragmentSlot = 4;
using Pixel = std::array<int, 4>;

class EditorTyping : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sServer = new zt_test::PrivateXServer();
        if (sServer->IsRunning())
            setenv("DISPLAY", sServer->mDisplay.c_str(), 1);
    }

    static void TearDownTestSuite()
    {
        delete sServer;
        sServer = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(sServer->IsRunning()) << "Xvfb did not start";
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
        ZTRootView::Install();
        mApp = std::make_unique<Zentrope>();
        gZentrope = mApp.get();
        mApp->Init({"zentrope", "--general.renderer=GL3", "--general.audio.enable=false"});
        v::Display* display = mApp->GetMainDisplay();
        // Without a window manager the window under the pointer takes the keys.
        ASSERT_EQ(zt_test::RunProgram({"xdotool", "mousemove", std::to_string(display->mX + 400),
                                       std::to_string(display->mY + 300)}),
                  0);
        ASSERT_TRUE(TurnUntil([&] { return display->mFocused; })) << "the window never got the focus";
        mEditor = mApp->FindEditorStageView(mApp->GetCurrentDocument(), 0, kFragmentSlot);
        ASSERT_NE(mEditor, nullptr);
        ASSERT_TRUE(mEditor->GetTextArea()->mFocused);
    }

    void TearDown() override
    {
        mApp.reset();
        gZentrope = nullptr;
        ZTGetShellParts().mRootView = nullptr;
        v::RenderDevice::DestroyDefaultRenderDevice();
    }

    void Turns(int count)
    {
        for (int i = 0; i < count; ++i) {
            mApp->Update();
            mApp->Render();
        }
    }

    bool TurnUntil(const std::function<bool()>& condition, int milliseconds = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!condition() && std::chrono::steady_clock::now() < end) {
            Turns(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    }

    // The fragment stage paints the colour of its vec4, with the cursor placed right after "vec4(".
    void Prepare(const std::string& colour)
    {
        const std::string text = "#version 150\nout vec4 fragColor;\nvoid main()\n{\n    fragColor = vec4(" + colour + ");\n}\n";
        mEditor->SetText(text);
        v::GUITextArea* area = mEditor->GetTextArea();
        area->SetCursorPosition(area->GetPosFromOffset(text.find("vec4(") + 5), true);
        mApp->CompileDocument();
        Turns(2);
    }

    void Type(const std::string& keys)
    {
        ASSERT_EQ(zt_test::RunProgram({"xdotool", "type", "--delay", "30", keys}), 0);
    }

    Pixel MasterCentre()
    {
        v::RenderContext* context = mApp->GetMainDisplay()->mRenderContext;
        context->MakeCurrent();
        v::Texture2D* master = mApp->GetCurrentDocument()->GetMasterTexture();
        std::unique_ptr<Poco::Buffer<char>> pixels(context->ReadTexture(master->mResource.Get()));
        if (!pixels)
            return {-1, -1, -1, -1};
        const size_t at = (size_t(master->GetHeight() / 2) * master->GetWidth() + master->GetWidth() / 2) * 4;
        const auto* bytes = reinterpret_cast<const unsigned char*>(pixels->begin());
        return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
    }

    void SaveWindow(const std::string& name)
    {
        zt_test::RunProgram({"import", "-window", "root", "editor-typing-" + name + ".png"});
    }

    static zt_test::PrivateXServer* sServer;
    std::unique_ptr<Zentrope> mApp;
    ZTEditorShaderStageView* mEditor = nullptr;
};

zt_test::PrivateXServer* EditorTyping::sServer = nullptr;

const Pixel kBlack{0, 0, 0, 255};
const Pixel kRed{255, 0, 0, 255};

TEST_F(EditorTyping, ImmediateModeShowsTheTypedChangeInTheNextFrames)
{
    Prepare("0.0, 0.0, 0.0, 1.0");
    ASSERT_EQ(MasterCentre(), kBlack);
    // "vec4(1.0+0.0, ...": the steps in between do not compile, the last good picture stays meanwhile.
    Type("1.0+");
    EXPECT_TRUE(TurnUntil([&] { return MasterCentre() == kRed; })) << mEditor->GetText();
    EXPECT_NE(mEditor->GetText().find("vec4(1.0+0.0"), std::string::npos);
    SaveWindow("immediate");

    // An error typed by hand shows the log and marks its line; the picture stays.
    Type("x");
    EXPECT_TRUE(TurnUntil([&] { return mEditor->GetTextArea()->mErrorLine == 4; }));
    EXPECT_TRUE(mEditor->GetTextArea()->mShowErrorLine);
    EXPECT_EQ(MasterCentre(), kRed);
    SaveWindow("error");
}

TEST_F(EditorTyping, DelayedModeCompilesAboutASecondAfterTheLastKey)
{
    mApp->GetConfig().Set<int>(kConfigShaderEval, 2);
    Turns(1);
    Prepare("0.0, 0.0, 0.0, 1.0");
    Type("1.0+");
    const auto typed = std::chrono::steady_clock::now();
    ASSERT_TRUE(TurnUntil([&] { return mEditor->GetText().find("vec4(1.0+0.0") != std::string::npos; }));
    // The keys have just arrived: nothing is compiled yet.
    EXPECT_TRUE(mEditor->IsChanged());
    EXPECT_EQ(MasterCentre(), kBlack);
    EXPECT_TRUE(TurnUntil([&] { return MasterCentre() == kRed; }, 4000));
    EXPECT_GE(std::chrono::steady_clock::now() - typed, std::chrono::milliseconds(1000));
}

TEST_F(EditorTyping, ManualModeCompilesOnlyOnTheShortcuts)
{
    mApp->GetConfig().Set<int>(kConfigShaderEval, 0);
    Turns(1);
    Prepare("0.0, 0.0, 0.0, 1.0");
    Type("1.0+");
    ASSERT_TRUE(TurnUntil([&] { return mEditor->GetText().find("vec4(1.0+0.0") != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    Turns(5);
    EXPECT_EQ(MasterCentre(), kBlack);

    ASSERT_EQ(zt_test::RunProgram({"xdotool", "key", "ctrl+r"}), 0);
    EXPECT_TRUE(TurnUntil([&] { return MasterCentre() == kRed; }));

    // F5 alone does the same; the text is "vec4(1.0+0.0, 1.0+0.0, ..." after moving on.
    ASSERT_EQ(zt_test::RunProgram({"xdotool", "key", "Right", "Right", "Right", "Right", "Right"}), 0);
    Type("1.0+");
    ASSERT_TRUE(TurnUntil([&] { return mEditor->GetText().find("1.0+0.0, 1.0+0.0") != std::string::npos; }))
        << mEditor->GetText();
    Turns(3);
    EXPECT_EQ(MasterCentre(), kRed);
    ASSERT_EQ(zt_test::RunProgram({"xdotool", "key", "F5"}), 0);
    EXPECT_TRUE(TurnUntil([&] { return MasterCentre() == Pixel{255, 255, 0, 255}; }));
}


// The about box and the renderer information dialog as a person sees them; one Escape closes each.
TEST_F(EditorTyping, DialogsShowOverTheWindowAndCloseWithOneEscape)
{
    v::GUI* gui = mApp->GetGUI();
    // The about notification, as the Help menu sends it.
    mApp->GetNotificationCenter()->PostNotification(new v::AboutNotification());
    ASSERT_TRUE(TurnUntil([&] { return gui->GetModalView() != nullptr; }));
    ASSERT_EQ(gui->GetModalView(), static_cast<v::GUIView*>(mApp->GetAboutView()));
    Turns(3);
    SaveWindow("about");
    ASSERT_EQ(zt_test::RunProgram({"xdotool", "key", "Escape"}), 0);
    EXPECT_TRUE(TurnUntil([&] { return gui->GetModalView() == nullptr; }));

    mApp->ShowRendererInfo();
    ASSERT_EQ(gui->GetModalView(), static_cast<v::GUIView*>(mApp->GetRendererInfoDialog()));
    Turns(3);
    SaveWindow("renderer-info");
    ASSERT_EQ(zt_test::RunProgram({"xdotool", "key", "Escape"}), 0);
    EXPECT_TRUE(TurnUntil([&] { return gui->GetModalView() == nullptr; }));
}

} // namespace
