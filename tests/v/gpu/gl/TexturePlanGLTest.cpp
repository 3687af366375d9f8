// Texture units of a draw on the OpenGL 3 back end: sampler uniforms that read one GPU texture with one
// sampler state share a unit, every other pairing gets its own, and each draw plans afresh.
#include "v/gpu/gl/v_RenderDevice_GL.h"

#include "v/gpu/buffers/v_Buffer.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gpu/buffers/v_VertexFormat.h"

#include <GLFW/glfw3.h>
#include "tests/support/GlfwTestEnvironment.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace b = v::gl3;
using namespace v::glc;

namespace {

// Each test assigns four textures to the four samplers of one fragment shader, draws one triangle
// and checks the texture unit each uniform received together with the resulting colour. SetUp
// builds the device, context, shaders and draw state, Bind puts the textures on the shader's
// parameters, and Draw renders and reads back both results. The units show how samplers were
// grouped, while the pixel shows that each unit held the right texture. Bindings stay on the
// fragment shader between draws, so a test can draw again after changing only what it needs.
const char* const kPlanVertex = "#version 330 core\nin vec2 aPos;\nvoid main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n";
// Each output channel comes from a different sampler: red from uA, green from uB, blue from uC,
// alpha from uD. A wrong texture on one sampler therefore changes one known component of the
// pixel.
const char* const kPlanFragment = "#version 330 core\nuniform sampler2D uA;\nuniform sampler2D uB;\n"
                              "uniform sampler2D uC;\nuniform sampler2D uD;\nout vec4 oColor;\n"
                              "void main() {\n"
                              "    oColor = vec4(texture(uA, vec2(0.5)).r, texture(uB, vec2(0.5)).g,\n"
                              "                  texture(uC, vec2(0.5)).b, texture(uD, vec2(0.5)).a);\n"
                              "}\n";
// The order matters: index i here is also the index into Bind's textures and Draw's units, and the
// names must match the uniforms in the shader source.
const char* const kSamplers[] = {"uA", "uB", "uC", "uD"};

const testing::Environment* const sPlanGlfw =
    testing::AddGlobalTestEnvironment(new zt::test::GlfwEnvironment<b::CheckAndRegisterRenderDevice>);

class TexturePlanGL : public testing::Test {
protected:
    void SetUp() override
    {
        v::RenderDevice* device = v::RenderDevice::CreateDefaultRenderDevice("GL3");
        ASSERT_NE(device, nullptr);
        mContext.reset(device->CreateRenderContext({}));
        ASSERT_NE(mContext, nullptr);

        v::Resources& resources = v::Resources::GetInstance();
        resources.CreateShaderResource("plan.vs", v::ShaderStage::VERTEX);
        resources.SetShaderSource("plan.vs", kPlanVertex, "GL3");
        resources.CreateShaderResource("plan.fs", v::ShaderStage::FRAGMENT);
        resources.SetShaderSource("plan.fs", kPlanFragment, "GL3");
        v::ShaderResource* fragment = resources.GetShaderResource("plan.fs");
        // Bind looks these parameters up with at(), which throws for a name that was not added.
        for (const char* name : kSamplers)
            fragment->AddParameter(name, name, v::ShaderParameter::SAMPLER, 1);
        mVertex = std::make_unique<v::Shader>(resources.GetShaderResource("plan.vs"));
        mFragment = std::make_unique<v::Shader>(fragment);

        mFormat.AddAttribute("aPos", v::VAT_FLOAT2, 0);
        // One oversized triangle covers the whole clip square, so every pixel of the target gets
        // the same colour.
        const float positions[6] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
        std::memcpy(mVertices.Lock(v::Buffer::LOCK_WRITE), positions, sizeof(positions));
        mVertices.Unlock();
        mState.mVertexFormat = &mFormat;
        mState.mShaders[0] = mVertex.get();
        mState.mShaders[4] = mFragment.get();
        mState.mVertexBuffers[0] = &mVertices;

        // The textures are a single texel, so sampling at 0.5 gives these exact bytes whatever the
        // filter.
        mOrange.mData = {255, 128, 0, 64};
        mBlue.mData = {0, 0, 255, 255};
        mOrangeNearest.mSamplerState.minFilter = 0;
        mOrangeNearest.mSamplerState.magFilter = 0;
    }

    void TearDown() override
    {
        // The shaders were built on the two resources, so they go before the resources are
        // removed.
        mVertex.reset();
        mFragment.reset();
        v::Resources::GetInstance().RemoveResource("plan.vs");
        v::Resources::GetInstance().RemoveResource("plan.fs");
        mContext.reset();
        v::RenderDevice::DestroyDefaultRenderDevice();
        glfwMakeContextCurrent(nullptr);
    }

    void Bind(const std::array<v::Texture2D*, 4>& textures)
    {
        for (size_t i = 0; i < textures.size(); ++i)
            mFragment->mParameters.at(kSamplers[i])->mTexture.Set(textures[i]);
    }

