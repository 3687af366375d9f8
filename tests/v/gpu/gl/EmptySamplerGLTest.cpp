// Compiled once per back end: samplers that no texture with a picture feeds read opaque black, whatever
// other drawing left bound on the units.
#include "v/gpu/gl/v_RenderDevice_GL.h"

#include "v/assets/resources/v_Resources.h"
#include "v/gpu/buffers/v_Buffer.h"
#include "v/gpu/buffers/v_VertexFormat.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "tests/support/GlfwTestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace b = v::V_GL_NAMESPACE;
using namespace v::glc;

// Two steps are needed because ## joins its operands unexpanded: V_CAT first lets V_GL_NAMESPACE
// turn into the back end's name, and V_CAT2 then pastes it. With gl3 the suite is called
// EmptySamplerGL_gl3.
#define V_CAT2(a, c) a##_##c
#define V_CAT(a, c) V_CAT2(a, c)
#define EmptySamplerGL V_CAT(EmptySamplerGL, V_GL_NAMESPACE)

namespace {

// The profile that MakePass files the shader sources under. ES2 shares GL2's, just as the last
// branch below gives both the same shader text.
const std::string kProfile = std::string(b::backend::KEY) == "ES2" ? "GL2" : b::backend::KEY;

#if defined(V_GL_API_GL3)
// These pieces are macros, not constants, because the fragment shaders below are built by joining
// adjacent string literals at compile time.
#define V_HEADER "#version 330 core\nout vec4 oColor;\n"
#define V_OUT "oColor"
#define V_TEX "texture"
#define V_CUBE "texture"
const char* const kVertex = "#version 330 core\nin vec2 aPos;\nvoid main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n";
#elif defined(V_GL_API_ES3)
// ES 3.00 fragment shaders have no default precision for float, sampler3D or sampler2DArray, so
// the declarations that use them would not compile without these lines.
#define V_HEADER "#version 300 es\nprecision mediump float;\nprecision mediump sampler3D;\n" \
                 "precision mediump sampler2DArray;\nout vec4 oColor;\n"
#define V_OUT "oColor"
#define V_TEX "texture"
#define V_CUBE "texture"
const char* const kVertex = "#version 300 es\nin vec2 aPos;\nvoid main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n";
#else
// ES compilers define GL_ES and need a float precision here. Desktop compilers skip the statement,
// so one text serves both.
#define V_HEADER "#ifdef GL_ES\nprecision mediump float;\n#endif\n"
#define V_OUT "gl_FragColor"
#define V_TEX "texture2D"
#define V_CUBE "textureCube"
const char* const kVertex = "attribute vec2 aPos;\nvoid main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n";
#endif

#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
#define V_MORE_KINDS "uniform sampler3D uVolume;\nuniform sampler2DArray uLayers;\n"
// The two reads share a column. Two opaque blacks add up to (0, 0, 0, 2), and storing that in
// RGBA8 clamps alpha to 1, so the column still reads kBlack.
#define V_MORE_READS "    else if (x == 2) c = texture(uVolume, vec3(0.5)) + texture(uLayers, vec3(0.5, 0.5, 0.0));\n"
constexpr int kKindColumns = 3;
#else
#define V_MORE_KINDS ""
#define V_MORE_READS ""
constexpr int kKindColumns = 2;
#endif

// Leaves a red picture on as many units as the stage may sample, a red cube among them.
const char* const kStainFragment = V_HEADER
    "uniform sampler2D uS0;\nuniform sampler2D uS1;\nuniform sampler2D uS2;\nuniform sampler2D uS3;\n"
    "uniform sampler2D uS4;\nuniform sampler2D uS5;\nuniform sampler2D uS6;\nuniform samplerCube uSC;\n"
    "void main() {\n"
    "    " V_OUT " = " V_TEX "(uS0, vec2(0.5)) + " V_TEX "(uS1, vec2(0.5)) + " V_TEX "(uS2, vec2(0.5)) + "
    V_TEX "(uS3, vec2(0.5)) + " V_TEX "(uS4, vec2(0.5)) + " V_TEX "(uS5, vec2(0.5)) + " V_TEX "(uS6, vec2(0.5)) + "
    V_CUBE "(uSC, vec3(1.0, 0.0, 0.0));\n"
    "}\n";
// Must name the sampler2D uniforms of kStainFragment. With uSC they make eight samplers, the
// number ES 2.0 guarantees a fragment stage.
const char* const kStainSamplers[] = {"uS0", "uS1", "uS2", "uS3", "uS4", "uS5", "uS6"};

// One column per 2D sampler: which one each pixel of the target reads.
constexpr int kColumns = 6;
// gl_FragCoord.x lies at pixel centres, so 0.5, 1.5 and so on truncate to columns 0, 1 and
// onwards. The grey start value matches none of the expected colours, so a column that no branch
// handles shows up as a failure.
const char* const kProbeFragment = V_HEADER
    "uniform sampler2D uNone;\nuniform sampler2D uEmpty;\nuniform sampler2D uPending;\nuniform sampler2D uFed;\n"
    "uniform sampler2D uPair[2];\n"
    "void main() {\n"
    "    int x = int(gl_FragCoord.x);\n"
    "    vec4 c = vec4(0.5);\n"
    "    if (x == 0) c = " V_TEX "(uNone, vec2(0.5));\n"
    "    else if (x == 1) c = " V_TEX "(uEmpty, vec2(0.5));\n"
    "    else if (x == 2) c = " V_TEX "(uPending, vec2(0.5));\n"
    "    else if (x == 3) c = " V_TEX "(uFed, vec2(0.5));\n"
    "    else if (x == 4) c = " V_TEX "(uPair[0], vec2(0.5));\n"
    "    else if (x == 5) c = " V_TEX "(uPair[1], vec2(0.5));\n"
    "    " V_OUT " = c;\n"
    "}\n";

// A fed 2D sampler beside unfed ones of other kinds, which must not share its unit: GL refuses a draw
// whose samplers of different types read one unit.
const char* const kKindsFragment = V_HEADER
    "uniform sampler2D uFed;\nuniform samplerCube uCube;\n" V_MORE_KINDS
    "void main() {\n"
    "    int x = int(gl_FragCoord.x);\n"
    "    vec4 c = vec4(0.5);\n"
    "    if (x == 0) c = " V_TEX "(uFed, vec2(0.5));\n"
    "    else if (x == 1) c = " V_CUBE "(uCube, vec3(1.0, 0.0, 0.0));\n"
    V_MORE_READS
    "    " V_OUT " = c;\n"
    "}\n";

using Pixel = std::array<uint8_t, 4>;
// Alpha is 255 because an unfed sampler has to read opaque black; transparent black would fail the
// comparison.
constexpr Pixel kBlack = {0, 0, 0, 255};
constexpr Pixel kGreen = {0, 255, 0, 255};
constexpr Pixel kBlue = {0, 0, 255, 255};

// Allows each channel to be off by 2 for rounding: 253 passes for an expected 255, 252 does not.
bool Near(const Pixel& a, const Pixel& e)
{
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::abs(static_cast<int>(a[i]) - static_cast<int>(e[i])) > 2)
            return false;
    }
    return true;
}

