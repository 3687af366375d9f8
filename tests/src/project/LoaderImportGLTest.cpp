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
#include <memory>
#include <string>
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
