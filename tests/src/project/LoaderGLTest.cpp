#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include "app/ZTApplicationServices.h"
#include "document/ZTComputePass.h"
#include "document/ZTDocument.h"
#include "project/ZTLoader.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterFrame.h"
#include "parameters/ZTParameterTexture.h"
#include "document/ZTPass.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"

#include "../document/DocumentTestSupport.h"

#include "v/assets/resources/v_Resources.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/core/files/v_Util.h"
#include "v/core/xml/v_XML.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Documents = std::vector<std::unique_ptr<ZTDocument>>;

Documents LoadText(const std::string& text)
{
    return ZTLoader::LoadXML(text);
}

// The standard output of a shell command and whether it exited with 0.
std::pair<std::string, bool> RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {output, false};
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    return {output, pclose(pipe) == 0};
}

std::string Source(ZTShaderStage* stage, const std::string& profile)
{
    return v::Resources::GetInstance().GetShaderSource(stage->GetShader()->mShaderResource->mId, profile);
}

void SetSource(ZTShaderStage* stage, const std::string& text, const std::string& profile)
{
    v::Resources::GetInstance().SetShaderSource(stage->GetShader()->mShaderResource->mId, text, profile);
}

// The properties a new project's render pass, an added compute pass and the document are saved with.
const char* const kGoldenProperties = R"(<properties>
<label><![CDATA[A]]></label>
<enabled>1</enabled>
<selectedShaderStageIndex>4</selectedShaderStageIndex>
<primitiveIndex>0</primitiveIndex>
<primitiveType><![CDATA[TRIANGLES]]></primitiveType>
<instanceCount>1</instanceCount>
<uiExpanded>1</uiExpanded>
<renderstate>
<colormask>
<r>1</r>
<g>1</g>
<b>1</b>
<a>1</a>
<uiExpanded>0</uiExpanded>
</colormask>
<blendstate>
<enabled>0</enabled>
<srcBlendRGB><![CDATA[SRC_ALPHA]]></srcBlendRGB>
<dstBlendRGB><![CDATA[ONE_MINUS_SRC_ALPHA]]></dstBlendRGB>
<srcBlendA><![CDATA[ONE]]></srcBlendA>
<dstBlendA><![CDATA[ONE_MINUS_SRC_ALPHA]]></dstBlendA>
<equationRGB><![CDATA[ADD]]></equationRGB>
<equationA><![CDATA[ADD]]></equationA>
<uiExpanded>0</uiExpanded>
</blendstate>
<cullstate>
<enabled>1</enabled>
<ccw>1</ccw>
<uiExpanded>0</uiExpanded>
</cullstate>
<depthstate>
<enabled>1</enabled>
<write>1</write>
<func><![CDATA[LESS]]></func>
<uiExpanded>0</uiExpanded>
</depthstate>
</renderstate>
<rendertarget>
<size>
<x>1280</x>
<y>720</y>
</size>
<resolutionMode><![CDATA[PROJECT]]></resolutionMode>
<uiExpanded>1</uiExpanded>
<color>
<format><![CDATA[RGBA32F]]></format>
<clear>
<x>0</x>
<y>0</y>
<z>0</z>
<w>1</w>
</clear>
<uiExpanded>0</uiExpanded>
</color>
<depth>
<clear>1</clear>
<uiExpanded>0</uiExpanded>
</depth>
</rendertarget>
<transform>
<uiExpanded>1</uiExpanded>
<projection>
<type>0</type>
<perspective>
<fov>60</fov>
<z>
<x>1</x>
<y>1000</y>
</z>
</perspective>
<orthographic>
<bounds>
<x>-1</x>
<y>1</y>
<z>-1</z>
<w>1</w>
</bounds>
<z>
<x>-10</x>
<y>10</y>
</z>
</orthographic>
<uiExpanded>0</uiExpanded>
</projection>
<view>
<eye>
<x>0</x>
<y>0</y>
<z>4</z>
</eye>
<center>
<x>0</x>
<y>0</y>
<z>0</z>
</center>
<up>
<x>0</x>
<y>1</y>
<z>0</z>
</up>
<uiExpanded>0</uiExpanded>
</view>
<model>
<scale>
<x>1</x>
<y>1</y>
<z>1</z>
</scale>
<rotate>
<x>0</x>
<y>0</y>
<z>0</z>
</rotate>
<translate>
<x>0</x>
<y>0</y>
<z>0</z>
</translate>
<uiExpanded>0</uiExpanded>
</model>
</transform>
</properties>
<properties>
<label><![CDATA[B]]></label>
<enabled>1</enabled>
<selectedShaderStageIndex>5</selectedShaderStageIndex>
<groups>
<x>1</x>
<y>1</y>
<z>1</z>
</groups>
<threads>
<x>1</x>
<y>1</y>
<z>1</z>
</threads>
</properties>
<properties>
<creator><![CDATA[org.zentrope.ZentropeTest]]></creator>
<creatorVersion><![CDATA[1.2.9.212]]></creatorVersion>
<versionMajor>1</versionMajor>
<versionMinor>1</versionMinor>
<versionPatch>1</versionPatch>
<author><![CDATA[]]></author>
<comment><![CDATA[]]></comment>
<enabled>1</enabled>
<size>
<x>1280</x>
<y>720</y>
</size>
<format><![CDATA[RGBA32F]]></format>
<clearColor>
<x>0</x>
<y>0</y>
<z>0</z>
<w>1</w>
</clearColor>
<audioSourceType>0</audioSourceType>
<audioFilePath><![CDATA[]]></audioFilePath>
<selectedRenderPassIndex>0</selectedRenderPassIndex>
<selectedKontrolPanelIndex>0</selectedKontrolPanelIndex>
<uiExpandedPreviewDocument>1</uiExpandedPreviewDocument>
<uiExpandedPreviewRenderPass>1</uiExpandedPreviewRenderPass>
<uiExpandedProperties>1</uiExpandedProperties>
<uiExpandedAudio>1</uiExpandedAudio>
</properties>
)";

