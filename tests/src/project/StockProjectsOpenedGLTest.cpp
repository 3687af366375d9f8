// Every example opened through the examples menu in the whole application, on each back end, stays
// unmodified while it runs, so opening the next one asks nothing.
#include "app/Zentrope.h"
#include "app/ZTNotification.h"
#include "document/ZTDocument.h"
#include "project/ZTLoader.h"
#include "project/ZTStockProjects.h"
#include "ui/panel/ZTKontrolPanelView.h"
#include "ui/ZTOutputView.h"
#include "ui/ZTRootView.h"

#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/es2/v_RenderDevice_ES2.h"
#include "v/gpu/gl/es3/v_RenderDevice_ES3.h"
#include "v/gpu/gl/gl2/v_RenderDevice_GL2.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/gui/views/v_GUI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 60;

std::vector<std::string> StockKeys()
{
    std::vector<std::string> keys;
    for (const ZTStockEntry& entry : GetStockProjectList())
        if (entry.file.rfind("http", 0) != 0 && entry.file != "separator")
            keys.push_back(entry.file);
    return keys;
}

// Where two saved forms of a document part ways, with some text on either side.
std::string FirstDifference(const std::string& before, const std::string& after)
{
    const auto [at, unused] = std::mismatch(before.begin(), before.end(), after.begin(), after.end());
    const size_t offset = static_cast<size_t>(at - before.begin());
    const size_t from = offset > 120 ? offset - 120 : 0;
    return "loaded: ..." + before.substr(from, 240) + "\nnow:    ..." + after.substr(from, 240);
}

// Only the back end under test is registered, so that the templates, which name a back end, open on it
// too.
class StockProjectsOpened : public testing::Test {
protected:
    // The program's own views, as main installs them.
    void Open(const std::string& key, bool (*registerBackEnd)(bool))
    {
        ZTRootView::Install();
        ZTOutputView::Install();
        ZTKontrolPanelView::Install();
        ASSERT_TRUE(registerBackEnd(true));
        mApp = std::make_unique<Zentrope>();
        gZentrope = mApp.get();
        mApp->Init({"zentrope", "--general.renderer=" + key, "--general.audio.enable=false",
                    "--general.ui.window.size.width=640", "--general.ui.window.size.height=480"});
        ASSERT_EQ(mApp->GetRendererName(), key);
    }

    void TearDown() override
    {
        mApp.reset();
        gZentrope = nullptr;
        v::RenderDevice::DestroyDefaultRenderDevice();
    }

    void Turns(int count)
    {
        for (int i = 0; i < count; ++i) {
            mApp->Update();
            mApp->Render();
        }
    }

    // Each example in turn from the menu, run for a second's frames; the next one must open at once.
    void OpenEveryExample()
    {
        const std::string backEnd = mApp->GetRendererName();
        for (const std::string& key : StockKeys()) {
            SCOPED_TRACE(key);
            const ZTDocument* previous = mApp->GetCurrentDocument();
            mApp->GetNotificationCenter()->PostNotification(new ZTStockMenuNotification(key));
            Turns(1);
            ASSERT_EQ(mApp->GetGUI()->GetModalView(), nullptr) << "opening asked about unsaved changes";
            ASSERT_EQ(mApp->GetPendingAction(), 0);
            ZTDocument* document = mApp->GetCurrentDocument();
            ASSERT_NE(document, previous);
            ASSERT_EQ(mApp->GetDocuments().size(), 1u);
            const std::string loaded = ZTLoader::WriteDocument(document);

            Turns(kFrames - 1);
            EXPECT_EQ(mApp->GetRendererName(), backEnd);
            EXPECT_GE(document->mFrameNumber, static_cast<uint32_t>(kFrames - 1));
            if (document->IsModified())
                ADD_FAILURE() << "modified after " << kFrames << " frames\n"
                              << FirstDifference(loaded, ZTLoader::WriteDocument(document));
            // Nothing the next opening could ask about.
            document->SetModified(false);
        }
    }

    std::unique_ptr<Zentrope> mApp;
};

// One suite, and so one process, per back end.
class StockProjectsOpenedGL3 : public StockProjectsOpened {};
class StockProjectsOpenedGL2 : public StockProjectsOpened {};
class StockProjectsOpenedES3 : public StockProjectsOpened {};
class StockProjectsOpenedES2 : public StockProjectsOpened {};

TEST_F(StockProjectsOpenedGL3, EveryExampleOpensAndRunsUnmodified)
{
    Open("GL3", &v::gl3::CheckAndRegisterRenderDevice);
    OpenEveryExample();
}

TEST_F(StockProjectsOpenedGL2, EveryExampleOpensAndRunsUnmodified)
{
    Open("GL2", &v::gl2::CheckAndRegisterRenderDevice);
    OpenEveryExample();
}

TEST_F(StockProjectsOpenedES3, EveryExampleOpensAndRunsUnmodified)
{
    Open("ES3", &v::es3::CheckAndRegisterRenderDevice);
    OpenEveryExample();
}

TEST_F(StockProjectsOpenedES2, EveryExampleOpensAndRunsUnmodified)
{
    Open("ES2", &v::es2::CheckAndRegisterRenderDevice);
    OpenEveryExample();
}

} // namespace
