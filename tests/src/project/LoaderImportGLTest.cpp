// Import of the shader-sharing service's JSON descriptions, against a stand-in service on loopback.
#include "app/ZTConfigKeys.h"
#include "document/ZTDocument.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterTexture.h"
#include "project/ZTLoader.h"
#include "app/ZTImportSession.h"
#include "ui/dialogs/ZTImportDialog.h"

#include "tests/src/project/ForeignFileFixture.h"
#include "tests/src/project/PassCompileSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WebFixture.h"

#include "v/core/files/v_Util.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gui/widgets/v_GUIButton.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

uint64_t ImportPeakBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

class LoaderImport : public ForeignFileTest {
protected:
    void SetUp() override
    {
        // The media cache lies below the documents folder of the test process's own home.
        fs::create_directories(v::JoinPath(std::getenv("HOME"), "Documents"));
        StartApplication("GL2");
        mApp->GetConfig().Set(kConfigImportServiceUrl, mService.Address());
        mFolder = zt::test::MakeTempDir("import");
        mCache = v::JoinPath(mApp->GetDocPath(), "shadertoy");
        fs::remove_all(mCache);
    }

    std::unique_ptr<ZTDocument> Import(const std::string& json)
    {
        const std::string path = mFolder + "/shader.json";
        zt::test::WriteAll(path, json);
        return ZTLoader::Load_SHT(path);
    }

    static std::string FragmentSource(ZTPass* pass)
    {
        return pass->GetShaderStage(4)->GetShader()->mShaderResource->GetSource("");
    }

    static std::vector<std::string> Names(ZTShaderStage* stage)
    {
        std::vector<std::string> names;
        for (ZTParameter* parameter : stage->GetParameters())
            names.push_back(parameter->GetDisplayName());
        return names;
    }

    static ZTRenderPass* Followed(ZTShaderStage* stage, const std::string& name)
    {
        for (ZTParameter* parameter : stage->GetParameters())
            if (auto* previous = dynamic_cast<ZTParameterPrevPass*>(parameter); previous && parameter->GetDisplayName() == name)
                return previous->GetRenderPass();
        return nullptr;
    }

    zt::test::WebFixture mService{"service"};
    std::string mFolder;
    std::string mCache;
};

// The back-end list, for the life of this object, holds only the keys given, as on a machine that offers no
// others; the whole list comes back after.
class OnlyBackEnds {
public:
    explicit OnlyBackEnds(const std::vector<std::string>& keys) : mSaved(v::RenderDevice::GetFactories())
    {
        v::RenderDeviceRegistry only;
        for (const std::string& key : keys)
            only[key] = mSaved.find(key)->second;
        v::RenderDevice::GetFactories() = only;
    }
    ~OnlyBackEnds() { v::RenderDevice::GetFactories() = mSaved; }
    OnlyBackEnds(const OnlyBackEnds&) = delete;
    OnlyBackEnds& operator=(const OnlyBackEnds&) = delete;

private:
    v::RenderDeviceRegistry mSaved;
};