// The part of the document element between the outer tags, for files built by hand.
std::string File(const std::string& document, const std::string& root = "<ztxml v='20'>")
{
    return root + "<document>" + document + "</document></ztxml>";
}

} // namespace

class LoaderTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        mDir = zt::test::MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // A document with passes of both kinds, every optional stage and a parameter of every kind.
    std::unique_ptr<ZTDocument> MakeRichDocument()
    {
        std::unique_ptr<ZTDocument> document = ZTDocument::CreateDefault();
        document->AddComputePass();
        document->AddRenderPass();
        document->mAuthor = "Ann <&> \"Author\"";
        document->mComment = "ends ]]> and \xff bad byte";
        auto* render = static_cast<ZTRenderPass*>(document->GetPasses()[0]);
        for (uint64_t slot : {1u, 3u})
            render->SetShaderStageEnabled(slot, true);
        render->SetModelRotate(0.5f, 1.25f, -3.0f);
        render->SetRenderTargetResolutionMode(ZTRenderPass::CUSTOM);
        render->SetRenderTargetSize(640, 480);
        SetSource(render->GetShaderStage(4), "void main() { /* ]]> */ }\n", "GL3");
        SetSource(render->GetShaderStage(4), "", "ES3-310");
        render->SetPrimitiveIndex(ZTRenderPass::TEAPOT);
        render->SetInstanceCount(4);
        auto* last = static_cast<ZTRenderPass*>(document->GetPasses()[2]);
        last->SetPrimitiveIndex(ZTRenderPass::MESH_FILE);
        last->SetPrimitivePath(mDir + "/missing mesh.obj");
        for (int type = 0; type < ZTParameter::TYPE_COUNT; ++type) {
            if (std::unique_ptr<ZTParameter> parameter = ZTParameter::CreateDefault(type, document.get(), render))
                render->AddParameter(std::move(parameter));
        }
        for (ZTParameter* parameter : render->GetParameters()) {
            if (parameter->GetType() == ZTParameter::FRAME_PREV_PASS)
                static_cast<ZTParameterPrevPass*>(parameter)->SetRenderPass(
                    static_cast<ZTRenderPass*>(document->GetPasses()[2]));
            if (parameter->GetType() == ZTParameter::FRAME_RESOLUTION)
                static_cast<ZTParameterFrameResolution*>(parameter)->SetRenderPass(render);
            if (parameter->GetType() == ZTParameter::CONSTANT_TEXTURE_2D)
                static_cast<ZTParameterTexture2D*>(parameter)->SetOwnedTexture(
                    v::Resources::GetInstance().GetTexture2D(mDir + "/missing image.png"));
        }
        document->SetModified(false);
        return document;
    }

    std::string mDir;
};

TEST_F(LoaderTest, SavedFileIsOneCompressedLineThatXmllintAccepts)
{
    std::unique_ptr<ZTDocument> document = MakeRichDocument();
    std::string path = mDir + "/project";
    zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
    ASSERT_TRUE(ZTLoader::Save(document.get(), path));
    EXPECT_EQ(path, mDir + "/project.ztproj");
    EXPECT_EQ(document->mFilePath, path);
    EXPECT_EQ(log->Lines(), (std::vector<std::string>{"ZTLoader: Saving project: '" + path + "'...",
                                                      "ZTLoader: Saving project: DONE!"}));

    const std::string bytes = zt::test::ReadAll(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x78);
    const auto [text, inflated] =
        RunCommand("python3 -c 'import sys, zlib; sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1], \"rb\").read()))' " +
            path);
    ASSERT_TRUE(inflated);
    const std::string head = "<?xml version='1.0' encoding='UTF-8'?><ztxml v='20' a='GL3'><document><properties>";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(text.size() - 19), "</document></ztxml>");
    // Line breaks exist only inside the texts, such as shader sources.
    std::string structure = text;
    for (size_t at; (at = structure.find("<![CDATA[")) != std::string::npos;)
        structure.erase(at, structure.find("]]>", at) + 3 - at);
    EXPECT_EQ(structure.find('\n'), std::string::npos);
    EXPECT_NE(text.find('\n'), std::string::npos);

    zt::test::WriteAll(path + ".xml", text);
    EXPECT_TRUE(RunCommand("xmllint --noout " + path + ".xml").second);

    // A path that already carries the extension is kept; one in capitals gets another.
    std::string exact = mDir + "/exact.ztproj";
    ASSERT_TRUE(ZTLoader::Save(document.get(), exact));
    EXPECT_EQ(exact, mDir + "/exact.ztproj");
    std::string capitals = mDir + "/caps.ZTPROJ";
    ASSERT_TRUE(ZTLoader::Save(document.get(), capitals));
    EXPECT_EQ(capitals, mDir + "/caps.ZTPROJ.ztproj");
}

