// Compiled once per back end: render contexts, shaders, textures, state cache, render targets, draw and
// dispatch on Mesa under Xvfb.
#include "tests/v/gpu/gl/GLRecorder.h"
#include "tests/support/BusyLoops.h"
#include "tests/support/LogCapture.h"

#include "v/gpu/gl/v_DrawTimer_GL.h"
#include "v/gpu/gl/v_RenderDevice_GL.h"

#include "v/app/native/v_Display_GLFW.h"
#include "v/gpu/buffers/v_Buffer.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gpu/buffers/v_VertexFormat.h"
#include "tests/support/GlfwTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace b = v::V_GL_NAMESPACE;
using namespace v::glc;

// Suite names carry the back end, so the four builds of this file list apart.
#define V_CAT2(a, c) a##_##c
#define V_CAT(a, c) V_CAT2(a, c)
#define DrawGL V_CAT(DrawGL, V_GL_NAMESPACE)
#define ShaderSourceGL V_CAT(ShaderSourceGL, V_GL_NAMESPACE)

namespace {

// A test draw of the quad over a tile of a target.
v::ShaderCompileContext::Tile QuadTile(int32_t width, int32_t height, int32_t targetWidth, int32_t targetHeight,
                                       v::TextureFormat format)
{
    v::ShaderCompileContext::Tile tile;
    tile.mWidth = width;
    tile.mHeight = height;
    tile.mTargetWidth = targetWidth;
    tile.mTargetHeight = targetHeight;
    tile.mFormat = format;
    return tile;
}

// ES2 reads the GL2 text of a shader.
const std::string kProfile = std::string(b::backend::KEY) == "ES2" ? "GL2" : b::backend::KEY;

#if defined(V_GL_API_GL3)
const char* const kVertex = "#version 330 core\nin vec2 aPos;\nvoid main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n";
const char* const kFragment = "#version 330 core\nuniform vec4 uColor;\nuniform sampler2D uTex;\nout vec4 oColor;\n"
                              "void main() { oColor = uColor * texture(uTex, vec2(0.5)); }\n";
const char* const kComputeSource =
    "#version 430\nlayout(local_size_x = 1, local_size_y = 1) in;\n"
    "layout(rgba8, binding = 0) uniform writeonly image2D uImage;\n"
    "layout(std430, binding = 3) buffer Out { uint uValue[]; };\n"
    "void main() { imageStore(uImage, ivec2(gl_GlobalInvocationID.xy), vec4(0.0, 1.0, 0.0, 1.0)); uValue[0] = 7u; }\n";
#elif defined(V_GL_API_ES3)
const char* const kVertex = "#version 300 es\nin vec2 aPos;\nvoid main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n";
const char* const kFragment = "#version 300 es\nprecision mediump float;\nuniform vec4 uColor;\n"
                              "uniform sampler2D uTex;\nout vec4 oColor;\n"
                              "void main() { oColor = uColor * texture(uTex, vec2(0.5)); }\n";
const char* const kComputeSource =
    "#version 310 es\nlayout(local_size_x = 1, local_size_y = 1) in;\n"
    "layout(rgba8, binding = 0) uniform writeonly highp image2D uImage;\n"
    "layout(std430, binding = 3) buffer Out { uint uValue[]; };\n"
    "void main() { imageStore(uImage, ivec2(gl_GlobalInvocationID.xy), vec4(0.0, 1.0, 0.0, 1.0)); uValue[0] = 7u; }\n";
#else
const char* const kVertex = "attribute vec2 aPos;\nvoid main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n";
const char* const kFragment = "#ifdef GL_ES\nprecision mediump float;\n#endif\nuniform vec4 uColor;\n"
                              "uniform sampler2D uTex;\n"
                              "void main() { gl_FragColor = uColor * texture2D(uTex, vec2(0.5)); }\n";
const char* const kComputeSource = "";
#endif

// A vertex stage that takes the renderer's quad, as a tile draw gives it, and a fragment stage of about 100 us
// a pixel on llvmpipe: a 64x64 tile of it takes hundreds of milliseconds.
#if defined(V_GL_API_GL3)
const char* const kQuadVertex = "#version 330 core\nin vec2 a_position;\n"
                                "void main() { gl_Position = vec4(a_position, 0.0, 1.0); }\n";
const char* const kSlowFragment = "#version 330 core\nout vec4 oColor;\nvoid main() { float s = 0.0; "
                                  "for (int i = 0; i < 30000; i++) { s = sin(s + gl_FragCoord.x); } oColor = vec4(s); }\n";
#elif defined(V_GL_API_ES3)
const char* const kQuadVertex = "#version 300 es\nin vec2 a_position;\n"
                                "void main() { gl_Position = vec4(a_position, 0.0, 1.0); }\n";
const char* const kSlowFragment = "#version 300 es\nprecision highp float;\nprecision highp int;\nout vec4 oColor;\n"
                                  "void main() { float s = 0.0; for (int i = 0; i < 30000; i++) { s = sin(s + "
                                  "gl_FragCoord.x); } oColor = vec4(s); }\n";
#else
const char* const kQuadVertex = "attribute vec2 a_position;\nvoid main() { gl_Position = vec4(a_position, 0.0, 1.0); }\n";
const char* const kSlowFragment = "#ifdef GL_ES\nprecision highp float;\nprecision highp int;\n#endif\nvoid main() { "
                                  "float s = 0.0; for (int i = 0; i < 30000; i++) { s = sin(s + gl_FragCoord.x); } "
                                  "gl_FragColor = vec4(s); }\n";
#endif

// A vertex output and a fragment input of the same name and different types: each compiles, the two
// do not link.
#if defined(V_GL_API_GL3)
const char* const kMismatchedVertex = "#version 330 core\nin vec2 aPos;\nout vec2 vValue;\n"
                                      "void main() { vValue = aPos; gl_Position = vec4(aPos, 0.0, 1.0); }\n";
const char* const kMismatchedFragment =
    "#version 330 core\nin vec3 vValue;\nout vec4 oColor;\nvoid main() { oColor = vec4(vValue, 1.0); }\n";
#elif defined(V_GL_API_ES3)
const char* const kMismatchedVertex = "#version 300 es\nin vec2 aPos;\nout vec2 vValue;\n"
                                      "void main() { vValue = aPos; gl_Position = vec4(aPos, 0.0, 1.0); }\n";
const char* const kMismatchedFragment = "#version 300 es\nprecision mediump float;\nin vec3 vValue;\nout vec4 oColor;\n"
                                        "void main() { oColor = vec4(vValue, 1.0); }\n";
#else
const char* const kMismatchedVertex = "attribute vec2 aPos;\nvarying vec2 vValue;\n"
                                      "void main() { vValue = aPos; gl_Position = vec4(aPos, 0.0, 1.0); }\n";
const char* const kMismatchedFragment = "#ifdef GL_ES\nprecision mediump float;\n#endif\nvarying vec3 vValue;\n"
                                        "void main() { gl_FragColor = vec4(vValue, 1.0); }\n";
#endif

#if defined(V_GL_API_GL2)
#define V_FB(n) n##EXT
#else
#define V_FB(n) n
#endif

// GLFW stays initialised to the end: terminating it unloads Mesa's driver, whose remaining allocations
// LeakSanitizer could then no longer attribute to a library.
const testing::Environment* const sGlfw =
    testing::AddGlobalTestEnvironment(new zt::test::GlfwEnvironment<b::CheckAndRegisterRenderDevice>);

using Pixel = std::array<uint8_t, 4>;

class DrawGL : public testing::Test {
protected:
    void SetUp() override
    {
        mDevice = static_cast<b::PdrRenderDevice*>(v::RenderDevice::CreateDefaultRenderDevice(b::backend::KEY));
        ASSERT_NE(mDevice, nullptr);
        mContext.reset(static_cast<b::PdrRenderContext*>(mDevice->CreateRenderContext({})));
        ASSERT_NE(mContext, nullptr);
    }

    void TearDown() override
    {
        recorder::Stop();
        // Mesa's worker threads are idle before anything goes away; LeakSanitizer's exit scan has
        // been seen to crash on threads still busy with a frame.
        if (mContext && mContext->HasWindow()) {
            mContext->MakeNativeCurrent();
            b::glFinish();
        }
        for (const std::string& id : mShaderIds)
            v::Resources::GetInstance().RemoveResource(id);
        mContext.reset();
        v::RenderDevice::DestroyDefaultRenderDevice();
        glfwMakeContextCurrent(nullptr);
    }

    v::ShaderResource* MakeShader(const std::string& id, v::ShaderStage::Type type, const std::string& source)
    {
        v::Resources& resources = v::Resources::GetInstance();
        resources.CreateShaderResource(id, type);
        resources.SetShaderSource(id, source, kProfile);
        mShaderIds.push_back(id);
        return resources.GetShaderResource(id);
    }

    // A program of kVertex and kFragment drawing one triangle over the centre of the target.
    struct Scene {
        v::ShaderResource* mVertexResource;
        v::ShaderResource* mFragmentResource;
        std::unique_ptr<v::Shader> mVertex;
        std::unique_ptr<v::Shader> mFragment;
        v::TextureResource mWhite{"white", v::TextureFormat::RGBA8, 1, 1, 4, 0};
        v::Texture2D mWhiteTexture{&mWhite};
        v::VertexFormat mFormat;
        v::VertexBuffer mVertices{3, 8, v::BUFFER_USAGE_STATIC};
        v::DrawState mState;

        void SetColor(float r, float g, float b, float a)
        {
            const float color[4] = {r, g, b, a};
            v::ShaderParameter* p = mFragment->mParameters.at("uColor").get();
            std::memcpy(p->mValue.data(), color, sizeof(color));
        }
    };