TEST_F(LoaderImport, DescriptionsWithoutAShaderImportNothingAndKeepTheBackEnd)
{
    const struct {
        const char* json;
        const char* message;
    } rows[] = {
        {"{}", "Load_SHT: Empty JSON!"},
        {"{\"Other\": 1}", "Load_SHT: No Shader!"},
        {"{\"Shader\": ", "Load_SHT: Error parsing JSON: '"},
        // Members of the wrong kind are reported in words, never thrown at the caller.
        {"[1]", "Load_SHT: Error reading JSON: 'the description is a list, not an object'"},
        {"{\"Shader\": 2}", "Load_SHT: Error reading JSON: '\"Shader\" is a number, not an object'"},
        {"{\"Shader\": {\"renderpass\": 5}}", "Load_SHT: Error reading JSON: '\"renderpass\" is a number, not a list'"},
        {"{\"Shader\": {\"renderpass\": [7]}}",
         "Load_SHT: Error reading JSON: 'an element of \"renderpass\" is a number, not an object'"},
        {"{\"Shader\": {\"renderpass\": [{\"code\": {}}]}}",
         "Load_SHT: Error reading JSON: '\"code\" is an object, not text or a number'"},
        {"{\"Shader\": {\"renderpass\": [{\"name\": null}]}}",
         "Load_SHT: Error reading JSON: '\"name\" is null, not text or a number'"},
        {"{\"Shader\": {\"renderpass\": [{\"inputs\": [{\"sampler\": 1}]}]}}",
         "Load_SHT: Error reading JSON: '\"sampler\" is a number, not an object'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.json);
        zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
        EXPECT_EQ(Import(row.json), nullptr);
        EXPECT_TRUE(log->Mentions(row.message));
        EXPECT_EQ(mApp->GetRendererName(), "GL2");
    }
    EXPECT_EQ(ZTLoader::Load_SHT(mFolder + "/missing.json"), nullptr);
}

TEST_F(LoaderImport, PassesGetTheHeaderTheStandardInputsAndTheirConnections)
{
    const std::string code = "void mainImage(out vec4 c, in vec2 p) { c = vec4(p, 0.0, 1.0); }";
    auto document = Import(R"({"Shader": {"ver": "0.1", "renderpass": [
        {"name": "", "type": "image", "code": ")" + code + R"("},
        {"name": "A", "type": "buffer", "code": "", "outputs": [{"id": 7}],
         "inputs": [{"id": 7, "channel": 0, "ctype": "buffer"}, {"id": 9, "channel": 1, "ctype": "buffer"}]},
        {"name": "Final", "type": "image", "code": "",
         "inputs": [{"id": 8, "channel": 2, "ctype": "buffer"}, {"id": 7, "channel": 3, "ctype": "cubemap"}]},
        {"name": "B", "type": "buffer", "code": "", "outputs": [{"id": 8}, {"id": 9}]},
        {"name": "C", "type": "buffer", "code": "", "outputs": [{"id": 9}]}
    ]}})");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(mApp->GetRendererName(), "GL3");
    EXPECT_TRUE(document->IsModified());

    std::vector<std::string> parameters;
    for (ZTParameter* parameter : document->GetParameters())
        parameters.push_back(parameter->GetDisplayName() + "/" + parameter->GetUniform()->mName);
    EXPECT_EQ(parameters, (std::vector<std::string>{"Time/iTime", "Time Delta/iTimeDelta", "Frame Number/iFrame",
                                                    "Resolution/iResolution", "Mouse/iMouse", "Date/iDate"}));

    // Buffers in description order, then the last image pass; the first image pass was replaced.
    std::vector<std::string> labels;
    for (ZTPass* pass : document->GetPasses())
        labels.push_back(pass->GetLabel());
    ASSERT_EQ(labels, (std::vector<std::string>{"A", "B", "C", "Final"}));
    ZTPass* a = document->GetPasses()[0];
    ZTPass* b = document->GetPasses()[1];
    ZTPass* c = document->GetPasses()[2];
    ZTPass* final = document->GetPasses()[3];
    EXPECT_EQ(Names(a->GetShaderStage(0)), std::vector<std::string>{"Model View Projection Matrix"});
    // A buffer reading its own output follows itself; of two passes declaring id 9 the later one wins.
    EXPECT_EQ(Followed(a->GetShaderStage(4), "iChannel0"), a);
    EXPECT_EQ(Followed(a->GetShaderStage(4), "iChannel1"), c);
    EXPECT_EQ(Followed(final->GetShaderStage(4), "iChannel2"), b);
    // Unknown input kinds add nothing.
    EXPECT_EQ(Names(final->GetShaderStage(4)), std::vector<std::string>{"iChannel2"});

    const std::string source = FragmentSource(final);
    EXPECT_EQ(source.rfind("#version 150\nin VertexData {\n", 0), 0u);
    // The header is 23 lines, the last one empty, so the code starts on a fresh line.
    EXPECT_EQ(std::count(source.begin(), source.end(), '\n'), 23);
    EXPECT_EQ(source.size(), 646u);

    // Alone, an image pass without a name is called "Image" and carries the code after the header.
    auto single = Import(R"({"Shader": {"renderpass": [{"name": "", "type": "image", "code": ")" + code + R"("}]}})");
    ASSERT_NE(single, nullptr);
    ASSERT_EQ(single->GetPasses().size(), 1u);
    EXPECT_EQ(single->GetPasses()[0]->GetLabel(), "Image");
    EXPECT_EQ(FragmentSource(single->GetPasses()[0]), source + code);

    // Nothing to draw still leaves a pass to select.
    auto empty = Import(R"({"Shader": {"renderpass": []}})");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetPasses().size(), 1u);
}