std::string ToText(const Pixel& p)
{
    return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
           std::to_string(p[3]) + ")";
}

// Each column against what it should read, named in the failure.
void ExpectColumns(const std::vector<Pixel>& pixels, const std::vector<Pixel>& expected,
                   const std::vector<const char*>& names)
{
    // The loop follows the pixels read, so expected and names may be longer than pixels but not
    // shorter. EXPECT_TRUE keeps going after a mismatch, so one run reports all the wrong columns.
    for (size_t x = 0; x < pixels.size(); ++x)
        EXPECT_TRUE(Near(pixels[x], expected[x]))
            << names[x] << " reads " << ToText(pixels[x]) << ", expected " << ToText(expected[x]);
}

// Initialising this constant registers the environment before main runs the tests. GoogleTest
// takes ownership of it, so it must not be deleted here.
const testing::Environment* const sGlfw =
    testing::AddGlobalTestEnvironment(new zt::test::GlfwEnvironment<b::CheckAndRegisterRenderDevice>);

// One shader pair with the draw state that uses it. mState holds raw pointers to both shaders and
// to the fixture's format and vertex buffer, so it must not outlive them.
struct Pass {
    std::unique_ptr<v::Shader> mVertex;
    std::unique_ptr<v::Shader> mFragment;
    v::DrawState mState;
};