TEST_F(LoaderTest, SaveLoadSaveIsByteIdentical)
{
    std::unique_ptr<ZTDocument> document = MakeRichDocument();
    std::string first = mDir + "/first.ztproj";
    ASSERT_TRUE(ZTLoader::Save(document.get(), first));
    Documents loaded = ZTLoader::Load(first);
    ASSERT_EQ(loaded.size(), 1u);
    std::string second = mDir + "/second.ztproj";
    ASSERT_TRUE(ZTLoader::Save(loaded[0].get(), second));
    EXPECT_EQ(ZTLoader::WriteDocument(loaded[0].get()), ZTLoader::WriteDocument(document.get()));
    EXPECT_EQ(zt::test::ReadAll(second), zt::test::ReadAll(first));

    // What the digest does not show directly: sources, awkward text and pass references.
    ZTDocument* copy = loaded[0].get();
    EXPECT_EQ(copy->mAuthor, document->mAuthor);
    EXPECT_EQ(copy->mComment, "ends ]]> and \xef\xbf\xbd bad byte");
    ASSERT_EQ(copy->GetPasses().size(), 3u);
    EXPECT_EQ(copy->GetPasses()[1]->GetType(), ZTPass::COMPUTE);
    auto* render = static_cast<ZTRenderPass*>(copy->GetPasses()[0]);
    EXPECT_EQ(Source(render->GetShaderStage(4), "GL3"), "void main() { /* ]]> */ }\n");
    EXPECT_EQ(Source(render->GetShaderStage(4), "ES3-310"), "");
    EXPECT_TRUE(render->GetShaderStage(1)->mEnabled);
    EXPECT_TRUE(render->GetShaderStage(3)->mEnabled);
    EXPECT_TRUE(render->GetShaderStage(2)->mEnabled);
    EXPECT_EQ(render->mPrimitiveIndex, ZTRenderPass::TEAPOT);
    EXPECT_NE(render->GetMesh(), nullptr);
    EXPECT_EQ(static_cast<ZTRenderPass*>(copy->GetPasses()[2])->mPrimitivePath, mDir + "/missing mesh.obj");
    const std::string element = ZTLoader::WriteDocument(copy);
    EXPECT_NE(element.find("<path><![CDATA[" + mDir + "/missing image.png]]></path>"), std::string::npos);
    for (ZTParameter* parameter : render->GetParameters()) {
        if (parameter->GetType() == ZTParameter::FRAME_PREV_PASS) {
            EXPECT_EQ(static_cast<ZTParameterPrevPass*>(parameter)->GetRenderPass(), copy->GetPasses()[2]);
        } else if (parameter->GetType() == ZTParameter::FRAME_RESOLUTION) {
            EXPECT_EQ(static_cast<ZTParameterFrameResolution*>(parameter)->GetRenderPass(), render);
        }
    }
}

// Every text field of a project, written and read back, gives what the save wrote: the text itself where XML can
// hold it, whatever a CDATA section or a parser would make of it; without the characters XML cannot hold and
// with U+FFFD for invalid UTF-8 otherwise (and a shader source without the white space it begins with, as
// sources are read). What was read saves and reads back the same.
TEST_F(LoaderTest, EveryTextFieldReadsBackAsSaved)
{
    const std::string awkward[] = {
        "a\rb",
        "a\r\nb\r\n",
        "line\nfeed",
        "\ttab\t",
        "]]>",
        "]]",
        "a]]>b]]]]>>c",
        "<![CDATA[x]]>",
        "& < > \" ' &amp; &#13;",
        "\r\r\n\n\r",
        "ctrl\x01\x08\x0B\x0C\x1B\x1F end",
        "bad\xFF\xC3 \xE2\x82",
        "\xF0\x9F\x8E\xA8 \xF0\x9D\x84\x9E outside the BMP",
        "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBB\xBF",
        "  leading and trailing  ",
        " ",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n\xE3\x81\x82",
    };
    for (const std::string& text : awkward) {
        SCOPED_TRACE(::testing::PrintToString(text));
        std::unique_ptr<ZTDocument> document = ZTDocument::CreateDefault();
        const std::string path = mDir + "/" + text;
        document->mAuthor = text;
        document->mComment = text;
        document->SetAudioFilePath(path);
        auto* pass = static_cast<ZTRenderPass*>(document->GetPasses()[0]);
        pass->SetLabel(text);
        pass->SetPrimitiveIndex(ZTRenderPass::MESH_FILE);
        pass->SetPrimitivePath(path);
        ZTShaderStage* stage = pass->GetShaderStage(4);
        SetSource(stage, text, "GL3");
        stage->mFileWatchPath = path;
        pass->AddParameter(ZTParameter::Create(ZTParameter::CLOCK, text, text, document.get(), pass));
        auto texture = ZTParameter::Create(ZTParameter::CONSTANT_TEXTURE_2D, text, text, document.get(), pass);
        static_cast<ZTParameterTexture2D*>(texture.get())
            ->SetOwnedTexture(v::Resources::GetInstance().GetTexture2D(path));
        pass->AddParameter(std::move(texture));

        std::string file = mDir + "/awkward.ztproj";
        ASSERT_TRUE(ZTLoader::Save(document.get(), file));
        Documents loaded = ZTLoader::Load(file);
        ASSERT_EQ(loaded.size(), 1u);
        const ZTDocument* copy = loaded[0].get();
        const std::string saved = v::SanitizeXMLText(text);
        const std::string savedPath = v::SanitizeXMLText(path);
        EXPECT_EQ(copy->mAuthor, saved);
        EXPECT_EQ(copy->mComment, saved);
        EXPECT_EQ(copy->GetAudioFilePath(), savedPath);
        auto* passCopy = static_cast<ZTRenderPass*>(copy->GetPasses()[0]);
        EXPECT_EQ(passCopy->GetLabel(), saved);
        EXPECT_EQ(passCopy->mPrimitivePath, savedPath);
        const size_t start = saved.find_first_not_of(" \t\n\v\f\r");
        EXPECT_EQ(Source(passCopy->GetShaderStage(4), "GL3"), start == std::string::npos ? "" : saved.substr(start));
        EXPECT_EQ(passCopy->GetShaderStage(4)->mFileWatchPath, savedPath);
        std::vector<std::string> names;
        for (ZTParameter* parameter : passCopy->GetParameters()) {
            if (parameter->GetType() == ZTParameter::CLOCK || parameter->GetType() == ZTParameter::CONSTANT_TEXTURE_2D)
                names.insert(names.end(), {parameter->GetDisplayName(), parameter->GetUniform()->mName});
            if (parameter->GetType() == ZTParameter::CONSTANT_TEXTURE_2D) {
                auto* image = dynamic_cast<v::Texture2D*>(static_cast<ZTParameterTexture2D*>(parameter)->GetTexture());
                ASSERT_NE(image, nullptr);
                EXPECT_EQ(image->mResource->mId, savedPath);
            }
        }
        EXPECT_EQ(names, std::vector<std::string>(4, saved));
        const std::string element = ZTLoader::WriteDocument(loaded[0].get());
        ASSERT_TRUE(ZTLoader::Save(loaded[0].get(), file));
        Documents again = ZTLoader::Load(file);
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(ZTLoader::WriteDocument(again[0].get()), element);
    }
}