// Descriptions with the kinds of pass the service added later: common code goes after the header of every pass
// made, in description order; the last image pass is drawn; passes the program cannot draw are left out and
// named. Every pass made compiles and links on the device, under either header.
TEST_F(LoaderImport, CommonCodeGoesIntoEveryPassAndUndrawablePassesAreLeftOut)
{
    const std::string half = "float Half(float x) { return 0.5 * x; }";
    // Uses the first common pass, so it only compiles after it.
    const std::string quarter = "float Quarter(float x) { return Half(Half(x)); }\n";
    const std::string image = "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }";
    const std::string grey = "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.5); }";
    const std::string halfImage = "void mainImage(out vec4 c, in vec2 p) { c = vec4(Half(1.0)); }";
    const std::string quarterImage = "void mainImage(out vec4 c, in vec2 p) { c = vec4(Quarter(1.0)); }";
    const std::string halfBuffer = "void mainImage(out vec4 c, in vec2 p) { c = vec4(Half(p.x / iResolution.x)); }";
    const std::string readsBuffer =
        "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p / iResolution.xy) * Half(2.0); }";
    const std::string sound = "vec2 mainSound(int s, float t) { return vec2(sin(6.2831 * 440.0 * t)); }";
    const std::string cube = "void mainCubemap(out vec4 c, in vec2 p, in vec3 o, in vec3 d) { c = vec4(d, 1.0); }";
    const auto pass = [](const std::string& name, const std::string& type, const std::string& code,
                         const std::string& more = "") {
        std::string escaped;
        for (const char c : code)
            escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
        return R"({"name": ")" + name + "\"" + (type.empty() ? "" : R"(, "type": ")" + type + "\"") +
               R"(, "code": ")" + escaped + "\"" + more + "}";
    };
    const std::string output = R"(, "outputs": [{"id": 257}])";
    const std::string input = R"(, "inputs": [{"id": 257, "channel": 0, "ctype": "buffer"}])";
    using Made = std::pair<std::string, std::string>; // label, text after the header ("" for a default pass)
    const struct {
        const char* name;
        std::vector<std::string> passes;
        std::vector<Made> made;
        std::string leftOut; // the log line naming the passes left out
        bool noImagePass;
    } rows[] = {
        {"image and common", {pass("Image", "image", halfImage), pass("Common", "common", half)},
         {{"Image", half + "\n" + halfImage}}, "", false},
        {"common listed first", {pass("Common", "common", half), pass("", "image", halfImage)},
         {{"Image", half + "\n" + halfImage}}, "", false},
        {"buffer, common and image",
         {pass("Buffer A", "buffer", halfBuffer, output), pass("Common", "common", half),
          pass("Image", "image", readsBuffer, input)},
         {{"Buffer A", half + "\n" + halfBuffer}, {"Image", half + "\n" + readsBuffer}}, "", false},
        {"image and sound", {pass("Image", "image", image), pass("Sound", "sound", sound)}, {{"Image", image}},
         "Load_SHT: Imported without 1 of 2 passes: 'Sound' (sound)", false},
        {"cube map and image", {pass("Cube A", "cubemap", cube), pass("Image", "image", image)}, {{"Image", image}},
         "Load_SHT: Imported without 1 of 2 passes: 'Cube A' (cubemap)", false},
        // A code that ends its line gets no second line end.
        {"two common passes",
         {pass("Common", "common", half), pass("Image", "image", quarterImage), pass("More", "common", quarter)},
         {{"Image", half + "\n" + quarter + quarterImage}}, "", false},
        {"sound only", {pass("Sound", "sound", sound)}, {{"A", ""}},
         "Load_SHT: Imported without 1 of 1 passes: 'Sound' (sound)", true},
        {"buffer only", {pass("Buffer A", "buffer", image)}, {{"Buffer A", image}}, "", true},
        // Older descriptions without types: the last pass is drawn, as before.
        {"passes without types", {pass("First", "", image), pass("Second", "", grey)}, {{"Second", grey}},
         "Load_SHT: Imported without 1 of 2 passes: 'First' (no type)", false},
    };
    const struct {
        std::vector<std::string> backEnds;
        const char* renderer;
        const char* headerStart;
        size_t headerSize;
    } lists[] = {
        // The application runs GL2 from the start.
        {{"GL2"}, "GL2", "#ifdef GL_ES\n", 692},
        {{"GL2", "GL3"}, "GL3", "#version 150\n", 646},
    };
    size_t linked = 0;
    size_t imported = 0;
    for (const auto& list : lists) {
        const OnlyBackEnds backEnds(list.backEnds);
        // The header alone: the text of an image pass without code.
        const std::unique_ptr<ZTDocument> bare =
            Import(R"({"Shader": {"renderpass": [{"type": "image", "code": ""}]}})");
        ASSERT_NE(bare, nullptr);
        const std::string header = FragmentSource(bare->GetPasses()[0]);
        EXPECT_EQ(header.rfind(list.headerStart, 0), 0u) << header;
        EXPECT_EQ(header.size(), list.headerSize);
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(list.renderer) + ": " + row.name);
            std::string passes;
            for (const std::string& described : row.passes)
                passes += (passes.empty() ? "" : ", ") + described;
            zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
            const std::unique_ptr<ZTDocument> document = Import(R"({"Shader": {"renderpass": [)" + passes + "]}}");
            ASSERT_NE(document, nullptr);
            ASSERT_EQ(mApp->GetRendererName(), list.renderer);
            std::vector<Made> made;
            bool links = true;
            for (ZTPass* done : document->GetPasses()) {
                const std::string source = FragmentSource(done);
                made.emplace_back(done->GetLabel(), source.rfind(header, 0) == 0 ? source.substr(header.size()) : "");
                const std::string errors = ProgramErrors(v::RenderDevice::GetDefaultRenderDevice(false), done);
                EXPECT_EQ(errors, "") << done->GetLabel();
                links = links && errors.empty();
            }
            EXPECT_EQ(made, row.made);
            ++imported;
            linked += links;
            if (row.leftOut.empty()) {
                EXPECT_FALSE(log->Mentions("Load_SHT: Imported without"));
            } else {
                EXPECT_TRUE(log->Mentions(row.leftOut));
            }
            EXPECT_EQ(log->Mentions("Load_SHT: The description has no image pass"), row.noImagePass);
        }
    }
    std::cout << linked << " of " << imported << " imported descriptions compile and link" << std::endl;
}