    // A second scene needs resources of another name.
    std::unique_ptr<Scene> MakeScene(const std::string& name = "")
    {
        auto scene = std::make_unique<Scene>();
        scene->mVertexResource = MakeShader(name + "vs", v::ShaderStage::VERTEX, kVertex);
        scene->mFragmentResource = MakeShader(name + "fs", v::ShaderStage::FRAGMENT, kFragment);
        scene->mFragmentResource->AddParameter("uColor", "uColor", v::ShaderParameter::FLOAT4, 1);
        scene->mFragmentResource->AddParameter("uTex", "uTex", v::ShaderParameter::SAMPLER, 1);
        scene->mVertex = std::make_unique<v::Shader>(scene->mVertexResource);
        scene->mFragment = std::make_unique<v::Shader>(scene->mFragmentResource);
        scene->mWhite.mData = {255, 255, 255, 255};
        scene->mFragment->mParameters.at("uTex")->mTexture.Set(&scene->mWhiteTexture);
        scene->SetColor(1.0f, 0.0f, 0.0f, 1.0f);
        scene->mFormat.AddAttribute("aPos", v::VAT_FLOAT2, 0);
        const float positions[6] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.0f, 0.5f};
        std::memcpy(scene->mVertices.Lock(v::Buffer::LOCK_WRITE), positions, sizeof(positions));
        scene->mVertices.Unlock();
        scene->mState.mVertexFormat = &scene->mFormat;
        scene->mState.mShaders[0] = scene->mVertex.get();
        scene->mState.mShaders[4] = scene->mFragment.get();
        scene->mState.mVertexBuffers[0] = &scene->mVertices;
        return scene;
    }

    // Reads one pixel of the context's bound render target, x and y in GL's bottom-up order.
    Pixel ReadPixel(int x, int y)
    {
#if !defined(V_GL_API_ES2)
        b::glReadBuffer(GL_COLOR_ATTACHMENT0);
#endif
        Pixel pixel{};
        b::glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return pixel;
    }

#if !defined(V_GL_API_ES2)
    // The first bytes of a GL buffer, read back without mapping (immutable storage is not mappable here).
    std::vector<uint8_t> ReadBuffer(GLuint name, size_t size)
    {
        std::vector<uint8_t> bytes(size, 0);
        b::glBindBuffer(GL_ARRAY_BUFFER, name);
#if defined(V_GL_API_ES3)
        if (const void* mapped = b::glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(size), GL_MAP_READ_BIT)) {
            std::memcpy(bytes.data(), mapped, size);
            b::glUnmapBuffer(GL_ARRAY_BUFFER);
        }
#else
        b::glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(size), bytes.data());
#endif
        return bytes;
    }
#endif

    // The recorded calls without the sRGB switch-off that every framebuffer bind sends on desktop GL.
    static std::vector<std::string> Calls()
    {
        std::vector<std::string> calls = recorder::sCalls;
        const std::string srgb = "glDisable(" + std::to_string(GL_FRAMEBUFFER_SRGB) + ")";
        calls.erase(std::remove(calls.begin(), calls.end(), srgb), calls.end());
        return calls;
    }

    static bool Has(const std::string& prefix)
    {
        for (const std::string& call : Calls()) {
            if (call.compare(0, prefix.size(), prefix) == 0)
                return true;
        }
        return false;
    }

    const v::RenderDeviceCapabilities& mCapabilities() const { return mDevice->mCapabilities; }

    b::PdrRenderDevice* mDevice = nullptr;
    std::unique_ptr<b::PdrRenderContext> mContext;
    std::vector<std::string> mShaderIds;
};

// A 16x16 RGBA8 target that the context draws into while it lives.
class SmallTarget {
public:
    explicit SmallTarget(b::PdrRenderContext& context)
        : mContext(context), mColor("target", v::TextureFormat::RGBA8, kSide, kSide, 4, 0), mTexture(&mColor)
    {
        mTarget.SetColorTexture(0, &mTexture, true);
        context.mRenderTarget = &mTarget;
        context.mViewport[2] = kSide;
        context.mViewport[3] = kSide;
    }
    SmallTarget(const SmallTarget&) = delete;
    SmallTarget& operator=(const SmallTarget&) = delete;
    ~SmallTarget() { mContext.mRenderTarget = nullptr; }

private:
    static constexpr int32_t kSide = 16;
    b::PdrRenderContext& mContext;
    v::TextureResource mColor;
    v::Texture2D mTexture;
    v::RenderTarget mTarget;
};

TEST_F(DrawGL, ContextIsRegisteredCurrentAndOwnsAWindow)
{
    EXPECT_EQ(v::RenderContext::GetCurrent(), mContext.get());
    EXPECT_EQ(glfwGetCurrentContext(), mContext->mNativeContext->mWindow);
    EXPECT_EQ(mContext->mProperties.at("window").convert<Poco::Int64>(),
              reinterpret_cast<intptr_t>(mContext->mNativeContext->mWindow));
    EXPECT_EQ(mDevice->mRenderContexts, (std::list<v::RenderContext*>{mContext.get()}));
    GLint alignment = 0;
    b::glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    b::glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    GLint blend[4] = {};
    b::glGetIntegerv(GL_BLEND_SRC_RGB, &blend[0]);
    b::glGetIntegerv(GL_BLEND_DST_RGB, &blend[1]);
    b::glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend[2]);
    b::glGetIntegerv(GL_BLEND_DST_ALPHA, &blend[3]);
    EXPECT_EQ(std::vector<GLint>(blend, blend + 4),
              (std::vector<GLint>{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));

    // Destroying it unregisters it, keeps another context current and never leaves a dead current one.
    std::unique_ptr<b::PdrRenderContext> second(static_cast<b::PdrRenderContext*>(mDevice->CreateRenderContext({})));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(mDevice->mRenderContexts.size(), 2u);
    GLFWwindow* secondWindow = second->mNativeContext->mWindow;
    mContext->MakeCurrent();
    second.reset();
    EXPECT_EQ(mDevice->mRenderContexts.size(), 1u);
    EXPECT_EQ(v::RenderContext::GetCurrent(), mContext.get());
    EXPECT_EQ(glfwGetCurrentContext(), mContext->mNativeContext->mWindow);
    EXPECT_NE(glfwGetCurrentContext(), secondWindow);
    second.reset(static_cast<b::PdrRenderContext*>(mDevice->CreateRenderContext({})));
    second.reset();
    EXPECT_EQ(v::RenderContext::GetCurrent(), nullptr);

    // A window GLFW cannot make is refused: no context comes back and none is registered.
    // Stereo is a hard constraint that no configuration of the X server here meets.
    glfwWindowHint(GLFW_STEREO, GLFW_TRUE);
    std::unique_ptr<v::RenderContext> refused(mDevice->CreateRenderContext({}));
    glfwWindowHint(GLFW_STEREO, GLFW_FALSE);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(mDevice->mRenderContexts.size(), 1u);
    EXPECT_EQ(v::RenderContext::GetCurrent(), nullptr);
}

TEST_F(DrawGL, TriangleIntoRenderTargetReadsBackItsColourAndTheClearColour)
{
    auto scene = MakeScene();
    v::TextureResource color("target", v::TextureFormat::RGBA8, 64, 64, 4, v::TextureResource::USAGE_IMMUTABLE_STORAGE);
    v::Texture2D colorTexture(&color);
    v::RenderTarget target;
    target.SetColorTexture(0, &colorTexture, true);

    mContext->PushRenderTarget(&target);
    mContext->mViewport[2] = 64;
    mContext->mViewport[3] = 64;
    v::ClearState clear;
    clear.mColor = {0.0f, 0.0f, 1.0f, 1.0f};
    ASSERT_TRUE(mContext->BeginFrame());
    mContext->Clear(clear);
    mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &scene->mState, 1);
    EXPECT_EQ(mContext->mVertexCount, 3u);
    EXPECT_EQ(mContext->mDrawCount, 2u);

    EXPECT_EQ(ReadPixel(32, 32), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(0, 0), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(ReadPixel(63, 63), (Pixel{0, 0, 255, 255}));
    {
        std::unique_ptr<Poco::Buffer<char>> pixels(mContext->ReadTexture(&color));
        ASSERT_NE(pixels, nullptr);
        ASSERT_EQ(pixels->size(), 64u * 64u * 4u);
        // Rows come top first: the centre column of the first row is the clear colour, of the middle red.
        const auto* bytes = reinterpret_cast<const uint8_t*>(pixels->begin());
        EXPECT_EQ(bytes[32 * 4 + 2], 255);
        EXPECT_EQ(bytes[(32 * 64 + 32) * 4], 255);
    }
    mContext->EndFrame();
    mContext->PopRenderTarget();
    EXPECT_EQ(mContext->mRenderTarget, nullptr);
}

TEST_F(DrawGL, RepeatedDrawIssuesNoRedundantStateAndBlendFactorsWaitForBlending)
{
    auto scene = MakeScene();
    const SmallTarget target(*mContext);
    mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &scene->mState, 1);

    recorder::Start();
    mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &scene->mState, 1);
    for (const char* redundant : {"glUseProgram(", "glBindBuffer(", "glBindTexture(", "glUniform", "glEnable(",
                                  "glDisable(", "glEnableVertexAttribArray(", "glDisableVertexAttribArray(",
                                  "glBlendFuncSeparate(", "glViewport(", "glBindFramebuffer", "glBufferData(",
                                  "glActiveTexture(", "glColorMask(", "glDepthMask("})
        EXPECT_FALSE(Has(redundant)) << redundant;
    EXPECT_TRUE(Has("glVertexAttribPointer("));

    // A changed colour is uploaded once; blend factors changed while blending is off reach GL only with it.
    recorder::sCalls.clear();
    scene->SetColor(0.0f, 1.0f, 0.0f, 1.0f);
    scene->mState.mRenderState.mBlend.dstBlendA = v::BLEND_ONE;
    mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &scene->mState, 1);
    EXPECT_TRUE(Has("glUniform4fv("));
    EXPECT_FALSE(Has("glBlendFuncSeparate("));
    EXPECT_FALSE(Has("glEnable("));

    recorder::sCalls.clear();
    scene->mState.mRenderState.mBlend.enabled = true;
    mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &scene->mState, 1);
    const std::string blendFunc = "glBlendFuncSeparate(" + std::to_string(GL_SRC_ALPHA) + "," +
                                  std::to_string(GL_ONE_MINUS_SRC_ALPHA) + "," + std::to_string(GL_ONE) + "," +
                                  std::to_string(GL_ONE) + ")";
    EXPECT_TRUE(Has("glEnable(" + std::to_string(GL_BLEND) + ")"));
    EXPECT_TRUE(Has(blendFunc));
    EXPECT_FALSE(Has("glUniform4fv("));
}