TEST_F(LoaderTest, ExportFormIsPlainXmlOnFourLinesAndLoads)
{
    std::unique_ptr<ZTDocument> document = ZTDocument::CreateDefault();
    const std::string text = ZTLoader::WriteExport(document.get());
    const std::string element = ZTLoader::WriteDocument(document.get());
    EXPECT_EQ(text, "<?xml version='1.0' encoding='UTF-8'?>\n<ztxml v='20' a='GL3'>\n" + element + "\n</ztxml>\n");

    const std::string path = mDir + "/export.xml";
    zt::test::WriteAll(path, text);
    EXPECT_TRUE(RunCommand("xmllint --noout " + path).second);
    Documents loaded = ZTLoader::Load(path);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(ZTLoader::WriteDocument(loaded[0].get()), element);
    EXPECT_TRUE(document->mFilePath.empty());
}

TEST_F(LoaderTest, ModifiedStateFollowsTheSavedText)
{
    std::unique_ptr<ZTDocument> created = ZTDocument::CreateDefault();
    EXPECT_FALSE(created->IsModified());
    created->SetModified(true);
    EXPECT_TRUE(created->IsModified());

    Documents loaded = LoadText(ZTLoader::WriteExport(created.get()));
    ASSERT_EQ(loaded.size(), 1u);
    ZTDocument* document = loaded[0].get();
    EXPECT_FALSE(document->IsModified());

    ZTPass* pass = document->GetPasses()[0];
    pass->SetLabel("Z");
    EXPECT_TRUE(document->IsModified());
    pass->SetLabel("A");
    EXPECT_FALSE(document->IsModified());

    pass->SetLabel("Z");
    std::string path = mDir + "/saved";
    ASSERT_TRUE(ZTLoader::Save(document, path));
    EXPECT_FALSE(document->IsModified());
    SetSource(pass->GetShaderStage(4), "changed", "GL3");
    EXPECT_TRUE(document->IsModified());
}

TEST_F(LoaderTest, ControlPanelPageIsSavedWithTheDocumentAndOnlyAPageItHasIsRead)
{
    std::unique_ptr<ZTDocument> created = ZTDocument::CreateDefault();
    created->mUISelectedKontrolPanelIndex = 2;
    // Kept in the file, but showing a page is no change to save.
    EXPECT_FALSE(created->IsModified());
    EXPECT_NE(ZTLoader::WriteDocument(created.get()).find("<selectedKontrolPanelIndex>2</selectedKontrolPanelIndex>"),
              std::string::npos);
    Documents loaded = LoadText(ZTLoader::WriteExport(created.get()));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->mUISelectedKontrolPanelIndex, 2u);
    EXPECT_FALSE(loaded[0]->IsModified());

    const std::pair<const char*, uint32_t> rows[] = {{"1", 1}, {"3", 0}, {"-1", 0}, {"4294967297", 0}, {"x", 0}};
    for (const auto& [text, page] : rows) {
        SCOPED_TRACE(text);
        Documents read = LoadText(File(std::string("<properties><selectedKontrolPanelIndex>") + text +
                                       "</selectedKontrolPanelIndex></properties>"));
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0]->mUISelectedKontrolPanelIndex, page);
    }
}

TEST_F(LoaderTest, SaveIntoAnUnwritablePlaceFailsAndKeepsTheDocumentModified)
{
    std::unique_ptr<ZTDocument> document = ZTDocument::CreateDefault();
    document->GetPasses()[0]->SetLabel("Changed");
    ASSERT_TRUE(document->IsModified());
    // Root may write anywhere, but not below a regular file.
    zt::test::WriteAll(mDir + "/file", "plain");
    std::filesystem::create_directory(mDir + "/folder.ztproj");
    for (std::string path : {mDir + "/file/project.ztproj", mDir + "/missing/folder/project", mDir + "/folder.ztproj"}) {
        SCOPED_TRACE(path);
        zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
        EXPECT_FALSE(ZTLoader::Save(document.get(), path));
        EXPECT_EQ(log->Lines(), std::vector<std::string>{"ZTLoader: Can't write to file: '" + path + "'"});
        EXPECT_TRUE(document->IsModified());
        EXPECT_TRUE(document->mFilePath.empty());
    }
    EXPECT_EQ(zt::test::ReadAll(mDir + "/file"), "plain");
}

TEST_F(LoaderTest, FileWithoutPassesLoadsWithOnePass)
{
    for (const std::string& body : {std::string("<properties><author><![CDATA[x]]></author></properties>"),
                                    std::string("<passes/>")}) {
        SCOPED_TRACE(body);
        Documents loaded = LoadText(File(body));
        ASSERT_EQ(loaded.size(), 1u);
        ASSERT_EQ(loaded[0]->GetPasses().size(), 1u);
        EXPECT_EQ(loaded[0]->GetPasses()[0]->GetType(), ZTPass::RENDER);
        EXPECT_FALSE(loaded[0]->IsModified());
    }
}

