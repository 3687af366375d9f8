#pragma once

// Shared by the texture-copy tests, compiled once per back end: one device and context for the whole
// test program (the copiers are singletons that outlive a test), textures, read-back, and the checks
// that the framework's copier and the application's copier both have to pass.
#include "v/gpu/gl/v_RenderContext_GL.h"
#include "v/gpu/gl/v_RenderDevice_GL.h"
#include "v/gpu/gl/v_Shader_GL.h"

#include "v/assets/resources/v_Resources.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace b = v::V_GL_NAMESPACE;

namespace copygl {

using namespace v::glc;
using Pixel = std::array<uint8_t, 4>;

inline const std::string kKey = b::backend::KEY;

inline b::PdrRenderContext*& Context()
{
    static b::PdrRenderContext* context = nullptr;
    return context;
}

inline b::PdrRenderDevice* Device()
{
    return static_cast<b::PdrRenderDevice*>(v::RenderDevice::GetDefaultRenderDevice(false));
}

// GLFW stays initialised to the end: terminating it unloads Mesa's driver, whose remaining allocations
// LeakSanitizer could then no longer attribute to a library.
class Environment : public testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        b::CheckAndRegisterRenderDevice(true);
        auto* device = static_cast<b::PdrRenderDevice*>(v::RenderDevice::CreateDefaultRenderDevice(b::backend::KEY));
        ASSERT_NE(device, nullptr);
        Context() = static_cast<b::PdrRenderContext*>(device->CreateRenderContext({}));
        ASSERT_NE(Context(), nullptr);
    }

    void TearDown() override
    {
        if (Context() && Context()->HasWindow()) {
            Context()->MakeNativeCurrent();
            b::glFinish();
        }
        delete Context();
        Context() = nullptr;
        v::RenderDevice::DestroyDefaultRenderDevice();
        glfwMakeContextCurrent(nullptr);
    }
};

// A texture on a resource of its own, sampled without filtering so that every pixel is exact.
struct Texture {
    Texture(int32_t width, int32_t height, v::TextureFormat format = v::TextureFormat::RGBA8, int32_t channels = 4)
        : mResource(v::GetObjectId(this), format, width, height, channels, 0)
    {
        mTexture.mSamplerState.minFilter = 0;
        mTexture.mSamplerState.magFilter = 0;
    }
    // Rows first to last; the first row is texture coordinate v = 0.
    void Fill(const std::vector<uint8_t>& bytes) { mResource.mData = bytes; }

    v::TextureResource mResource;
    v::Texture2D mTexture{&mResource};
};

inline std::vector<uint8_t> Solid(int32_t width, int32_t height, const Pixel& pixel)
{
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < width * height; ++i)
        bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    return bytes;
}

// The texture's pixels, the bottom row (clip y = -1) first, through the context's framebuffer.
inline std::vector<Pixel> ReadPixels(v::Texture2D& texture)
{
    b::PdrRenderContext* context = Context();
    v::RenderTarget target;
    target.SetColorTexture(0, &texture, true);
    v::RenderTarget* previous = context->mRenderTarget;
    context->mRenderTarget = &target;
    context->BindRenderTarget();
#if !defined(V_GL_API_ES2)
    b::glReadBuffer(GL_COLOR_ATTACHMENT0);
#endif
    std::vector<Pixel> pixels(static_cast<size_t>(texture.GetWidth() * texture.GetHeight()));
    b::glReadPixels(0, 0, texture.GetWidth(), texture.GetHeight(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    context->mRenderTarget = previous;
    return pixels;
}

inline bool Near(const Pixel& a, const Pixel& b, int tolerance)
{
    for (size_t i = 0; i < 4; ++i) {
        if (std::abs(int(a[i]) - int(b[i])) > tolerance)
            return false;
    }
    return true;
}

inline std::string Text(const Pixel& p)
{
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
           std::to_string(p[3]) + ")";
}

constexpr Pixel kRed = {255, 0, 0, 255};
constexpr Pixel kGreen = {0, 255, 0, 255};
constexpr Pixel kBlue = {0, 0, 255, 255};

// Without flip the destination repeats the source's rows; with flip it shows them upside down. The
// viewport and the current target are the caller's again afterwards.
template <class Copier>
void CheckCopyKeepsOrInvertsRows(Copier& copier)
{
    Texture source(4, 4);
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 4; ++y) {
        const Pixel row = {uint8_t(y * 60), uint8_t(255 - y * 60), uint8_t(y * 20), 255};
        const auto line = Solid(4, 1, row);
        bytes.insert(bytes.end(), line.begin(), line.end());
    }
    source.Fill(bytes);
    Texture destination(4, 4);
    b::PdrRenderContext* context = Context();
    const int32_t viewport[4] = {1, 2, 3, 4};
    std::copy(viewport, viewport + 4, context->mViewport);
    v::RenderTarget* before = context->mRenderTarget;

    for (const bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "flip" : "no flip");
        copier.Copy(&source.mTexture, &destination.mTexture, flip, nullptr, v::BlendState());
        EXPECT_EQ(std::vector<int32_t>(context->mViewport, context->mViewport + 4),
                  std::vector<int32_t>(viewport, viewport + 4));
        EXPECT_EQ(context->mRenderTarget, before);
        const auto pixels = ReadPixels(destination.mTexture);
        for (int y = 0; y < 4; ++y) {
            const int row = flip ? 3 - y : y;
            const Pixel expected = {uint8_t(row * 60), uint8_t(255 - row * 60), uint8_t(row * 20), 255};
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(pixels[size_t(y * 4 + x)], expected) << "at " << x << ", " << y;
        }
    }
}