TEST_F(DrawGL, RectanglesAreFlippedAgainstTheTargetHeight)
{
    v::TextureResource color("tall", v::TextureFormat::RGBA8, 120, 720, 4, 0);
    v::Texture2D colorTexture(&color);
    v::RenderTarget target;
    target.SetColorTexture(0, &colorTexture, true);
    mContext->mRenderTarget = &target;
    mContext->mViewport[2] = 120;
    mContext->mViewport[3] = 720;
    v::ClearState clear;
    clear.mScissor = {true, 10, 20, 100, 50};

    recorder::Start();
    mContext->Clear(clear);
    EXPECT_TRUE(Has("glScissor(10,650,100,50)"));
    EXPECT_TRUE(Has("glViewport(0,0,120,720)"));
    EXPECT_TRUE(Has("glClear(" + std::to_string(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                                                          GL_STENCIL_BUFFER_BIT) + ")"));

    // The same clear again sends only the clear itself; flags 0 still clear and count.
    recorder::sCalls.clear();
    clear.mFlags = 0;
    const uint64_t draws = mContext->mDrawCount;
    mContext->Clear(clear);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"glClear(0)"}));
    EXPECT_EQ(mContext->mDrawCount, draws + 1);
}

TEST_F(DrawGL, RenderStateReachesGLOnlyWhereItChanged)
{
    const auto n = [](GLenum value) { return std::to_string(value); };
#if defined(V_GL_API_ES2) || defined(V_GL_API_ES3)
    const std::string depthRange = "glDepthRangef(0.1,0.9)";
#else
    const std::string depthRange = "glDepthRange(0.1,0.9)";
#endif
    struct Step {
        const char* what;
        void (*change)(v::RenderState&);
        std::vector<std::string> calls;
    };
    const Step steps[] = {
        {"nothing changed", [](v::RenderState&) {}, {}},
        {"blend on", [](v::RenderState& s) { s.mBlend.enabled = true; }, {"glEnable(" + n(GL_BLEND) + ")"}},
        {"blend off", [](v::RenderState& s) { s.mBlend.enabled = false; }, {"glDisable(" + n(GL_BLEND) + ")"}},
        {"blend on again, factors unchanged", [](v::RenderState& s) { s.mBlend.enabled = true; },
         {"glEnable(" + n(GL_BLEND) + ")"}},
        {"front culling", [](v::RenderState& s) { s.mCull = {true, false}; },
         {"glEnable(" + n(GL_CULL_FACE) + ")", "glCullFace(" + n(GL_FRONT) + ")"}},
        {"front depth-fail operation",
         [](v::RenderState& s) {
             s.mStencil.enabled = true;
             s.mStencil.front.depthFail = v::STENCIL_INCR;
         },
         {"glEnable(" + n(GL_STENCIL_TEST) + ")",
          "glStencilOpSeparate(" + n(GL_FRONT) + "," + n(GL_KEEP) + "," + n(GL_INCR) + "," + n(GL_KEEP) + ")"}},
        {"masks with every group off",
         [](v::RenderState& s) {
             s = v::RenderState();
             s.mColorMask.g = false;
             s.mDepthWrite = true;
         },
         {"glDisable(" + n(GL_BLEND) + ")", "glDisable(" + n(GL_CULL_FACE) + ")",
          "glDisable(" + n(GL_STENCIL_TEST) + ")", "glColorMask(1,0,1,1)", "glDepthMask(1)"}},
        {"depth range", [](v::RenderState& s) { s.mDepthNear = 0.1; s.mDepthFar = 0.9; }, {depthRange}},
        // Codes outside their tables, as a damaged document may hold, give the defaults.
        {"unknown codes",
         [](v::RenderState& s) {
             s.mBlend.enabled = true;
             s.mBlend.srcBlendRGB = 99;
             s.mBlend.dstBlendA = -1;
             s.mDepthTest = {true, 42};
         },
         {"glEnable(" + n(GL_BLEND) + ")",
          "glBlendFuncSeparate(" + n(GL_SRC_ALPHA) + "," + n(GL_ONE_MINUS_SRC_ALPHA) + "," + n(GL_ONE) + "," +
              n(GL_ONE_MINUS_SRC_ALPHA) + ")",
          "glEnable(" + n(GL_DEPTH_TEST) + ")", "glDepthFunc(" + n(GL_ALWAYS) + ")"}},
    };
    v::RenderState state;
    for (const Step& step : steps) {
        step.change(state);
        recorder::Start();
        mContext->ApplyRenderState(state);
        EXPECT_EQ(Calls(), step.calls) << step.what;
        recorder::Stop();
    }

    // A primitive code outside the table draws nothing.
    auto scene = MakeScene();
    const uint64_t draws = mContext->mDrawCount;
    mContext->Draw(static_cast<v::PrimitiveType>(v::PRIMITIVE_COUNT), 0, 3, &scene->mState, 1);
    mContext->Draw(static_cast<v::PrimitiveType>(-1), 0, 3, &scene->mState, 1);
    EXPECT_EQ(mContext->mDrawCount, draws);

    // A NaN offset never equals the cached one, so it is sent on every apply while the offset is on.
    state.mPolygonOffset = {true, std::numeric_limits<float>::quiet_NaN(), 1.0f};
    mContext->ApplyRenderState(state);
    recorder::Start();
    mContext->ApplyRenderState(state);
    EXPECT_TRUE(Has("glPolygonOffset("));
}

TEST_F(DrawGL, WindowRectanglesUseTheHeightOfTheDisplayBeingRendered)
{
    v::EventQueue queue;
    v::PdrDisplay display(320, 200, &queue);
    auto* context = static_cast<b::PdrRenderContext*>(display.mRenderContext);
    ASSERT_NE(context, nullptr);
    v::Display::SetRenderingDisplay(&display);
    context->mViewport[0] = 10;
    context->mViewport[1] = 20;
    context->mViewport[2] = 100;
    context->mViewport[3] = 50;
    recorder::Start();
    context->Clear(v::ClearState());
    EXPECT_TRUE(Has("glViewport(10,130,100,50)"));

    // The cache compares converted values: a taller display alone sends the viewport again.
    recorder::sCalls.clear();
    display.mHeight = 300;
    context->Clear(v::ClearState());
    EXPECT_TRUE(Has("glViewport(10,230,100,50)"));
    recorder::sCalls.clear();
    context->Clear(v::ClearState());
    EXPECT_FALSE(Has("glViewport("));
    recorder::Stop();
    v::Display::SetRenderingDisplay(nullptr);
}

TEST_F(DrawGL, ShaderValidationReportsDriverLogsAndFixedMessages)
{
    std::string log = "kept";
    EXPECT_TRUE(mDevice->CompileShader(0, kVertex, log));
    EXPECT_EQ(log, "kept");
    EXPECT_FALSE(mDevice->CompileShader(3, "", log));
    EXPECT_EQ(log, "ERROR: 0:0: empty source string!");

    // The driver's text is handed on as it is: it names the line of the fault.
    const std::string broken = std::string(kVertex) + "this is not glsl;\n";
    EXPECT_FALSE(mDevice->CompileShader(0, broken, log));
    EXPECT_NE(log.find("rror"), std::string::npos) << log;

    struct Case {
        int stage;
        const char* message;
        bool supported;
    };
    const v::RenderDeviceCapabilities& caps = mDevice->mCapabilities;
    const Case cases[] = {
        {3, "ERROR: 0:0: geometry shader stage not supported!", caps.SHADER_GEOMETRY},
        {1, "ERROR: 0:0: tessellation shader stages not supported!", caps.SHADER_TESSELLATION},
        {2, "ERROR: 0:0: tessellation shader stages not supported!", caps.SHADER_TESSELLATION},
        {5, "ERROR: 0:0: compute shader stage not supported!", caps.SHADER_COMPUTE},
    };
    for (const Case& c : cases) {
        log.clear();
        mDevice->CompileShader(c.stage, "void main() {}\n", log);
        if (c.supported)
            EXPECT_NE(log, c.message) << c.stage;
        else
            EXPECT_EQ(log, c.message) << c.stage;
    }

    std::string sources[6] = {kVertex, "", "", "", kFragment, ""};
    std::string logs[6];
    std::string programLog;
    EXPECT_TRUE(mDevice->CompileProgram(sources, logs, programLog));
    sources[0] = broken;
    EXPECT_FALSE(mDevice->CompileProgram(sources, logs, programLog));
    EXPECT_NE(logs[0].find("rror"), std::string::npos);
    EXPECT_TRUE(logs[4].empty());
    sources[0] = "";
    EXPECT_FALSE(mDevice->CompileProgram(sources, logs, programLog));
    EXPECT_EQ(logs[0], "ERROR: 0:0: empty source string!");
    if (!caps.SHADER_GEOMETRY) {
        sources[0] = kVertex;
        sources[3] = "void main() {}\n";
        EXPECT_FALSE(mDevice->CompileProgram(sources, logs, programLog));
        EXPECT_EQ(logs[3], "ERROR: 0:0: geometry shader stage not supported!");
    }
}