TEST_F(LoaderTest, PassReferencesAreResolvedByIndexAfterThePasses)
{
    const std::string prevPass = "<param type='FRAME_PREV_PASS'><displayName>p</displayName>"
                                 "<variableName>p</variableName><renderPassIndex>%d</renderPassIndex></param>";
    auto params = [&](std::vector<int> indices) {
        std::string text = "<params>";
        for (int index : indices) {
            std::string one = prevPass;
            one.replace(one.find("%d"), 2, std::to_string(index));
            text += one;
        }
        return text + "</params>";
    };
    // Document parameters name passes that are read after them; 1 is a compute pass.
    Documents loaded = LoadText(File(params({2, 1, 5, -1}) +
                                     "<passes><pass type='RENDER'/><pass type='COMPUTE'/><pass/></passes>"));
    ASSERT_EQ(loaded.size(), 1u);
    const auto parameters = loaded[0]->GetParameters();
    ASSERT_EQ(parameters.size(), 4u);
    auto linked = [&](size_t i) { return static_cast<ZTParameterPrevPass*>(parameters[i])->GetRenderPass(); };
    EXPECT_EQ(linked(0), loaded[0]->GetPasses()[2]);
    EXPECT_EQ(linked(1), nullptr);
    EXPECT_EQ(linked(2), nullptr);
    EXPECT_EQ(linked(3), nullptr);
    EXPECT_TRUE(ZTLoader::sPrevPassIndices.empty());
}

// A file's instance count is weighed against the target the same file gives the pass, wherever it stands.
TEST_F(LoaderTest, InstanceCountsAreWeighedAgainstTheTargetOfTheFile)
{
    const std::string text = File(
        "<passes>"
        "<pass><properties><instanceCount>10000</instanceCount><rendertarget><size><x>64</x><y>64</y></size>"
        "<resolutionMode><![CDATA[CUSTOM]]></resolutionMode></rendertarget></properties></pass>"
        "<pass><properties><instanceCount>1164</instanceCount></properties></pass>"
        "<pass><properties><instanceCount>1165</instanceCount></properties></pass>"
        "</passes>");
    Documents loaded = LoadText(text);
    ASSERT_EQ(loaded.size(), 1u);
    const auto passes = loaded[0]->GetPasses();
    ASSERT_EQ(passes.size(), 3u);
    const int32_t counts[] = {10000, 1164, 1};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<ZTRenderPass*>(passes[i])->mInstanceCount, counts[i]) << i;
    EXPECT_EQ(static_cast<ZTRenderPass*>(passes[2])->GetInstanceCountRefusal().rfind("1165 instances are more than", 0),
              0u);
}

TEST_F(LoaderTest, ReadingRulesOfPassesAndStages)
{
    const std::string text = File(
        "<passes>"
        "<pass type='compute'><properties><label><![CDATA[lower]]></label></properties></pass>"
        "<pass type='COMPUTE'><properties><label><![CDATA[C]]></label><groups><x>2</x><y>3</y><z>4</z></groups>"
        "</properties></pass>"
        "<pass><properties><primitiveType><![CDATA[triangle_strip]]></primitiveType>"
        "<renderstate><blendstate><srcBlendRGB><![CDATA[src_alpha_saturate]]></srcBlendRGB>"
        "<dstBlendRGB><![CDATA[src_alpha_saturate]]></dstBlendRGB><equationA>max</equationA></blendstate>"
        "<depthstate><func><![CDATA[greater]]></func></depthstate></renderstate>"
        "<rendertarget><size><x>300.9</x><y>200.2</y></size><resolutionMode><![CDATA[custom]]></resolutionMode>"
        "</rendertarget></properties>"
        "<stages><stage type='FRAGMENT'><properties><enabled>0</enabled></properties>"
        "<shader><source profile='GL3'><![CDATA[\n\n  body  \n]]></source><source><![CDATA[lost]]></source>"
        "</shader></stage>"
        "<stage type='GEOMETRY'><properties><enabled>0</enabled></properties></stage>"
        "<stage type='COMPUTE'><properties><hidden>1</hidden></properties></stage>"
        "<stage type='fragment'><properties><hidden>1</hidden></properties></stage></stages></pass>"
        "</passes>");
    Documents loaded = LoadText(text);
    ASSERT_EQ(loaded.size(), 1u);
    const auto passes = loaded[0]->GetPasses();
    ASSERT_EQ(passes.size(), 3u);
    // Pass types and stage types match exactly; enumeration words in any case.
    EXPECT_EQ(passes[0]->GetType(), ZTPass::RENDER);
    EXPECT_EQ(passes[0]->GetLabel(), "lower");
    ASSERT_EQ(passes[1]->GetType(), ZTPass::COMPUTE);
    EXPECT_EQ(static_cast<ZTComputePass*>(passes[1])->GetGroups(), glm::ivec3(2, 3, 4));
    auto* render = static_cast<ZTRenderPass*>(passes[2]);
    EXPECT_EQ(render->mPrimitiveType, v::PrimitiveType::TRIANGLE_STRIP);
    const v::RenderState& state = render->GetRenderState();
    EXPECT_EQ(state.mBlend.srcBlendRGB, 8);
    EXPECT_EQ(state.mBlend.dstBlendRGB, 0);
    EXPECT_EQ(state.mBlend.equationA, 4);
    EXPECT_EQ(state.mDepthTest.func, 6);
    EXPECT_EQ(render->GetRenderTargetResolutionMode(), ZTRenderPass::PROJECT);
    EXPECT_EQ(render->GetRenderTargetWidth(), 300u);
    EXPECT_EQ(render->GetRenderTargetHeight(), 200u);
    // Vertex and fragment stages stay on; leading blank lines of a source go, trailing ones stay.
    EXPECT_TRUE(render->GetShaderStage(4)->mEnabled);
    EXPECT_FALSE(render->GetShaderStage(4)->mHidden);
    EXPECT_FALSE(render->GetShaderStage(3)->mEnabled);
    EXPECT_EQ(Source(render->GetShaderStage(4), "GL3"), "body  \n");
}

