// Whole frames of documents through the renderer, on each back end on Mesa under Xvfb, read back
// through the render context.
#include "tests/support/BusyLoops.h"
#include "tests/support/TestIdentity.h"
#include "document/ZTComputePass.h"
#include "document/ZTDocument.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterFrame.h"
#include "parameters/ZTParameterTexture.h"
#include "render/ZTRecorder.h"
#include "document/ZTRenderPass.h"
#include "render/ZTRenderer.h"
#include "document/ZTShaderStage.h"
#include "render/ZTTextureCopy.h"
#include "app/ZTShaderCompiler.h"

#include "ZentropeShaders.h"
#include "v/app/application/v_App.h"
#include "app/ZTConfigKeys.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/es2/v_RenderDevice_ES2.h"
#include "v/gpu/gl/es3/v_RenderDevice_ES3.h"
#include "v/gpu/gl/gl2/v_RenderDevice_GL2.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/assets/textures/v_TextureBuffer.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include "tests/support/GlfwTestEnvironment.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr int kSize = 64;

bool RegisterAll(bool noProbe)
{
    return v::es2::CheckAndRegisterRenderDevice(noProbe) && v::es3::CheckAndRegisterRenderDevice(noProbe) &&
           v::gl2::CheckAndRegisterRenderDevice(noProbe) && v::gl3::CheckAndRegisterRenderDevice(noProbe);
}

const testing::Environment* const sGlfw =
    testing::AddGlobalTestEnvironment(new zt::test::GlfwEnvironment<RegisterAll>);

ZTDocument* sCurrentDocument = nullptr;

ZTDocument* CurrentDocument()
{
    return sCurrentDocument;
}

struct Pixels {
    std::vector<uint8_t> mBytes;
    int mWidth = 0;

    // Rows counted from the bottom, as texture coordinates run.
    const uint8_t* At(int x, int y) const
    {
        const int height = static_cast<int>(mBytes.size()) / (mWidth * 4);
        return &mBytes[static_cast<size_t>(((height - 1 - y) * mWidth + x) * 4)];
    }
};

// Stops after its first frame, as the export-image recorder does.
class OneFrameRecorder : public ZTRecorder {
public:
    void Start(int32_t width, int32_t height) override
    {
        ++mStarts;
        mWidth = width;
        mHeight = height;
    }
    void Stop() override { ++mStops; }
    bool CaptureFrame(v::Texture2D* texture) override
    {
        mCaptured.push_back(texture);
        return false;
    }

    int mStarts = 0;
    int mStops = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    std::vector<v::Texture2D*> mCaptured;
};