TEST_F(DrawGL, ProgramsBuiltOnAnotherThreadAreDrawnWithoutCompilingAgain)
{
    auto scene = MakeScene();
    const SmallTarget target(*mContext);

    // New texts for both stages, built on a thread of their own as the editor's worker does.
    const std::string vertex = std::string(kVertex) + "// edited\n";
    const std::string fragment = std::string(kFragment) + "// edited\n";
    std::unique_ptr<v::ShaderCompileContext> compiler = mDevice->CreateShaderCompileContext();
    ASSERT_TRUE(compiler->IsThreaded());
    std::string log;
    bool compiled = false;
    const auto buildOnThread = [&](const std::string& fragmentText) {
        std::unique_ptr<v::ShaderBuild> made;
        std::thread worker([&] {
            compiler->Attach();
            compiled = compiler->CompileShader(0, vertex, log) && compiler->CompileShader(4, fragmentText, log);
            std::string sources[6] = {vertex, "", "", "", fragmentText, ""};
            made = compiler->LinkProgram(sources, log);
            compiler->Detach();
        });
        worker.join();
        return made;
    };
    std::unique_ptr<v::ShaderBuild> build = buildOnThread(fragment);
    EXPECT_EQ(glfwGetCurrentContext(), mContext->mNativeContext->mWindow);
    ASSERT_TRUE(compiled) << log;
    ASSERT_NE(build, nullptr) << log;
    const auto* built = static_cast<const b::PdrShaderBuild*>(build.get());
    const GLuint program = built->mProgram->mName;
    scene->mVertexResource->SetSource(vertex, "");
    scene->mFragmentResource->SetSource(fragment, "");
    const v::ShaderResource* resources[6] = {scene->mVertexResource, nullptr, nullptr, nullptr, scene->mFragmentResource, nullptr};
    mDevice->AddShaderBuild(std::move(build), resources);

    // The draw takes the program: nothing is compiled or linked on the drawing thread.
    recorder::Start();
    mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &scene->mState, 1);
    EXPECT_FALSE(Has("glCompileShader("));
    EXPECT_FALSE(Has("glLinkProgram("));
    EXPECT_TRUE(Has("glUseProgram(" + std::to_string(program) + ")"));
    EXPECT_EQ(ReadPixel(8, 8), (Pixel{255, 0, 0, 255}));

    // The same stored texts built into other ones, as a compute stage with new thread counts: the new
    // program draws from the next draw on.
    std::unique_ptr<v::ShaderBuild> rebuilt = buildOnThread(fragment + "// built again\n");
    ASSERT_NE(rebuilt, nullptr) << log;
    const GLuint again = static_cast<const b::PdrShaderBuild*>(rebuilt.get())->mProgram->mName;
    mDevice->AddShaderBuild(std::move(rebuilt), resources);
    recorder::sCalls.clear();
    mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &scene->mState, 1);
    EXPECT_TRUE(Has("glUseProgram(" + std::to_string(again) + ")"));
    EXPECT_FALSE(Has("glCompileShader("));

    // Another pass given the same texts links a program of its own: a program keeps its uniforms' values.
    auto other = MakeScene("other.");
    other->mVertexResource->SetSource(vertex, "");
    other->mFragmentResource->SetSource(fragment, "");
    recorder::sCalls.clear();
    mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &other->mState, 1);
    EXPECT_TRUE(Has("glLinkProgram("));
    EXPECT_FALSE(Has("glUseProgram(" + std::to_string(program) + ")"));

    // Rebound parameters drop the device's program, not what the worker built from the same texts.
    scene->mFragmentResource->AddParameter("uUnused", "uUnused", v::ShaderParameter::FLOAT1, 1);
    recorder::sCalls.clear();
    mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &scene->mState, 1);
    EXPECT_FALSE(Has("glCompileShader("));
    EXPECT_FALSE(Has("glLinkProgram("));

    // Other text stored by other means is compiled by the drawing path as before. What was built from the
    // old text goes at once, as it does when a pass is removed and never drawn again.
    scene->mFragmentResource->SetSource(kFragment, "");
    EXPECT_EQ(mDevice->mBuiltShaders.count(scene->mFragmentResource), 0u);
    EXPECT_TRUE(mDevice->mBuiltPrograms.empty());
    recorder::sCalls.clear();
    mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &scene->mState, 1);
    EXPECT_TRUE(Has("glCompileShader("));
    EXPECT_TRUE(Has("glLinkProgram("));
    EXPECT_EQ(ReadPixel(8, 8), (Pixel{255, 0, 0, 255}));
    recorder::Stop();
    mContext->mRenderTarget = nullptr;

    // A program whose stages do not fit together is refused with the linker's log, on the caller's thread too.
    compiler->Attach();
    std::string sources[6] = {kMismatchedVertex, "", "", "", kMismatchedFragment, ""};
    EXPECT_TRUE(compiler->CompileShader(4, kMismatchedFragment, log)) << log;
    log.clear();
    EXPECT_EQ(compiler->LinkProgram(sources, log), nullptr);
    EXPECT_NE(log.find("vValue"), std::string::npos) << log;
#if defined(V_GL_API_ES2) || defined(V_GL_API_GL2)
    // The version line this back end puts in front leaves the line numbers as written.
    EXPECT_FALSE(compiler->CompileShader(4, "// one\nvoid main()\n{ gl_FragColor = undeclared; }\n", log));
    EXPECT_NE(log.find("0:3("), std::string::npos) << log;
#endif
    compiler->Detach();
    EXPECT_EQ(glfwGetCurrentContext(), mContext->mNativeContext->mWindow);
}

// The worker's test draw of a linked program: a tile in the pass's format (plain bytes where the device cannot
// draw into that one), drawn and waited for on the worker's own thread.
TEST_F(DrawGL, ABuiltProgramIsDrawnOverATileOnTheWorkerThread)
{
    std::unique_ptr<v::ShaderCompileContext> compiler = mDevice->CreateShaderCompileContext();
    ASSERT_TRUE(compiler->IsThreaded());
    const v::TextureFormat formats[] = {v::TextureFormat::RGBA8, v::TextureFormat::RGBA32F};
    std::vector<bool> started;
    std::string log;
    recorder::Start();
    std::thread worker([&] {
        compiler->Attach();
        std::string sources[6] = {kVertex, "", "", "", kFragment, ""};
        if (std::unique_ptr<v::ShaderBuild> build = compiler->LinkProgram(sources, log)) {
            for (const v::TextureFormat format : formats) {
                started.push_back(compiler->StartTileDraw(*build, QuadTile(16, 8, 1280, 720, format)));
                compiler->FinishTileDraw();
            }
        }
        compiler->Detach();
    });
    worker.join();
    recorder::Stop();
    EXPECT_EQ(glfwGetCurrentContext(), mContext->mNativeContext->mWindow);
    ASSERT_EQ(started, (std::vector<bool>{true, true})) << log;
    EXPECT_TRUE(Has("glViewport(0,0,16,8)"));
    EXPECT_TRUE(Has("glDrawArrays(" + std::to_string(GL_TRIANGLES) + ",0,6)"));
}

// The worker links and test-draws program after program while the device draws each one it is handed and
// drops the one before, as when a person types: the two threads' draws must not break each other's.
TEST_F(DrawGL, TheWorkersTestDrawsRunBesideTheDevicesDraws)
{
    auto scene = MakeScene();
    const SmallTarget target(*mContext);
    std::unique_ptr<v::ShaderCompileContext> compiler = mDevice->CreateShaderCompileContext();
    ASSERT_TRUE(compiler->IsThreaded());

    constexpr int kPrograms = 24;
    const auto fragmentOf = [](int i) { return std::string(kFragment) + "// edit " + std::to_string(i) + "\n"; };
    std::mutex mutex;
    std::condition_variable handed;
    std::deque<std::unique_ptr<v::ShaderBuild>> builds;
    std::string log;
    int tiles = 0;
    std::thread worker([&] {
        compiler->Attach();
        for (int i = 0; i < kPrograms; ++i) {
            std::string sources[6] = {kVertex, "", "", "", fragmentOf(i), ""};
            std::unique_ptr<v::ShaderBuild> build = compiler->LinkProgram(sources, log);
            if (build) {
                // Each tile drawn twice, as the worker times a draw again.
                for (int draw = 0; draw < 2; ++draw) {
                    if (compiler->StartTileDraw(*build, QuadTile(4 + draw * 4, 4 + draw * 4, 64, 64, v::TextureFormat::RGBA8))) {
                        compiler->FinishTileDraw();
                        ++tiles;
                    }
                }
            }
            const std::lock_guard<std::mutex> lock(mutex);
            builds.push_back(std::move(build));
            handed.notify_one();
        }
        compiler->Detach();
    });
    const v::ShaderResource* resources[6] = {scene->mVertexResource, nullptr, nullptr, nullptr, scene->mFragmentResource, nullptr};
    scene->mVertexResource->SetSource(kVertex, "");
    int drawn = 0;
    for (int i = 0; i < kPrograms; ++i) {
        std::unique_ptr<v::ShaderBuild> build;
        {
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(handed.wait_for(lock, std::chrono::minutes(1), [&] { return !builds.empty(); }));
            build = std::move(builds.front());
            builds.pop_front();
        }
        if (!build)
            continue;
        scene->mFragmentResource->SetSource(fragmentOf(i), "");
        mDevice->AddShaderBuild(std::move(build), resources);
        mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &scene->mState, 1);
        ++drawn;
    }
    worker.join();
    EXPECT_EQ(drawn, kPrograms) << log;
    EXPECT_EQ(tiles, 2 * kPrograms);
    EXPECT_EQ(ReadPixel(8, 8), (Pixel{255, 0, 0, 255}));
}

