// Every stock project loads on each back end, compiles there and draws a picture of its own: not the
// template picture its stages show when the project holds no text for the back end.
#include "tests/support/TestIdentity.h"
#include "tests/src/project/PassCompileSupport.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "document/ZTShaderStage.h"
#include "parameters/ZTParameter.h"
#include "project/ZTLoader.h"
#include "project/ZTStockProjects.h"
#include "render/ZTRenderer.h"

#include "ZentropeShaders.h"
#include "v/app/application/v_App.h"
#include "v/assets/resources/v_Resources.h"
#include "v/core/files/v_Util.h"
#include "v/core/time/v_Clock.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/es2/v_RenderDevice_ES2.h"
#include "v/gpu/gl/es3/v_RenderDevice_ES3.h"
#include "v/gpu/gl/gl2/v_RenderDevice_GL2.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include "tests/support/GlfwTestEnvironment.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const testing::Environment* const sGlfw = testing::AddGlobalTestEnvironment(new zt::test::GlfwEnvironment<>);

ZTDocument* sCurrentDocument = nullptr;

ZTDocument* CurrentDocument()
{
    return sCurrentDocument;
}

// Small, so that llvmpipe draws all of them quickly.
constexpr int kWidth = 48;
constexpr int kHeight = 32;
constexpr uint64_t kComputeSlot = 5;

using Pixels = std::vector<std::array<uint8_t, 4>>;

// The back end's texts of a pass's stages compiled by the device (a render pass's as one program); empty
// when they compile, else the logs.
std::string CompileErrors(v::RenderDevice* device, ZTPass* pass)
{
    if (pass->GetType() == ZTPass::COMPUTE) {
        std::string log;
        const std::string source = pass->GetShaderStage(kComputeSlot)->GetShader()->mShaderResource->GetSource("");
        if (device->CompileShader(static_cast<int>(kComputeSlot), source, log))
            return {};
        return log.empty() ? "compile failed" : log;
    }
    return ProgramErrors(device, pass);
}

// Every stage of the document given the back end's text of the built-in template it was made from: the
// picture the document shows when it holds no text of its own for the back end.
void UseTemplates(ZTDocument* document)
{
    v::Resources& resources = v::Resources::GetInstance();
    for (ZTPass* pass : document->GetPasses()) {
        for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot) {
            ZTShaderStage* stage = pass->GetShaderStage(slot);
            v::ShaderResource* resource = stage ? stage->GetShader()->mShaderResource : nullptr;
            if (!resource)
                continue;
            // A stage's resource is named after its template and the pass: "<template>.<16 hex digits>".
            const std::string templateId = resource->mId.substr(0, resource->mId.rfind('.'));
            resource->SetSource(resources.GetShaderSource(templateId, ""), "");
        }
    }
}

class StockProjectsGL : public testing::Test {
protected:
    void SetUp() override { v::SetClockSource(&mClock); }

    void TearDown() override
    {
        ZTParameter::SetCurrentDocumentSource(nullptr);
        mRenderer.reset();
        mContext.reset();
        v::RenderDevice::DestroyDefaultRenderDevice();
        glfwMakeContextCurrent(nullptr);
        mApp.reset();
        v::SetClockSource(nullptr);
    }

