// Keys typed into the program's window reach the fragment editor, and the evaluation mode decides when
// the picture follows.
#include "app/Zentrope.h"
#include "app/ZTConfigKeys.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "tests/support/XServerForTheProgram.h"
#include "tests/support/XSession.h"
#include "ui/dialogs/ZTAboutView.h"
#include "ui/dialogs/ZTDialogRendererInfo.h"
#include "ui/editor/ZTEditorShaderStageView.h"
#include "ui/ZTRootView.h"

#include "v/core/files/v_Util.h"
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/core/time/v_Clock.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/views/v_GUI.h"

#include <Poco/Buffer.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace {

constexpr size_t kFragmentSlot = 4;
using Pixel = std::array<int, 4>;

class EditorTyping : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zt_test::ProgramXServer::Get().IsRunning()) << "Xvfb did not start";
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
        ZTRootView::Install();
        mApp = std::make_unique<Zentrope>();
        gZentrope = mApp.get();
        mApp->Init({"zentrope", "--general.renderer=GL3", "--general.audio.enable=false"});
        mSession.SetTurn([this] { Turn(); });
        mWindow = std::make_unique<zt_test::LocalWindow>(mSession, *mApp->GetMainDisplay());
        ASSERT_TRUE(mWindow->Focus());
        mEditor = mApp->FindEditorStageView(mApp->GetCurrentDocument(), 0, kFragmentSlot);
        ASSERT_NE(mEditor, nullptr);
        ASSERT_TRUE(mEditor->GetTextArea()->mFocused);
    }

    void TearDown() override
    {
        mWindow.reset();
        mApp.reset();
        gZentrope = nullptr;
        ZTGetShellParts().mRootView = nullptr;
        v::RenderDevice::DestroyDefaultRenderDevice();
        v::SetClockSource(nullptr);
    }

    void Turn()
    {
        mApp->Update();
        mApp->Render();
    }

    // The fragment stage paints the colour of its vec4, with the cursor placed right after "vec4(".
    void Prepare(const std::string& colour, const Pixel& shown)
    {
        const std::string text = "#version 150\nout vec4 fragColor;\nvoid main()\n{\n    fragColor = vec4(" + colour + ");\n}\n";
        mEditor->SetText(text);
        v::GUITextArea* area = mEditor->GetTextArea();
        area->SetCursorPosition(area->GetPosFromOffset(text.find("vec4(") + 5), true);
        mApp->CompileDocument();
        ASSERT_TRUE(Shows(shown));
    }

    // The clock stands still from here on and moves only when the test moves it: the delays of the
    // evaluation modes are measured on it, however long a turn of a busy machine takes.
    void StopTheClock()
    {
        mClock.SetMilliseconds(v::GetElapsedMilliseconds());
        v::SetClockSource(&mClock);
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

    testing::AssertionResult Shows(const Pixel& pixel)
    {
        return mSession.WaitUntil("the picture shows " + std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," +
                                      std::to_string(pixel[2]),
                                  [&] { return MasterCentre() == pixel; });
    }

    testing::AssertionResult TextHas(const std::string& part)
    {
        return mSession.WaitUntil("the editor holds '" + part + "'",
                                  [&] { return mEditor->GetText().find(part) != std::string::npos; });
    }

    std::unique_ptr<Zentrope> mApp;
    zt_test::XSession mSession{zt_test::ProgramXServer::Get()};
    std::unique_ptr<zt_test::LocalWindow> mWindow;
    ZTEditorShaderStageView* mEditor = nullptr;
    v::ManualClock mClock;
};

const Pixel kBlack{0, 0, 0, 255};
const Pixel kRed{255, 0, 0, 255};

TEST_F(EditorTyping, ImmediateModeShowsTheTypedChangeInTheNextFrames)
{
    Prepare("0.0, 0.0, 0.0, 1.0", kBlack);
    // "vec4(1.0+0.0, ...": the steps in between do not compile, the last good picture stays meanwhile.
    ASSERT_TRUE(mWindow->Type("1.0+"));
    EXPECT_TRUE(Shows(kRed)) << mEditor->GetText();
    EXPECT_NE(mEditor->GetText().find("vec4(1.0+0.0"), std::string::npos);
    mWindow->Save("editor-typing-immediate");

    // An error typed by hand shows the log and marks its line; the picture stays.
    ASSERT_TRUE(mWindow->Type("x"));
    EXPECT_TRUE(mSession.WaitUntil("line 4 is marked", [&] { return mEditor->GetTextArea()->mErrorLine == 4; }));
    EXPECT_TRUE(mEditor->GetTextArea()->mShowErrorLine);
    EXPECT_EQ(MasterCentre(), kRed);
    mWindow->Save("editor-typing-error");
}

