// Project files of format version 3 and below, read on the program's real back ends.
#include "document/ZTDocument.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"
#include "parameters/ZTParameter.h"
#include "project/ZTLoader.h"

#include "tests/src/project/ForeignFileFixture.h"
#include "tests/support/LogCapture.h"

#include "v/core/files/v_Util.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/shaders/v_Shader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test starts on GL3, so a file that names GL2 makes the loader switch back ends, and the
// switch shows in the renderer name.
class LoaderLegacy : public ForeignFileTest {
protected:
    void SetUp() override { StartApplication("GL3"); }

    // Reads back the text the loader stored in a stage. The files below put FRAGMENT text in slot
    // 4 and VERTEX text in slot 0. Nothing is checked for null on the way, so the pass must have a
    // stage and a shader in that slot.
    static std::string Source(ZTPass* pass, uint64_t slot)
    {
        return pass->GetShaderStage(slot)->GetShader()->mShaderResource->GetSource("");
    }

    // "display name/variable" of each parameter, in order.
    template <class List>
    static std::vector<std::string> Names(const List& parameters)
    {
        // Keeps the order and the duplicates of the list, so comparing two results also checks how
        // many parameters there are and where each one stands. Every parameter needs a uniform,
        // since its name is read without a check.
        std::vector<std::string> names;
        for (ZTParameter* parameter : parameters)
            names.push_back(parameter->GetDisplayName() + "/" + parameter->GetUniform()->mName);
        return names;
    }
};

// Shared by the version 2 and version 3 tests; the order is part of the expectation.
const std::vector<std::string> kVertexParameters{"Model View Projection Matrix/mvp", "Normal Matrix/minv"};
const std::vector<std::string> kFragmentParameters{"Texture 1/texture0", "Texture 2/texture1", "Texture 3/texture2",
                                                   "Texture 4/texture3", "Previous Frame/prevFrame"};

TEST_F(LoaderLegacy, BelowVersion3TakesTheFileBackEndsSourcesAndTheFixedParameters)
{
    // Slot 0 has two candidates here, and neither may deliver text: one type is written in lower
    // case, the other has a source for GL3 only. The fragment shader lists ES2 first, so taking
    // simply the first source would fail.
    const std::string file = "<?xml version='1.0'?><project v='2' a='GL2' s1='true' s2='false' s3='1'>"
                             "<shaders><shader id='f' type='FRAGMENT'>"
                             "<source profile='ES2'>es2 text</source>"
                             "<source profile='GL2'><![CDATA[\n\n    gl2 text  \n]]></source>"
                             "</shader><shader type='vertex'><source profile='GL2'>skipped</source></shader>"
                             "<shader type='VERTEX'><source profile='GL3'>other back end</source></shader>"
                             "</shaders></project>";
    // Has to exist before the load, because the line checked below is written while LoadXML runs.
    zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
    const auto documents = ZTLoader::LoadXML(file);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(mApp->GetRendererName(), "GL2");
    EXPECT_TRUE(log->Mentions("ZTLoader: Loading project: DONE!"));
    ZTDocument* document = documents[0].get();
    // Filling in sources, flags and parameters during a load must not count as an edit.
    EXPECT_FALSE(document->IsModified());
    ASSERT_EQ(document->GetPasses().size(), 1u);
    ZTPass* pass = document->GetPasses()[0];
    // The blank lines and the indentation before the text are dropped, while the two spaces and
    // the newline after it stay.
    EXPECT_EQ(Source(pass, 4), "gl2 text  \n");
    // No source for this back end stores an empty text.
    EXPECT_EQ(Source(pass, 0), "");
    // Enabling tessellation control is undone by disabling evaluation, which the setter couples.
    EXPECT_FALSE(pass->IsShaderStageEnabled(1));
    EXPECT_FALSE(pass->IsShaderStageEnabled(2));
    // s3='1' counts as true just as the word would, and the s2='false' handled above does not
    // touch this slot.
    EXPECT_TRUE(pass->IsShaderStageEnabled(3));

    std::vector<std::string> documentParameters{"Clock/time", "Mouse/mouse", "Frame Resolution/resolution"};
    // The split spectrum can't be created everywhere, so the expected list gains its fourth entry
    // only where Create returns something.
    if (ZTParameter::Create(ZTParameter::AUDIO_SPECTRUM_SPLIT, "a", "b", document, nullptr))
        documentParameters.push_back("Audio Spectrum Split/spectrum");
    EXPECT_EQ(Names(document->GetParameters()), documentParameters);
    EXPECT_EQ(Names(pass->GetShaderStage(0)->GetParameters()), kVertexParameters);
    EXPECT_EQ(Names(pass->GetShaderStage(4)->GetParameters()), kFragmentParameters);

    // Without any version the same reader takes the file.
    const auto unversioned = ZTLoader::LoadXML("<x a='GL3'><shader type='FRAGMENT'><source profile='GL3'>t</source>"
                                               "</shader></x>");
    // Neither the root's name nor a <shaders> wrapper matters: here the shader sits directly under
    // <x>. This load also moves the program from GL2, left by the first file, back to GL3.
    ASSERT_EQ(unversioned.size(), 1u);
    EXPECT_EQ(mApp->GetRendererName(), "GL3");
    EXPECT_EQ(Source(unversioned[0]->GetPasses()[0], 4), "t");
}