// A tile draw is timed by what it cost the device itself, also while the device draws a long tile on the main
// thread: the worker's quick tile at its own small cost, the long one at its own large one. (Where llvmpipe
// draws on threads of its own, a draw that finds them all busy waits; the whole-program tests cover that.)
TEST_F(DrawGL, ATileDrawIsTimedByItsOwnCost)
{
    std::unique_ptr<v::ShaderCompileContext> compiler = mDevice->CreateShaderCompileContext();
    std::unique_ptr<v::ShaderCompileContext> holder = mDevice->CreateShaderCompileContext();
    ASSERT_TRUE(compiler->IsThreaded());
    std::string log;
    holder->Attach();
    std::string slowSources[6] = {kQuadVertex, "", "", "", kSlowFragment, ""};
    std::unique_ptr<v::ShaderBuild> slow = holder->LinkProgram(slowSources, log);
    ASSERT_NE(slow, nullptr) << log;
    const v::ShaderCompileContext::Tile tile = QuadTile(64, 64, 1280, 720, v::TextureFormat::RGBA8);
    // Its first draw, at which the driver gets it ready.
    ASSERT_TRUE(holder->StartTileDraw(*slow, QuadTile(1, 1, 1280, 720, v::TextureFormat::RGBA8)));
    holder->FinishTileDraw();

    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool drawn = false;
    v::ShaderCompileContext::TileTime quick;
    std::thread worker([&] {
        compiler->Attach();
        std::string sources[6] = {kQuadVertex, "", "", "", kFragment, ""};
        if (std::unique_ptr<v::ShaderBuild> build = compiler->LinkProgram(sources, log)) {
            compiler->StartTileDraw(*build, tile);
            compiler->FinishTileDraw();
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return holding; });
            lock.unlock();
            drawn = compiler->StartTileDraw(*build, tile);
            quick = compiler->FinishTileDraw();
        }
        compiler->Detach();
    });
    ASSERT_TRUE(holder->StartTileDraw(*slow, tile));
    {
        const std::lock_guard<std::mutex> lock(mutex);
        holding = true;
        changed.notify_all();
    }
    const v::ShaderCompileContext::TileTime held = holder->FinishTileDraw();
    worker.join();
    holder->Detach();
    ASSERT_TRUE(drawn) << log;
    EXPECT_TRUE(quick.mOwn);
    EXPECT_TRUE(held.mOwn);
    EXPECT_GE(quick.mThreads, 1);
    EXPECT_GT(held.mTime, std::chrono::milliseconds(20));
    EXPECT_GT(held.mTime, quick.mTime * 20);
    EXPECT_EQ(glfwGetCurrentContext(), mContext->mNativeContext->mWindow);
}

// A draw of the frame loop that waits behind another context's tile draw, on a device that draws one context at a
// time, is not slow for it: its time leaves out the tile's, also while the tile's thread shares its processor with
// other work and waits for it.
TEST_F(DrawGL, ADrawTimedBehindATileDrawLeavesTheTileOut)
{
    auto scene = MakeScene();
    const SmallTarget target(*mContext);
    cpu_set_t allowed;
    sched_getaffinity(0, sizeof(allowed), &allowed);
    // The last processor it may run on: the suites that load processors on purpose take the first two.
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "both threads on one processor beside a busy loop" : "quiet");
        std::unique_ptr<v::ShaderCompileContext> holder = mDevice->CreateShaderCompileContext();
        ASSERT_TRUE(holder->IsThreaded());
        std::optional<zt::test::BusyLoops> loops;
        if (shared) {
            sched_setaffinity(0, sizeof(one), &one);
            loops.emplace(one);
        }
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false;
        std::string log;
        v::ShaderCompileContext::TileTime held;
        std::thread worker([&] {
            if (shared)
                sched_setaffinity(0, sizeof(one), &one);
            holder->Attach();
            std::string sources[6] = {kQuadVertex, "", "", "", kSlowFragment, ""};
            std::unique_ptr<v::ShaderBuild> slow = holder->LinkProgram(sources, log);
            // Its first draw, at which the driver gets it ready.
            if (slow && holder->StartTileDraw(*slow, QuadTile(1, 1, 1280, 720, v::TextureFormat::RGBA8)))
                holder->FinishTileDraw();
            const bool drawing = slow && holder->StartTileDraw(*slow, QuadTile(64, 64, 1280, 720, v::TextureFormat::RGBA8));
            {
                const std::lock_guard<std::mutex> lock(mutex);
                started = true;
                changed.notify_all();
            }
            if (drawing)
                held = holder->FinishTileDraw();
            holder->Detach();
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return started; });
        }
        const auto wallStart = std::chrono::steady_clock::now();
        mContext->StartDrawTimer();
        mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &scene->mState, 1);
        const auto time = std::chrono::nanoseconds(mContext->StopDrawTimer());
        const auto wall = std::chrono::steady_clock::now() - wallStart;
        worker.join();
        loops.reset();
        sched_setaffinity(0, sizeof(allowed), &allowed);
        ASSERT_GT(held.mTime, std::chrono::milliseconds(50)) << log;
        EXPECT_LT(time, held.mTime / 4) << "the tile took " << held.mTime.count() << " ns, the draw "
                                        << std::chrono::nanoseconds(wall).count() << " ns of the wall clock";
        EXPECT_EQ(ReadPixel(8, 8), (Pixel{255, 0, 0, 255}));
    }
}

// Every thread of this process on the processors given; how many of them are the software rasterizer's.
int PinThreads(const cpu_set_t& processors)
{
    int rasterizers = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return 0;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string name;
        std::getline(std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/comm"), name);
        rasterizers += name.rfind("llvmpipe-", 0) == 0 ? 1 : 0;
        sched_setaffinity(static_cast<pid_t>(std::stol(entry->d_name)), sizeof(processors), &processors);
    }
    ::closedir(tasks);
    return rasterizers;
}

// Where the software rasterizer draws on threads of its own (a suite entry of its own gives it two), a draw's
// time leaves out what a busy loop beside each of them kept from them: about what it is on quiet processors.
TEST_F(DrawGL, ADrawOnBusyProcessorsIsTimedByItsOwnCost)
{
    int count = 0;
    const cpu_set_t two = zt::test::FirstTwoProcessors(count);
    cpu_set_t allowed;
    sched_getaffinity(0, sizeof(allowed), &allowed);
    if (count < 2 || PinThreads(two) == 0) {
        PinThreads(allowed);
        GTEST_SKIP() << "the driver draws on the calling thread here";
    }
    auto scene = MakeScene();
    scene->mFragmentResource->SetSource(kSlowFragment, "");
    v::TextureResource color("target", v::TextureFormat::RGBA8, 128, 128, 4, 0);
    v::Texture2D colorTexture(&color);
    v::RenderTarget target;
    target.SetColorTexture(0, &colorTexture, true);
    mContext->PushRenderTarget(&target);
    mContext->mViewport[2] = 128;
    mContext->mViewport[3] = 128;
    const auto timed = [&] {
        auto least = std::chrono::nanoseconds::max();
        for (int i = 0; i < 3; ++i) {
            mContext->StartDrawTimer();
            mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &scene->mState, 1);
            least = std::min(least, std::chrono::nanoseconds(mContext->StopDrawTimer()));
        }
        return least;
    };
    // The first draw gets the program ready.
    timed();
    const std::chrono::nanoseconds quiet = timed();
    std::chrono::nanoseconds busy{};
    {
        const zt::test::BusyLoops loops(two);
        busy = timed();
    }
    mContext->PopRenderTarget();
    PinThreads(allowed);
    std::cout << "least draw time, quiet " << quiet.count() / 1000 << " us, busy " << busy.count() / 1000 << " us" << std::endl;
    EXPECT_GT(quiet, std::chrono::milliseconds(5));
    EXPECT_LT(busy, quiet * 3 / 2) << "quiet " << quiet.count() << " ns";
}

// The device's timer query times draws of the context: Mesa's software rasterizer has one on every back end.
TEST_F(DrawGL, DrawsAreTimedByTheDevice)
{
    auto scene = MakeScene();
    const SmallTarget target(*mContext);
    b::PdrDrawTimer timer;
    if (mDevice->mInfo["RENDERER"].find("llvmpipe") == std::string::npos && !timer.IsAvailable())
        GTEST_SKIP() << "no timer query on " << mDevice->mInfo["RENDERER"];
    ASSERT_TRUE(timer.IsAvailable());
    EXPECT_FALSE(timer.Read(true));
    timer.Begin();
    mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &scene->mState, 1);
    timer.End();
    b::glFinish();
    const std::optional<std::chrono::nanoseconds> time = timer.Read(false);
    ASSERT_TRUE(time);
    EXPECT_GE(time->count(), 0);
    EXPECT_LT(*time, std::chrono::seconds(1));
    // Read once per Begin and End.
    EXPECT_FALSE(timer.Read(true));
    EXPECT_EQ(ReadPixel(8, 8), (Pixel{255, 0, 0, 255}));
}