TEST_F(LoaderImport, MediaIsFetchedOnceIntoTheCacheAndOnlyFromServicePaths)
{
    mService.Put("/media/a/tex.png", "not really an image, but bytes to cache");
    const std::string json = R"({"Shader": {"renderpass": [{"type": "image", "code": "", "inputs": [
        {"channel": 2, "ctype": "texture", "src": "/media/a/tex.png",
         "sampler": {"filter": "nearest", "wrap": "repeat"}},
        {"channel": 7, "ctype": "texture", "src": "/media/a/gone.png"},
        {"channel": 5, "ctype": "texture", "src": "/media/b/c/gone.png"},
        {"channel": 1, "ctype": "texture", "src": "/media/../../escape.png"},
        {"channel": 3, "ctype": "texture", "src": "/media/a/x.png?y=1"}]}]}})";
    for (int round = 0; round < 2; ++round) {
        auto document = Import(json);
        ASSERT_NE(document, nullptr);
        ZTShaderStage* fragment = document->GetPasses()[0]->GetShaderStage(4);
        EXPECT_EQ(Names(fragment),
                  (std::vector<std::string>{"iChannel2", "iChannel7", "iChannel5", "iChannel1", "iChannel3"}));
        // An image that did not come leaves its parameter without a texture.
        EXPECT_NE(dynamic_cast<ZTParameterTexture2D*>(fragment->GetParameters()[0])->GetTexture(), nullptr);
        EXPECT_EQ(dynamic_cast<ZTParameterTexture2D*>(fragment->GetParameters()[1])->GetTexture(), nullptr);
        auto* texture = dynamic_cast<ZTParameterTexture2D*>(fragment->GetParameters()[0]);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetSamplerState().minFilter, 0);
        EXPECT_EQ(texture->GetSamplerState().wrapS, 0);
        auto* unset = dynamic_cast<ZTParameterTexture2D*>(fragment->GetParameters()[1]);
        EXPECT_EQ(unset->GetSamplerState().minFilter, 1);
        EXPECT_EQ(unset->GetSamplerState().wrapT, 1);
    }
    EXPECT_EQ(zt::test::ReadAll(mCache + "/media/a/tex.png"), "not really an image, but bytes to cache");
    // Folders are made for files that arrived only.
    EXPECT_FALSE(fs::exists(mCache + "/media/b"));
    // The file that answered 404 is asked for each time and never cached; hostile paths are never asked.
    EXPECT_FALSE(fs::exists(mCache + "/media/a/gone.png"));
    EXPECT_EQ(mService.Requests(), (std::vector<std::string>{"/media/a/tex.png", "/media/a/gone.png",
                                                             "/media/b/c/gone.png", "/media/a/gone.png",
                                                             "/media/b/c/gone.png"}));
    EXPECT_FALSE(fs::exists(fs::path(mCache).parent_path() / "escape.png"));
}