TEST_F(EditorTyping, DelayedModeCompilesAboutASecondAfterTheLastKey)
{
    mApp->GetConfig().Set<int>(kConfigShaderEval, 2);
    Prepare("0.0, 0.0, 0.0, 1.0", kBlack);
    StopTheClock();
    ASSERT_TRUE(mWindow->Type("1.0+"));
    ASSERT_TRUE(TextHas("vec4(1.0+0.0"));
    // The keys have arrived but no time has passed: nothing is compiled yet, however many frames follow.
    for (int i = 0; i < 5; ++i)
        Turn();
    EXPECT_TRUE(mEditor->IsChanged());
    EXPECT_EQ(MasterCentre(), kBlack);
    mClock.AdvanceMilliseconds(990.0);
    for (int i = 0; i < 5; ++i)
        Turn();
    EXPECT_EQ(MasterCentre(), kBlack);
    mClock.AdvanceMilliseconds(20.0);
    EXPECT_TRUE(Shows(kRed));
}

TEST_F(EditorTyping, ManualModeCompilesOnlyOnTheShortcuts)
{
    mApp->GetConfig().Set<int>(kConfigShaderEval, 0);
    Prepare("0.0, 0.0, 0.0, 1.0", kBlack);
    StopTheClock();
    ASSERT_TRUE(mWindow->Type("1.0+"));
    ASSERT_TRUE(TextHas("vec4(1.0+0.0"));
    // Longer than the delayed mode waits.
    mClock.AdvanceMilliseconds(1200.0);
    for (int i = 0; i < 5; ++i)
        Turn();
    EXPECT_EQ(MasterCentre(), kBlack);

    ASSERT_TRUE(mWindow->Key({"ctrl+r"}));
    EXPECT_TRUE(Shows(kRed));

    // F5 alone does the same; the text is "vec4(1.0+0.0, 1.0+0.0, ..." after moving on.
    ASSERT_TRUE(mWindow->Key({"Right", "Right", "Right", "Right", "Right"}));
    ASSERT_TRUE(mWindow->Type("1.0+"));
    ASSERT_TRUE(TextHas("1.0+0.0, 1.0+0.0")) << mEditor->GetText();
    for (int i = 0; i < 3; ++i)
        Turn();
    EXPECT_EQ(MasterCentre(), kRed);
    ASSERT_TRUE(mWindow->Key({"F5"}));
    EXPECT_TRUE(Shows(Pixel{255, 255, 0, 255}));
}

// The about box and the renderer information dialog as a person sees them; one Escape closes each.
TEST_F(EditorTyping, DialogsShowOverTheWindowAndCloseWithOneEscape)
{
    v::GUI* gui = mApp->GetGUI();
    // The about notification, as the Help menu sends it.
    mApp->GetNotificationCenter()->PostNotification(new v::AboutNotification());
    ASSERT_TRUE(mSession.WaitUntil("the about box shows", [&] { return gui->GetModalView() != nullptr; }));
    ASSERT_EQ(gui->GetModalView(), static_cast<v::GUIView*>(mApp->GetAboutView()));
    ASSERT_TRUE(mWindow->Settle());
    mWindow->Save("editor-typing-about");
    ASSERT_TRUE(mWindow->Key({"Escape"}));
    EXPECT_TRUE(mSession.WaitUntil("the about box closes", [&] { return gui->GetModalView() == nullptr; }));

    mApp->ShowRendererInfo();
    ASSERT_EQ(gui->GetModalView(), static_cast<v::GUIView*>(mApp->GetRendererInfoDialog()));
    ASSERT_TRUE(mWindow->Settle());
    mWindow->Save("editor-typing-renderer-info");
    ASSERT_TRUE(mWindow->Key({"Escape"}));
    EXPECT_TRUE(mSession.WaitUntil("the renderer information closes", [&] { return gui->GetModalView() == nullptr; }));
}

} // namespace