TEST_F(LoaderLegacy, Version3ReadsEachPassWithItsAttributesAndParameters)
{
    // Labels and the mesh path are Base64: "Main pass", "Second", "models/shape.obj".
    const std::string file =
        "<ztxml v='3' a='GL3'>"
        "<pass n='TWFpbiBwYXNz' e1='1' e2='1' cc='ff000080' pi='5' pf='bW9kZWxzL3NoYXBlLm9iag=='>"
        "<shader type='FRAGMENT'><source profile='GL3'>first</source></shader></pass>"
        "<pass e='0' n='U2Vjb25k' pi='3' pf='bW9kZWxzL3NoYXBlLm9iag=='>"
        "<shader type='COMPUTE'><source profile='GL3'>never</source></shader>"
        "<shader type='FRAGMENT'><source profile='GL3'>second</source></shader></pass>"
        "</ztxml>";
    const auto documents = ZTLoader::LoadXML(file);
    ASSERT_EQ(documents.size(), 1u);
    ZTDocument* document = documents[0].get();
    ASSERT_EQ(document->GetPasses().size(), 2u);
    auto* first = dynamic_cast<ZTRenderPass*>(document->GetPasses()[0]);
    auto* second = dynamic_cast<ZTRenderPass*>(document->GetPasses()[1]);
    // The clear state and mesh fields are read through ZTRenderPass, so a pass of another kind has
    // to stop the test before they are used.
    ASSERT_TRUE(first && second);

    EXPECT_EQ(first->GetLabel(), "Main pass");
    // The first pass has no e attribute and counts as enabled; the second is switched off by
    // e='0'.
    EXPECT_TRUE(first->IsEnabled());
    // With e1 and e2 both set, the coupling of the two tessellation stages leaves both on. A
    // missing e3 leaves slot 3 off.
    EXPECT_TRUE(first->IsShaderStageEnabled(1));
    EXPECT_TRUE(first->IsShaderStageEnabled(2));
    EXPECT_FALSE(first->IsShaderStageEnabled(3));
    // The colour is hex with red first and alpha last: ff gives 255/255 = 1.0, and 80 is 128, so
    // alpha is 128/255, about 0.502.
    EXPECT_FLOAT_EQ(first->mClearState.mColor.r, 1.0f);
    EXPECT_NEAR(first->mClearState.mColor.a, 128.0f / 255.0f, 1e-6);
    EXPECT_EQ(first->mPrimitiveIndex, 5u);
    EXPECT_EQ(first->mPrimitivePath, "models/shape.obj");
    EXPECT_EQ(Source(first, 4), "first");

    EXPECT_EQ(second->GetLabel(), "Second");
    EXPECT_FALSE(second->IsEnabled());
    EXPECT_EQ(second->mPrimitiveIndex, 3u);
    // Both passes carry the same pf, but the path is kept with pi='5' and dropped with pi='3'.
    EXPECT_EQ(second->mPrimitivePath, "");
    EXPECT_EQ(Source(second, 4), "second");

    // Every pass has its own stage parameters, the previous render pass included, and brings its own
    // copy of the document parameters, as those files were always read.
    std::vector<std::string> fragment = kFragmentParameters;
    // Version 2 files do not get this entry, so it is added to a copy and the shared list stays as
    // it is.
    fragment.push_back("Previous Render Pass/prevPass");
    for (ZTPass* pass : {static_cast<ZTPass*>(first), static_cast<ZTPass*>(second)}) {
        EXPECT_EQ(Names(pass->GetShaderStage(0)->GetParameters()), kVertexParameters);
        EXPECT_EQ(Names(pass->GetShaderStage(4)->GetParameters()), fragment);
    }
    const std::vector<std::string> parameters = Names(document->GetParameters());
    // Two passes, each bringing its own set, give two of each name; a loader that merged
    // duplicates would give 1.
    EXPECT_EQ(std::count(parameters.begin(), parameters.end(), "Clock/time"), 2);
    EXPECT_EQ(std::count(parameters.begin(), parameters.end(), "Mouse/mouse"), 2);
}