TEST_F(LoaderImport, DescriptionsAreDownloadedWithTheKeyThatIsNeverLogged)
{
    const std::string json = R"({"Shader": {"renderpass": [{"name": "Net", "type": "image", "code": ""}]}})";
    mService.Put("/api/v1/shaders/Ab3xY9", json);
    const std::string page = mService.Address() + "/view/Ab3xY9";

    // Without a key the description is never asked for.
    EXPECT_EQ(ZTLoader::Download_SHT(page, false), nullptr);
    EXPECT_TRUE(mService.Requests().empty());

    mApp->GetConfig().Set(kConfigImportServiceKey, "k3y123");
    {
        zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
        auto document = ZTLoader::Download_SHT(page, true);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->GetPasses()[0]->GetLabel(), "Net");
        EXPECT_TRUE(log->Mentions("Download_SHT: Download DONE!"));
        for (const std::string& line : log->Lines())
            EXPECT_EQ(line.find("k3y123"), std::string::npos) << line;
    }
    EXPECT_EQ(mService.Requests(), std::vector<std::string>{"/api/v1/shaders/Ab3xY9?key=k3y123"});
    // Cached: no request; not cached on demand: asked again.
    EXPECT_NE(ZTLoader::Download_SHT(page, true), nullptr);
    EXPECT_EQ(mService.Requests().size(), 1u);
    EXPECT_NE(ZTLoader::Download_SHT(page, false), nullptr);
    EXPECT_EQ(mService.Requests().size(), 2u);

    // Other hosts, pages and ids are refused without a request; a missing description caches nothing.
    for (const std::string& address :
         {std::string("http://127.0.0.2:1/view/Ab3xY9"), mService.Address() + "/edit/Ab3xY9",
          mService.Address() + "/view/Ab3xY", mService.Address() + "/view/..%2F..%2Fx"})
        EXPECT_EQ(ZTLoader::Download_SHT(address, false), nullptr) << address;
    EXPECT_EQ(mService.Requests().size(), 2u);
    zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
    EXPECT_EQ(ZTLoader::Download_SHT(mService.Address() + "/view/Zz9zz9", false), nullptr);
    EXPECT_TRUE(log->Mentions("Download_SHT: Error downloading JSON. Status code '404'."));
    EXPECT_FALSE(fs::exists(mCache + "/Zz9zz9.json"));
}

