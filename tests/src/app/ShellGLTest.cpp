// The application object started as main starts it: documents, file watches, renderer and back ends.
#include "app/Zentrope.h"
#include "app/ZTConfigKeys.h"
#include "app/ZTNotification.h"
#include "document/ZTComputePass.h"
#include "document/ZTDocument.h"
#include "document/ZTFileWatcher.h"
#include "document/ZTPass.h"
#include "document/ZTShaderStage.h"
#include "mapping/ZTMapping.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterGamePad.h"
#include "render/ZTRenderer.h"
#include "tests/src/app/CompileTestSupport.h"
#include "tests/support/TestDesktop.h"
#include "tests/support/XServerForTheProgram.h"
#include "tests/support/XSession.h"
#include "ui/editor/ZTEditorShaderStageView.h"
#include "ui/ZTRootView.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"

#include "v/app/displays/v_Display.h"
#include "v/app/input/v_GamePad.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/es2/v_RenderDevice_ES2.h"
#include "v/gpu/gl/es3/v_RenderDevice_ES3.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/views/v_GUI.h"

#include <Poco/Buffer.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kFragment = 4;

class Shell : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // "GL2" stays unregistered so that a request for it shows the fallback.
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
        ASSERT_TRUE(v::es3::CheckAndRegisterRenderDevice(true));
        ASSERT_TRUE(v::es2::CheckAndRegisterRenderDevice(true));
        // The program's own root view, whose stage editors take the text of watched files.
        ZTRootView::Install();
        // Exported images go to the documents folder, which the application finds only when it exists.
        fs::create_directories(fs::path(std::getenv("HOME")) / "Documents" / "Zentrope");
    }

    void SetUp() override
    {
        ASSERT_TRUE(mSession.Server().IsRunning()) << "Xvfb did not start";
        mApp = std::make_unique<Zentrope>();
        gZentrope = mApp.get();
        mApp->Init(mArguments);
        ASSERT_EQ(mApp->GetRendererName(), "GL3");
        mSession.SetTurn([this] { Turns(1); });
    }

    void TearDown() override
    {
        mApp.reset();
        gZentrope = nullptr;
        v::RenderDevice::DestroyDefaultRenderDevice();
    }

    // Main-loop turns without the main-loop centre: update step, then render step, then the compiles
    // the turn started, which the next turn draws.
    void Turns(int count)
    {
        for (int i = 0; i < count; ++i) {
            mApp->Update();
            mApp->Render();
            zt_test::FinishCompiles(*mApp);
        }
    }

    // Turns until the condition holds: watcher threads post on their own time.
    testing::AssertionResult TurnUntil(const std::string& what, const std::function<bool()>& condition)
    {
        return mSession.WaitUntil(what, condition);
    }

    // RGBA8 pixels of the current document's master image.
    std::vector<unsigned char> ReadMaster()
    {
        v::RenderContext* context = mApp->GetMainDisplay()->mRenderContext;
        context->MakeCurrent();
        v::Texture2D* master = mApp->GetCurrentDocument()->GetMasterTexture();
        std::unique_ptr<Poco::Buffer<char>> pixels(context->ReadTexture(master->mResource.Get()));
        if (!pixels)
            return {};
        return std::vector<unsigned char>(pixels->begin(), pixels->end());
    }

    static bool AllClearColour(const std::vector<unsigned char>& pixels)
    {
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            if (pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0 || pixels[i + 3] != 255)
                return false;
        return true;
    }

    static v::ShaderResource* FragmentResource(ZTPass* pass)
    {
        return pass->GetShaderStage(kFragment)->GetShader()->mShaderResource;
    }

    std::string WriteFile(const std::string& name, const std::string& text)
    {
        const fs::path folder = fs::path(std::getenv("HOME")) / "watched";
        fs::create_directories(folder);
        const fs::path path = folder / name;
        // Through a new file renamed over the old one, as many editors save.
        const fs::path temporary = folder / (name + ".tmp");
        std::ofstream(temporary) << text;
        fs::rename(temporary, path);
        return path.string();
    }

    std::vector<std::string> mArguments = {"zentrope", "--general.renderer=GL3"};
    std::unique_ptr<Zentrope> mApp;
    zt_test::XSession mSession{zt_test::ProgramXServer::Get()};
};

