// Every stock project on the four back ends, one process per quarter of the examples: each loads,
// compiles and draws a picture of its own (not the template picture its stages show when the project
// holds no text for the back end); GL2, ES3 and ES2 draw the picture GL3 draws from the same inputs; and
// no back end reports a GL error during an example's first sixty frames.
#include "tests/support/TestIdentity.h"
#include "tests/src/project/PassCompileSupport.h"
#include "tests/src/project/StockProjectsSupport.h"
#include "document/ZTComputePass.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "document/ZTShaderStage.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterTexture.h"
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
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include "tests/support/GlfwTestEnvironment.h"
#include <gtest/gtest.h>

#include <Poco/Format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const testing::Environment* const sGlfw = testing::AddGlobalTestEnvironment(new zt::test::GlfwEnvironment<>);

ZTDocument* sCurrentDocument = nullptr;

ZTDocument* CurrentDocument()
{
    return sCurrentDocument;
}

// Small, so that llvmpipe draws all of them quickly, and wide enough that one cell of a pixel sprite
// still covers several pixels.
constexpr int kWidth = 128;
constexpr int kHeight = 72;
constexpr uint64_t kComputeSlot = 5;
// Sixty frames a second on a clock that moves only when told to.
constexpr int kFrameCount = 60;
constexpr double kFrameStep = 1000.0 / kFrameCount;
// The frames at which an example is held against its template: 0, 250, 500 and 750 ms.
constexpr int kTemplateEvery = 15;
constexpr int kTemplateChecks = 4;
// Two back ends draw the same picture when the mean difference is at most 1 of 255 and at most 1 % of
// the pixels are off by more than 8.
constexpr double kMeanTolerance = 1.0;
constexpr int kPixelTolerance = 8;
constexpr double kOffShareTolerance = 0.01;
// Where pictures must agree pixel by pixel, as in the pixel tests: within 2 of 255.
constexpr int kPointTolerance = 2;

struct BackEnd {
    const char* key;
    bool (*registerBackEnd)(bool);
    bool compute;
};

// GL3 first: the others are held against its pictures.
const BackEnd kBackEnds[] = {
    {"GL3", &v::gl3::CheckAndRegisterRenderDevice, true},
    {"GL2", &v::gl2::CheckAndRegisterRenderDevice, false},
    {"ES3", &v::es3::CheckAndRegisterRenderDevice, true},
    {"ES2", &v::es2::CheckAndRegisterRenderDevice, false},
};
constexpr size_t kBackEndCount = std::size(kBackEnds);

// GL2 and ES2 run no compute passes: there these examples show their empty canvas, not GL3's picture.
const std::set<std::string> kComputeExamples = {"ZT - Compute Mandelbrot.ztproj"};

// Examples whose GL2 text is written by hand, which no translation keeps in step with GL3's: they agree with
// GL3 at every pixel, so that one cell of a sprite read wrong shows.
const std::set<std::string> kHandWrittenExamples = {"TMPL - Shader Tutorial.ztproj", "LC - Dither.ztproj",
                                                    "SB - 045 - Pixel Sprite.ztproj"};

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

// The parameters of the document, its passes and their stages.
std::vector<ZTParameter*> AllParameters(ZTDocument* document)
{
    std::vector<ZTParameter*> all;
    const auto add = [&all](const auto& parameters) {
        for (ZTParameter* parameter : parameters)
            all.push_back(parameter);
    };
    add(document->GetParameters());
    for (ZTPass* pass : document->GetPasses()) {
        add(pass->GetParameters());
        for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot)
            if (ZTShaderStage* stage = pass->GetShaderStage(slot))
                add(stage->GetParameters());
    }
    return all;
}

// Every texture an outside input fills (audio, MIDI, gamepad, video, picture) holds the same bytes on
// each back end: none of them is left empty, which reads 0 in every component whatever the shader reads.
void FillInputTextures(ZTDocument* document)
{
    static const std::set<int> kInputs = {ZTParameter::AUDIO_SPECTRUM_FULL, ZTParameter::INPUT_MIDI_CHANNEL,
                                          ZTParameter::INPUT_GAMEPAD_RAW,   ZTParameter::CONSTANT_AVPLAYER,
                                          ZTParameter::CONSTANT_TEXTURE_2D, ZTParameter::SHARED};
    for (ZTParameter* parameter : AllParameters(document)) {
        auto* input = dynamic_cast<ZTParameterTexture2D*>(parameter);
        auto* texture = input && kInputs.count(parameter->GetType()) ? dynamic_cast<v::Texture2D*>(input->GetTexture())
                                                                      : nullptr;
        v::TextureResource* resource = texture ? texture->mResource.Get() : nullptr;
        if (!resource || resource->mData.empty())
            continue;
        std::vector<uint8_t> pattern(resource->mData.size());
        for (size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = static_cast<uint8_t>(37 + 89 * i);
        resource->SetData(pattern.data(), pattern.size(), false);
    }
}

struct Difference {
    double mean = 0.0;
    double offShare = 0.0;
    int largest = 0;
    bool Within(bool pointByPoint) const
    {
        return pointByPoint ? largest <= kPointTolerance : mean <= kMeanTolerance && offShare <= kOffShareTolerance;
    }
};

Difference Compare(const Pixels& a, const Pixels& b)
{
    uint64_t sum = 0;
    uint64_t off = 0;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int pixel = 0;
        for (size_t c = 0; c < 4; ++c) {
            const int d = std::abs(int(a[i][c]) - int(b[i][c]));
            sum += static_cast<uint64_t>(d);
            pixel = std::max(pixel, d);
        }
        off += pixel > kPixelTolerance ? 1 : 0;
        largest = std::max(largest, pixel);
    }
    return {double(sum) / double(a.size() * 4), double(off) / double(a.size()), largest};
}