// A source of half the destination's size drawn at offset 0 covers the central quarter; the rest keeps
// the clear colour, and the next plain copy covers everything again.
template <class Copier>
void CheckCopyAtFillsTheCentreQuarter(Copier& copier)
{
    Texture red(4, 4);
    red.Fill(Solid(4, 4, kRed));
    Texture green(4, 4);
    green.Fill(Solid(4, 4, kGreen));
    Texture destination(8, 8);
    b::PdrRenderContext* context = Context();
    const int32_t viewport[4] = {0, 0, 17, 19};
    std::copy(viewport, viewport + 4, context->mViewport);

    copier.Clear(&destination.mTexture, {0.0f, 0.0f, 1.0f, 1.0f});
    copier.CopyAt(&red.mTexture, &destination.mTexture, false, nullptr, v::BlendState(), {0.0f, 0.0f});
    EXPECT_EQ(std::vector<int32_t>(context->mViewport, context->mViewport + 4),
              std::vector<int32_t>(viewport, viewport + 4));
    auto pixels = ReadPixels(destination.mTexture);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            EXPECT_EQ(pixels[size_t(y * 8 + x)], inside ? kRed : kBlue) << "at " << x << ", " << y;
        }
    }

    copier.Copy(&green.mTexture, &destination.mTexture, false, nullptr, v::BlendState());
    pixels = ReadPixels(destination.mTexture);
    for (const Pixel& pixel : pixels)
        ASSERT_EQ(pixel, kGreen);
}

// NV12 planes of 8-bit values: luminance everywhere 0 but the first uploaded row, which is 128, and
// neutral chroma (128, 128). The first row converts to mid grey and, with flip, lands at the top.
template <class Copier>
void CheckNV12ToGrey(Copier& copier, const std::string& shaderId)
{
    std::unique_ptr<v::Shader> shader(v::Resources::GetInstance().CreateShader(shaderId));
    ASSERT_NE(shader, nullptr);
    Texture luminance(4, 4, v::TextureFormat::A8, 1);
    std::vector<uint8_t> y(16, 0);
    std::fill(y.begin(), y.begin() + 4, uint8_t(128));
    luminance.Fill(y);
    Texture chroma(2, 2, v::TextureFormat::LA8, 2);
    chroma.Fill(std::vector<uint8_t>(8, 128));
    ASSERT_TRUE(shader->SetTexture("texture1", &chroma.mTexture));
    Texture output(4, 4);

    const Pixel grey = {128, 128, 128, 255};
    for (const bool flip : {true, false}) {
        SCOPED_TRACE(flip ? "flip" : "no flip");
        copier.Copy(&luminance.mTexture, &output.mTexture, flip, shader.get(), v::BlendState());
        const auto pixels = ReadPixels(output.mTexture);
        const int greyRow = flip ? 3 : 0;
        for (int row = 0; row < 4; ++row) {
            const Pixel& p = pixels[size_t(row * 4 + 1)];
            if (row == greyRow)
                EXPECT_TRUE(Near(p, grey, 1)) << "row " << row << ": " << Text(p);
            else
                EXPECT_TRUE(Near(p, {0, 0, 0, 255}, 2)) << "row " << row << ": " << Text(p);
        }
    }
}

// The stages of one program as shader resource ids, vertex .. compute; empty for an absent stage.
struct Program {
    const char* mName;
    std::array<const char*, 6> mIds;
};

// Compiles and links each program from the texts the registry hands the running back end (or the texts
// of the given profile), skipping programs with stages the device lacks; gives the names of the skipped ones.
inline std::vector<std::string> CheckProgramsLink(const std::vector<Program>& programs, const std::string& profile = "")
{
    std::vector<std::string> skipped;
    b::PdrRenderDevice* device = Device();
    if (!device) {
        ADD_FAILURE() << "no render device";
        return skipped;
    }
    const v::RenderDeviceCapabilities& caps = device->mCapabilities;
    for (const Program& program : programs) {
        SCOPED_TRACE(program.mName);
        const auto& ids = program.mIds;
        if (((ids[1][0] || ids[2][0]) && !caps.SHADER_TESSELLATION) || (ids[3][0] && !caps.SHADER_GEOMETRY) ||
            (ids[5][0] && !caps.SHADER_COMPUTE)) {
            skipped.push_back(program.mName);
            continue;
        }
        std::string sources[6];
        std::string logs[6];
        std::string programLog;
        for (size_t i = 0; i < 6; ++i) {
            if (!ids[i][0])
                continue;
            std::string text = v::Resources::GetInstance().GetShaderSource(ids[i], profile);
            EXPECT_FALSE(text.empty()) << ids[i];
            // As the compile step does for compute stages: the work-group size right after "#version".
            if (i == 5) {
                const size_t end = text.find('\n', text.find("#version"));
                if (end != std::string::npos)
                    text.insert(end + 1, "#define LOCAL_SIZE_X 1\n#define LOCAL_SIZE_Y 1\n#define LOCAL_SIZE_Z 1\n");
            }
            sources[i] = b::PrepareShaderSource(text);
        }
        // A compute stage is a program of its own.
        const bool linked = ids[5][0] ? device->CompileShader(5, sources[5], logs[5])
                                      : device->CompileProgram(sources, logs, programLog);
        std::string all = programLog;
        for (size_t i = 0; i < 6; ++i) {
            if (!logs[i].empty())
                all += "\n[" + std::string(ids[i]) + "] " + logs[i];
        }
        EXPECT_TRUE(linked) << all;
    }
    return skipped;
}

} // namespace copygl