TEST_F(DrawGL, TexturesUploadUpdateAndReadBack)
{
    v::TextureResource resource("pixels", v::TextureFormat::RGBA8, 4, 2, 4, 0);
    resource.mData.assign(4 * 2 * 4, 0);
    v::Texture2D texture(&resource);
    v::RenderTarget target;
    target.SetColorTexture(0, &texture, true);

    // A 2 x 1 rectangle at (1, 1) from an image of the resource's size.
    std::vector<uint8_t> image(4 * 2 * 4, 0);
    for (int i = 0; i < 2; ++i) {
        uint8_t* pixel = &image[(1 * 4 + 1 + i) * 4];
        pixel[0] = 10;
        pixel[1] = static_cast<uint8_t>(20 + i);
        pixel[2] = 30;
        pixel[3] = 255;
    }
    mContext->UpdateTextureRegion(&resource, 0, 1, 1, 2, 1, v::TextureFormat::RGBA8, image.data());
    const uint8_t whole[4] = {1, 2, 3, 4};
    mContext->UpdateTexture(&resource, 0, 0, 0, 1, 1, v::TextureFormat::RGBA8, whole);
    // A rectangle reaching past the image is refused rather than read past it.
    mContext->UpdateTextureRegion(&resource, 0, 3, 1, 2, 1, v::TextureFormat::RGBA8, image.data());

    mContext->mRenderTarget = &target;
    mContext->BindRenderTarget();
    EXPECT_EQ(ReadPixel(0, 0), (Pixel{1, 2, 3, 4}));
    EXPECT_EQ(ReadPixel(1, 1), (Pixel{10, 20, 30, 255}));
    EXPECT_EQ(ReadPixel(2, 1), (Pixel{10, 21, 30, 255}));
    EXPECT_EQ(ReadPixel(3, 1), (Pixel{0, 0, 0, 0}));

    {
        std::unique_ptr<Poco::Buffer<char>> pixels(mContext->ReadTexture(&resource));
        ASSERT_NE(pixels, nullptr);
        ASSERT_EQ(pixels->size(), 32u);
        // The second GL row comes first.
        EXPECT_EQ(static_cast<uint8_t>((*pixels)[4 + 1]), 20);
        EXPECT_EQ(static_cast<uint8_t>((*pixels)[16]), 1);

        // A three-channel image stored as RGBA: the read-back holds all that GL writes.
        v::TextureResource rgb("rgb", v::TextureFormat::RGBA8_EXPANDED, 3, 3, 3, 0);
        rgb.mData.assign(3 * 3 * 4, 200);
        std::unique_ptr<Poco::Buffer<char>> expanded(mContext->ReadTexture(&rgb));
        ASSERT_NE(expanded, nullptr);
        ASSERT_EQ(expanded->size(), 3u * 3u * 4u);
        EXPECT_EQ(static_cast<uint8_t>((*expanded)[35]), 200);
    }
}

// Each pixel format comes back in its own components and order, the last row first, whether the back end
// reads the texture itself or through a framebuffer. ES2 draws into no one- or two-channel format, so it
// cannot read those back.
TEST_F(DrawGL, ReadBackGivesEachFormatInItsOwnComponents)
{
    const struct {
        v::TextureFormat format;
        int components;
        bool readOnES2;
    } rows[] = {
        {v::TextureFormat::A8, 1, false},    {v::TextureFormat::L8, 1, false},
        {v::TextureFormat::LA8, 2, false},   {v::TextureFormat::RGBA8, 4, true},
        {v::TextureFormat::BGRA8, 4, true},  {v::TextureFormat::RGBA32F, 4, true},
    };
    constexpr int kWidth = 3;
    constexpr int kHeight = 2;
    // Floats beyond the unit range are clamped, and the others rounded to the nearest byte.
    const float floats[] = {0.0f, 0.25f, 0.5f, 1.0f, 2.0f, -1.0f};
    const uint8_t floatBytes[] = {0, 64, 128, 255, 255, 0};
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.format));
        const bool isFloat = row.format == v::TextureFormat::RGBA32F;
        const size_t values = static_cast<size_t>(kWidth * kHeight * row.components);
        std::vector<uint8_t> bytes(values);
        std::vector<float> image(values);
        for (size_t i = 0; i < values; ++i) {
            bytes[i] = isFloat ? floatBytes[i % std::size(floats)] : static_cast<uint8_t>(10 + 7 * i);
            image[i] = floats[i % std::size(floats)];
        }
        v::TextureResource resource("read-back", row.format, kWidth, kHeight, row.components, 0);
        mContext->UpdateTexture(&resource, 0, 0, 0, kWidth, kHeight, row.format,
                                isFloat ? static_cast<const void*>(image.data()) : bytes.data());
        std::unique_ptr<Poco::Buffer<char>> read(mContext->ReadTexture(&resource));
#if defined(V_GL_API_ES2)
        if (!row.readOnES2) {
            EXPECT_EQ(read, nullptr);
            continue;
        }
#endif
        ASSERT_NE(read, nullptr);
        const size_t stride = static_cast<size_t>(kWidth * row.components);
        std::vector<uint8_t> expected;
        for (int y = kHeight - 1; y >= 0; --y)
            expected.insert(expected.end(), bytes.begin() + static_cast<std::ptrdiff_t>(y * stride),
                            bytes.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
        EXPECT_EQ(std::vector<uint8_t>(read->begin(), read->end()), expected);
    }
}

#if defined(V_GL_API_ES3)
TEST_F(DrawGL, RowUploadsStepByTheRealPixelSize)
{
    // One float channel is four bytes a pixel, not one per channel.
    v::TextureResource resource("floats", v::TextureFormat::R32F, 2, 2, 1, 0);
    v::Texture2D texture(&resource);
    v::RenderTarget target;
    target.SetColorTexture(0, &texture, true);
    const float image[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    mContext->UpdateTexture(&resource, 0, 0, 0, 2, 2, v::TextureFormat::R32F, image);
    const float rows[4] = {0.0f, 0.0f, 0.125f, 0.375f};
    mContext->UpdateTextureRegion(&resource, 0, 0, 1, 2, 1, v::TextureFormat::R32F, rows);
    mContext->mRenderTarget = &target;
    mContext->BindRenderTarget();
    b::glReadBuffer(GL_COLOR_ATTACHMENT0);
    float read[4 * 4] = {};
    b::glReadPixels(0, 0, 2, 2, GL_RGBA, GL_FLOAT, read);
    EXPECT_FLOAT_EQ(read[0], 0.25f);
    EXPECT_FLOAT_EQ(read[4], 0.5f);
    EXPECT_FLOAT_EQ(read[8], 0.125f);
    EXPECT_FLOAT_EQ(read[12], 0.375f);
}
#endif

TEST_F(DrawGL, ComputeWritesAnImageAndBindsStorageSlotsByIndex)
{
    v::TextureResource image("image", v::TextureFormat::RGBA8, 4, 4, 4, v::TextureResource::USAGE_IMMUTABLE_STORAGE);
    v::Texture2D imageTexture(&image);
    imageTexture.mImageAccess = 1;
    v::Buffer storage(16, v::BUFFER_USAGE_DYNAMIC, 1);
    std::memset(storage.mData, 0, 16);
    v::ComputeState state;
    state.mGroups[0] = 4;
    state.mGroups[1] = 4;
    state.mBuffers[3] = &storage;

#if !defined(V_GL_API_GL3) && !defined(V_GL_API_ES3)
    // Without compute there is nothing to run, whatever the record holds.
    v::ShaderResource* resource = MakeShader("cs", v::ShaderStage::COMPUTE, "void main() {}\n");
    v::Shader shader(resource);
    state.mShader = &shader;
    recorder::Start();
    mContext->DispatchCompute(&state);
    EXPECT_TRUE(recorder::sCalls.empty());
#else
    ASSERT_TRUE(mDevice->mCapabilities.SHADER_COMPUTE);
    v::ShaderResource* resource = MakeShader("cs", v::ShaderStage::COMPUTE, kComputeSource);
    resource->AddParameter("uImage", "uImage", v::ShaderParameter::IMAGE, 1);
    v::Shader shader(resource);
    shader.mParameters.at("uImage")->mTexture.Set(&imageTexture);
    state.mShader = &shader;

    // A driver without the barrier entry point still dispatches.
    recorder::Start();
    b::glMemoryBarrier = nullptr;
    mContext->DispatchCompute(&state);
    EXPECT_TRUE(Has("glDispatchCompute(4,4,1)"));
    EXPECT_FALSE(Has("glMemoryBarrier"));
    recorder::Stop();

    recorder::Start();
    mContext->DispatchCompute(&state);
    const std::string bindBase = "glBindBufferBase(" + std::to_string(GL_SHADER_STORAGE_BUFFER) + ",3,";
    EXPECT_TRUE(Has(bindBase));
    EXPECT_TRUE(Has("glDispatchCompute(4,4,1)"));
    ASSERT_FALSE(recorder::sCalls.empty());
    EXPECT_EQ(recorder::sCalls.back(), "glMemoryBarrier(" + std::to_string(GL_ALL_BARRIER_BITS) + ")");
    recorder::Stop();

    v::RenderTarget target;
    target.SetColorTexture(0, &imageTexture, true);
    mContext->mRenderTarget = &target;
    mContext->BindRenderTarget();
    EXPECT_EQ(ReadPixel(0, 0), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(ReadPixel(3, 3), (Pixel{0, 255, 0, 255}));
    mContext->mRenderTarget = nullptr;

    const std::vector<uint8_t> bytes = ReadBuffer(mDevice->GetBuffer(&storage)->mName, 4);
    uint32_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof(value));
    EXPECT_EQ(value, 7u);
    // The cache and GL agree again before the fixture goes.
    mContext->BindArrayBuffer(nullptr);
#endif
}

#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
// Two images whose bindings run against the order of their parameters: each is written where its shader
// means it, with no GL error. Desktop GL sets an image's unit by uniform; GLSL ES takes the binding and
// refuses the uniform.
TEST_F(DrawGL, EachImageIsWrittenThroughTheUnitItsShaderReadsWithoutGLError)
{
#if defined(V_GL_API_GL3)
    const std::string source =
        "#version 430\nlayout(local_size_x = 1, local_size_y = 1) in;\n"
        "layout(rgba8, binding = 1) uniform writeonly image2D uFirst;\n"
        "layout(rgba8, binding = 0) uniform writeonly image2D uSecond;\n";
#else
    const std::string source =
        "#version 310 es\nlayout(local_size_x = 1, local_size_y = 1) in;\n"
        "layout(rgba8, binding = 1) uniform writeonly highp image2D uFirst;\n"
        "layout(rgba8, binding = 0) uniform writeonly highp image2D uSecond;\n";
#endif
    v::ShaderResource* resource = MakeShader(
        "images", v::ShaderStage::COMPUTE,
        source + "void main() {\n    ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
                 "    imageStore(uFirst, p, vec4(1.0, 0.0, 0.0, 1.0));\n"
                 "    imageStore(uSecond, p, vec4(0.0, 0.0, 1.0, 1.0));\n}\n");
    resource->AddParameter("uFirst", "uFirst", v::ShaderParameter::IMAGE, 1);
    resource->AddParameter("uSecond", "uSecond", v::ShaderParameter::IMAGE, 1);
    v::TextureResource first("first", v::TextureFormat::RGBA8, 2, 2, 4, v::TextureResource::USAGE_IMMUTABLE_STORAGE);
    v::TextureResource second("second", v::TextureFormat::RGBA8, 2, 2, 4, v::TextureResource::USAGE_IMMUTABLE_STORAGE);
    v::Texture2D firstTexture(&first);
    v::Texture2D secondTexture(&second);
    firstTexture.mImageAccess = 1;
    secondTexture.mImageAccess = 1;
    v::Shader shader(resource);
    shader.mParameters.at("uFirst")->mTexture.Set(&firstTexture);
    shader.mParameters.at("uSecond")->mTexture.Set(&secondTexture);
    v::ComputeState state;
    state.mGroups[0] = 2;
    state.mGroups[1] = 2;
    state.mShader = &shader;

    // Errors left by earlier calls are not the dispatch's.
    while (b::glGetError() != GL_NO_ERROR) {
    }
    mContext->DispatchCompute(&state);
    EXPECT_EQ(b::glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    for (const auto& [texture, expected] : {std::pair{&firstTexture, Pixel{255, 0, 0, 255}},
                                            std::pair{&secondTexture, Pixel{0, 0, 255, 255}}}) {
        v::RenderTarget target;
        target.SetColorTexture(0, texture, true);
        mContext->mRenderTarget = &target;
        mContext->BindRenderTarget();
        EXPECT_EQ(ReadPixel(1, 1), expected) << texture->mResource.Get()->mId;
        mContext->mRenderTarget = nullptr;
    }
}
#endif

TEST_F(DrawGL, ReleasesReachEveryContextInItsOwnGLContext)
{
    auto scene = MakeScene();
    std::unique_ptr<b::PdrRenderContext> second(static_cast<b::PdrRenderContext*>(mDevice->CreateRenderContext({})));
    ASSERT_NE(second, nullptr);
    v::TextureResource color("shared", v::TextureFormat::RGBA8, 8, 8, 4, 0);
    v::Texture2D colorTexture(&color);
    auto target = std::make_unique<v::RenderTarget>();
    target->SetColorTexture(0, &colorTexture, true);

    GLuint names[2] = {};
    b::PdrRenderContext* contexts[2] = {mContext.get(), second.get()};
    for (int i = 0; i < 2; ++i) {
        contexts[i]->MakeCurrent();
        contexts[i]->mRenderTarget = target.get();
        contexts[i]->mViewport[2] = 8;
        contexts[i]->mViewport[3] = 8;
        contexts[i]->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &scene->mState, 1);
        names[i] = contexts[i]->mFramebuffers.at(target.get())->mName;
        contexts[i]->mRenderTarget = nullptr;
    }
    ASSERT_NE(second->mProgram, nullptr);

    // Each context deletes its own framebuffer object; the current GL context stays as it was.
    target.reset();
    EXPECT_EQ(glfwGetCurrentContext(), second->mNativeContext->mWindow);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(contexts[i]->mFramebuffers.empty());
        contexts[i]->MakeCurrent();
#if defined(V_GL_API_GL2)
        EXPECT_EQ(b::glIsFramebufferEXT(names[i]), GL_FALSE) << i;
#else
        EXPECT_EQ(b::glIsFramebuffer(names[i]), GL_FALSE) << i;
#endif
    }

    // A context going away deletes its framebuffer objects with its own GL context current.
    auto third = std::make_unique<v::RenderTarget>();
    third->SetColorTexture(0, &colorTexture, true);
    second->MakeCurrent();
    second->mRenderTarget = third.get();
    second->BindRenderTarget();
    second->mRenderTarget = nullptr;
    GLFWwindow* secondWindow = second->mNativeContext->mWindow;
    mContext->MakeCurrent();
    recorder::Start();
    second.reset();
    contexts[1] = nullptr;
    std::vector<GLFWwindow*> deletions;
    for (size_t i = 0; i < recorder::sCalls.size(); ++i) {
        if (recorder::sCalls[i].find("glDeleteFramebuffers") == 0)
            deletions.push_back(recorder::sContexts[i]);
    }
    EXPECT_EQ(deletions, (std::vector<GLFWwindow*>{secondWindow}));
    EXPECT_EQ(glfwGetCurrentContext(), mContext->mNativeContext->mWindow);
    recorder::Stop();
    third.reset();

    // A changed source drops the shader and its programs in every context; the next draw links anew.
    scene->mFragmentResource->SetSource(kFragment, kProfile);
    EXPECT_EQ(mContext->mProgram, nullptr);
    EXPECT_TRUE(mDevice->mPrograms.empty());
    mContext->MakeCurrent();
    mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &scene->mState, 1);
    EXPECT_EQ(mDevice->mPrograms.size(), 1u);

    // Releasing a bound texture and buffer clears every cache that holds them.
    b::PdrTexture* white = mDevice->GetTexture2D(&scene->mWhite);
    EXPECT_GE(mContext->FindBoundTexture(white), 0);
    mDevice->ReleaseTexture(&scene->mWhite);
    EXPECT_EQ(mContext->FindBoundTexture(white), -1);
    mDevice->ReleaseVertexBuffer(&scene->mVertices);
    EXPECT_EQ(mContext->mArrayBuffer, nullptr);
    mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &scene->mState, 1);
    EXPECT_NE(mContext->mArrayBuffer, nullptr);
}

