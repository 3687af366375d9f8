// The application's copier and its built-in shaders on the back end this file is compiled for.
#include "tests/v/assets/CopyGLSupport.h"
#include "v/assets/resources/v_Resources.h"

#include "render/ZTTextureCopy.h"

#include <ZentropeShaders.h>

namespace {

#define V_CAT2(a, c) a##_##c
#define V_CAT(a, c) V_CAT2(a, c)
#define TextureCopyGL V_CAT(TextureCopyGL, V_GL_NAMESPACE)

const testing::Environment* const sEnvironment = testing::AddGlobalTestEnvironment(new copygl::Environment);

class TextureCopyGL : public testing::Test {
protected:
    void SetUp() override
    {
        v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::ZentropeShaders(),
                                                         v::embedded::ZentropeShaders_size());
        copygl::Context()->MakeCurrent();
    }
};

TEST_F(TextureCopyGL, BuiltInShadersLink)
{
    const char* const vertex = "Zentrope.Shader.Vertex";
    const char* const copy = "Zentrope.Shader.Vertex.Copy";
    const char* const fragment = "Zentrope.Shader.Fragment";
    std::vector<copygl::Program> programs = {
        {"default stages", {vertex, "", "", "", fragment, ""}},
        {"later pass", {vertex, "", "", "", "Zentrope.Shader.Fragment.Pass", ""}},
        {"tessellation", {vertex, "Zentrope.Shader.TessControl", "Zentrope.Shader.TessEval", "", fragment, ""}},
        {"geometry", {vertex, "", "", "Zentrope.Shader.Geometry", fragment, ""}},
        {"every stage",
         {vertex, "Zentrope.Shader.TessControl", "Zentrope.Shader.TessEval", "Zentrope.Shader.Geometry", fragment, ""}},
        {"compute", {"", "", "", "", "", "Zentrope.Shader.Compute"}},
        {"copy", {copy, "", "", "", "Zentrope.Shader.Fragment.Copy", ""}},
        {"yuv", {copy, "", "", "", "Zentrope.Shader.Fragment.YUV2RGB", ""}},
        {"fxaa", {copy, "", "", "", "Zentrope.Shader.Fragment.FXAA", ""}},
    };
    // Compute passes run on the back ends with compute only; the text is there for GL3 and ES3.
    if (copygl::kKey != "GL3" && copygl::kKey != "ES3")
        programs.erase(programs.begin() + 5);
    if (copygl::kKey == "GL2" || copygl::kKey == "GL3")
        programs.push_back({"rect", {copy, "", "", "", "Zentrope.Shader.Fragment.CopyRect", ""}});
    const std::vector<std::string> skipped = copygl::CheckProgramsLink(programs);
    // The back ends with compute run every stage there is.
    if (copygl::kKey == "GL3" || copygl::kKey == "ES3") {
        EXPECT_TRUE(skipped.empty()) << skipped.front();
    }
    // The device runs the texts of its own shading-language version; those of the earlier ES versions
    // must link as well.
    if (copygl::kKey == "ES3") {
        copygl::CheckProgramsLink({programs.begin(), programs.begin() + 2}, "ES3-300");
        copygl::CheckProgramsLink({programs.begin(), programs.begin() + 5}, "ES3-310");
    }
}

TEST_F(TextureCopyGL, CopyKeepsOrInvertsRows)
{
    copygl::CheckCopyKeepsOrInvertsRows(ZTTextureCopy::GetInstance());
}

TEST_F(TextureCopyGL, CopyAtHalfSizeFillsTheCentreQuarter)
{
    copygl::CheckCopyAtFillsTheCentreQuarter(ZTTextureCopy::GetInstance());
}

TEST_F(TextureCopyGL, NV12MidValuesConvertToGreyWithTheFirstRowOnTopWhenFlipped)
{
    copygl::CheckNV12ToGrey(ZTTextureCopy::GetInstance(), "Zentrope.Shader.Fragment.YUV2RGB");
}

// A hard diagonal edge: the anti-aliasing blends pixels along it and leaves flat areas alone.
TEST_F(TextureCopyGL, AntiAliasingSoftensEdgesOnly)
{
    std::unique_ptr<v::Shader> fxaa(v::Resources::GetInstance().CreateShader("Zentrope.Shader.Fragment.FXAA"));
    ASSERT_NE(fxaa, nullptr);
    const float resolution[2] = {16.0f, 16.0f};
    ASSERT_TRUE(fxaa->SetFloat2("fs_pcs.resolution", resolution));
    copygl::Texture source(16, 16);
    // The filter reads between texels, as output textures are sampled.
    source.mTexture.mSamplerState.minFilter = 1;
    source.mTexture.mSamplerState.magFilter = 1;
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const uint8_t value = x > y ? 255 : 0;
            bytes.insert(bytes.end(), {value, value, value, 255});
        }
    }
    source.Fill(bytes);
    copygl::Texture output(16, 16);
    ZTTextureCopy::GetInstance().Copy(&source.mTexture, &output.mTexture, false, fxaa.get(), v::BlendState());
    const auto pixels = copygl::ReadPixels(output.mTexture);

    int blended = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const copygl::Pixel& p = pixels[size_t(y * 16 + x)];
            if (std::abs(x - y) > 3)
                EXPECT_EQ(p[0], x > y ? 255 : 0) << "at " << x << ", " << y;
            else if (p[0] != 0 && p[0] != 255)
                ++blended;
        }
    }
    EXPECT_GT(blended, 8);
}

} // namespace