// Descriptions as a hostile file writes them: a few hundred kilobytes that ask for thousands of passes or
// inputs, or one pass of megabytes. They are refused whole, before anything is built or fetched.
TEST_F(LoaderImport, OversizedDescriptionsAreRefusedWholeWithBoundedMemory)
{
    const auto repeat = [](size_t count, const std::string& item) {
        std::string list;
        for (size_t i = 0; i < count; ++i)
            list += (i ? "," : "") + item;
        return list;
    };
    const std::string pass = R"({"name": "p", "type": "buffer", "code": "void mainImage(out vec4 c, in vec2 p) {}")";
    const std::string input = R"({"id": 1, "channel": 0, "ctype": "texture", "src": "/media/a/x.png"})";
    const struct {
        std::string json;
        std::string reason;
    } rows[] = {
        {R"({"Shader": {"renderpass": [)" + repeat(2001, pass + "}") + "]}}",
         "the description has more than 256 passes"},
        {R"({"Shader": {"renderpass": [)" + pass + R"(, "inputs": [)" + repeat(20000, input) + "]}]}}",
         "the description has more than 4096 inputs"},
        {R"({"Shader": {"renderpass": [)" + pass + R"(, "outputs": [)" + repeat(4097, R"({"id": 3})") + "]}]}}",
         "the description has more than 4096 outputs"},
        {R"({"Shader": {"renderpass": [{"code": ")" + std::string(ZTLoader::MAX_STAGE_TEXT + 1, 'x') + R"("}]}})",
         "the code of pass 1 is longer than 1048576 bytes"},
        // Common code goes into every pass made: two parts that fit alone do not fit together.
        {R"({"Shader": {"renderpass": [{"type": "image", "code": ""},)" +
             repeat(2, R"({"type": "common", "code": ")" + std::string(600'000, 'c') + "\"}") + "]}}",
         "the common code and the code of pass 1 are longer than 1048576 bytes"},
        // Nor may a file of one megabyte make sixty megabytes of stage texts.
        {R"({"Shader": {"renderpass": [{"type": "common", "code": ")" + std::string(1'000'000, 'c') + "\"}, " +
             repeat(60, pass + "}") + "]}}",
         "the codes of the passes with the common code are longer than 16777216 bytes"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        const uint64_t before = ImportPeakBytes();
        zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
        EXPECT_EQ(Import(row.json), nullptr);
        EXPECT_TRUE(log->Mentions("Load_SHT: Error reading JSON: '" + row.reason + "'"));
        // What was read is all there is: hundreds of megabytes at most, where building took gigabytes.
        EXPECT_LT(ImportPeakBytes() - before, 1ull << 30);
        EXPECT_EQ(mApp->GetRendererName(), "GL2");
    }
    EXPECT_TRUE(mService.Requests().empty());
    EXPECT_FALSE(fs::exists(mCache));
}

// A pass's name past the field limit is cut, never inside a character, with a log line. A kind, a path or a
// sampler word that long names nothing: the description is refused whole.
TEST_F(LoaderImport, OneLineMembersPastTheFieldLimitAreCutOrRefused)
{
    std::string name;
    while (name.size() <= ZTLoader::MAX_FIELD_TEXT)
        name += "\xE2\x82\xAC"; // 4098 bytes, cut to 4095
    {
        zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
        const std::unique_ptr<ZTDocument> document =
            Import(R"({"Shader": {"renderpass": [{"name": ")" + name + R"(", "type": "image", "code": ""}]}})");
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(document->GetPasses().size(), 1u);
        EXPECT_EQ(document->GetPasses()[0]->GetLabel(), name.substr(0, 4095));
        EXPECT_TRUE(log->Mentions("Load_SHT: The name of pass 1 is cut to 4095 of its 4098 bytes"));
    }
    const std::string word(ZTLoader::MAX_FIELD_TEXT + 1, 'w');
    const auto input = [](const std::string& members) {
        return R"({"Shader": {"renderpass": [{"code": "", "inputs": [{"channel": 0, )" + members + "}]}]}}";
    };
    const struct {
        const char* member;
        std::string json;
    } rows[] = {
        {"type", R"({"Shader": {"renderpass": [{"type": ")" + word + R"(", "code": ""}]}})"},
        {"ctype", input(R"("ctype": ")" + word + R"(")")},
        {"src", input(R"("ctype": "texture", "src": "/)" + word + R"(")")},
        {"filter", input(R"("ctype": "texture", "sampler": {"filter": ")" + word + R"("})")},
        {"wrap", input(R"("ctype": "texture", "sampler": {"wrap": ")" + word + R"("})")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.member);
        zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
        EXPECT_EQ(Import(row.json), nullptr);
        EXPECT_TRUE(log->Mentions("Load_SHT: Error reading JSON: '\"" + std::string(row.member) +
                                  "\" is longer than 4096 bytes'"));
    }
    EXPECT_TRUE(mService.Requests().empty());
}