// Gives each test a fresh device and context. A test builds passes with MakePass, attaches
// textures with Feed and gets the resulting pixels from Draw; the passes share the one context, so
// bindings left by one draw are there for the next.
class EmptySamplerGL : public testing::Test {
protected:
    void SetUp() override
    {
        // The key selects this back end, which is what makes the downcast valid.
        mDevice = static_cast<b::PdrRenderDevice*>(v::RenderDevice::CreateDefaultRenderDevice(b::backend::KEY));
        ASSERT_NE(mDevice, nullptr);
        mContext.reset(static_cast<b::PdrRenderContext*>(mDevice->CreateRenderContext({})));
        ASSERT_NE(mContext, nullptr);
        mFormat.AddAttribute("aPos", v::VAT_FLOAT2, 0);
        // One triangle with corners (-1,-1), (3,-1) and (-1,3). Its long edge passes through
        // (1,1), so it covers the whole clip square and each target pixel gets a fragment.
        const float positions[6] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
        std::memcpy(mVertices.Lock(v::Buffer::LOCK_WRITE), positions, sizeof(positions));
        mVertices.Unlock();
    }

    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when there may be no context.
        // glFinish waits for the issued commands before the objects they use are destroyed.
        if (mContext && mContext->HasWindow()) {
            mContext->MakeNativeCurrent();
            b::glFinish();
        }
        // Users go before what they use: the passes hold shaders built from the shader resources,
        // and the context was made by the device.
        mPasses.clear();
        for (const std::string& id : mShaderIds)
            v::Resources::GetInstance().RemoveResource(id);
        mContext.reset();
        v::RenderDevice::DestroyDefaultRenderDevice();
        glfwMakeContextCurrent(nullptr);
    }

    // A pass of kVertex and the fragment text, with a sampler parameter for each name given.
    Pass& MakePass(const std::string& name, const char* fragment, const std::vector<std::string>& samplers)
    {
        v::Resources& resources = v::Resources::GetInstance();
        resources.CreateShaderResource(name + ".vs", v::ShaderStage::VERTEX);
        resources.SetShaderSource(name + ".vs", kVertex, kProfile);
        resources.CreateShaderResource(name + ".fs", v::ShaderStage::FRAGMENT);
        resources.SetShaderSource(name + ".fs", fragment, kProfile);
        mShaderIds.push_back(name + ".vs");
        mShaderIds.push_back(name + ".fs");
        v::ShaderResource* fs = resources.GetShaderResource(name + ".fs");
        // A sampler left out of the list gets no parameter at all, which is how uNone, uCube and
        // the volume and layer samplers are tested. The parameters are added before the shader is
        // built from the resource.
        for (const std::string& sampler : samplers)
            fs->AddParameter(sampler, sampler, v::ShaderParameter::SAMPLER, 1);
        auto pass = std::make_unique<Pass>();
        pass->mVertex = std::make_unique<v::Shader>(resources.GetShaderResource(name + ".vs"));
        pass->mFragment = std::make_unique<v::Shader>(fs);
        pass->mState.mVertexFormat = &mFormat;
        pass->mState.mShaders[0] = pass->mVertex.get();
        pass->mState.mShaders[4] = pass->mFragment.get();
        pass->mState.mVertexBuffers[0] = &mVertices;
        // The passes live on the heap, so a reference returned earlier stays valid when the vector
        // grows.
        mPasses.push_back(std::move(pass));
        return *mPasses.back();
    }

    // The sampler must be one of the names given to MakePass. A null texture empties the parameter
    // again.
    static void Feed(Pass& pass, const std::string& sampler, v::Texture* texture)
    {
        pass.mFragment->mParameters.at(sampler)->mTexture.Set(texture);
    }

    // Draws the pass over a columns x 1 target and reads every column back.
    std::vector<Pixel> Draw(Pass& pass, int columns)
    {
        v::TextureResource color("probe.target", v::TextureFormat::RGBA8, columns, 1, 4, 0);
        v::Texture2D colorTexture(&color);
        v::RenderTarget target;
        target.SetColorTexture(0, &colorTexture, true);
        mContext->PushRenderTarget(&target);
        // The viewport matches the target, so gl_FragCoord.x runs from 0 to columns - 1 and each
        // column takes its own branch in the shader.
        mContext->mViewport[2] = columns;
        mContext->mViewport[3] = 1;
        EXPECT_TRUE(mContext->BeginFrame());
        mContext->Draw(v::PrimitiveType::TRIANGLES, 0, 3, &pass.mState, 1);
#if !defined(V_GL_API_ES2)
        // ES 2.0 has no glReadBuffer; there the read comes from the bound framebuffer's single
        // colour attachment.
        b::glReadBuffer(GL_COLOR_ATTACHMENT0);
#endif
        std::vector<Pixel> pixels(static_cast<size_t>(columns));
        // glReadPixels reads the framebuffer that is bound, so this has to happen before the
        // target is popped. A Pixel is exactly the four bytes that one RGBA read writes.
        for (int x = 0; x < columns; ++x)
            b::glReadPixels(x, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels[static_cast<size_t>(x)].data());
        mContext->EndFrame();
        mContext->PopRenderTarget();
        return pixels;
    }

    // Makes a 1x1 picture of one colour. The owner vector keeps it alive, and the returned pointer
    // survives later additions because the vector holds pointers, not the resources themselves.
    static v::TextureResource* Solid(std::vector<std::unique_ptr<v::TextureResource>>& owner, const std::string& id,
                                     const Pixel& pixel)
    {
        owner.push_back(std::make_unique<v::TextureResource>(id, v::TextureFormat::RGBA8, 1, 1, 4, 0));
        owner.back()->mData.assign(pixel.begin(), pixel.end());
        return owner.back().get();
    }

    b::PdrRenderDevice* mDevice = nullptr;
    std::unique_ptr<b::PdrRenderContext> mContext;
    v::VertexFormat mFormat;
    // Three vertices of 8 bytes each, 24 bytes in all: the six floats that SetUp copies in.
    v::VertexBuffer mVertices{3, 8, v::BUFFER_USAGE_STATIC};
    std::vector<std::unique_ptr<Pass>> mPasses;
    std::vector<std::string> mShaderIds;
};