    void Start(const std::string& key, bool (*registerBackEnd)(bool))
    {
        ASSERT_TRUE(registerBackEnd(true));
        mApp = std::make_unique<v::App>(v::TestIdentity());
        mDevice = v::RenderDevice::CreateDefaultRenderDevice(key);
        ASSERT_NE(mDevice, nullptr);
        mContext.reset(mDevice->CreateRenderContext({}));
        ASSERT_NE(mContext, nullptr);
        mContext->MakeCurrent();
        v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::ZentropeShaders(),
                                                          v::embedded::ZentropeShaders_size());
        mRenderer = std::make_unique<ZTRenderer>();
        mRenderer->Init();
        ZTParameter::SetCurrentDocumentSource(&CurrentDocument);
        mReadPixels = reinterpret_cast<ReadPixelsFunction>(glfwGetProcAddress("glReadPixels"));
        ASSERT_NE(mReadPixels, nullptr);
        if (key != "ES2") {
            mReadBuffer = reinterpret_cast<ReadBufferFunction>(glfwGetProcAddress("glReadBuffer"));
            ASSERT_NE(mReadBuffer, nullptr);
        }
    }

    // The master image through the context's own framebuffer: the ES back ends read no texture back.
    Pixels ReadMaster(ZTDocument* document)
    {
        constexpr unsigned kRGBA = 0x1908;
        constexpr unsigned kUnsignedByte = 0x1401;
        constexpr unsigned kColorAttachment0 = 0x8CE0;
        v::RenderTarget target;
        target.SetColorTexture(0, document->GetMasterTexture(), true);
        mContext->PushRenderTarget(&target);
        // Binds the current target, which reads from no buffer; ES2 reads its one attachment.
        mContext->FinishFrame();
        if (mReadBuffer)
            mReadBuffer(kColorAttachment0);
        Pixels pixels(static_cast<size_t>(kWidth * kHeight));
        mReadPixels(0, 0, kWidth, kHeight, kRGBA, kUnsignedByte, pixels.data());
        mContext->PopRenderTarget();
        return pixels;
    }

    Pixels Render(ZTDocument* document)
    {
        sCurrentDocument = document;
        mRenderer->Render(mContext.get(), document);
        sCurrentDocument = nullptr;
        return ReadMaster(document);
    }

    std::unique_ptr<ZTDocument> Load(const std::string& key)
    {
        const auto [data, size] = FindStockProject(key);
        if (!data)
            return nullptr;
        auto documents = ZTLoader::LoadXML(v::InflateData(data, size));
        if (documents.size() != 1)
            return nullptr;
        documents.front()->SetSize(kWidth, kHeight);
        return std::move(documents.front());
    }

    // Each example against itself with the templates' texts, frame by frame on the same clock; some build
    // their picture over frames from the previous one, so a few frames are allowed.
    void DrawEveryExample()
    {
        int drawn = 0;
        for (const ZTStockEntry& entry : GetStockProjectList()) {
            if (entry.file.rfind("http", 0) == 0 || entry.file == "separator")
                continue;
            SCOPED_TRACE(entry.file);
            mClock.SetMilliseconds(0.0);
            std::unique_ptr<ZTDocument> example = Load(entry.file);
            std::unique_ptr<ZTDocument> fallback = Load(entry.file);
            ASSERT_TRUE(example && fallback);
            EXPECT_FALSE(example->mComment.empty());
            UseTemplates(fallback.get());

            // A stage the back end cannot run is refused; the rest draw, and the picture is theirs.
            bool runsAll = true;
            for (ZTPass* pass : example->GetPasses()) {
                if (pass->GetType() == ZTPass::COMPUTE && !mDevice->mCapabilities.SHADER_COMPUTE) {
                    runsAll = false;
                    EXPECT_EQ(CompileErrors(mDevice, pass), "ERROR: 0:0: compute shader stage not supported!");
                    continue;
                }
                EXPECT_EQ(CompileErrors(mDevice, pass), "") << pass->GetLabel();
            }

            int spread = 0;
            int difference = 0;
            for (int frame = 0; frame < 4 && (difference <= 24 || (runsAll && spread <= 8)); ++frame) {
                mClock.SetMilliseconds(250.0 * frame);
                const Pixels pixels = Render(example.get());
                const Pixels templatePixels = Render(fallback.get());
                for (size_t i = 0; i < pixels.size(); ++i) {
                    for (size_t c = 0; c < 3; ++c) {
                        spread = std::max(spread, std::abs(int(pixels[i][c]) - int(pixels[0][c])));
                        difference = std::max(difference, std::abs(int(pixels[i][c]) - int(templatePixels[i][c])));
                    }
                }
            }
            EXPECT_GT(difference, 24) << "the template's picture";
            if (runsAll) {
                EXPECT_GT(spread, 8) << "a single colour";
            }
            ++drawn;
        }
        EXPECT_EQ(drawn, 101);
    }

    using ReadPixelsFunction = void (*)(int, int, int, int, unsigned, unsigned, void*);
    using ReadBufferFunction = void (*)(unsigned);

    v::ManualClock mClock;
    std::unique_ptr<v::App> mApp;
    v::RenderDevice* mDevice = nullptr;
    std::unique_ptr<v::RenderContext> mContext;
    std::unique_ptr<ZTRenderer> mRenderer;
    ReadPixelsFunction mReadPixels = nullptr;
    ReadBufferFunction mReadBuffer = nullptr;
};

// One suite, and so one process, per back end.
class StockProjectsGL3 : public StockProjectsGL {};
class StockProjectsGL2 : public StockProjectsGL {};
class StockProjectsES3 : public StockProjectsGL {};
class StockProjectsES2 : public StockProjectsGL {};

TEST_F(StockProjectsGL3, EveryExampleCompilesAndDrawsItsOwnPicture)
{
    Start("GL3", &v::gl3::CheckAndRegisterRenderDevice);
    DrawEveryExample();
}

TEST_F(StockProjectsGL2, EveryExampleCompilesAndDrawsItsOwnPicture)
{
    Start("GL2", &v::gl2::CheckAndRegisterRenderDevice);
    DrawEveryExample();
}

TEST_F(StockProjectsES3, EveryExampleCompilesAndDrawsItsOwnPicture)
{
    Start("ES3", &v::es3::CheckAndRegisterRenderDevice);
    DrawEveryExample();
}

TEST_F(StockProjectsES2, EveryExampleCompilesAndDrawsItsOwnPicture)
{
    Start("ES2", &v::es2::CheckAndRegisterRenderDevice);
    DrawEveryExample();
}

} // namespace