// The images of an opened description come while the program goes on: frames are drawn while the server
// trickles. The dialog's Cancel ends a download that flows above the minimum rate (so only Cancel can end
// it, however slow the machine); a trickle below it ends at the minimum rate. Either way the document
// comes without the image and says so.
TEST_F(LoaderImport, ImagesDownloadWhileFramesGoOnAndFailuresLeaveThemOut)
{
    // 40 kB/s, twenty times the minimum rate, for longer than the server lives.
    mService.Put("/media/a/flow.png", std::string(8 << 20, 'f'));
    mService.Put("/media/a/flow.png.drip", "40000");
    mService.Put("/media/a/drip.png", std::string(1 << 20, 'd'));
    mService.Put("/media/a/drip.png.drip", "150");
    const struct {
        std::string src;
        bool cancel;
        std::string problem;
    } rows[] = {
        {"/media/a/flow.png", true, "the request was cancelled"},
        {"/media/a/drip.png", false, "the answer came slower than 2048 bytes per second"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.src);
        zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
        const std::string path = mFolder + "/wait.json";
        zt::test::WriteAll(path, R"({"Shader": {"renderpass": [{"type": "image", "code": "", "inputs": [
            {"channel": 0, "ctype": "texture", "src": ")" + row.src + R"("}]}]}})");
        const ZTDocument* before = mApp->GetCurrentDocument();
        mApp->OpenFile(path);
        ZTImportSession* session = mApp->GetImportSession();
        ASSERT_NE(session, nullptr);

        const auto frame = [&] {
            mApp->Update();
            mApp->Render();
        };
        // The description is read on a worker; its dialog comes once the images it asks for are known.
        for (auto end = Clock::now() + std::chrono::seconds(30); !session->GetDialog() && Clock::now() < end;)
            frame();
        ASSERT_NE(session->GetDialog(), nullptr);
        const auto asked = [&] {
            const std::vector<std::string> requests = mService.Requests();
            return std::find(requests.begin(), requests.end(), row.src) != requests.end();
        };
        for (auto end = Clock::now() + std::chrono::seconds(30); !asked() && Clock::now() < end;)
            frame();
        ASSERT_TRUE(asked());
        // Frames while the answer is under way. A frame that waited for the download would find it ended
        // when it returns, so a second frame while it goes on shows that none waited.
        int frames = 0;
        const int wanted = row.cancel ? 5 : 2;
        for (auto end = Clock::now() + std::chrono::seconds(60);
             frames < wanted && !session->IsFinished() && Clock::now() < end; ++frames)
            frame();
        EXPECT_EQ(frames, wanted);
        EXPECT_EQ(mApp->GetCurrentDocument(), before);
        if (row.cancel) {
            EXPECT_FALSE(session->IsFinished());
        }

        if (row.cancel) {
            // As a person cancels: the dialog's Cancel button, pressed and released.
            v::GUIButton* cancel = session->GetDialog()->GetDialog()->mCancelButton;
            cancel->mActionEvent.Notify(cancel, true);
            cancel->mActionEvent.Notify(cancel, false);
        }
        for (auto end = Clock::now() + std::chrono::seconds(60); !session->IsFinished() && Clock::now() < end;)
            frame();
        ASSERT_TRUE(session->IsFinished());
        ZTDocument* imported = mApp->GetCurrentDocument();
        ASSERT_NE(imported, before);
        ASSERT_EQ(imported->GetPasses().size(), 1u);
        ZTShaderStage* fragment = imported->GetPasses()[0]->GetShaderStage(4);
        ASSERT_EQ(Names(fragment), std::vector<std::string>{"iChannel0"});
        EXPECT_EQ(dynamic_cast<ZTParameterTexture2D*>(fragment->GetParameters()[0])->GetTexture(), nullptr);
        // Said in the dialog and the log; nothing reached the cache.
        EXPECT_TRUE(session->GetDialog()->IsShowingMissing());
        EXPECT_TRUE(log->Mentions("Load_SHT: Error downloading media: " + row.problem + "."));
        EXPECT_TRUE(log->Mentions("Load_SHT: Imported without 1 of 1 images: " + row.src + ": " + row.problem));
        EXPECT_FALSE(fs::exists(mCache));
    }
}

