// The program's new document and every example opened through the examples menu, in the whole
// application on each back end, have every pass taken by the compile worker's test draw and stay unmodified
// while they run, so opening the next example asks nothing; so does a project whose texts the editor shows in
// a form of its own. A template made for another back end, opened after the compute example was replaced,
// switches without a crash.
#include "tests/src/project/StockProjectsSupport.h"
#include "app/Zentrope.h"
#include "app/ZTNotification.h"
#include "app/ZTUtil.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "document/ZTShaderStage.h"
#include "project/ZTLoader.h"
#include "project/ZTStockProjects.h"
#include "ui/panel/ZTKontrolPanelView.h"
#include "ui/ZTOutputView.h"
#include "ui/ZTRootView.h"

#include "tests/src/app/CompileTestSupport.h"
#include "tests/support/LogCapture.h"
#include "v/core/files/v_Util.h"
#include "v/core/time/v_Clock.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/es2/v_RenderDevice_ES2.h"
#include "v/gpu/gl/es3/v_RenderDevice_ES3.h"
#include "v/gpu/gl/gl2/v_RenderDevice_GL2.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gui/dialogs/v_GUIDialog.h"
#include "v/gui/views/v_GUI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Freed memory reads as zeros, as it did when the program crashed at a switch of back end: the driver's
// write through a pointer left into a destroyed context then faults at once instead of landing unseen in
// the sanitizer's quarantine.
extern "C" const char* __asan_default_options()
{
    return "max_free_fill_size=1048576:free_fill_byte=0";
}

namespace {

// A second of running on the program's clock. Each frame of the whole program costs tens of
// milliseconds under the sanitizer on llvmpipe; what the frames could write back happens on the first
// ones or after time has passed, so a few frames spread over the second stand for sixty.
constexpr int kFrames = 6;
constexpr double kFrameMilliseconds = 1000.0 / (kFrames - 1);
constexpr uint64_t kFragmentSlot = 4;

// Where two saved forms of a document part ways, with some text on either side.
std::string FirstDifference(const std::string& before, const std::string& after)
{
    const auto [at, unused] = std::mismatch(before.begin(), before.end(), after.begin(), after.end());
    const size_t offset = static_cast<size_t>(at - before.begin());
    const size_t from = offset > 120 ? offset - 120 : 0;
    return "opened: ..." + before.substr(from, 240) + "\nnow:    ..." + after.substr(from, 240);
}

// Only the back end under test is registered, so that the templates, which name a back end, open on it
// too.
class StockProjectsOpened : public testing::Test {
protected:
    // The program's own views, as main installs them.
    void Start(const std::string& key, bool (*registerBackEnd)(bool))
    {
        ZTRootView::Install();
        ZTOutputView::Install();
        ZTKontrolPanelView::Install();
        ASSERT_TRUE(registerBackEnd(true));
        v::SetClockSource(&mClock);
        mApp = std::make_unique<Zentrope>();
        gZentrope = mApp.get();
        mApp->Init({"zentrope", "--general.renderer=" + key, "--general.audio.enable=false",
                    "--general.ui.window.size.width=640", "--general.ui.window.size.height=480"});
        ASSERT_EQ(mApp->GetRendererName(), key);
        mLog = std::make_unique<zt::test::ScopedLogCapture>("zt", Poco::Message::PRIO_WARNING);
        mBackEnd = key;
    }

    void TearDown() override
    {
        mLog.reset();
        mApp.reset();
        gZentrope = nullptr;
        v::RenderDevice::DestroyDefaultRenderDevice();
        v::SetClockSource(nullptr);
    }