TEST_F(Shell, StartsWithOneDefaultDocumentThatRenders)
{
    ASSERT_EQ(mApp->GetDocuments().size(), 1u);
    ZTDocument* document = mApp->GetCurrentDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(ZTParameter::GetCurrentDocument(), document);
    ASSERT_EQ(document->GetPasses().size(), 1u);
    EXPECT_EQ(document->GetPasses()[0]->GetLabel(), "A");
    ASSERT_NE(mApp->GetRenderer(), nullptr);
    EXPECT_EQ(mApp->GetRenderer()->mRecorder, mApp->GetRecorder());
    EXPECT_EQ(mApp->GetFileWatcher(), &ZTFileWatcher::GetInstance());
    EXPECT_TRUE(v::Resources::GetInstance().HasResource("Zentrope.Shader.Fragment.FXAA"));

    // Nothing is drawn or counted before the pass's program is built, away from the turns.
    zt_test::FinishCompiles(*mApp);
    Turns(2);
    EXPECT_EQ(document->mFrameNumber, 2u);
    const std::vector<unsigned char> pixels = ReadMaster();
    ASSERT_EQ(pixels.size(), size_t{1280} * 720 * 4);
    EXPECT_FALSE(AllClearColour(pixels));

    // A disabled document is not rendered at all.
    document->SetEnabled(false);
    Turns(1);
    EXPECT_EQ(document->mFrameNumber, 2u);
}

TEST_F(Shell, AWatchedStageFileReachesTheStageWhenItChangesOnDisk)
{
    ZTPass* pass = mApp->GetCurrentDocument()->GetPasses()[0];
    v::ShaderResource* resource = FragmentResource(pass);
    const std::string original = resource->GetSource("");
    ASSERT_FALSE(original.empty());

    const std::string first = original + "\n// first\n";
    const std::string path = WriteFile("stage.frag", first);
    pass->SetShaderStageFileWatchPath(kFragment, path);
    pass->SetShaderStageFileWatch(kFragment, true);
    ASSERT_TRUE(pass->IsShaderStageFileWatch(kFragment));
    // The watch posts the file's text at once.
    ASSERT_TRUE(TurnUntil("the first text", [&] { return resource->GetSource("") == first; }));

    const std::string second = original + "\n// second\n";
    WriteFile("stage.frag", second);
    ASSERT_TRUE(TurnUntil("the second text", [&] { return resource->GetSource("") == second; }));

    // Text the device refuses leaves the stage with the text it had, once its compile failed.
    const std::string refused = "#version 330\nvoid main() { this is not a shader }\n";
    WriteFile("stage.frag", refused);
    v::GUITextArea* area = mApp->FindEditorStageView(mApp->GetCurrentDocument(), 0, kFragment)->GetTextArea();
    ASSERT_TRUE(TurnUntil("the refused text fails", [&] { return area->GetText() == refused && area->mShowErrorLine; }));
    EXPECT_EQ(resource->GetSource(""), second);

    // Kind 1 ends the watch.
    mApp->GetNotificationCenter()->PostNotification(
        new ZTFileWatcherNotification(mApp->GetCurrentDocument(), pass, static_cast<int32_t>(kFragment), "", 1));
    Turns(1);
    EXPECT_FALSE(pass->IsShaderStageFileWatch(kFragment));
    EXPECT_EQ(mApp->GetFileWatcher()->GetDirectoryWatcherCount(), 0u);
}