TEST_F(LoaderTest, LineBrokenFilesAndSeveralDocumentsRead)
{
    std::unique_ptr<ZTDocument> document = ZTDocument::CreateDefault();
    document->GetPasses()[0]->SetLabel("Q");
    const std::string element = ZTLoader::WriteDocument(document.get());
    // Earlier program versions broke the line after every element.
    std::string broken;
    bool closing = false;
    for (size_t i = 0; i < element.size(); ++i) {
        broken += element[i];
        if (element[i] == '<')
            closing = i + 1 < element.size() && element[i + 1] == '/';
        else if (element[i] == '>' && closing)
            broken += "\n  ";
    }
    Documents loaded = LoadText("<other v='18' a=''>\n" + broken + element + "<!-- <document> -->\n</other>");
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->GetPasses()[0]->GetLabel(), "Q");
    EXPECT_EQ(ZTLoader::WriteDocument(loaded[1].get()), element);
}

// Values no device could honour are refused or clamped; the rest of the file still loads.
TEST_F(LoaderTest, AbsurdSizesCountsAndIndicesAreRefusedOrClamped)
{
    const std::string text = File(
        "<properties><size><x>4294967295</x><y>4294967295</y></size><format>RGBA1024</format>"
        "<selectedRenderPassIndex>99999999999999999999</selectedRenderPassIndex>"
        "<audioSourceType>-7</audioSourceType></properties>"
        "<passes>"
        "<pass type='COMPUTE'><properties><groups><x>4294967295</x><y>0</y><z>70000</z></groups>"
        "<threads><x>4294967295</x><y>4294967295</y><z>4294967295</z></threads>"
        "<selectedShaderStageIndex>18446744073709551615</selectedShaderStageIndex></properties></pass>"
        "<pass><properties><instanceCount>2147483647</instanceCount><primitiveIndex>4000000000</primitiveIndex>"
        "<rendertarget><size><x>1e30</x><y>nan</y></size><color><format>RGBA99</format></color></rendertarget>"
        "<transform><projection><perspective><fov>nan</fov><z><x>inf</x><y>1</y></z></perspective></projection>"
        "<model><scale><x>1e39</x><y>1</y><z>1</z></scale></model></transform>"
        "</properties><stages><stage type='UNKNOWN'/><stage type='COMPUTE'/></stages></pass>"
        "</passes>");
    Documents loaded = LoadText(text);
    ASSERT_EQ(loaded.size(), 1u);
    ZTDocument* document = loaded[0].get();
    EXPECT_EQ(document->GetWidth(), 1280u);
    EXPECT_EQ(document->GetHeight(), 720u);
    EXPECT_EQ(document->GetFormat(), v::TextureFormat::RGBA8);
    EXPECT_EQ(document->GetSelectedPassIndex(), 0u);
    EXPECT_EQ(document->GetAudioSourceType(), 0u);
    ASSERT_EQ(document->GetPasses().size(), 2u);
    auto* compute = static_cast<ZTComputePass*>(document->GetPasses()[0]);
    // Groups clamped to the device's limits would still make billions of invocations: refused in words. The
    // threads alone fit.
    EXPECT_EQ(compute->GetGroups(), glm::ivec3(1, 1, 1));
    EXPECT_EQ(compute->GetThreads(), glm::ivec3(ZTComputePass::MAX_THREADS_XY, ZTComputePass::MAX_THREADS_XY,
                                                ZTComputePass::MAX_THREADS_Z));
    EXPECT_EQ(compute->GetDispatchRefusal(),
              "288221580125798400 invocations (groups times threads) are more than the 67108864 a pass may run in a "
              "frame; it keeps 67108864.");
    EXPECT_EQ(compute->GetSelectedShaderStageIndex(), 5u);
    auto* render = static_cast<ZTRenderPass*>(document->GetPasses()[1]);
    EXPECT_EQ(render->mInstanceCount, 1);
    EXPECT_EQ(render->GetInstanceCountRefusal(),
              "2147483647 instances are more than the 1164 this pass may draw in a frame (6 vertices each, on a 1280 x "
              "720 target); it keeps drawing 1.");
    EXPECT_EQ(render->mPrimitiveIndex, 0u);
    EXPECT_EQ(render->GetRenderTargetWidth(), 1280u);
    EXPECT_EQ(render->mColorFormat, v::TextureFormat::RGBA8);
    const glm::mat4 mvp = render->GetMVPMatrix();
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row)
            EXPECT_TRUE(std::isfinite(mvp[column][row]));
    }
    // The file is read whole and can be written again.
    EXPECT_FALSE(ZTLoader::WriteDocument(document).empty());

    std::string many;
    for (uint32_t i = 0; i < ZTLoader::MAX_PASSES + 50; ++i)
        many += "<pass type='COMPUTE'/>";
    zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
    Documents crowded = LoadText(File("<passes>" + many + "</passes>"));
    ASSERT_EQ(crowded.size(), 1u);
    EXPECT_EQ(crowded[0]->GetPasses().size(), ZTLoader::MAX_PASSES);
    EXPECT_TRUE(log->Mentions("ZTLoader: Only the first 256 passes are read"));
}