    // Runs the frames; empty when the document still saves as it did before them, else where it changed.
    std::string Run(ZTDocument* document)
    {
        const std::string before = ZTLoader::WriteDocument(document);
        // Its passes wait for their programs, which are built away from the frame loop, before they draw
        // and count a frame.
        zt_test::FinishCompiles(*mApp);
        mApp->ApplyCompileResults();
        const uint32_t firstFrame = document->mFrameNumber;
        for (int frame = 0; frame < kFrames; ++frame) {
            if (frame > 0) {
                mClock.AdvanceMilliseconds(kFrameMilliseconds);
                mApp->Update();
            }
            mApp->Render();
        }
        if (document->mFrameNumber != firstFrame + kFrames)
            return "drew " + std::to_string(document->mFrameNumber - firstFrame) + " frames";
        // Every pass draws well within the bound: none may be refused as too slow.
        for (const zt::test::LogCapture::Entry& entry : (*mLog)->Entries())
            if (entry.mText.find(ZTShaderCompiler::kTooSlow) != std::string::npos)
                return "refused: " + entry.mText;
        (*mLog)->Clear();
        if (!document->IsModified())
            return {};
        const std::string difference = FirstDifference(before, ZTLoader::WriteDocument(document));
        // Nothing for the next opening to ask about.
        document->SetModified(false);
        return "modified while it ran\n" + difference;
    }

    // Opens through the notification a menu or a file dialog posts, then runs the frames.
    std::string OpenAndRun(v::Notification* request)
    {
        const ZTDocument* previous = mApp->GetCurrentDocument();
        mApp->GetNotificationCenter()->PostNotification(request);
        // The update step opens it.
        mApp->Update();
        // The comments dialog may show; the question about unsaved changes must not.
        const v::GUIView* alert = mApp->GetUnsavedChangesAlert();
        if (alert && mApp->GetGUI()->GetModalView() == alert)
            return "opening asked about unsaved changes";
        ZTDocument* document = mApp->GetCurrentDocument();
        if (document == previous || mApp->GetDocuments().size() != 1)
            return "nothing opened";
        return Run(document);
    }

    // The program's new document runs first, as when a person starts the program and then opens one.
    void OpenEveryExample()
    {
        const std::string backEnd = mApp->GetRendererName();
        const std::string fresh = Run(mApp->GetCurrentDocument());
        EXPECT_TRUE(fresh.empty()) << "the new document: " << fresh;
        for (const std::string& key : StockProjectKeys()) {
            const std::string fault = OpenAndRun(new ZTStockMenuNotification(key));
            EXPECT_TRUE(fault.empty()) << key << ": " << fault;
            EXPECT_EQ(mApp->GetRendererName(), backEnd) << key;
        }
    }

    // Opens through the examples menu and draws one frame once the passes are built; empty when it drew.
    std::string OpenAndDrawOnce(const std::string& key)
    {
        const ZTDocument* previous = mApp->GetCurrentDocument();
        mApp->GetNotificationCenter()->PostNotification(new ZTStockMenuNotification(key));
        mApp->Update();
        ZTDocument* document = mApp->GetCurrentDocument();
        if (document == previous)
            return "nothing opened";
        zt_test::FinishCompiles(*mApp);
        mApp->ApplyCompileResults();
        const uint32_t firstFrame = document->mFrameNumber;
        mApp->Render();
        return document->mFrameNumber == firstFrame + 1 ? std::string() : "no frame drawn";
    }

    // Opens the compute example and another, then the template made for another back end, which switches
    // to it: the display's context, which dispatched the replaced example's program, goes after the compile
    // worker's context that built that program.
    void SwitchAfterTheComputeExample(bool (*registerOther)(bool), const std::string& other)
    {
        ASSERT_TRUE(registerOther(true));
        const std::vector<std::string> keys = {"ZT - Compute Mandelbrot.ztproj", "PT - Checkerboard.ztproj", other};
        for (const std::string& key : keys) {
            const std::string fault = OpenAndDrawOnce(key);
            EXPECT_TRUE(fault.empty()) << key << ": " << fault;
        }
        EXPECT_NE(mApp->GetRendererName(), mBackEnd);
    }