TEST_F(Shell, NotificationsForStagesThatAreGoneAreIgnored)
{
    ZTDocument* kept = mApp->GetCurrentDocument();
    ZTPass* keptPass = kept->GetPasses()[0];
    const std::string keptSource = FragmentResource(keptPass)->GetSource("");
    const std::string valid = keptSource + "\n// from disk\n";

    // A closed document: its links read null by the time the notification is delivered.
    mApp->AddDocument(ZTDocument::CreateDefault());
    ZTDocument* closed = mApp->GetDocuments()[1];
    mApp->GetNotificationCenter()->PostNotification(
        new ZTFileWatcherNotification(closed, closed->GetPasses()[0], static_cast<int32_t>(kFragment), valid, 0));
    mApp->RemoveDocument(1);

    // A pass removed from the document but not yet deleted, and slots outside the pass.
    kept->AddRenderPass();
    ZTPass* removed = kept->GetPasses()[1];
    const std::string removedSource = FragmentResource(removed)->GetSource("");
    kept->RemovePass(1);
    auto* center = mApp->GetNotificationCenter();
    center->PostNotification(new ZTFileWatcherNotification(kept, removed, static_cast<int32_t>(kFragment), valid, 0));
    center->PostNotification(new ZTFileWatcherNotification(kept, keptPass, 6, valid, 0));
    center->PostNotification(new ZTFileWatcherNotification(kept, keptPass, -1, valid, 0));
    center->PostNotification(new ZTFileWatcherNotification(kept, keptPass, 1, valid, 0)); // refused as tessellation
    EXPECT_EQ(FragmentResource(removed)->GetSource(""), removedSource);
    Turns(2);

    ASSERT_EQ(mApp->GetDocuments().size(), 1u);
    EXPECT_EQ(FragmentResource(keptPass)->GetSource(""), keptSource);

    // The same text for a stage that is there is taken.
    center->PostNotification(new ZTFileWatcherNotification(kept, keptPass, static_cast<int32_t>(kFragment), valid, 0));
    Turns(1);
    EXPECT_EQ(FragmentResource(keptPass)->GetSource(""), valid);
}

TEST_F(Shell, ComputeTextFromAWatchedFileCompilesWithThePassThreadCounts)
{
    ZTDocument* document = mApp->GetCurrentDocument();
    document->AddComputePass();
    ZTPass* compute = document->GetPasses()[1];
    v::ShaderResource* resource = compute->GetShaderStage(5)->GetShader()->mShaderResource;
    // The sizes are macros the text leaves to the pass; the device refuses it without them.
    const std::string text = "// thread counts come from the pass\n" + resource->GetSource("");
    ASSERT_NE(text.find("LOCAL_SIZE_X"), std::string::npos);
    mApp->GetNotificationCenter()->PostNotification(new ZTFileWatcherNotification(document, compute, 5, text, 0));
    Turns(1);
    // The device compiles it with the counts; the stage and the editor keep the text as written.
    EXPECT_EQ(resource->GetSource(""), text);
    EXPECT_EQ(mApp->FindEditorStageView(document, 1, 5)->GetText(), text);
}

TEST_F(Shell, TheDocumentListIsNeverEmptyAndKeepsItsCurrentDocument)
{
    ZTDocument* first = mApp->GetCurrentDocument();
    mApp->RemoveDocument(5); // no such index
    EXPECT_EQ(mApp->GetCurrentDocument(), first);

    mApp->RemoveDocument(0);
    ASSERT_EQ(mApp->GetDocuments().size(), 1u);
    ZTDocument* replacement = mApp->GetCurrentDocument();
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(replacement->GetPasses().size(), 1u);
    EXPECT_EQ(ZTParameter::GetCurrentDocument(), replacement);

    // Documents before the current one go: the current one stays current.
    mApp->AddDocument(ZTDocument::CreateDefault());
    mApp->AddDocument(ZTDocument::CreateDefault());
    ZTDocument* last = mApp->GetDocuments()[2];
    mApp->SelectDocument(2);
    mApp->RemoveDocument(0);
    EXPECT_EQ(mApp->GetCurrentDocument(), last);
    // The current one goes while it is last: the one before it takes over.
    ZTDocument* middle = mApp->GetDocuments()[0];
    mApp->RemoveDocument(1);
    EXPECT_EQ(mApp->GetCurrentDocument(), middle);
    // Its pass's program was asked for when it was added; once built, every turn draws and counts.
    zt_test::FinishCompiles(*mApp);
    Turns(2);
    EXPECT_EQ(middle->mFrameNumber, 2u);
}