    // Draws into a 2 x 2 target; the units each sampler uniform was given and the centre pixel.
    std::array<GLint, 4> Draw(std::array<uint8_t, 4>& pixel)
    {
        // The target and its texture are locals, so the render target has to be popped before this
        // method returns.
        v::TextureResource color("plan.target", v::TextureFormat::RGBA8, 2, 2, 4,
                                 v::TextureResource::USAGE_IMMUTABLE_STORAGE);
        v::Texture2D colorTexture(&color);
        v::RenderTarget target;
        target.SetColorTexture(0, &colorTexture, true);
        mContext->PushRenderTarget(&target);
        mContext->mViewport[2] = 2;
        mContext->mViewport[3] = 2;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(mContext->BeginFrame());
        mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &mState, 1);

        // The uniforms are queried from the program the draw left current, before the frame ends.
        GLint program = 0;
        b::glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        std::array<GLint, 4> units{};
        for (size_t i = 0; i < units.size(); ++i)
            b::glGetUniformiv(static_cast<GLuint>(program),
                              b::glGetUniformLocation(static_cast<GLuint>(program), kSamplers[i]), &units[i]);
        b::glReadBuffer(GL_COLOR_ATTACHMENT0);
        b::glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        mContext->EndFrame();
        mContext->PopRenderTarget();
        return units;
    }

    std::unique_ptr<v::RenderContext> mContext;
    std::unique_ptr<v::Shader> mVertex;
    std::unique_ptr<v::Shader> mFragment;
    v::VertexFormat mFormat;
    v::VertexBuffer mVertices{3, 8, v::BUFFER_USAGE_STATIC};
    v::DrawState mState;
    v::TextureResource mOrange{"plan.orange", v::TextureFormat::RGBA8, 1, 1, 4, 0};
    v::TextureResource mBlue{"plan.blue", v::TextureFormat::RGBA8, 1, 1, 4, 0};
    // Declared after the resources they point to, so they are destroyed first.
    v::Texture2D mOrangeTexture{&mOrange};
    v::Texture2D mOrangeAgain{&mOrange};
    v::Texture2D mOrangeNearest{&mOrange};
    v::Texture2D mBlueTexture{&mBlue};
};

TEST_F(TexturePlanGL, UniformsShareAUnitOnlyForOneTextureWithOneSamplerState)
{
    // A and B: one GPU texture, equal sampler state; C: another texture; D: A's texture, other filters.
    Bind({&mOrangeTexture, &mOrangeAgain, &mBlueTexture, &mOrangeNearest});
    std::array<uint8_t, 4> pixel{};
    const std::array<GLint, 4> units = Draw(pixel);
    EXPECT_EQ(units[0], units[1]);
    EXPECT_NE(units[2], units[0]);
    EXPECT_NE(units[3], units[0]);
    EXPECT_NE(units[3], units[2]);
    // Three distinct pairings, A with B, C, and D, must fill units 0 to 2 without a gap.
    for (GLint unit : units) {
        EXPECT_GE(unit, 0);
        EXPECT_LT(unit, 3);
    }
    // Red 255 and green 128 come from orange, blue 255 from the blue texture, alpha 64 from orange
    // again.
    EXPECT_EQ(pixel, (std::array<uint8_t, 4>{255, 128, 255, 64}));

    // The next draw plans from nothing: with C on the orange texture too, two units remain in use.
    Bind({&mOrangeTexture, &mOrangeAgain, &mOrangeTexture, &mOrangeNearest});
    const std::array<GLint, 4> next = Draw(pixel);
    EXPECT_EQ(next[2], next[0]);
    EXPECT_NE(next[3], next[0]);
    EXPECT_LT(std::max(next[0], next[3]), 2);
    EXPECT_EQ(pixel, (std::array<uint8_t, 4>{255, 128, 0, 64}));
}

TEST_F(TexturePlanGL, EachStageBindsOneSamplerFewerThanItsOwnLimit)
{
    // C and D get no unit of the plan: they read the empty texture, never A's on unit 0.
    Bind({&mOrangeTexture, &mOrangeAgain, &mBlueTexture, &mBlueTexture});
    mContext->mCapabilities.MAX_TEXTURE_UNITS_VERTEX = 16;
    // A limit of 3 leaves two samplers. A and B use up both although they share one unit, so C and
    // D are left out.
    mContext->mCapabilities.MAX_TEXTURE_UNITS_FRAGMENT = 3;
    std::array<uint8_t, 4> pixel{};
    const std::array<GLint, 4> limited = Draw(pixel);
    EXPECT_EQ(limited[2], limited[3]);
    EXPECT_NE(limited[2], limited[0]);
    // Blue 0 rules out the blue texture for C, and alpha 255 rules out orange for D, whose alpha
    // is 64.
    EXPECT_EQ(pixel, (std::array<uint8_t, 4>{255, 128, 0, 255}));

    // The vertex stage's limit says nothing about the fragment stage's samplers.
    mContext->mCapabilities.MAX_TEXTURE_UNITS_VERTEX = 0;
    mContext->mCapabilities.MAX_TEXTURE_UNITS_FRAGMENT = 16;
    const std::array<GLint, 4> full = Draw(pixel);
    EXPECT_NE(full[2], full[0]);
    EXPECT_EQ(pixel, (std::array<uint8_t, 4>{255, 128, 255, 255}));
}

} // namespace
