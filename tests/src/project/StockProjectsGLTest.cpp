// Every stock project loads, compiles on GL3 and draws a picture with more than one colour.
#include "tests/support/TestIdentity.h"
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
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include "tests/support/GlfwTestEnvironment.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const testing::Environment* const sGlfw =
    testing::AddGlobalTestEnvironment(new zt::test::GlfwEnvironment<v::gl3::CheckAndRegisterRenderDevice>);

ZTDocument* sCurrentDocument = nullptr;

ZTDocument* CurrentDocument()
{
    return sCurrentDocument;
}

// Small, so that llvmpipe draws all of them quickly.
constexpr int kWidth = 48;
constexpr int kHeight = 32;

// The pass's stage texts compiled by the GL3 device (a render pass's as one program); empty when they
// compile, else the logs.
std::string CompileErrors(v::RenderDevice* device, ZTPass* pass)
{
    constexpr uint64_t kComputeSlot = 5;
    if (pass->GetType() == ZTPass::COMPUTE) {
        std::string log;
        const std::string source = pass->GetShaderStage(kComputeSlot)->GetShader()->mShaderResource->GetSource("GL3");
        if (device->CompileShader(static_cast<int>(kComputeSlot), source, log))
            return {};
        return log.empty() ? "compile failed" : log;
    }
    std::string sources[v::ShaderStage::COUNT];
    for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot) {
        ZTShaderStage* stage = pass->GetShaderStage(slot);
        v::Shader* shader = stage ? stage->GetShader() : nullptr;
        if (shader && shader->mShaderResource && stage->mEnabled)
            sources[slot] = shader->mShaderResource->GetSource("GL3");
    }
    std::string logs[v::ShaderStage::COUNT];
    std::string programLog;
    if (device->CompileProgram(sources, logs, programLog))
        return {};
    std::string errors = programLog;
    for (const std::string& log : logs)
        errors += log;
    return errors.empty() ? "compile failed" : errors;
}

TEST(StockProjectsGL, EveryProjectLoadsCompilesAndDrawsMoreThanOneColour)
{
    auto app = std::make_unique<v::App>(v::TestIdentity());
    v::RenderDevice* device = v::RenderDevice::CreateDefaultRenderDevice("GL3");
    ASSERT_NE(device, nullptr);
    std::unique_ptr<v::RenderContext> context(device->CreateRenderContext({}));
    ASSERT_NE(context, nullptr);
    context->MakeCurrent();
    v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::ZentropeShaders(),
                                                      v::embedded::ZentropeShaders_size());
    auto renderer = std::make_unique<ZTRenderer>();
    renderer->Init();
    ZTParameter::SetCurrentDocumentSource(&CurrentDocument);

    int drawn = 0;
    for (const ZTStockEntry& entry : GetStockProjectList()) {
        if (entry.file.rfind("http", 0) == 0 || entry.file == "separator")
            continue;
        SCOPED_TRACE(entry.file);
        const auto [data, size] = FindStockProject(entry.file);
        ASSERT_NE(data, nullptr);
        auto documents = ZTLoader::LoadXML(v::InflateData(data, size));
        ASSERT_EQ(documents.size(), 1u);
        std::unique_ptr<ZTDocument> document = std::move(documents.front());
        ASSERT_FALSE(document->GetPasses().empty());
        EXPECT_FALSE(document->mComment.empty());
        for (ZTPass* pass : document->GetPasses())
            EXPECT_EQ(CompileErrors(device, pass), "") << pass->GetLabel();

        document->SetSize(kWidth, kHeight);
        sCurrentDocument = document.get();
        // Some projects build their picture over frames from the previous one (a maze grows from one
        // colour): a few frames are allowed before the picture must show more than one colour.
        int spread = 0;
        for (int frame = 0; frame < 4 && spread <= 8; ++frame) {
            renderer->Render(context.get(), document.get());
            std::unique_ptr<Poco::Buffer<char>> pixels(
                context->ReadTexture(document->GetMasterTexture()->mResource.Get()));
            ASSERT_NE(pixels, nullptr);
            ASSERT_EQ(pixels->size(), static_cast<size_t>(kWidth * kHeight * 4));
            for (size_t i = 4; i < pixels->size(); ++i)
                spread = std::max(spread, std::abs(static_cast<unsigned char>((*pixels)[i]) -
                                                   static_cast<unsigned char>((*pixels)[i % 4])));
        }
        EXPECT_GT(spread, 8) << "a single colour";
        sCurrentDocument = nullptr;
        ++drawn;
    }
    EXPECT_EQ(drawn, 101);

    ZTParameter::SetCurrentDocumentSource(nullptr);
    renderer.reset();
    context.reset();
    v::RenderDevice::DestroyDefaultRenderDevice();
    glfwMakeContextCurrent(nullptr);
}

} // namespace