TEST_F(Shell, AddingADocumentSwitchesOnTheWatchesItStored)
{
    const std::string path = WriteFile("stored.frag", "// stored\n");
    std::unique_ptr<ZTDocument> owned = ZTDocument::CreateDefault();
    ZTDocument* document = owned.get();
    ZTPass* pass = document->GetPasses()[0];
    // As the project reader leaves a stage saved with its watch on.
    ZTShaderStage* stage = pass->GetShaderStage(kFragment);
    stage->mFileWatchPath = path;
    stage->mFileWatch = true;
    mApp->AddDocument(std::move(owned));
    EXPECT_TRUE(pass->IsShaderStageFileWatch(kFragment));
    EXPECT_TRUE(pass->IsShaderStageLocked(kFragment));
    EXPECT_EQ(mApp->GetFileWatcher()->GetDirectoryWatcherCount(), 1u);
    mApp->RemoveDocument(1);
    Turns(1); // the removed document is deleted at the next dispatch
    EXPECT_EQ(mApp->GetFileWatcher()->GetDirectoryWatcherCount(), 0u);
}

TEST_F(Shell, TheExportImageCommandWritesOneImage)
{
    // This test's home has no documents folder: the picture goes to the user's pictures folder.
    const fs::path folder = fs::path(std::getenv("HOME")) / "Pictures";
    const auto images = [&] {
        size_t count = 0;
        if (!fs::is_directory(folder))
            return count;
        for (const auto& entry : fs::directory_iterator(folder))
            count += entry.path().extension() == ".png" &&
                     entry.path().filename().string().rfind("Zentrope ", 0) == 0;
        return count;
    };
    const size_t before = images();
    mApp->GetCurrentDocument()->SetSize(64, 64); // a small image keeps the write short
    mApp->GetNotificationCenter()->PostNotification(new ZTExportImageNotification());
    Turns(3);
    EXPECT_FALSE(mApp->GetRenderer()->mRecording); // the one-frame recorder ended it
    // The frame is read back and written after the turns that took it.
    EXPECT_TRUE(TurnUntil("the picture is written", [&] { return images() > before; }));
    EXPECT_EQ(images(), before + 1);
}

TEST_F(Shell, SetRendererSwitchesRegisteredBackEndsOnly)
{
    v::RenderDevice* gl3 = v::RenderDevice::GetDefaultRenderDevice(false);
    mApp->SetRenderer("GL3"); // the current one
    mApp->SetRenderer("XX");  // not registered
    EXPECT_EQ(v::RenderDevice::GetDefaultRenderDevice(false), gl3);

    mApp->SetRenderer("ES3");
    EXPECT_EQ(mApp->GetRendererName(), "ES3");
    ASSERT_NE(mApp->GetMainDisplay()->mRenderContext, nullptr);
    ASSERT_NE(mApp->GetRenderer(), nullptr);
    EXPECT_EQ(mApp->GetRenderer()->mRecorder, mApp->GetRecorder());
    Turns(2);
    EXPECT_EQ(mApp->GetCurrentDocument()->mFrameNumber, 2u);

    mApp->SetRenderer("GL2"); // unregistered: retried as "ES2"
    EXPECT_EQ(mApp->GetRendererName(), "ES2");
    Turns(1);

    mApp->SetRenderer("GL3");
    EXPECT_EQ(mApp->GetRendererName(), "GL3");
    Turns(2);
    EXPECT_FALSE(AllClearColour(ReadMaster()));
}

// Counts the comments-dialog requests the application posts.
struct CommentsRequests {
    void On(ZTCommentsDialogNotification*) { ++mCount; }
    int mCount = 0;
};

