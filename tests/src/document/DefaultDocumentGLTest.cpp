/*
 * Pins down what a freshly created default document contains and which variables its shaders end
 * up declaring. Helpers turn parameter lists and shader declarations into plain lists of names, so
 * the comparisons cover order as well as content. Declarations are read after the document's
 * Update, the step that brings the shaders in line with the parameters. The second test checks
 * that passes added later bring default parameters tied to themselves and not to the first pass.
 */
#include "DocumentTestSupport.h"

#include "document/ZTComputePass.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterTexture.h"
#include "parameters/ZTParameterTransform.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"

#include "v/gpu/shaders/v_Shader.h"

#include <string>
#include <vector>

namespace {

// Accepts any range whose elements convert to parameter pointers, so the document's list and a
// stage's list share it. The result keeps the order of the range.
template <class Parameters>
std::vector<std::string> VariableNames(const Parameters& parameters)
{
    std::vector<std::string> names;
    for (const ZTParameter* parameter : parameters)
        names.push_back(parameter->GetUniform()->mName);
    return names;
}

// Reads the declarations in the shader's resource, not the values of its instance. The slot must
// hold a stage with a shader, as nothing is checked for null here.
std::vector<std::string> Declared(const ZTPass* pass, uint64_t slot)
{
    std::vector<std::string> names;
    for (const auto& declaration : pass->GetShaderStage(slot)->GetShader()->mShaderResource->mParameters)
        names.push_back(declaration.mId);
    return names;
}

// Audio input is another issue's; the spectrum parameter joins the document once its kind exists.
std::vector<std::string> DocumentNames(const ZTDocument& document)
{
    std::vector<std::string> names{"time", "resolution", "mouse"};
    // A fourth parameter is taken to be the spectrum; with three the name is left out, so the
    // expected list fits either case.
    if (document.GetParameters().size() == 4)
        names.push_back("spectrum");
    return names;
}

// Takes the head by value, so the caller's list stays unchanged and can be extended again for
// another stage.
std::vector<std::string> Concat(std::vector<std::string> head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(DocumentTest, DefaultDocumentHasOneRenderPassWithItsParameters)
{
    std::unique_ptr<ZTDocument> document = ZTDocument::CreateDefault();
    ASSERT_EQ(document->GetPasses().size(), 1u);
    ZTPass* pass = document->GetPasses()[0];
    EXPECT_EQ(pass->GetLabel(), "A");
    EXPECT_EQ(document->GetSelectedPassIndex(), 0u);
    EXPECT_EQ(pass->GetSelectedShaderStageIndex(), 4u);
    EXPECT_EQ(document->GetWidth(), 1280u);
    EXPECT_EQ(document->GetHeight(), 720u);
    EXPECT_EQ(document->GetFormat(), v::TextureFormat::RGBA32F);
    const std::vector<std::string> documentNames = DocumentNames(*document);
    EXPECT_EQ(VariableNames(document->GetParameters()), documentNames);
    const std::vector<std::string> fragmentNames{"prevFrame", "prevPass", "texture0", "texture1", "texture2",
                                                 "texture3"};
    EXPECT_EQ(VariableNames(pass->GetShaderStage(4)->GetParameters()), fragmentNames);
    EXPECT_FALSE(pass->GetShaderStage(4)->GetParameters()[2]->mUIExpanded);
    EXPECT_EQ(pass->GetShaderStage(4)->GetShader()->mShaderResource->mId, "Zentrope.Shader.Fragment." + pass->GetId());

    document->Update();
    // Slot 0 adds its transform to the document's names, while slot 1 has no parameters of its own
    // and declares just the document's.
    EXPECT_EQ(Declared(pass, 0), Concat(documentNames, {"mvp"}));
    EXPECT_EQ(Declared(pass, 1), documentNames);
    EXPECT_EQ(Declared(pass, 4), Concat(documentNames, fragmentNames));
}

TEST_F(DocumentTest, NewPassesComeWithTheirOwnDefaultParameters)
{
    std::unique_ptr<ZTDocument> document = ZTDocument::CreateDefault();
    document->AddRenderPass();
    auto* second = static_cast<ZTRenderPass*>(document->GetPasses()[1]);
    EXPECT_EQ(second->GetLabel(), "B");
    EXPECT_EQ(second->GetShaderStage(4)->GetShader()->mShaderResource->mId,
              "Zentrope.Shader.Fragment.Pass." + second->GetId());
    for (uint64_t slot : {0u, 2u, 3u}) {
        ASSERT_EQ(second->GetShaderStage(slot)->GetParameters().size(), 1u) << slot;
        auto* mvp = dynamic_cast<ZTParameterTransformMVP*>(second->GetShaderStage(slot)->GetParameters()[0]);
        ASSERT_NE(mvp, nullptr) << slot;
        // The names would look right even if the transform pointed at the first pass, so its owner
        // is compared as well.
        EXPECT_EQ(mvp->GetRenderPass(), second);
    }
    EXPECT_TRUE(second->GetShaderStage(1)->GetParameters().empty());

    document->AddComputePass();
    ZTPass* compute = document->GetPasses()[2];
    EXPECT_EQ(compute->GetType(), ZTPass::COMPUTE);
    ASSERT_EQ(compute->GetShaderStage(5)->GetParameters().size(), 1u);
    auto* prevPass = dynamic_cast<ZTParameterPrevPass*>(compute->GetShaderStage(5)->GetParameters()[0]);
    ASSERT_NE(prevPass, nullptr);
    EXPECT_EQ(prevPass->GetUniform()->mName, "prevPass");
    // A compute stage gets prevPass as an image, whereas a fragment stage declares the same name
    // as a sampler.
    EXPECT_EQ(prevPass->GetUniform()->mType, v::ShaderParameter::IMAGE);
    EXPECT_EQ(prevPass->GetImageParams().accessMode, 1);
    // Adding passes marks the bindings dirty, and no Update has run in this test to clear the
    // flag.
    EXPECT_TRUE(document->mBindingsDirty);
}

} // namespace