// The parameter is the back end's registry key.
class RendererGL : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override { Open(GetParam()); }

    // The application, the back end of the key and a renderer on its context.
    void Open(const std::string& key)
    {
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
    }

    void TearDown() override
    {
        ZTParameter::SetCurrentDocumentSource(nullptr);
        sCurrentDocument = nullptr;
        mDocument.reset();
        mRenderer.reset();
        mContext.reset();
        v::RenderDevice::DestroyDefaultRenderDevice();
        glfwMakeContextCurrent(nullptr);
        mApp.reset();
    }

    ZTDocument* MakeDocument()
    {
        mDocument = ZTDocument::CreateDefault();
        mDocument->SetSize(kSize, kSize);
        sCurrentDocument = mDocument.get();
        return mDocument.get();
    }

    // The fragments that Fragment writes are for the desktop back ends.
    bool Desktop() const { return GetParam()[0] == 'G'; }

    // One turn of the render step: the device's frame advances as the application's render step does.
    void RenderFrame(ZTDocument* document, int frames = 1)
    {
        for (int i = 0; i < frames; ++i) {
            ++mDevice->mFrame;
            mRenderer->Render(mContext.get(), document);
        }
    }

    // A fragment text for the desktop back ends, written with OUT for the output and TEX for the sampling.
    std::string Fragment(const std::string& body, const std::string& declarations = "") const
    {
        const bool gl2 = GetParam() == "GL2";
        std::string text = (gl2 ? "" : "#version 150\nout vec4 fragColor;\n") + declarations +
                           "uniform sampler2D prevFrame;\nuniform sampler2D prevPass;\nvoid main() {\n" + body + "\n}\n";
        for (auto [word, gl2Word, gl3Word] : {std::tuple{"OUT", "gl_FragColor", "fragColor"},
                                              std::tuple{"TEX", "texture2D", "texture"}}) {
            for (size_t at = text.find(word); at != std::string::npos; at = text.find(word))
                text.replace(at, std::string(word).size(), gl2 ? gl2Word : gl3Word);
        }
        return text;
    }

    static void SetFragment(ZTPass* pass, const std::string& text)
    {
        pass->GetShaderStage(4)->GetShader()->mShaderResource->SetSource(text, "");
    }

    // The red channel at a pixel of the master image.
    int MasterRed(ZTDocument* document, int x, int y)
    {
        const Pixels master = Read(document->GetMasterTexture());
        return master.mBytes.empty() ? -1 : master.At(x, y)[0];
    }

    // Grows whenever the pixels of the textures are drawn into or replaced.
    static uint64_t Versions(std::initializer_list<v::Texture2D*> textures)
    {
        uint64_t sum = 0;
        for (v::Texture2D* texture : textures)
            sum += texture->mResource.Get()->mContentVersion;
        return sum;
    }

    Pixels Read(v::Texture2D* texture)
    {
        Pixels pixels;
        std::unique_ptr<Poco::Buffer<char>> read(mContext->ReadTexture(texture->mResource.Get()));
        if (!read)
            return pixels;
        pixels.mWidth = texture->GetWidth();
        pixels.mBytes.assign(read->begin(), read->begin() + read->size());
        return pixels;
    }

    static ZTRenderPass* RenderPass(ZTDocument* document, size_t index)
    {
        return static_cast<ZTRenderPass*>(document->GetPasses()[index]);
    }

    // The previous-pass parameter of a pass: on the fragment stage of a render pass, on the compute stage
    // of a compute pass.
    static v::Texture* PrevPassTexture(ZTPass* pass)
    {
        const uint64_t slot = pass->GetType() == ZTPass::COMPUTE ? 5 : 4;
        for (ZTParameter* parameter : pass->GetShaderStage(slot)->GetParameters())
            if (parameter->GetType() == ZTParameter::FRAME_PREV_PASS)
                return parameter->GetUniform()->mTexture.Get();
        ADD_FAILURE() << "no previous-pass parameter";
        return nullptr;
    }

    std::unique_ptr<v::App> mApp;
    v::RenderDevice* mDevice = nullptr;
    std::unique_ptr<v::RenderContext> mContext;
    std::unique_ptr<ZTRenderer> mRenderer;
    std::unique_ptr<ZTDocument> mDocument;
};

