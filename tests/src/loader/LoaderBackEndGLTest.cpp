// A project names the back end it was saved for; loading it switches the application when it can.
#include "document/ZTDocument.h"
#include "project/ZTLoader.h"
#include "app/Zentrope.h"

#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/es2/v_RenderDevice_ES2.h"
#include "v/gpu/gl/es3/v_RenderDevice_ES3.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Every test gets its own application, forced to GL3 on its command line, so the expected names
// start from a known back end.
class LoaderBackEnd : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
        ASSERT_TRUE(v::es3::CheckAndRegisterRenderDevice(true));
        ASSERT_TRUE(v::es2::CheckAndRegisterRenderDevice(true));
    }

    void SetUp() override
    {
        mApp = std::make_unique<Zentrope>();
        gZentrope = mApp.get();
        mApp->Init({"zentrope", "--general.renderer=GL3"});
        ASSERT_EQ(mApp->GetRendererName(), "GL3");
    }

    void TearDown() override
    {
        // The application is destroyed while gZentrope still points at it, and the default device
        // goes only after its user is gone, so the next SetUp starts without either.
        mApp.reset();
        gZentrope = nullptr;
        v::RenderDevice::DestroyDefaultRenderDevice();
    }

    // The caller passes only the opening ztxml tag; an empty document and the closing tag are
    // added here.
    size_t Load(const std::string& root)
    {
        return ZTLoader::LoadXML(root + "<document/></ztxml>").size();
    }

    std::unique_ptr<Zentrope> mApp;
};

TEST_F(LoaderBackEnd, RootAttributeSwitchesToARegisteredBackEnd)
{
    // The rows share one application, so order matters: 'XX' names no back end and expects ES3
    // only because the row before switched to it.
    const struct {
        const char* root;
        const char* expected;
    } rows[] = {
        {"<ztxml v='20'>", "GL3"},
        {"<ztxml v='20' a=''>", "GL3"},
        {"<ztxml v='20' a='ES3'>", "ES3"},
        {"<ztxml v='20' a='XX'>", "ES3"},
        // Not registered here: asked again as ES2.
        {"<ztxml v='20' a='GL2'>", "ES2"},
        {"<ztxml v='20' a='GL3'>", "GL3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.root);
        EXPECT_EQ(Load(row.root), 1u);
        EXPECT_EQ(mApp->GetRendererName(), row.expected);
        EXPECT_EQ(ZTLoader::GetBackEndName(), row.expected);
    }
}

} // namespace
