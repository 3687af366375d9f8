// The framework's copier and its shaders on the back end this file is compiled for, read back.
#include "tests/v/assets/CopyGLSupport.h"
#include "v/assets/resources/v_Resources.h"

#include "v/assets/textures/v_TextureUtil.h"

#include <VShaders.h>

namespace {

// The extra level lets V_GL_NAMESPACE expand before ## pastes it, since operands of ## are not
// expanded. If it were defined as GL3, the fixture would become TextureUtilGL_GL3, so the suite's
// name tells which back end ran.
#define V_CAT2(a, c) a##_##c
#define V_CAT(a, c) V_CAT2(a, c)
#define TextureUtilGL V_CAT(TextureUtilGL, V_GL_NAMESPACE)

// Registered during static initialisation, so it is in place before the tests run; GoogleTest
// takes ownership and deletes it.
const testing::Environment* const sEnvironment = testing::AddGlobalTestEnvironment(new copygl::Environment);

class TextureUtilGL : public testing::Test {
protected:
    void SetUp() override
    {
        v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
        copygl::Context()->MakeCurrent();
    }
};

TEST_F(TextureUtilGL, FrameworkShadersLink)
{
    // Of the six names per program, the first is the vertex shader and the fifth the fragment
    // shader; the other slots stay empty. All programs share the copier's vertex shader, so its
    // outputs must suit every fragment shader listed.
    std::vector<copygl::Program> programs = {
        {"copy", {"v.Internal.TextureUtil.Shader.Vertex.Copy", "", "", "", "v.Internal.TextureUtil.Shader.Fragment.Copy", ""}},
        {"yuv", {"v.Internal.TextureUtil.Shader.Vertex.Copy", "", "", "", "v.Internal.AVPlayer.Shader.Fragment.YUV2RGB", ""}},
    };
    // Rectangle samplers exist on the desktop back ends only.
    if (copygl::kKey == "GL2" || copygl::kKey == "GL3") {
        programs.push_back({"rect", {"v.Internal.TextureUtil.Shader.Vertex.Copy", "", "", "",
                                     "v.Internal.TextureUtil.Shader.Fragment.CopyRect", ""}});
    }
    copygl::CheckProgramsLink(programs);
}

TEST_F(TextureUtilGL, CopyKeepsOrInvertsRows)
{
    copygl::CheckCopyKeepsOrInvertsRows(v::TextureUtil::GetInstance());
}

TEST_F(TextureUtilGL, CopyAtHalfSizeFillsTheCentreQuarter)
{
    copygl::CheckCopyAtFillsTheCentreQuarter(v::TextureUtil::GetInstance());
}

TEST_F(TextureUtilGL, NV12MidValuesConvertToGreyWithTheFirstRowOnTopWhenFlipped)
{
    copygl::CheckNV12ToGrey(v::TextureUtil::GetInstance(), "v.Internal.AVPlayer.Shader.Fragment.YUV2RGB");
}

// Each broken copier has one name that resolves to nothing while its other names are the real
// ones, so the two lookups are tested apart.
TEST_F(TextureUtilGL, MissingShaderResourceSkipsTheDraw)
{
    v::TextureUtil& util = v::TextureUtil::GetInstance();
    v::TextureUtil noVertex({"v.TextureUtil", "no.such.vertex", "v.Internal.TextureUtil.Shader.Fragment.Copy",
                             "v.Internal.TextureUtil.Shader.Fragment.CopyRect"});
    v::TextureUtil noFragment({"v.TextureUtil", "v.Internal.TextureUtil.Shader.Vertex.Copy", "no.such.fragment",
                               "v.Internal.TextureUtil.Shader.Fragment.CopyRect"});
    copygl::Texture red(4, 4);
    red.Fill(copygl::Solid(4, 4, copygl::kRed));
    copygl::Texture destination(4, 4);
    for (v::TextureUtil* broken : {&noVertex, &noFragment}) {
        // The working copier paints the target blue before each attempt, so a draw that went ahead
        // would show as red from the source, and the first round cannot affect the second.
        util.Clear(&destination.mTexture, {0.0f, 0.0f, 1.0f, 1.0f});
        broken->Copy(&red.mTexture, &destination.mTexture, false, nullptr, v::BlendState());
        for (const copygl::Pixel& pixel : copygl::ReadPixels(destination.mTexture))
            ASSERT_EQ(pixel, copygl::kBlue);
    }
}

} // namespace