TEST_P(RendererGL, DefaultDocumentMasterFollowsTheFragmentFormula)
{
    ZTDocument* document = MakeDocument();
    mRenderer->Render(mContext.get(), document);
    EXPECT_EQ(document->mFrameNumber, 1u);

    float time = 0.0f;
    std::memcpy(&time, document->GetParameters()[0]->GetUniform()->mValue.data(), sizeof(float));
    float spectrum = 0.0f;
    if (document->GetParameters().size() > 3)
        std::memcpy(&spectrum, document->GetParameters()[3]->GetUniform()->mValue.data(), sizeof(float));

    const Pixels master = Read(document->GetMasterTexture());
    ASSERT_EQ(master.mBytes.size(), static_cast<size_t>(kSize * kSize * 4));
    auto byte = [](float value) { return std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f); };
    int mismatches = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float u = 2.0f * (static_cast<float>(x) + 0.5f) / kSize - 1.0f;
            const float v = 2.0f * (static_cast<float>(y) + 0.5f) / kSize - 1.0f;
            const long expected[4] = {byte(std::fabs(std::sin(std::cos(time + 3.0f * v) * 2.0f * u + time))),
                                      byte(std::fabs(std::cos(std::sin(time + 2.0f * u) * 3.0f * v + time))),
                                      byte(spectrum * 100.0f), 255};
            const uint8_t* pixel = master.At(x, y);
            for (int c = 0; c < 4; ++c)
                if (std::labs(pixel[c] - expected[c]) > 2 && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << int(pixel[c])
                                  << " expected " << expected[c];
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_P(RendererGL, PreviousPassTexturesFollowTheEnabledRenderPasses)
{
    ZTDocument* document = MakeDocument();
    document->AddComputePass();
    document->AddRenderPass();
    ZTPass* a = document->GetPasses()[0];
    ZTPass* bPass = document->GetPasses()[1];
    ZTPass* c = document->GetPasses()[2];

    mRenderer->Render(mContext.get(), document);
    EXPECT_EQ(PrevPassTexture(a), nullptr);
    EXPECT_EQ(PrevPassTexture(bPass), RenderPass(document, 0)->GetColorTexture());
    EXPECT_EQ(PrevPassTexture(c), RenderPass(document, 0)->GetColorTexture());
    // C copies A's output, so the master image is A's picture.
    EXPECT_EQ(Read(document->GetMasterTexture()).mBytes, Read(RenderPass(document, 2)->GetColorTexture()).mBytes);

    a->SetEnabled(false);
    mRenderer->Render(mContext.get(), document);
    EXPECT_EQ(PrevPassTexture(bPass), nullptr);
    EXPECT_EQ(PrevPassTexture(c), nullptr);
    EXPECT_EQ(Read(document->GetMasterTexture()).mBytes, Read(RenderPass(document, 2)->GetColorTexture()).mBytes);
}

TEST_P(RendererGL, ComputePassWritesIntoTheOutputOfTheRenderPassBeforeIt)
{
    if (!mDevice->mCapabilities.SHADER_COMPUTE || !Desktop())
        GTEST_SKIP() << "no compute shaders, or fragments written for the desktop back ends";
    ZTDocument* document = MakeDocument();
    document->AddComputePass();
    document->AddRenderPass();
    ZTPass* compute = document->GetPasses()[1];
    compute->GetShaderStage(5)->GetShader()->mShaderResource->SetSource(
        "#version 430\nlayout(local_size_x = 8, local_size_y = 8) in;\n"
        "layout(rgba32f, binding = 0) uniform writeonly image2D prevPass;\n"
        "void main() { imageStore(prevPass, ivec2(gl_GlobalInvocationID.xy), vec4(0.0, 1.0, 0.0, 1.0)); }\n",
        "");
    static_cast<ZTComputePass*>(compute)->SetGroups(glm::ivec3(kSize / 8, kSize / 8, 1));

    mRenderer->Render(mContext.get(), document);
    const Pixels master = Read(document->GetMasterTexture());
    ASSERT_EQ(master.mBytes.size(), static_cast<size_t>(kSize * kSize * 4));
    for (int y = 0; y < kSize; y += 9)
        for (int x = 0; x < kSize; x += 9)
            EXPECT_EQ(std::vector<uint8_t>(master.At(x, y), master.At(x, y) + 4),
                      (std::vector<uint8_t>{0, 255, 0, 255}))
                << x << "," << y;
}

TEST_P(RendererGL, DocumentWithoutEnabledRenderPassShowsTheClearColour)
{
    ZTDocument* document = MakeDocument();
    document->mClearState.mColor = {0.2f, 0.4f, 0.6f, 1.0f};
    document->GetPasses()[0]->SetEnabled(false);
    mRenderer->Render(mContext.get(), document);

    const uint8_t expected[4] = {51, 102, 153, 255};
    const Pixels pixels = Read(document->GetMasterTexture());
    ASSERT_EQ(pixels.mBytes.size(), static_cast<size_t>(kSize * kSize * 4));
    for (size_t i = 0; i < pixels.mBytes.size(); ++i)
        ASSERT_NEAR(pixels.mBytes[i], expected[i % 4], 1) << "byte " << i;
}

TEST_P(RendererGL, AntiAliasingSoftensTheEdgesOfASharpPattern)
{
    if (!Desktop())
        GTEST_SKIP() << "the fragments here are written for the desktop back ends";
    ZTDocument* document = MakeDocument();
    // Black and white halves split along the diagonal: a hard staircase edge.
    const bool gl2 = GetParam() == "GL2";
    const std::string source = gl2 ? "void main() { gl_FragColor = gl_FragCoord.x > gl_FragCoord.y ? vec4(1.0) : "
                                     "vec4(0.0, 0.0, 0.0, 1.0); }\n"
                                   : "#version 150\nout vec4 fragColor;\nvoid main() { fragColor = "
                                     "gl_FragCoord.x > gl_FragCoord.y ? vec4(1.0) : vec4(0.0, 0.0, 0.0, 1.0); }\n";
    RenderPass(document, 0)->GetShaderStage(4)->GetShader()->mShaderResource->SetSource(source, "");

    mRenderer->Render(mContext.get(), document);
    const Pixels sharp = Read(document->GetMasterTexture());
    ASSERT_EQ(sharp.mBytes.size(), static_cast<size_t>(kSize * kSize * 4));
    ASSERT_EQ(sharp.At(40, 10)[0], 255);
    ASSERT_EQ(sharp.At(10, 40)[0], 0);

    mApp->GetConfig().Set<bool>(kConfigOutputAa, true);
    v::ConfigNotification notification(kConfigOutputAa);
    mRenderer->OnConfigNotification(&notification);
    ASSERT_TRUE(mRenderer->mAntiAliasing);
    mRenderer->Render(mContext.get(), document);
    const Pixels smooth = Read(document->GetMasterTexture());

    int changedOnEdge = 0;
    for (int i = 2; i < kSize - 2; ++i)
        for (int d = -1; d <= 1; ++d)
            if (smooth.At(i + d, i)[0] != sharp.At(i + d, i)[0])
                ++changedOnEdge;
    EXPECT_GT(changedOnEdge, 0);
    // Far from the edge the picture stays as it was.
    EXPECT_EQ(smooth.At(50, 5)[0], 255);
    EXPECT_EQ(smooth.At(5, 50)[0], 0);
}

TEST_P(RendererGL, CombinedImageIsComposedOnlyWhenAViewAsks)
{
    ZTDocument* document = MakeDocument();
    ZTTextureCopy::GetInstance().Clear(document->GetCombinedTexture(), {1.0f, 0.0f, 1.0f, 1.0f});
    mRenderer->Render(mContext.get(), document);
    const Pixels untouched = Read(document->GetCombinedTexture());
    ASSERT_EQ(untouched.mBytes.size(), static_cast<size_t>(kSize * kSize * 4));
    EXPECT_EQ(std::vector<uint8_t>(untouched.At(7, 7), untouched.At(7, 7) + 4),
              (std::vector<uint8_t>{255, 0, 255, 255}));

    // The editor texture of an empty mirror is transparent, so the overlay leaves the master image.
    document->mCombinedRequestFrame = document->mFrameNumber;
    mRenderer->Render(mContext.get(), document);
    EXPECT_EQ(Read(document->GetCombinedTexture()).mBytes, Read(document->GetMasterTexture()).mBytes);
}

TEST_P(RendererGL, OneFrameRecorderStopsItselfAndSecondSwitchDoesNothing)
{
    ZTDocument* document = MakeDocument();
    OneFrameRecorder recorder;
    mRenderer->SetRecording(true);
    EXPECT_FALSE(mRenderer->mRecording) << "no recorder: stays idle";

    mRenderer->mRecorder = &recorder;
    mRenderer->SetRecording(true);
    mRenderer->SetRecording(true);
    EXPECT_TRUE(mRenderer->mRecording);
    EXPECT_EQ(recorder.mStarts, 1);
    EXPECT_EQ(recorder.mWidth, kSize);
    EXPECT_EQ(recorder.mHeight, kSize);

    mRenderer->Render(mContext.get(), document);
    EXPECT_EQ(recorder.mCaptured, std::vector<v::Texture2D*>{document->GetMasterTexture()});
    EXPECT_FALSE(mRenderer->mRecording);
    EXPECT_EQ(recorder.mStops, 1);

    mRenderer->Render(mContext.get(), document);
    EXPECT_EQ(recorder.mCaptured.size(), 1u);
    mRenderer->SetRecording(false);
    EXPECT_EQ(recorder.mStops, 1);
    mRenderer->mRecorder = nullptr;
}

TEST_P(RendererGL, HistoryIsDrawnOnlyWhileAShaderReadsThePreviousFrame)
{
    if (!Desktop())
        GTEST_SKIP() << "the fragments here are written for the desktop back ends";
    ZTDocument* document = MakeDocument();
    v::TextureBuffer* history = document->GetTextureBuffer();
    auto ring = [&] { return Versions({history->GetTexture(0), history->GetTexture(1)}); };
    const uint64_t made = ring();
    RenderFrame(document, 2);
    EXPECT_EQ(ring(), made) << "no shader reads the previous frame";

    // Half the previous frame plus a quarter: from any start the picture settles at half grey.
    SetFragment(document->GetPasses()[0], Fragment("OUT = vec4(0.5 * TEX(prevFrame, gl_FragCoord.xy / 64.0).rgb + "
                                                   "0.25, 1.0);"));
    RenderFrame(document, 10);
    EXPECT_NEAR(MasterRed(document, 5, 5), 128, 2) << "the previous frame reaches the shader";
    EXPECT_GT(ring(), made);

    SetFragment(document->GetPasses()[0], Fragment("OUT = vec4(1.0);"));
    RenderFrame(document, 2);
    const uint64_t released = ring();
    RenderFrame(document, 2);
    EXPECT_EQ(ring(), released) << "not drawn once nothing reads it";
    EXPECT_EQ(MasterRed(document, 5, 5), 255);
}

TEST_P(RendererGL, PassDrawsIntoItsOutputUnlessItReadsIt)
{
    if (!Desktop())
        GTEST_SKIP() << "the fragments here are written for the desktop back ends";
    ZTDocument* document = MakeDocument();
    ZTRenderPass* pass = RenderPass(document, 0);
    auto ring = [&] { return Versions({pass->GetTextureBuffer()->GetTexture(0), pass->GetTextureBuffer()->GetTexture(1)}); };
    const uint64_t made = ring();
    RenderFrame(document);
    EXPECT_EQ(ring(), made) << "drawn straight into the colour texture";
    EXPECT_EQ(document->GetMasterTexture()->mResource.Get(), pass->GetColorTexture()->mResource.Get())
        << "the master image is the pass's, without a copy";

    // The pass reads its own last image: it draws into its ring and copies.
    for (ZTParameter* parameter : pass->GetShaderStage(4)->GetParameters())
        if (parameter->GetType() == ZTParameter::FRAME_PREV_PASS)
            static_cast<ZTParameterPrevPass*>(parameter)->SetRenderPass(pass);
    SetFragment(pass, Fragment("OUT = vec4(0.5 * TEX(prevPass, gl_FragCoord.xy / 64.0).rgb + 0.25, 1.0);"));
    RenderFrame(document, 10);
    EXPECT_GT(ring(), made);
    EXPECT_NEAR(MasterRed(document, 5, 5), 128, 2) << "the pass's last image reaches the shader";
}

TEST_P(RendererGL, DepthTextureIsDrawnOnlyForTheDepthTestOrAReader)
{
    ZTDocument* document = MakeDocument();
    ZTRenderPass* first = RenderPass(document, 0);
    v::Texture2D* depth = first->GetDepthTexture();
    const uint64_t made = Versions({depth});
    RenderFrame(document);
    uint64_t drawn = Versions({depth});
    EXPECT_GT(drawn, made) << "the depth test is on in a new pass";

    v::RenderState state = first->GetRenderState();
    state.mDepthTest.enabled = false;
    first->SetRenderState(state);
    RenderFrame(document, 2);
    drawn = Versions({depth});
    RenderFrame(document, 2);
    EXPECT_EQ(Versions({depth}), drawn) << "no depth test, no reader";

    // A second pass reads the first one's depth; its text is written for the desktop back ends.
    if (!Desktop())
        return;
    document->AddRenderPass();
    for (ZTParameter* parameter : document->GetPasses()[1]->GetShaderStage(4)->GetParameters())
        if (parameter->GetType() == ZTParameter::FRAME_PREV_PASS)
            static_cast<ZTParameterPrevPass*>(parameter)->SetAttachment(false);
    SetFragment(document->GetPasses()[1], Fragment("OUT = TEX(prevPass, gl_FragCoord.xy / 64.0);"));
    RenderFrame(document, 3);
    EXPECT_GT(Versions({depth}), drawn) << "read by the next pass";
}

TEST_P(RendererGL, ColourClearIsLeftOutOnlyWhereTheDrawCoversTheTarget)
{
    if (!Desktop())
        GTEST_SKIP() << "the fragments here are written for the desktop back ends";
    struct Case {
        const char* name;
        std::function<void(ZTRenderPass*)> change;
        // Whether the corner pixel shows the clear colour.
        bool cleared;
    };
    const auto vertexMoved = [](ZTRenderPass* pass) {
        v::ShaderResource* vertex = pass->GetShaderStage(0)->GetShader()->mShaderResource;
        std::string text = vertex->GetSource("");
        const size_t at = text.find("gl_Position = ");
        ASSERT_NE(at, std::string::npos);
        text.insert(at + 14, "vec4(1.5, 0.0, 0.0, 0.0) + ");
        vertex->SetSource(text, "");
    };
    const Case cases[] = {
        {"the quad over the whole target", [](ZTRenderPass*) {}, false},
        {"discarded fragments",
         [&](ZTRenderPass* pass) { SetFragment(pass, Fragment("if (gl_FragCoord.x < 32.0) discard;\nOUT = vec4(1.0);")); },
         true},
        {"a smaller model", [](ZTRenderPass* pass) { pass->SetModelScale(0.5f, 0.5f, 1.0f); }, true},
        {"a mirrored model with back faces culled", [](ZTRenderPass* pass) { pass->SetModelScale(-1.0f, 1.0f, 1.0f); },
         true},
        {"a moved vertex shader", vertexMoved, true},
        // A function declared and never defined.
        {"a program that does not link",
         [&](ZTRenderPass* pass) { SetFragment(pass, Fragment("OUT = vec4(missing());", "float missing();\n")); },
         true},
    };
    for (const Case& c : cases) {
        ZTDocument* document = MakeDocument();
        ZTRenderPass* pass = RenderPass(document, 0);
        pass->mClearState.mColor = {0.2f, 0.4f, 0.6f, 1.0f};
        // The target holds a picture of its own first, which a missing clear would leave in place.
        SetFragment(pass, Fragment("OUT = vec4(1.0);"));
        RenderFrame(document);
        ASSERT_EQ(MasterRed(document, 2, 2), 255) << c.name;
        c.change(pass);
        RenderFrame(document);
        EXPECT_EQ(MasterRed(document, 2, 2), c.cleared ? 51 : 255) << c.name;
    }
}

// The passes of an opened document wait for each other's programs: until every enabled pass can draw, none
// does and the frames are not counted, so the first frame drawn is frame 0 for the counter's readers in the
// document, a pass and a stage, and what it reads of earlier frames is cleared targets. A program that could
// not be built holds nothing.
TEST_P(RendererGL, PassesWaitForEachOthersProgramsAndDrawFrameZeroFirst)
{
    if (!Desktop())
        GTEST_SKIP() << "the fragments here are written for the desktop back ends";
    using Rgba = std::vector<int>;
    const Rgba cleared = {0, 0, 0, 255};
    const struct {
        const char* name;
        int waits;
        ZTPass::Build then;
    } rows[] = {
        {"built after three frames", 3, ZTPass::Build::READY},
        {"failed after three frames", 3, ZTPass::Build::FAILED},
        {"failed at once", 0, ZTPass::Build::FAILED},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ZTDocument* document = MakeDocument();
        document->AddRenderPass();
        ZTRenderPass* first = RenderPass(document, 0);
        ZTRenderPass* second = RenderPass(document, 1);
        document->AddParameter(std::make_unique<ZTParameterFrameNumber>("Frame Number", "frame", document));
        second->AddParameter(std::make_unique<ZTParameterFrameNumber>("Frame Number", "passFrame", document));
        second->GetShaderStage(4)->AddParameter(
            std::make_unique<ZTParameterFrameNumber>("Frame Number", "stageFrame", document));
        // The first pass adds a quarter to the green of its own last picture.
        for (ZTParameter* parameter : first->GetShaderStage(4)->GetParameters())
            if (parameter->GetType() == ZTParameter::FRAME_PREV_PASS)
                static_cast<ZTParameterPrevPass*>(parameter)->SetRenderPass(first);
        SetFragment(first, Fragment("OUT = vec4(frame == 0 ? 1.0 : 0.0, TEX(prevPass, gl_FragCoord.xy / 64.0).g + "
                                    "0.25, 0.0, 1.0);",
                                    "uniform int frame;\n"));
        SetFragment(second, Fragment("OUT = vec4(passFrame == 0 ? 1.0 : 0.0, 0.0, stageFrame == 0 ? 1.0 : 0.0, 1.0);",
                                     "uniform int passFrame;\nuniform int stageFrame;\n"));
        const auto pixel = [&](ZTRenderPass* pass) {
            const Pixels pixels = Read(pass->GetColorTexture());
            return pixels.mBytes.empty() ? Rgba{} : Rgba(pixels.At(5, 5), pixels.At(5, 5) + 4);
        };

        second->SetBuild(row.waits > 0 ? ZTPass::Build::PENDING : row.then);
        for (int i = 0; i < row.waits; ++i) {
            RenderFrame(document);
            EXPECT_EQ(document->mFrameNumber, 0u) << "frame " << i;
            EXPECT_EQ(pixel(first), cleared) << "the built pass waits, frame " << i;
        }
        second->SetBuild(row.then);
        RenderFrame(document);
        EXPECT_EQ(document->mFrameNumber, 1u);
        EXPECT_EQ(pixel(first), (Rgba{255, 64, 0, 255})) << "frame 0, over its cleared target";
        EXPECT_EQ(pixel(second), (row.then == ZTPass::Build::READY ? Rgba{255, 0, 255, 255} : cleared));
        RenderFrame(document);
        EXPECT_EQ(pixel(first), (Rgba{0, 128, 0, 255})) << "frame 1";
    }
}


// A fragment text of the open back end whose every pixel takes that many sines, with a text of that many lines
// before them that the driver compiles at the program's first draw.
std::string LoopFragment(const std::string& backEnd, const std::string& ownText, int sines, int lines = 0)
{
    std::string body;
    for (int line = 0; line < lines; ++line)
        body += "    c += " + std::to_string(line % 97) + ".0 * c * 0.0;\n";
    body = "void main() {\n    float c = gl_FragCoord.x;\n" + body + "    for (int i = 0; i < " +
           std::to_string(sines) + "; i++) c = sin(c * 1.0001 + 0.5);\n";
    if (backEnd == "GL3")
        return "#version 150\nout vec4 fragColor;\n" + body + "    fragColor = vec4(c, 0.0, 0.0, 1.0);\n}\n";
    if (backEnd == "GL2")
        return body + "    gl_FragColor = vec4(c, 0.0, 0.0, 1.0);\n}\n";
    if (backEnd == "ES3")
        // ES links only stages of one version: the version of the document's own fragment text.
        return ownText.substr(0, ownText.find('\n')) +
               "\nprecision highp float;\nprecision highp int;\nout vec4 fragColor;\n" + body +
               "    fragColor = vec4(c, 0.0, 0.0, 1.0);\n}\n";
    // A medium-precision counter would not count that far.
    return "precision highp float;\nprecision highp int;\n" + body + "    gl_FragColor = vec4(c, 0.0, 0.0, 1.0);\n}\n";
}

// A pass whose frame takes longer than the frame bound is held back at once and reported, with the texts of
// its last program that drew in time as its way back; programs within the bound are never held back, with
// every core busy, nor for the driver's preparation of a long text at its first draw. Timed on the device
// where the back end has timer queries, by the wall clock less the driver's own work elsewhere.
TEST_P(RendererGL, APassOverTheFrameBoundIsHeldBackWithTheWayBackToItsLastProgramInTime)
{
    ZTDocument* document = MakeDocument();
    document->AddRenderPass();
    ZTPass* first = document->GetPasses()[0];
    ZTPass* second = document->GetPasses()[1];
    const std::string own = second->GetShaderStage(4)->GetShader()->mShaderResource->GetSource("");
    const std::string fast = LoopFragment(GetParam(), own, 1);
    const std::string slow = LoopFragment(GetParam(), own, 100000);
    const std::string prepared = LoopFragment(GetParam(), own, 1, 8000);
    const auto held = [&] { return std::vector<bool>{!first->IsEnabled(), !second->IsEnabled()}; };

    SetFragment(second, fast);
    mRenderer->mFrameBound = ZTShaderCompiler::kFrameBound;
    {
        const zt::test::BusyLoops busy;
        RenderFrame(document, 10);
    }
    EXPECT_EQ(held(), (std::vector<bool>{false, false})) << "with every core busy";
    // A text the driver takes long to prepare, and a bound of a fifth of a second.
    mRenderer->mFrameBound = std::chrono::milliseconds(200);
    SetFragment(second, prepared);
    RenderFrame(document, 2);
    EXPECT_EQ(held(), (std::vector<bool>{false, false})) << "a long text";
    EXPECT_TRUE(mRenderer->TakeSlowPasses().empty());

    // Sines enough for well over a second a frame.
    SetFragment(second, slow);
    RenderFrame(document);
    EXPECT_EQ(held(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(second->IsHeldSlow());
    EXPECT_TRUE(second->IsEnabledInProject());
    const std::vector<ZTRenderer::SlowPass> slowPasses = mRenderer->TakeSlowPasses();
    ASSERT_EQ(slowPasses.size(), 1u);
    EXPECT_EQ(slowPasses[0].mPass, second->GetSerial());
    EXPECT_GT(slowPasses[0].mNanoseconds, 200'000'000u);
    // Held back, it is not drawn again.
    RenderFrame(document);
    EXPECT_TRUE(mRenderer->TakeSlowPasses().empty());
    const std::optional<ZTPass::StageTexts> back = second->TakeWayBack();
    ASSERT_TRUE(back);
    EXPECT_EQ(*(*back)[4], prepared);
    // The texts before are the way back once the newest turned out slow too; then there is none.
    SetFragment(second, prepared);
    EXPECT_EQ(*(*second->TakeWayBack())[4], fast);
    SetFragment(second, fast);
    EXPECT_FALSE(second->TakeWayBack());

    second->SetEnabled(true);
    EXPECT_TRUE(second->IsEnabled()) << "turned on";
}

// The ES back ends read back through a framebuffer, the desktop ones the texture itself: the bytes and
// their rows must be the same.
class RendererReadBackGL : public RendererGL {
protected:
    // A pass drawing red, green, blue and a translucent colour between them into its corners, from the
    // bottom left, in the shading language of the open back end. The document's target holds floats, which
    // each read-back turns into bytes.
    Pixels DrawCorners()
    {
        const std::string key = mDevice->GetName();
        const std::string colour = "vec4 corner = gl_FragCoord.y < 32.0\n"
                                   "    ? (gl_FragCoord.x < 32.0 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0))\n"
                                   "    : (gl_FragCoord.x < 32.0 ? vec4(0.0, 0.0, 1.0, 1.0) : vec4(0.0, 0.5, 1.0, 0.25));\n";
        ZTDocument* document = MakeDocument();
        std::string text;
        if (key == "GL3") {
            text = "#version 150\nout vec4 fragColor;\nvoid main() {\n" + colour + "fragColor = corner;\n}\n";
        } else if (key == "ES3") {
            // ES links only stages of one version: the version of the document's own fragment text.
            const std::string own = document->GetPasses()[0]->GetShaderStage(4)->GetShader()->mShaderResource->GetSource("");
            text = own.substr(0, own.find('\n')) + "\nprecision mediump float;\nout vec4 fragColor;\nvoid main() {\n" +
                   colour + "fragColor = corner;\n}\n";
        } else {
            text = "precision mediump float;\nvoid main() {\n" + colour + "gl_FragColor = corner;\n}\n";
        }
        SetFragment(document->GetPasses()[0], text);
        RenderFrame(document, 2);
        EXPECT_EQ(document->GetPasses()[0]->GetBuild(), ZTPass::Build::READY) << key;
        return Read(document->GetMasterTexture());
    }
};

TEST_P(RendererReadBackGL, FourCornersReadBackAsOnGL3)
{
    const Pixels own = DrawCorners();
    ASSERT_EQ(own.mBytes.size(), static_cast<size_t>(kSize * kSize * 4));
    const struct {
        int x, y;
        uint8_t rgba[4];
    } corners[] = {{0, 0, {255, 0, 0, 255}}, {63, 0, {0, 255, 0, 255}}, {0, 63, {0, 0, 255, 255}}, {63, 63, {0, 128, 255, 64}}};
    for (const auto& corner : corners)
        EXPECT_EQ(std::vector<uint8_t>(own.At(corner.x, corner.y), own.At(corner.x, corner.y) + 4),
                  std::vector<uint8_t>(corner.rgba, corner.rgba + 4))
            << corner.x << "," << corner.y;

    TearDown();
    Open("GL3");
    const Pixels gl3 = DrawCorners();
    EXPECT_TRUE(own.mBytes == gl3.mBytes) << "the read-back differs from GL3's";
}

INSTANTIATE_TEST_SUITE_P(BackEnd, RendererReadBackGL, testing::Values("ES2", "ES3"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(BackEnd, RendererGL, testing::Values("ES2", "ES3", "GL2", "GL3"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