TEST_F(DrawGL, DeadFrameworkObjectsNeverHandTheirGPUObjectsOn)
{
    // Two resources in turn at one address: the second gets a texture of its own.
    alignas(v::TextureResource) unsigned char storage[sizeof(v::TextureResource)];
    auto* first = new (storage) v::TextureResource("first", v::TextureFormat::RGBA8, 2, 2, 4, 0);
    b::PdrTexture2D* firstGPU = mDevice->GetTexture2D(first);
    firstGPU->mCreated = true;
    first->~TextureResource();
    auto* second = new (storage) v::TextureResource("second", v::TextureFormat::RGBA8, 4, 4, 4, 0);
    b::PdrTexture2D* secondGPU = mDevice->GetTexture2D(second);
    EXPECT_FALSE(secondGPU->mCreated);
    EXPECT_EQ(secondGPU->mResource.Get(), second);
    mDevice->ReleaseTexture(second);
    second->~TextureResource();
}

TEST_F(DrawGL, BufferRingsTurnOnEachRewriteAndStaticStorageTakesNewData)
{
    v::VertexBuffer buffer(4, 4, v::BUFFER_USAGE_DYNAMIC, 3);
    std::vector<b::PdrBuffer*> order;
    for (int frame = 0; frame < 5; ++frame) {
        std::memset(buffer.Lock(v::Buffer::LOCK_WRITE), frame, 16);
        buffer.Unlock();
        mContext->UpdateVertexBuffer(&buffer);
        EXPECT_EQ(mContext->mArrayBuffer, mDevice->GetBuffer(&buffer));
        order.push_back(mContext->mArrayBuffer);
    }
    EXPECT_EQ(order[0], order[3]);
    EXPECT_EQ(order[1], order[4]);
    EXPECT_NE(order[0], order[1]);
    EXPECT_NE(order[1], order[2]);

    // A static buffer rewritten after its first upload keeps the new bytes, immutable storage or not.
    v::VertexBuffer single(4, 4, v::BUFFER_USAGE_STATIC, 1);
    std::memset(single.Lock(v::Buffer::LOCK_WRITE), 1, 16);
    single.Unlock();
    mContext->UpdateVertexBuffer(&single);
    std::memset(single.Lock(v::Buffer::LOCK_WRITE), 9, 16);
    single.Unlock();
    mContext->UpdateVertexBuffer(&single);
#if !defined(V_GL_API_ES2)
    const std::vector<uint8_t> bytes = ReadBuffer(mDevice->GetBuffer(&single)->mName, 16);
    EXPECT_EQ(bytes[0], 9);
    EXPECT_EQ(bytes[15], 9);
    mContext->BindArrayBuffer(nullptr);
#endif
}

TEST_F(DrawGL, DeviceAndContextsSurviveCreateDrawDestroyCycles)
{
    for (int cycle = 0; cycle < 2; ++cycle) {
        auto scene = MakeScene();
        v::TextureResource color("cycle", v::TextureFormat::RGBA8, 8, 8, 4,
                                 v::TextureResource::USAGE_IMMUTABLE_STORAGE);
        v::Texture2D colorTexture(&color);
        v::RenderTarget target;
        target.SetColorTexture(0, &colorTexture, true);
        mContext->mRenderTarget = &target;
        mContext->mViewport[2] = 8;
        mContext->mViewport[3] = 8;
        mContext->Clear(v::ClearState());
        mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &scene->mState, 1);
        EXPECT_EQ(ReadPixel(4, 4), (Pixel{255, 0, 0, 255}));
        mContext->mRenderTarget = nullptr;
        scene.reset();
        for (const std::string& id : mShaderIds)
            v::Resources::GetInstance().RemoveResource(id);
        mShaderIds.clear();
        mDevice->ReleaseAll();
        EXPECT_TRUE(mContext->mFramebuffers.empty());
    }
    // The device goes first, as in a back-end switch; its context stays safe to delete.
    v::RenderDevice::DestroyDefaultRenderDevice();
    EXPECT_EQ(mContext->mPdrDevice, nullptr);
    mContext.reset();
}