// GL3's picture beside another back end's, top row first, kept beside the test program; its path.
std::string SaveSideBySide(const Pixels& reference, const Pixels& other, const std::string& name)
{
    std::vector<uint8_t> rgb(size_t(2 * kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < 2 * kWidth; ++x) {
            const Pixels& source = x < kWidth ? reference : other;
            const auto& pixel = source[size_t(kHeight - 1 - y) * kWidth + size_t(x % kWidth)];
            std::copy(pixel.begin(), pixel.begin() + 3, rgb.begin() + (size_t(y) * 2 * kWidth + x) * 3);
        }
    std::unique_ptr<Poco::Buffer<char>> png(v::EncodePNG(rgb.data(), 2 * kWidth, kHeight, 3));
    const std::string path = (std::filesystem::current_path() / name).string();
    std::ofstream out(path, std::ios::binary);
    if (png)
        out.write(png->begin(), std::streamsize(png->size()));
    return png && out ? path : "";
}

class StockProjectsGL : public testing::Test {
protected:
    void SetUp() override
    {
        v::SetClockSource(&mClock);
        for (const BackEnd& backEnd : kBackEnds)
            ASSERT_TRUE(backEnd.registerBackEnd(true)) << backEnd.key;
    }

    void TearDown() override
    {
        Stop();
        v::SetClockSource(nullptr);
    }

    void Start(const std::string& key)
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
        mReadPixels = reinterpret_cast<ReadPixelsFunction>(glfwGetProcAddress("glReadPixels"));
        mGetError = reinterpret_cast<GetErrorFunction>(glfwGetProcAddress("glGetError"));
        ASSERT_TRUE(mReadPixels && mGetError);
        mReadBuffer = nullptr;
        if (key != "ES2") {
            mReadBuffer = reinterpret_cast<ReadBufferFunction>(glfwGetProcAddress("glReadBuffer"));
            ASSERT_NE(mReadBuffer, nullptr);
        }
    }

    void Stop()
    {
        ZTParameter::SetCurrentDocumentSource(nullptr);
        mRenderer.reset();
        mContext.reset();
        v::RenderDevice::DestroyDefaultRenderDevice();
        glfwMakeContextCurrent(nullptr);
        mApp.reset();
        mDevice = nullptr;
    }

    // The errors GL has recorded since the last call, each named with where it was found.
    void CollectErrors(const std::string& where, std::vector<std::string>& errors)
    {
        for (unsigned error = mGetError(); error != 0; error = mGetError())
            errors.push_back(where + Poco::format(": GL error 0x%04X", error));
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

    void Render(ZTDocument* document)
    {
        sCurrentDocument = document;
        mRenderer->Render(mContext.get(), document);
        sCurrentDocument = nullptr;
    }

    std::unique_ptr<ZTDocument> Load(const std::string& key)
    {
        const auto [data, size] = FindStockProject(key);
        if (!data)
            return nullptr;
        auto documents = ZTLoader::LoadXML(v::InflateData(data, size));
        if (documents.size() != 1)
            return nullptr;
        ZTDocument* document = documents.front().get();
        document->SetSize(kWidth, kHeight);
        // A compute pass's groups cover the small picture as they cover the example's own: those of its own
        // size would run many times over, returning at once outside the picture.
        for (ZTPass* pass : document->GetPasses())
            if (auto* compute = dynamic_cast<ZTComputePass*>(pass)) {
                const glm::ivec3 threads = glm::max(compute->GetThreads(), glm::ivec3(1));
                compute->SetGroups({(kWidth + threads.x - 1) / threads.x, (kHeight + threads.y - 1) / threads.y, 1});
            }
        return std::move(documents.front());
    }

    // Runs one example for its first sixty frames on the back end that is current, its inputs filled and
    // its clock driven; every GL error is collected. On the way the example is held against itself with
    // the templates' texts at the same times (some build their picture over frames, so a few are
    // allowed). Returns the last frame's picture.
    Pixels RunExample(const std::string& key, std::vector<std::string>& errors)
    {
        mClock.SetMilliseconds(0.0);
        std::unique_ptr<ZTDocument> example = Load(key);
        std::unique_ptr<ZTDocument> fallback = Load(key);
        if (!example || !fallback) {
            ADD_FAILURE() << "does not load";
            return {};
        }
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
        CollectErrors("compiling", errors);

        int spread = 0;
        int difference = 0;
        Pixels pixels;
        for (int frame = 0; frame < kFrameCount; ++frame) {
            mClock.SetMilliseconds(kFrameStep * frame);
            FillInputTextures(example.get());
            Render(example.get());
            CollectErrors("frame " + std::to_string(frame), errors);
            const bool ownPictureOpen = difference <= 24 || (runsAll && spread <= 8);
            if (frame % kTemplateEvery != 0 || frame / kTemplateEvery >= kTemplateChecks || !ownPictureOpen)
                continue;
            pixels = ReadMaster(example.get());
            Render(fallback.get());
            const Pixels templatePixels = ReadMaster(fallback.get());
            CollectErrors("template at frame " + std::to_string(frame), errors);
            for (size_t i = 0; i < pixels.size(); ++i) {
                for (size_t c = 0; c < 3; ++c) {
                    spread = std::max(spread, std::abs(int(pixels[i][c]) - int(pixels[0][c])));
                    difference = std::max(difference, std::abs(int(pixels[i][c]) - int(templatePixels[i][c])));
                }
            }
        }
        EXPECT_EQ(runsAll, mDevice->mCapabilities.SHADER_COMPUTE || !kComputeExamples.count(key))
            << "every example with a compute pass is named as such";
        EXPECT_GT(difference, 24) << "the template's picture";
        if (runsAll) {
            EXPECT_GT(spread, 8) << "a single colour";
        }
        pixels = ReadMaster(example.get());
        CollectErrors("reading the picture", errors);
        return pixels;
    }

    // Each example of the part on every back end, then each back end's pictures against GL3's.
    void CheckPart(size_t part, size_t parts)
    {
        const std::vector<std::string> all = StockProjectKeys();
        ASSERT_EQ(all.size(), 101u);
        const std::vector<std::string> keys(all.begin() + std::ptrdiff_t(part * all.size() / parts),
                                            all.begin() + std::ptrdiff_t((part + 1) * all.size() / parts));
        std::map<std::string, std::array<Pixels, kBackEndCount>> pictures;
        for (size_t b = 0; b < kBackEndCount; ++b) {
            Start(kBackEnds[b].key);
            ASSERT_EQ(mDevice->mCapabilities.SHADER_COMPUTE, kBackEnds[b].compute) << kBackEnds[b].key;
            for (const std::string& key : keys) {
                SCOPED_TRACE(key + " on " + kBackEnds[b].key);
                std::vector<std::string> errors;
                pictures[key][b] = RunExample(key, errors);
                EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
            }
            Stop();
        }

        for (const std::string& key : keys) {
            const Pixels& reference = pictures[key][0];
            for (size_t b = 1; b < kBackEndCount; ++b) {
                const Pixels& other = pictures[key][b];
                if (reference.empty() || other.empty())
                    continue;
                if (!kBackEnds[b].compute && kComputeExamples.count(key))
                    continue;
                const Difference d = Compare(reference, other);
                if (d.Within(kHandWrittenExamples.count(key) != 0))
                    continue;
                const std::string name = std::string("stock-") + kBackEnds[b].key + "-" + key.substr(0, key.find('.'));
                const std::string saved = SaveSideBySide(reference, other, name + ".png");
                ADD_FAILURE() << key << " on " << kBackEnds[b].key << " against GL3: mean difference " << d.mean
                              << " of 255, " << 100.0 * d.offShare << " % of pixels off by more than "
                              << kPixelTolerance << ", " << d.largest << " at most (" << saved << ")";
            }
        }
    }

    using ReadPixelsFunction = void (*)(int, int, int, int, unsigned, unsigned, void*);
    using ReadBufferFunction = void (*)(unsigned);
    using GetErrorFunction = unsigned (*)();

    v::ManualClock mClock;
    std::unique_ptr<v::App> mApp;
    v::RenderDevice* mDevice = nullptr;
    std::unique_ptr<v::RenderContext> mContext;
    std::unique_ptr<ZTRenderer> mRenderer;
    ReadPixelsFunction mReadPixels = nullptr;
    ReadBufferFunction mReadBuffer = nullptr;
    GetErrorFunction mGetError = nullptr;
};

// One suite, and so one process that CTest can run beside the others, per quarter of the examples.
class StockProjectsGLPart1 : public StockProjectsGL {};
class StockProjectsGLPart2 : public StockProjectsGL {};
class StockProjectsGLPart3 : public StockProjectsGL {};
class StockProjectsGLPart4 : public StockProjectsGL {};

TEST_F(StockProjectsGLPart1, EachExampleDrawsItsOwnPictureAsGL3DoesWithoutGLErrors)
{
    CheckPart(0, 4);
}

TEST_F(StockProjectsGLPart2, EachExampleDrawsItsOwnPictureAsGL3DoesWithoutGLErrors)
{
    CheckPart(1, 4);
}

TEST_F(StockProjectsGLPart3, EachExampleDrawsItsOwnPictureAsGL3DoesWithoutGLErrors)
{
    CheckPart(2, 4);
}

TEST_F(StockProjectsGLPart4, EachExampleDrawsItsOwnPictureAsGL3DoesWithoutGLErrors)
{
    CheckPart(3, 4);
}

} // namespace