TEST_F(Shell, StockEntriesOpenLinksReplaceTheDocumentAndIgnoreTheRest)
{
    v::TestDesktop desktop;
    v::SetDesktop(&desktop);
    CommentsRequests comments;
    const v::NotificationHandler<CommentsRequests, ZTCommentsDialogNotification> observer(&comments,
                                                                                        &CommentsRequests::On);
    mApp->GetNotificationCenter()->AddObserver(observer);
    mApp->GetConfig().Set<bool>(kConfigGeneralCommentsShow, true);
    ZTDocument* original = mApp->GetCurrentDocument();

    // Neither a separator nor a name that differs from a key only in letter case loads anything.
    for (const char* ignored : {"separator", "zt - audio input.ztproj", "PT - Checkerboard"})
        mApp->GetNotificationCenter()->PostNotification(new ZTStockMenuNotification(ignored));
    Turns(1);
    EXPECT_EQ(mApp->GetCurrentDocument(), original);
    EXPECT_TRUE(desktop.mCalls.empty());

    mApp->GetNotificationCenter()->PostNotification(
        new ZTStockMenuNotification("https://zentrope.org/examples/patterns"));
    Turns(1);
    ASSERT_EQ(desktop.mCalls.size(), 1u);
    EXPECT_EQ(desktop.mCalls[0].mKind, "url");
    EXPECT_EQ(desktop.mCalls[0].mText, "https://zentrope.org/examples/patterns");
    EXPECT_EQ(mApp->GetCurrentDocument(), original);

    mApp->GetNotificationCenter()->PostNotification(new ZTStockMenuNotification("PT - Checkerboard.ztproj"));
    Turns(2);
    ASSERT_EQ(mApp->GetDocuments().size(), 1u);
    EXPECT_FALSE(mApp->HasDocument(original));
    ZTDocument* stock = mApp->GetCurrentDocument();
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(stock->mComment, "Squares of two colours, sliding slowly.");
    EXPECT_TRUE(stock->mFilePath.empty());
    EXPECT_FALSE(stock->IsModified());
    EXPECT_EQ(comments.mCount, 1);
    EXPECT_FALSE(AllClearColour(ReadMaster()));

    EXPECT_FALSE(mApp->LoadStock("ZT - Audio Input.ztproj "));
    EXPECT_EQ(mApp->GetCurrentDocument(), stock);
    mApp->GetNotificationCenter()->RemoveObserver(observer);
    v::SetDesktop(nullptr);
}


TEST_F(Shell, AGamepadParameterMakesTheManagerOnFirstUseWhenGamepadsAreOn)
{
    // The mapping's gamepad adapters are the first use, at start-up; with gamepads off there is none.
    EXPECT_NE(mApp->GetGamePads(false), nullptr);
    mApp.reset();
    mApp = std::make_unique<Zentrope>();
    gZentrope = mApp.get();
    mApp->Init({"zentrope", "--general.renderer=GL3", "--general.gamepad.enable=false"});
    EXPECT_EQ(mApp->GetGamePads(false), nullptr);
    EXPECT_EQ(mApp->GetGamePads(true), nullptr);
    mApp->GetConfig().Set<bool>(kConfigGeneralGamepadEnable, true);

    ZTDocument* document = mApp->GetCurrentDocument();
    auto owned = ZTParameter::CreateDefault(ZTParameter::INPUT_GAMEPAD_RAW, document);
    ASSERT_NE(owned, nullptr);
    auto* parameter = static_cast<ZTParameterGamePad*>(owned.get());
    document->AddParameter(std::move(owned));
    Turns(2);

    // This machine has no joysticks: the manager is there and reports none.
    v::GamePads* pads = mApp->GetGamePads(false);
    ASSERT_NE(pads, nullptr);
    for (const auto& pad : pads->mGamePads)
        EXPECT_FALSE(pad->mConnected);
    auto* resource = static_cast<v::TextureResource*>(v::Resources::GetInstance().GetResource(parameter->GetResourceId()));
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->mData[0], 0);
    for (size_t i = 1; i <= 6; ++i)
        EXPECT_EQ(resource->mData[i], 127) << i;
}