// What an opened description goes without is said in its dialog, passes beside images in one message; a
// description that goes without nothing shows none.
TEST_F(LoaderImport, TheDialogNamesThePassesLeftOutBesideTheMissingImages)
{
    const std::string image = R"({"name": "Image", "type": "image", "code": "")";
    const std::string sound = R"({"name": "Sound", "type": "sound", "code": ""})";
    const struct {
        const char* name;
        std::string passes;
        std::string message; // empty: no dialog
    } rows[] = {
        {"an image that does not come and a sound pass",
         image + R"(, "inputs": [{"channel": 0, "ctype": "texture", "src": "/media/a/gone.png"}]}, )" + sound,
         "Imported without 1 image(s):\n/media/a/gone.png: the server answered with status 404\n"
         "Imported without 1 pass(es):\n'Sound' (sound)"},
        {"a sound pass alone", sound,
         "Imported without 1 pass(es):\n'Sound' (sound)\nThe description has no image pass."},
        // A name from the file stays on its line.
        {"a cube map whose name breaks the line", R"({"name": "Line\nbreak", "type": "cubemap"}, )" + image + "}",
         "Imported without 1 pass(es):\n'Line\xEF\xBF\xBD" "break' (cubemap)"},
        {"an image pass and common code", image + R"(}, {"name": "Common", "type": "common", "code": ""})", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = mFolder + "/left-out.json";
        zt::test::WriteAll(path, R"({"Shader": {"renderpass": [)" + row.passes + "]}}");
        mApp->OpenFile(path);
        ZTImportSession* session = mApp->GetImportSession();
        ASSERT_NE(session, nullptr);
        for (auto end = Clock::now() + std::chrono::seconds(60); !session->IsFinished() && Clock::now() < end;) {
            mApp->Update();
            mApp->Render();
        }
        ASSERT_TRUE(session->IsFinished());
        ZTImportDialog* dialog = session->GetDialog();
        if (row.message.empty()) {
            EXPECT_EQ(dialog, nullptr);
            continue;
        }
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->IsShowingMissing());
        EXPECT_EQ(dialog->GetMessage(), row.message + "\n");
    }
}

// Without a documents folder the cache goes where caches belong, never into the working folder.
TEST_F(LoaderImport, WithoutDocumentsTheCacheIsTheUsersCacheFolder)
{
    const std::string home = std::getenv("HOME");
    const std::string xdg = zt::test::MakeTempDir("xdg");
    const struct {
        const char* xdg;
        std::string cache;
    } rows[] = {
        {nullptr, home + "/.cache/Zentrope/shadertoy"},
        {xdg.c_str(), xdg + "/Zentrope/shadertoy"},
        // Only an absolute path counts.
        {"relative/cache", home + "/.cache/Zentrope/shadertoy"},
    };
    mApp.reset();
    gZentrope = nullptr;
    v::RenderDevice::DestroyDefaultRenderDevice();
    fs::remove_all(home + "/Documents");
    // What an earlier build may have left in the working folder.
    fs::remove_all(fs::current_path() / "shadertoy");
    StartApplication("GL2");
    mApp->GetConfig().Set(kConfigImportServiceUrl, mService.Address());
    mService.Put("/media/a/tex.png", "bytes");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cache);
        if (row.xdg)
            setenv("XDG_CACHE_HOME", row.xdg, 1);
        else
            unsetenv("XDG_CACHE_HOME");
        fs::remove_all(home + "/.cache");
        ASSERT_NE(Import(R"({"Shader": {"renderpass": [{"type": "image", "code": "", "inputs": [
            {"channel": 0, "ctype": "texture", "src": "/media/a/tex.png"}]}]}})"),
                  nullptr);
        EXPECT_EQ(zt::test::ReadAll(row.cache + "/media/a/tex.png"), "bytes");
        EXPECT_FALSE(fs::exists(fs::current_path() / "shadertoy"));
    }
    unsetenv("XDG_CACHE_HOME");
}

} // namespace