TEST_F(DrawGL, IndexSizesGiveTypeAndOffsetAndOthersAreRefused)
{
    auto scene = MakeScene();
    v::TextureResource color("indexed", v::TextureFormat::RGBA8, 8, 8, 4, 0);
    v::Texture2D colorTexture(&color);
    v::RenderTarget target;
    target.SetColorTexture(0, &colorTexture, true);
    mContext->mRenderTarget = &target;
    struct Case {
        int size;
        int first;
        GLenum type;
        int offset;
    };
    const Case cases[] = {
        {1, 3, GL_UNSIGNED_BYTE, 3},
        {2, 10, GL_UNSIGNED_SHORT, 20},
        {4, 10, GL_UNSIGNED_INT, 40},
        {3, 1, 0, 0},
    };
    for (const Case& c : cases) {
        v::IndexBuffer indices(16, c.size, v::BUFFER_USAGE_STATIC);
        std::memset(indices.Lock(v::Buffer::LOCK_WRITE), 0, indices.mSize);
        indices.Unlock();
        scene->mState.mIndexBuffer = &indices;
        zt::test::ScopedLogCapture log;
        const uint64_t draws = mContext->mDrawCount;
        recorder::Start();
        mContext->Draw(v::PrimitiveType::TRIANGLES, c.first, 3, &scene->mState, 1);
        const std::vector<std::string> calls = Calls();
        const bool drew = std::any_of(calls.begin(), calls.end(), [](const std::string& call) {
            return call.find("glDrawElements") == 0;
        });
        if (c.type == 0) {
            EXPECT_FALSE(drew);
            EXPECT_EQ(mContext->mDrawCount, draws);
            EXPECT_TRUE(log->Contains("v." + std::string(b::backend::NAMESPACE) + ".PdrRenderContext",
                                      "Index buffer elements of unsupported size!"));
        } else {
            EXPECT_TRUE(drew) << c.size;
            EXPECT_TRUE(Has("glDrawElements")) << c.size;
            // The first index becomes a byte offset into the element buffer.
            const std::string typeAndOffset = "," + std::to_string(c.type) + ",p" + std::to_string(c.offset);
            EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const std::string& call) {
                const size_t at = call.find(typeAndOffset);
                const size_t end = at + typeAndOffset.size();
                return call.find("glDrawElements") == 0 && at != std::string::npos && end < call.size() &&
                       (call[end] == ')' || call[end] == ',');
            })) << c.size;
            EXPECT_EQ(mContext->mDrawCount, draws + 1);
        }
        recorder::Stop();
        scene->mState.mIndexBuffer = nullptr;
    }
}

TEST_F(DrawGL, FormatTableEntriesWorkAsStored)
{
    auto scene = MakeScene();
    v::TextureResource color("formats", v::TextureFormat::RGBA8, 4, 4, 4, 0);
    v::Texture2D colorTexture(&color);
    v::RenderTarget target;
    target.SetColorTexture(0, &colorTexture, true);
    mContext->mRenderTarget = &target;
    mContext->mViewport[2] = 4;
    mContext->mViewport[3] = 4;

    // One channel read as all four where the back end swizzles; ES2 keeps it in alpha alone.
    v::TextureResource single("single", v::TextureFormat::A8, 1, 1, 1, 0);
    single.mData = {128};
    v::Texture2D singleTexture(&single);
    scene->mFragment->mParameters.at("uTex")->mTexture.Set(&singleTexture);
    scene->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &scene->mState, 1);
#if defined(V_GL_API_ES2)
    EXPECT_EQ(ReadPixel(1, 1), (Pixel{0, 0, 0, 128}));
#else
    EXPECT_EQ(ReadPixel(1, 1), (Pixel{128, 128, 128, 128}));
#endif

#if defined(V_GL_API_GL2) || defined(V_GL_API_GL3)
    // Blue, green, red, alpha in memory arrive as red, green, blue, alpha.
    v::TextureResource bgra("bgra", v::TextureFormat::BGRA8, 1, 1, 4, 0);
    bgra.mData = {30, 20, 10, 255};
    v::Texture2D bgraTexture(&bgra);
    scene->mFragment->mParameters.at("uTex")->mTexture.Set(&bgraTexture);
    mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &scene->mState, 1);
    EXPECT_EQ(ReadPixel(1, 1), (Pixel{10, 20, 30, 255}));
#endif

#if !defined(V_GL_API_ES2)
    // Depth formats make complete attachments, immutable or not.
    for (v::TextureFormat format : {v::TextureFormat::DEPTH16, v::TextureFormat::DEPTH24, v::TextureFormat::DEPTH32}) {
        for (uint32_t usage : {0u, v::TextureResource::USAGE_IMMUTABLE_STORAGE}) {
            v::TextureResource depth("depth", format, 4, 4, 1, usage);
            v::Texture2D depthTexture(&depth);
            target.SetDepthTexture(&depthTexture);
            mContext->BindRenderTarget();
            EXPECT_EQ(b::V_FB(glCheckFramebufferStatus)(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE))
                << v::ToInt(format) << " " << usage;
            target.SetDepthTexture(nullptr);
            mContext->BindRenderTarget();
            mDevice->ReleaseTexture(&depth);
        }
    }
#endif
}

TEST_F(DrawGL, DrawBuffersFollowTheFlaggedSlots)
{
    if (mCapabilities().MAX_DRAW_BUFFERS < 3)
        GTEST_SKIP() << "one colour output only";
#if !defined(V_GL_API_ES2)
    v::TextureResource r0("slot0", v::TextureFormat::RGBA8, 4, 4, 4, 0);
    v::TextureResource r2("slot2", v::TextureFormat::RGBA8, 4, 4, 4, 0);
    v::Texture2D t0(&r0), t2(&r2);
    v::RenderTarget target;
    target.SetColorTexture(0, &t0, false);
    target.SetColorTexture(2, &t2, true);
    mContext->mRenderTarget = &target;
    mContext->BindRenderTarget();
    GLint buffers[3] = {};
    for (GLenum i = 0; i < 3; ++i)
        b::glGetIntegerv(GL_DRAW_BUFFER0 + i, &buffers[i]);
#if defined(V_GL_API_ES3)
    // ES lists attachment i only at position i.
    EXPECT_EQ(std::vector<GLint>(buffers, buffers + 3), (std::vector<GLint>{GL_NONE, GL_NONE, GL_COLOR_ATTACHMENT2}));
#else
    EXPECT_EQ(std::vector<GLint>(buffers, buffers + 2), (std::vector<GLint>{GL_COLOR_ATTACHMENT2, GL_NONE}));
#endif
    GLint attached = 0;
    b::V_FB(glGetFramebufferAttachmentParameteriv)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ(static_cast<GLuint>(attached), mDevice->GetTexture2D(&r0)->mName);

#if defined(V_GL_API_GL2) || defined(V_GL_API_GL3)
    // An sRGB colour texture switches sRGB writes on for its bind only.
    EXPECT_EQ(b::glIsEnabled(GL_FRAMEBUFFER_SRGB), GL_FALSE);
    v::TextureResource srgb("srgb", v::TextureFormat::SRGBA8, 4, 4, 4, 0);
    v::Texture2D srgbTexture(&srgb);
    target.SetColorTexture(1, &srgbTexture, true);
    mContext->BindRenderTarget();
    EXPECT_EQ(b::glIsEnabled(GL_FRAMEBUFFER_SRGB), GL_TRUE);
    target.SetColorTexture(1, nullptr, false);
    mContext->BindRenderTarget();
    EXPECT_EQ(b::glIsEnabled(GL_FRAMEBUFFER_SRGB), GL_FALSE);
#endif

    // An emptied slot is detached at the next bind.
    target.SetColorTexture(0, nullptr, false);
    mContext->BindRenderTarget();
    b::V_FB(glGetFramebufferAttachmentParameteriv)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ(attached, 0);
#endif
}

TEST(ShaderSourceGL, UniformRecordsTakeOnlyTheirOwnTypeAndNeverReadPast)
{
    b::PdrUniform record(v::ShaderParameter::FLOAT2, "u", 2);
    ASSERT_EQ(record.mValue.size(), 16u);
    record.mDirty = false;
    v::ShaderParameter other(v::ShaderParameter::FLOAT1, "u", 2);
    record.SetFromParameter(other);
    EXPECT_FALSE(record.mDirty);
    record.SetUnit(3);
    EXPECT_FALSE(record.mDirty);

    // A value with fewer elements fills only the leading ones.
    v::ShaderParameter shorter(v::ShaderParameter::FLOAT2, "u", 1);
    const float value[2] = {1.0f, 2.0f};
    std::memcpy(shorter.mValue.data(), value, sizeof(value));
    record.SetFromParameter(shorter);
    EXPECT_TRUE(record.mDirty);
    float stored[4] = {};
    std::memcpy(stored, record.mValue.data(), sizeof(stored));
    EXPECT_EQ(stored[1], 2.0f);
    EXPECT_EQ(stored[2], 0.0f);

    b::PdrUniform sampler(v::ShaderParameter::SAMPLER, "s", 4);
    sampler.mDirty = false;
    sampler.SetUnit(0);
    EXPECT_FALSE(sampler.mDirty);
    sampler.SetUnit(2);
    EXPECT_TRUE(sampler.mDirty);
    // A type outside the table holds nothing and uploads nothing.
    b::PdrUniform unknown(99, "x", 4);
    EXPECT_TRUE(unknown.mValue.empty());
}

TEST(ShaderSourceGL, VersionLineIsAddedOnlyWhereMissing)
{
    const std::string versioned = "#version 110\nvoid main() {}\n";
    EXPECT_EQ(b::PrepareShaderSource(versioned), versioned);
#if defined(V_GL_API_ES2)
    const std::string prefix = "#version 100\n#extension GL_OES_standard_derivatives : enable\n#line 1\n";
#elif defined(V_GL_API_GL2)
    const std::string prefix = "#version 120\n#line 0\n";
#else
    const std::string prefix;
#endif
    for (const std::string source : {"void main() {}\n", "#ver", "// c\n#version 110\n"})
        EXPECT_EQ(b::PrepareShaderSource(source), prefix + source);
}

} // namespace