const std::array<int, 3> kBoxColour = {200, 40, 40};
const std::array<int, 3> kClearColour = {26, 26, 26};

// Stands in for the main window's content: a coloured box and a caption that needs the font atlas,
// and a record of what the application asks of it.
class FakeRootView : public v::GUIView, public ZTRootViewInterface {
public:
    FakeRootView()
    {
        const v::ColorRGBA colour{kBoxColour[0] / 255.0f, kBoxColour[1] / 255.0f, kBoxColour[2] / 255.0f, 1};
        auto* box = new v::GUIView({8, 8, 64, 64}, colour);
        AddView(box);
        box->Release();
        auto* caption = new v::GUILabel("Zentrope 0123456789", 24, {});
        caption->SetFrame({80, 8, 300, 64});
        AddView(caption);
        caption->Release();
    }
    v::GUIView* GetView() override { return this; }
    void AddDocumentTab(ZTDocument*) override { mCalls.push_back("add"); }
    void RemoveDocumentTab(size_t index) override { mCalls.push_back("remove " + std::to_string(index)); }
    void SelectDocumentTab(size_t index) override { mCalls.push_back("select " + std::to_string(index)); }
    void SetControlPanelDocument(ZTDocument* document) override { mCalls.push_back(document ? "bind" : "unbind"); }
    void CommitStageEditors(ZTDocument*) override { mCalls.push_back("commit"); }
    v::GUIView* FindEditorStageView(ZTDocument*) override { return this; }
    void ToggleEditor() override {}
    void SaveLayout() override { mCalls.push_back("save layout"); }

    std::vector<std::string> mCalls;
};

bool Near(const std::array<int, 3>& got, const std::array<int, 3>& want)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > 2)
            return false;
    return true;
}

// Pixels of the caption's area that are not the cleared background.
int CaptionPixels(const zt_test::Image& image)
{
    int count = 0;
    for (int y = 8; y < 72; ++y)
        for (int x = 80; x < 380; ++x)
            count += !Near(image.At(x, y), kClearColour);
    return count;
}

class ShellWithViews : public Shell {
protected:
    void SetUp() override
    {
        ZTGetShellParts().mRootView = [this] { return mRoot = new FakeRootView(); };
        // Small, and wholly on the screen: X reads back only what it shows.
        for (const char* geometry : {"--general.ui.window.position.x=10", "--general.ui.window.position.y=10",
                                     "--general.ui.window.size.width=640", "--general.ui.window.size.height=480"})
            mArguments.push_back(geometry);
        Shell::SetUp();
    }
    void TearDown() override
    {
        Shell::TearDown();
        ZTGetShellParts() = {};
    }

    // The window as X shows it, once the box and the caption are drawn.
    zt_test::Image ReadDrawn(const std::string& what)
    {
        zt_test::LocalWindow window(mSession, *mApp->GetMainDisplay());
        zt_test::Image image;
        EXPECT_TRUE(mSession.WaitUntil(what + ": the box and the caption show", [&] {
            image = window.Read();
            return Near(image.At(40, 40), kBoxColour) && CaptionPixels(image) > 100;
        }));
        zt_test::SavePNG(image, "shell-" + what + ".png");
        return image;
    }

    FakeRootView* mRoot = nullptr;
};

TEST_F(ShellWithViews, TheGUIIsDrawnEveryFrameAndComesBackAfterABackEndSwitch)
{
    ASSERT_EQ(mApp->GetRootView(), mRoot);
    const zt_test::Image before = ReadDrawn("before");
    ASSERT_FALSE(before.Empty());
    EXPECT_TRUE(Near(before.At(before.width - 20, before.height - 20), kClearColour));
    const int caption = CaptionPixels(before);

    mRoot->mCalls.clear();
    mApp->SetRenderer("GL2"); // not registered here: taken as ES2
    ASSERT_EQ(mApp->GetRendererName(), "ES2");
    EXPECT_EQ(mRoot->mCalls, std::vector<std::string>{"commit"});
    EXPECT_EQ(mApp->GetConfig().Get<std::string>(kConfigGeneralRenderer, ""), "ES2");
    // The same picture: the box, the background and the caption drawn from a rebuilt atlas.
    const zt_test::Image after = ReadDrawn("after");
    ASSERT_FALSE(after.Empty());
    EXPECT_TRUE(Near(after.At(after.width - 20, after.height - 20), kClearColour));
    int differing = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 380; ++x)
            differing += !Near(after.At(x, y), before.At(x, y));
    EXPECT_LE(differing, caption / 50) << "of " << caption;

    mRoot->mCalls.clear();
    mApp->SetRenderer("XX");
    mApp->SetRenderer("ES2");
    EXPECT_TRUE(mRoot->mCalls.empty());
    EXPECT_EQ(mApp->GetRendererName(), "ES2");
}