// One-line texts of a file are cut past the field limit, never inside a character; paths, which a cut
// would turn into other paths, are left out; a comment is cut at what its dialog shows. Each says so.
TEST_F(LoaderTest, LongFieldsAreCutOrLeftOutWithALogLineNamingThem)
{
    // Three bytes a character, so that each limit falls inside one.
    const auto euros = [](size_t bytes) {
        std::string text;
        while (text.size() < bytes)
            text += "\xE2\x82\xAC";
        return text;
    };
    const std::string name = euros(ZTLoader::MAX_FIELD_TEXT + 1);       // 4098 bytes, cut to 4095
    const std::string comment = euros(ZTLoader::MAX_COMMENT_TEXT + 1);  // 65538 bytes, cut to 65535
    const std::string path = "/" + std::string(ZTLoader::MAX_FIELD_TEXT, 'p');
    const std::string atLimit(ZTLoader::MAX_FIELD_TEXT, 'a');
    const auto cdata = [](const std::string& text) { return "<![CDATA[" + text + "]]>"; };
    const auto pass = [](const std::string& properties, const std::string& inside = "") {
        return "<passes><pass><properties>" + properties + "</properties>" + inside + "</pass></passes>";
    };
    const auto param = [&](const char* type, const std::string& display, const std::string& variable,
                           const std::string& keys = "") {
        return "<params><param type='" + std::string(type) + "'><displayName>" + cdata(display) +
               "</displayName><variableName>" + cdata(variable) + "</variableName>" + keys + "</param></params>";
    };
    const auto firstPass = [](ZTDocument* document) { return static_cast<ZTRenderPass*>(document->GetPasses()[0]); };
    const auto firstParameter = [](ZTDocument* document) { return document->GetParameters()[0]; };
    const struct {
        const char* name;
        std::string document;
        std::function<std::string(ZTDocument*)> read;
        std::string expected;
        std::string log; // empty: nothing is said
    } rows[] = {
        {"label", pass("<label>" + cdata(name) + "</label>"), [&](ZTDocument* d) { return firstPass(d)->GetLabel(); },
         name.substr(0, 4095), "ZTLoader: The label of a pass is cut to 4095 of its 4098 bytes"},
        {"label at the limit", pass("<label>" + cdata(atLimit) + "</label>"),
         [&](ZTDocument* d) { return firstPass(d)->GetLabel(); }, atLimit, ""},
        {"author", "<properties><author>" + cdata(name) + "</author></properties>",
         [](ZTDocument* d) { return d->mAuthor; }, name.substr(0, 4095),
         "ZTLoader: The author is cut to 4095 of its 4098 bytes"},
        {"comment", "<properties><comment>" + cdata(comment) + "</comment></properties>",
         [](ZTDocument* d) { return d->mComment; }, comment.substr(0, 65535),
         "ZTLoader: The comment is cut to 65535 of its 65538 bytes"},
        {"display name", param("CLOCK", name, "t"), [&](ZTDocument* d) { return firstParameter(d)->GetDisplayName(); },
         name.substr(0, 4095), "ZTLoader: The display name of a parameter is cut to 4095 of its 4098 bytes"},
        {"variable name", param("CLOCK", "Clock", name),
         [&](ZTDocument* d) { return firstParameter(d)->GetUniform()->mName; }, name.substr(0, 4095),
         "ZTLoader: The variable name of a parameter is cut to 4095 of its 4098 bytes"},
        {"audio file path", "<properties><audioFilePath>" + cdata(path) + "</audioFilePath></properties>",
         [](ZTDocument* d) { return d->GetAudioFilePath(); }, "",
         "ZTLoader: The audio file path is ignored: it is longer than 4096 bytes"},
        {"mesh file path", pass("<primitiveIndex>5</primitiveIndex><primitivePath>" + cdata(path) + "</primitivePath>"),
         [&](ZTDocument* d) { return firstPass(d)->mPrimitivePath; }, "",
         "ZTLoader: The mesh file path of a pass is ignored: it is longer than 4096 bytes"},
        {"watched file path",
         pass("", "<stages><stage type='FRAGMENT'><properties><fileWatchPath>" + cdata(path) +
                      "</fileWatchPath></properties></stage></stages>"),
         [&](ZTDocument* d) { return firstPass(d)->GetShaderStage(4)->mFileWatchPath; }, "",
         "ZTLoader: The watched file path of a stage is ignored: it is longer than 4096 bytes"},
        {"image path", param("CONSTANT_TEXTURE_2D", "Image", "image", "<path>" + cdata(path) + "</path>"),
         [&](ZTDocument* d) {
             return dynamic_cast<ZTParameterTexture2D*>(firstParameter(d))->GetTexture() ? "a texture" : "";
         },
         "", "ZTLoader: The image path of a parameter is ignored: it is longer than 4096 bytes"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
        Documents loaded = LoadText(File(row.document));
        ASSERT_EQ(loaded.size(), 1u);
        const std::string read = row.read(loaded[0].get());
        EXPECT_TRUE(read == row.expected) << read.size() << " bytes read, " << row.expected.size() << " expected";
        if (row.log.empty()) {
            EXPECT_FALSE(log->Mentions("ZTLoader: The ")) << log->Lines().back();
        } else {
            EXPECT_TRUE(log->Mentions(row.log)) << log->Lines().back();
        }
    }
}

// Parameter lists are read at all three levels; type words in any case, unknown words as a float.
TEST_F(LoaderTest, ParameterTypeWordsAtEveryLevel)
{
    const std::string params = "<params><uiExpanded>0</uiExpanded>"
                               "<param type='clock'><displayName>c</displayName><variableName>c</variableName></param>"
                               "<param type='INPUT_KEY_SIMPLE'><displayName>k</displayName><variableName>k</variableName>"
                               "</param>"
                               "<param type='NO_SUCH_KIND'><displayName>u</displayName><variableName>u</variableName>"
                               "<value>0.5</value></param></params>";
    Documents loaded = LoadText(File(params + "<passes><pass>" + params + "<stages><stage type='FRAGMENT'>" + params +
                                     "</stage></stages></pass></passes>"));
    ASSERT_EQ(loaded.size(), 1u);
    ZTDocument* document = loaded[0].get();
    ZTPass* pass = document->GetPasses()[0];
    ZTShaderStage* fragment = pass->GetShaderStage(4);
    EXPECT_FALSE(document->mUIExpandedParameters);
    EXPECT_FALSE(pass->mUIExpandedParameters);
    EXPECT_FALSE(fragment->mUIExpandedParameters);
    std::vector<std::vector<ZTParameter*>> lists(3);
    std::ranges::copy(document->GetParameters(), std::back_inserter(lists[0]));
    std::ranges::copy(pass->GetParameters(), std::back_inserter(lists[1]));
    std::ranges::copy(fragment->GetParameters(), std::back_inserter(lists[2]));
    for (const std::vector<ZTParameter*>& list : lists) {
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0]->GetType(), ZTParameter::CLOCK);
        EXPECT_EQ(list[1]->GetType(), ZTParameter::CONSTANT_FLOAT1);
        float value = 0.0f;
        std::memcpy(&value, list[1]->GetUniform()->mValue.data(), sizeof value);
        EXPECT_EQ(value, 0.5f);
    }
}