TEST_F(EmptySamplerGL, UnfedSamplersReadBlackWhateverOtherDrawingLeftBound)
{
    // Declared before the textures, which are built on these resources, so that the textures are
    // destroyed first.
    std::vector<std::unique_ptr<v::TextureResource>> resources;
    std::vector<std::unique_ptr<v::Texture>> textures;
    // Red is not expected in any probe column, so a picture left bound by the stain pass cannot
    // pass for a correct result.
    constexpr Pixel kRed = {255, 0, 0, 255};

    // Seven red pictures of their own and a red cube: one unit each.
    Pass& stain = MakePass("stain", kStainFragment, {"uS0", "uS1", "uS2", "uS3", "uS4", "uS5", "uS6", "uSC"});
    for (const char* sampler : kStainSamplers) {
        textures.push_back(std::make_unique<v::Texture2D>(Solid(resources, std::string("red.") + sampler, kRed)));
        Feed(stain, sampler, textures.back().get());
    }
    std::array<v::TextureResource*, 6> faces{};
    for (size_t i = 0; i < faces.size(); ++i)
        faces[i] = Solid(resources, "red.face" + std::to_string(i), kRed);
    textures.push_back(std::make_unique<v::TextureCube>(faces));
    Feed(stain, "uSC", textures.back().get());
    // Checks that the stain really sampled red. The eight reads add up to (8, 0, 0, 8), which
    // RGBA8 clamps to kRed.
    ASSERT_TRUE(Near(Draw(stain, 1)[0], kRed));

    Pass& probe = MakePass("probe", kProbeFragment, {"uEmpty", "uPending", "uFed", "uPair"});
    v::Texture2D green(Solid(resources, "green", kGreen));
    // A different colour from uFed's green, so a column that reads the wrong fed texture is
    // noticed too.
    v::Texture2D blue(Solid(resources, "blue", kBlue));
    // A picture from a file that was refused, whose GL name already holds pixels: the state of a first
    // picture that is still uploading.
    v::TextureResource pending("pending.png", v::TextureFormat::RGBA8, 1, 1, 4, 0);
    pending.mFileBacked = true;
    pending.Refuse("cannot be read");
    v::Texture2D pendingTexture(&pending);
    b::PdrTexture* pendingGPU = mDevice->GetTexture2D(&pending);
    mContext->EnsureTextureCreated(pendingGPU);
    ASSERT_FALSE(pendingGPU->mCreated);
    // Writes to whatever is bound to GL_TEXTURE_2D, so it relies on EnsureTextureCreated leaving
    // this texture bound. If the draw sampled the texture although mCreated is false, the uPending
    // column would read red.
    b::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kRed.data());

    Feed(probe, "uPending", &pendingTexture);
    Feed(probe, "uFed", &green);
    // The shader declares uPair with two elements but one texture is supplied, so uPair[0] reads
    // green and uPair[1] must read black.
    Feed(probe, "uPair", &green);

    // Rows: the empty parameter once fed, then unfed, then fed again, so a unit it kept is never trusted.
    struct Row {
        const char* mWhat;
        v::Texture* mEmpty;
        Pixel mEmptyReads;
    };
    const Row rows[] = {
        {"no texture on the parameter", nullptr, kBlack},
        {"the parameter fed", &blue, kBlue},
        {"the parameter's texture taken away", nullptr, kBlack},
        {"the parameter fed again", &blue, kBlue},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mWhat);
        Feed(probe, "uEmpty", row.mEmpty);
        ExpectColumns(Draw(probe, kColumns), {kBlack, row.mEmptyReads, kBlack, kGreen, kGreen, kBlack},
                      {"sampler without parameter", "parameter without texture", "texture without picture",
                       "fed sampler", "fed array element", "array element without texture"});
    }

    Pass& kinds = MakePass("kinds", kKindsFragment, {"uFed"});
    Feed(kinds, "uFed", &green);
    // Where kKindColumns is 2, the third expectation goes unused, because ExpectColumns stops at
    // the last pixel read.
    ExpectColumns(Draw(kinds, kKindColumns), {kGreen, kBlack, kBlack},
                  {"fed sampler", "cube without parameter", "3D and 2D array without parameter"});
}

} // namespace