TEST_F(ShellWithViews, DocumentsReachTheRootViewInListOrder)
{
    EXPECT_EQ(mApp->FindEditorStageView(mApp->GetCurrentDocument()), mRoot);
    mRoot->mCalls.clear();
    mApp->AddDocument(ZTDocument::CreateDefault());
    EXPECT_EQ(mRoot->mCalls, std::vector<std::string>{"add"});
    mRoot->mCalls.clear();
    mApp->SelectDocument(1);
    EXPECT_EQ(mRoot->mCalls, (std::vector<std::string>{"unbind", "select 1", "bind"}));
    EXPECT_EQ(mApp->GetMainDisplay()->mTitle, "Zentrope - Untitled");

    mRoot->mCalls.clear();
    ZTDocument* removed = mApp->GetDocuments()[1];
    mApp->RemoveDocument(1);
    EXPECT_EQ(mRoot->mCalls, (std::vector<std::string>{"unbind", "remove 1", "unbind", "select 0", "bind"}));
    EXPECT_FALSE(mApp->HasDocument(removed));
    mRoot->mCalls.clear();
    mApp->SaveConfig();
    EXPECT_EQ(mRoot->mCalls, std::vector<std::string>{"save layout"});
}

TEST_F(Shell, TheSharedMenusOfferTheirItemsUnderTheirNames)
{
    v::GUIMenu* confirm = mApp->GetConfirmMenu();
    ASSERT_NE(confirm, nullptr);
    ASSERT_EQ(confirm->GetItemCount(), 3u);
    EXPECT_FALSE(confirm->IsItemEnabled(0));
    EXPECT_EQ(confirm->GetItemTitle(2), "OK");
    v::GUIMenu* addPass = mApp->GetAddPassMenu();
    ASSERT_NE(addPass, nullptr);
    ASSERT_EQ(addPass->GetItemCount(), 4u);
    EXPECT_EQ(addPass->GetItemTitle(0), "Add Pass...");
    EXPECT_FALSE(addPass->IsItemEnabled(0));
    EXPECT_EQ(addPass->FindItemByName("renderpass_add"), 2);
    EXPECT_EQ(addPass->FindItemByName("computepass_add"), 3);
    EXPECT_EQ(addPass->GetWidth(), 150.0f);
}