// A label past the field limit is cut, a mesh path past it left out, each with a log line naming it.
TEST_F(LoaderLegacy, Version3LabelsAndMeshPathsPastTheFieldLimitAreCutOrLeftOut)
{
    // One byte over the limit: 4097 bytes against 4096. The path below reaches the same length
    // with its slash and 4096 letters.
    const std::string label(ZTLoader::MAX_FIELD_TEXT + 1, 'n');
    const std::string path = "/" + std::string(ZTLoader::MAX_FIELD_TEXT, 'p');
    zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
    // The limit applies to the decoded text: the label is 5464 characters long in Base64, yet the
    // log counts 4097 bytes. pi='5' is needed because another mesh index could empty the path by
    // itself.
    const auto documents = ZTLoader::LoadXML("<ztxml v='3' a='GL3'><pass n='" + v::EncodeBase64(label) +
                                             "' pi='5' pf='" + v::EncodeBase64(path) + "'/></ztxml>");
    ASSERT_EQ(documents.size(), 1u);
    auto* pass = dynamic_cast<ZTRenderPass*>(documents[0]->GetPasses()[0]);
    ASSERT_NE(pass, nullptr);
    // An overlong label keeps its first 4096 bytes and the load still succeeds, whereas a
    // shortened path would name a different file.
    EXPECT_EQ(pass->GetLabel(), label.substr(0, ZTLoader::MAX_FIELD_TEXT));
    EXPECT_EQ(pass->mPrimitivePath, "");
    EXPECT_TRUE(log->Mentions("ZTLoader: The label of a pass is cut to 4096 of its 4097 bytes"));
    EXPECT_TRUE(log->Mentions("ZTLoader: The mesh file path of a pass is ignored: it is longer than 4096 bytes"));
}

TEST_F(LoaderLegacy, AFailedReadSwitchesBackAndAFileWithoutPassesStillGetsOne)
{
    // The label is not Base64: the read fails after the back end was switched.
    EXPECT_TRUE(ZTLoader::LoadXML("<ztxml v='3' a='GL2'><pass n='!'/></ztxml>").empty());
    // GL3 is what the fixture started with, so a failed load must leave the program on the back
    // end it had before.
    EXPECT_EQ(mApp->GetRendererName(), "GL3");

    // With no a attribute and no pass element the load still succeeds, and callers can rely on a
    // first pass being there.
    const auto documents = ZTLoader::LoadXML("<ztxml v='3'/>");
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0]->GetPasses().size(), 1u);
}

} // namespace