    v::ManualClock mClock;
    std::unique_ptr<Zentrope> mApp;
    std::unique_ptr<zt::test::ScopedLogCapture> mLog;
    std::string mBackEnd;
};

// One suite, and so one process, per back end.
class StockProjectsOpenedGL3 : public StockProjectsOpened {};
class StockProjectsOpenedGL2 : public StockProjectsOpened {};
class StockProjectsOpenedES3 : public StockProjectsOpened {};
class StockProjectsOpenedES2 : public StockProjectsOpened {};

TEST_F(StockProjectsOpenedGL3, EveryExampleOpensAndRunsUnmodified)
{
    Start("GL3", &v::gl3::CheckAndRegisterRenderDevice);
    OpenEveryExample();
}

TEST_F(StockProjectsOpenedGL2, EveryExampleOpensAndRunsUnmodified)
{
    Start("GL2", &v::gl2::CheckAndRegisterRenderDevice);
    OpenEveryExample();
}

TEST_F(StockProjectsOpenedES3, EveryExampleOpensAndRunsUnmodified)
{
    Start("ES3", &v::es3::CheckAndRegisterRenderDevice);
    OpenEveryExample();
}

TEST_F(StockProjectsOpenedES2, EveryExampleOpensAndRunsUnmodified)
{
    Start("ES2", &v::es2::CheckAndRegisterRenderDevice);
    OpenEveryExample();
}

// Shaders from elsewhere are often indented with tabs, which the editor shows as spaces, and may end
// without a line break, which the editor adds: compiling such a text unedited changes nothing, and
// the project keeps its text as written.
TEST_F(StockProjectsOpenedGL3, AProjectWhoseTextTheEditorShowsReformattedOpensUnmodified)
{
    Start("GL3", &v::gl3::CheckAndRegisterRenderDevice);
    const auto [data, size] = FindStockProject("PT - Checkerboard.ztproj");
    ASSERT_NE(data, nullptr);
    std::string xml = v::InflateData(data, size);
    const std::string open = "<source profile='GL3'><![CDATA[";
    const size_t start = xml.rfind(open) + open.size();
    const size_t end = xml.find("]]></source>", start);
    ASSERT_NE(end, std::string::npos);
    std::string text = xml.substr(start, end - start);
    for (size_t at = text.find("\n    "); at != std::string::npos; at = text.find("\n    ", at + 2))
        text.replace(at, 5, "\n\t");
    ASSERT_EQ(text.back(), '\n');
    text.pop_back();
    xml.replace(start, end - start, text);
    const std::filesystem::path path = std::filesystem::path(std::getenv("HOME")) / "tabs.ztproj";
    std::ofstream(path, std::ios::binary) << xml;

    const std::string fault =
        OpenAndRun(new ZTFileNotification(v::FileNotification::kOpen, path.string(), ZTFileType::PROJECT));
    EXPECT_TRUE(fault.empty()) << fault;
    ZTPass* pass = mApp->GetCurrentDocument()->GetPasses()[0];
    EXPECT_EQ(pass->GetShaderStage(kFragmentSlot)->GetShader()->mShaderResource->GetSource("GL3"), text);
}

// Last in their suites: the other back end stays registered in the process.
TEST_F(StockProjectsOpenedGL3, ATemplateOfAnotherBackEndSwitchesAfterTheComputeExample)
{
    Start("GL3", &v::gl3::CheckAndRegisterRenderDevice);
    SwitchAfterTheComputeExample(&v::gl2::CheckAndRegisterRenderDevice, "TMPL - Shader Tutorial.ztproj");
}

TEST_F(StockProjectsOpenedES3, ATemplateOfAnotherBackEndSwitchesAfterTheComputeExample)
{
    Start("ES3", &v::es3::CheckAndRegisterRenderDevice);
    SwitchAfterTheComputeExample(&v::gl3::CheckAndRegisterRenderDevice, "TMPL - Shader Service.ztproj");
}

} // namespace