TEST_F(Shell, TheOutputWindowFollowsItsSetting)
{
    v::Config& config = mApp->GetConfig();
    config.Set<int32_t>(kConfigGeneralUiWindowOutputSizeWidth, 50);
    config.Set<int32_t>(kConfigGeneralUiWindowOutputPositionX, 10);
    config.Set<int32_t>(kConfigGeneralUiWindowOutputPositionY, 10);
    config.Set<int32_t>(kConfigOutputExtType, 2);
    Turns(2);
    v::Display* output = mApp->GetOutputDisplay();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->mTitle, "Output");
    EXPECT_EQ(output->mWidth, 160); // clamped
    EXPECT_EQ(output->mHeight, 320);
    EXPECT_EQ(mApp->GetDisplays().size(), 2u);

    config.Set<int32_t>(kConfigOutputExtType, 3);
    Turns(2);
    EXPECT_EQ(mApp->GetOutputDisplay(), output);

    output->SetPosition(20, 30);
    output->SetSize(300, 200);
    Turns(1);
    config.Set<int32_t>(kConfigOutputExtType, 0);
    Turns(2);
    EXPECT_EQ(mApp->GetOutputDisplay(), nullptr);
    EXPECT_EQ(mApp->GetDisplays().size(), 1u);
    EXPECT_EQ(config.Get<int32_t>(kConfigGeneralUiWindowOutputSizeWidth, 0), 300);
    EXPECT_EQ(config.Get<int32_t>(kConfigGeneralUiWindowOutputSizeHeight, 0), 200);
    EXPECT_EQ(config.Get<int32_t>(kConfigGeneralUiWindowOutputPositionX, 0), 20);

    // Closing it from the window clears the setting, which closes it.
    config.Set<int32_t>(kConfigOutputExtType, 1);
    Turns(2);
    output = mApp->GetOutputDisplay();
    ASSERT_NE(output, nullptr);
    output->mCloseEvent.Notify(output, v::VoidEventArg());
    Turns(3);
    EXPECT_EQ(config.Get<int32_t>(kConfigOutputExtType, -1), 0);
    EXPECT_EQ(mApp->GetOutputDisplay(), nullptr);
}

// Pads that only change when the test says so.
class ScriptedPads : public v::GamePads {
public:
    void Update() override {}
};

TEST_F(Shell, GamepadsAndTheCurrentDocumentReachTheMappingManager)
{
    // Started again on scripted pads, which the adapters made at start-up then watch.
    mApp.reset();
    ScriptedPads pads;
    v::GamePads::SetInstance(&pads);
    mApp = std::make_unique<Zentrope>();
    gZentrope = mApp.get();
    mApp->Init({"zentrope", "--general.renderer=GL3"});
    ZTMapping* mapping = mApp->GetMapping();
    ASSERT_NE(mapping, nullptr);
    ZTDocument* document = mApp->GetCurrentDocument();
    EXPECT_EQ(mapping->GetEventHelper().GetDocument(), document);

    // Learning goes through the main window's GUI root.
    mapping->SetLearn(true);
    EXPECT_TRUE(v::GUI::Get(mApp->GetMainDisplay())->mLearnEnabled);
    document->AddRenderPass();
    ZTPass* pass = document->GetPasses()[1];
    v::GUIView view;
    view.mProperties["tag_map_target"] = static_cast<long>(reinterpret_cast<intptr_t>(static_cast<ZTMappable*>(pass)));
    view.mProperties["tag_map_function"] = Poco::Int8(1);
    v::GUIView* picked = &view;
    mapping->OnLearnViewPressed(nullptr, picked);
    v::GamePad& pad = *pads.mGamePads[2];
    pad.mConnected = true;
    pad.mName = "Scripted";
    pad.mValues[v::GamePadInput::BUTTON_A] = 1.0f;
    Turns(1);
    ASSERT_EQ(mapping->GetGamePadMappingsByInput().size(), 1u);
    mapping->SetLearn(false);

    pad.mValues[v::GamePadInput::BUTTON_A] = 0.0f;
    Turns(1);
    EXPECT_EQ(pass->GetMappableFunctionValue(1), 0.0f);
    pad.mValues[v::GamePadInput::BUTTON_A] = 1.0f;
    Turns(1);
    EXPECT_EQ(pass->GetMappableFunctionValue(1), 1.0f);

    // Removing the pass takes its mapping with it.
    document->RemovePass(1);
    for (const auto& [key, records] : mapping->GetGamePadMappingsByTarget())
        EXPECT_TRUE(records.empty());

    // The helper follows a switch of the current document.
    mApp->AddDocument(ZTDocument::CreateDefault());
    mApp->SelectDocument(1);
    EXPECT_EQ(mapping->GetEventHelper().GetDocument(), mApp->GetCurrentDocument());
    mApp->RemoveDocument(1);
    EXPECT_EQ(mapping->GetEventHelper().GetDocument(), document);

    mApp.reset();
    v::GamePads::SetInstance(nullptr);
}

} // namespace