TEST_F(LoaderTest, ParameterOfAKindThisBuildLacksIsReportedAndTheDocumentLoadsModified)
{
    const std::string clock =
        "<param type='CLOCK'><displayName>Clock</displayName><variableName>time</variableName></param>";
    const std::string cube = "<param type='CONSTANT_TEXTURE_CUBE'><displayName>Cube</displayName>"
                             "<variableName>sky</variableName></param>";
    zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
    Documents lossy = LoadText(File("<params>" + cube + clock + "</params>"));
    ASSERT_EQ(lossy.size(), 1u);
    EXPECT_EQ(lossy[0]->GetParameters().size(), 1u);
    EXPECT_TRUE(log->Mentions(
        "ZTLoader: Skipping parameter 'sky': type CONSTANT_TEXTURE_CUBE is not available in this build"));
    EXPECT_TRUE(lossy[0]->IsModified());

    Documents complete = LoadText(File("<params>" + clock + "</params>"));
    ASSERT_EQ(complete.size(), 1u);
    EXPECT_FALSE(complete[0]->IsModified());
}

TEST_F(LoaderTest, CompiledSPIRVTravelsAsBase64AndUnreadableCopiesAreSkipped)
{
    std::unique_ptr<ZTDocument> document = ZTDocument::CreateDefault();
    ZTShaderStage* stage = document->GetPasses()[0]->GetShaderStage(4);
    // Bytes XML text cannot carry: NUL, a stray high byte, a control byte and the end of a CDATA section.
    const std::string spirv("\x03\x02\x23\x07\0\xff]]>\x01", 10);
    SetSource(stage, "void main() {}\n", "V");
    SetSource(stage, spirv, "SPV");
    const std::string element = ZTLoader::WriteDocument(document.get());
    EXPECT_NE(element.find("<source profile='SPV'><![CDATA[" + v::EncodeBase64(spirv) + "]]></source>"),
              std::string::npos);
    Documents loaded = LoadText("<ztxml v='20'>" + element + "</ztxml>");
    ASSERT_EQ(loaded.size(), 1u);
    ZTShaderStage* copy = loaded[0]->GetPasses()[0]->GetShaderStage(4);
    EXPECT_EQ(Source(copy, "SPV"), spirv);
    EXPECT_EQ(Source(copy, "V"), "void main() {}\n");

    // Files that kept the bytes as text still load; the unusable copy is left out.
    zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
    Documents old = LoadText(File("<passes><pass><stages><stage type='FRAGMENT'><shader>"
                                  "<source profile='GL3'><![CDATA[void main() {}]]></source>"
                                  "<source profile='SPV'><![CDATA[#not base64!]]></source>"
                                  "</shader></stage></stages></pass></passes>"));
    ASSERT_EQ(old.size(), 1u);
    ZTShaderStage* oldStage = old[0]->GetPasses()[0]->GetShaderStage(4);
    EXPECT_EQ(Source(oldStage, "GL3"), "void main() {}");
    EXPECT_NE(Source(oldStage, "SPV"), "#not base64!");
    EXPECT_TRUE(log->Mentions("ZTLoader: Skipping unreadable SPV source"));
}

TEST_F(LoaderTest, BackEndOfAFileGoesThroughTheApplicationServices)
{
    struct Services : ZTApplicationServices {
        std::string GetRendererName() const override { return "ES3"; }
        void SetRenderer(const std::string& name) override { mAsked.push_back(name); }
        std::vector<std::string> mAsked;
    } services;
    // Without an application the device keeps its back end.
    const std::string device = ZTLoader::GetBackEndName();
    EXPECT_EQ(LoadText("<ztxml v='20' a='ES2'><document/></ztxml>").size(), 1u);
    EXPECT_EQ(ZTLoader::GetBackEndName(), device);

    ZTApplicationServices::Set(&services);
    EXPECT_EQ(LoadText("<ztxml v='20' a='ES2'><document/></ztxml>").size(), 1u);
    EXPECT_EQ(LoadText("<ztxml v='20' a=''><document/></ztxml>").size(), 1u);
    EXPECT_EQ(services.mAsked, std::vector<std::string>{"ES2"});
    std::unique_ptr<ZTDocument> document = ZTDocument::CreateDefault();
    EXPECT_NE(ZTLoader::WriteExport(document.get()).find("<ztxml v='20' a='ES3'>"), std::string::npos);
    ZTApplicationServices::Set(nullptr);
}

TEST_F(LoaderTest, PropertiesOfPassesAndDocumentAreWrittenAsBefore)
{
    std::unique_ptr<ZTDocument> document = ZTDocument::CreateDefault();
    document->AddComputePass();
    std::ostringstream out;
    out.imbue(std::locale::classic());
    ZTLoader::WritePassProperties(document->GetPasses()[0], out, "\n");
    ZTLoader::WritePassProperties(document->GetPasses()[1], out, "\n");
    ZTLoader::WriteDocumentProperties(document.get(), out, "\n");
    EXPECT_EQ(out.str(), kGoldenProperties);
}
