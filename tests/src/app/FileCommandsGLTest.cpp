// The application's file and command handling, driven through its notification centre with the main
// loop's helper answering dialogs from a script.
#include "app/Zentrope.h"
#include "app/ZTConfigKeys.h"
#include "app/ZTNotification.h"
#include "app/ZTUtil.h"
#include "app/ZTWebAddresses.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterTexture.h"
#include "project/ZTLoader.h"
#include "tests/src/app/ShellAppSupport.h"
#include "tests/support/ModelReaderForTests.h"
#include "tests/support/TestDesktop.h"
#include "ui/editor/ZTEditorShaderStageView.h"
#include "ui/panel/ZTKontrolPanelView.h"
#include "ui/ZTMenubar.h"
#include "ui/ZTRootView.h"

#include "v/app/displays/v_Display.h"
#include "v/core/files/v_Util.h"
#include "v/core/time/v_Clock.h"
#include "v/gpu/meshes/v_Mesh.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gui/dialogs/v_GUIDialog.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"

#include <Poco/Buffer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kFragmentSlot = 4;

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Records the finds a text area is asked to show.
struct FindBarRecorder {
    bool On(void*, bool& replace)
    {
        mShown.push_back(replace);
        return false;
    }
    std::vector<bool> mShown;
};

class AppFiles : public zt_test::ShellAppFixture {
protected:
    static void SetUpTestSuite() { SetUpShellSuite(true); }

    void SetUp() override
    {
        mFolder = fs::path(std::getenv("HOME")) / "files" /
                  testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(mFolder);
        // The helper serves dialog requests, whose answers come before the application updates and draws.
        StartApp({.desktop = &mDesktop, .mainLoopCentre = true, .waitForDialogs = true});
        ASSERT_EQ(mApp->GetRendererName(), "GL3");
        Turns(1);
    }

    void TearDown() override { StopApp(); }

    void Post(v::Notification* notification) { mApp->GetNotificationCenter()->PostNotification(notification); }
    // Takes back a quit the main loop was asked for, as a test between its cases.
    void Withdraw()
    {
        mApp->PostNotification(new v::QuitNotification(0));
        Turns(1);
        ASSERT_FALSE(mHelper.IsQuitting());
    }

    // An edit the project file would keep.
    void Modify()
    {
        mApp->GetCurrentDocument()->SetSize(64 + ++mEdits, 64);
        ASSERT_TRUE(mApp->GetCurrentDocument()->IsModified());
    }

    // The button of the unsaved-changes alert, pressed and released as a person does.
    void Answer(v::GUIButton* (*button)(v::GUIDialogAlert&))
    {
        v::GUIDialogAlert* alert = mApp->GetUnsavedChangesAlert();
        ASSERT_NE(alert, nullptr);
        ASSERT_EQ(mApp->GetGUI()->GetModalView(), alert);
        bool released = false;
        alert->OnButton(button(*alert), released);
        Turns(2);
    }
    static v::GUIButton* Save(v::GUIDialogAlert& alert) { return alert.mOKButton; }
    static v::GUIButton* Cancel(v::GUIDialogAlert& alert) { return alert.mCancelButton; }
    static v::GUIButton* DontSave(v::GUIDialogAlert& alert) { return alert.mOtherButton; }

    // A click into the text of the stage editor in front, then keys typed there, as a person does.
    void TypeIntoFrontEditor(const std::string& text)
    {
        v::GUITextArea* area = mApp->GetFrontStageEditor()->GetTextArea();
        const v::Rectangle<float>& frame = area->GetFrame();
        const glm::vec2 at = area->ConvertToWindow({frame.x + frame.width / 2, frame.y + frame.height / 2});
        v::Display* display = mApp->GetMainDisplay();
        for (int32_t type : {v::Pointer::DOWN, v::Pointer::UP}) {
            v::Pointer pointer;
            pointer.type = type;
            pointer.x = at.x;
            pointer.y = at.y;
            display->FirePointers({pointer});
        }
        display->FireText(text);
        Turns(1);
    }

    // Whether a quit request goes through without a question; a quit that did is withdrawn again.
    bool QuitsAtOnce()
    {
        Post(new v::QuitNotification(1));
        Turns(2);
        const bool quitting = mHelper.IsQuitting();
        if (quitting)
            Withdraw();
        const v::GUIDialogAlert* alert = mApp->GetUnsavedChangesAlert();
        return quitting && (!alert || mApp->GetGUI()->GetModalView() != alert);
    }

    const std::vector<std::string>& Recent()
    {
        auto* root = dynamic_cast<ZTRootView*>(mApp->GetRootView());
        return static_cast<ZTMenubar*>(root->mMenubar)->GetRecent();
    }

    fs::path mFolder;
    uint32_t mEdits = 0;
    v::TestDesktop mDesktop;
};

TEST_F(AppFiles, QuittingAModifiedProjectAsksAndFollowsTheAnswer)
{
    // Unmodified: the quit goes straight to the main loop.
    Post(new v::QuitNotification(1));
    Turns(2);
    EXPECT_TRUE(mHelper.IsQuitting());
    EXPECT_EQ(mApp->GetUnsavedChangesAlert(), nullptr);
    Withdraw();

    Modify();
    Post(new v::QuitNotification(1));
    Turns(1);
    v::GUIDialogAlert* alert = mApp->GetUnsavedChangesAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->mTitleLabel->GetText(), "Warning");
    EXPECT_EQ(alert->mOKButton->mLabel->GetText(), "Save");
    EXPECT_EQ(alert->mCancelButton->mLabel->GetText(), "Cancel");
    EXPECT_EQ(alert->mOtherButton->mLabel->GetText(), "Don't Save");
    EXPECT_FALSE(mHelper.IsQuitting());
    EXPECT_EQ(mApp->GetPendingAction(), Zentrope::ACTION_QUIT);

    Answer(Cancel);
    EXPECT_FALSE(mHelper.IsQuitting());
    EXPECT_EQ(mApp->GetPendingAction(), Zentrope::ACTION_NONE);
    EXPECT_TRUE(mApp->GetCurrentDocument()->IsModified());

    // Save on an untitled project asks for a name; cancelling that withdraws the quit.
    Post(new v::QuitNotification(1));
    Turns(1);
    mDesktop.mAnswers = {""};
    Answer(Save);
    ASSERT_FALSE(mDesktop.mCalls.empty());
    EXPECT_EQ(mDesktop.mCalls.back().mKind, "save");
    EXPECT_EQ(fs::path(mDesktop.mCalls.back().mText).filename(), "Untitled.ztproj");
    EXPECT_FALSE(mHelper.IsQuitting());
    EXPECT_EQ(mApp->GetPendingAction(), Zentrope::ACTION_NONE);

    // A name given: the project is written, then the quit goes on.
    Post(new v::QuitNotification(1));
    Turns(1);
    mDesktop.mAnswers = {(mFolder / "kept").string()};
    Answer(Save);
    EXPECT_TRUE(fs::exists(mFolder / "kept.ztproj"));
    EXPECT_FALSE(mApp->GetCurrentDocument()->IsModified());
    // The action a save waited for goes on at the next update step.
    Turns(1);
    EXPECT_TRUE(mHelper.IsQuitting());

    Withdraw();
    Modify();
    Post(new v::QuitNotification(1));
    Turns(1);
    Answer(DontSave);
    EXPECT_TRUE(mHelper.IsQuitting());
}

TEST_F(AppFiles, SavingWritesACompressedProjectUnderTheNameActuallyWritten)
{
    Modify();
    mDesktop.mAnswers = {(mFolder / "scene").string()};
    Post(new ZTFileMenuNotification(2)); // untitled: asks like save as
    Turns(2);
    ASSERT_EQ(mDesktop.mCalls.size(), 1u);
    EXPECT_EQ(fs::path(mDesktop.mCalls[0].mText).filename(), "Untitled.ztproj");

    const fs::path written = mFolder / "scene.ztproj";
    const std::string bytes = ReadBytes(written);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x78);
    const std::string xml = v::Inflate(bytes);
    EXPECT_EQ(xml.rfind("<?xml version='1.0' encoding='UTF-8'?><ztxml v='20' a='GL3'>", 0), 0u) << xml.substr(0, 80);
    ZTDocument* document = mApp->GetCurrentDocument();
    EXPECT_EQ(document->mFilePath, written.string());
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(mApp->GetMainDisplay()->mTitle, "Zentrope - scene");
    ASSERT_FALSE(Recent().empty());
    EXPECT_EQ(Recent()[0], written.string());

    // Save again goes to the same file without asking; save as proposes its name.
    Modify();
    Post(new ZTFileMenuNotification(2));
    Turns(2);
    EXPECT_EQ(mDesktop.mCalls.size(), 1u);
    EXPECT_FALSE(document->IsModified());
    Post(new ZTFileMenuNotification(3));
    Post(new ZTFileMenuNotification(7)); // not a save code
    Turns(2);
    ASSERT_EQ(mDesktop.mCalls.size(), 2u);
    EXPECT_EQ(fs::path(mDesktop.mCalls[1].mText).filename(), "scene.ztproj");
}

TEST_F(AppFiles, AFailedSaveKeepsTheProjectModifiedAndTheProgramRunning)
{
    // The test runs as any user, root included: a folder that is a file refuses everyone.
    const fs::path blocker = mFolder / "not-a-folder";
    WriteBytes(blocker, "x");
    Modify();
    Post(new v::QuitNotification(1));
    Turns(1);
    mDesktop.mAnswers = {(blocker / "p.ztproj").string()};
    Answer(Save);

    EXPECT_FALSE(mHelper.IsQuitting());
    EXPECT_EQ(mApp->GetPendingAction(), Zentrope::ACTION_NONE);
    ZTDocument* document = mApp->GetCurrentDocument();
    EXPECT_TRUE(document->IsModified());
    EXPECT_TRUE(document->mFilePath.empty());
    EXPECT_TRUE(Recent().empty());
    EXPECT_EQ(mApp->GetMainDisplay()->mTitle, "Zentrope - Untitled");
    ASSERT_FALSE(mDesktop.mCalls.empty());
    EXPECT_EQ(mDesktop.mCalls.back().mKind, "message");
    EXPECT_EQ(mDesktop.mCalls.back().mTitle, "Error");
}

TEST_F(AppFiles, ExportProposesTheNameAndWritesPlainXMLThatLoadsBackTheSame)
{
    ZTDocument* document = mApp->GetCurrentDocument();
    ASSERT_TRUE(mApp->SaveDocument((mFolder / "Bright").string()));
    mApp->FinishWrites();
    Modify();
    const fs::path target = mFolder / "out.xml";
    mDesktop.mAnswers = {target.string()};
    Post(new ZTExportProjectXMLNotification());
    Turns(2);
    ASSERT_EQ(mDesktop.mCalls.size(), 1u);
    EXPECT_EQ(mDesktop.mCalls[0].mKind, "save");
    EXPECT_EQ(fs::path(mDesktop.mCalls[0].mText).filename(), "Bright.xml");

    const std::string text = ReadBytes(target);
    EXPECT_EQ(text.rfind("<?xml version='1.0' encoding='UTF-8'?>\n<ztxml v='20' a='GL3'>\n", 0), 0u);
    EXPECT_TRUE(text.ends_with("\n</ztxml>\n"));
    EXPECT_TRUE(document->IsModified()); // an export is no save
    EXPECT_EQ(document->mFilePath, (mFolder / "Bright.ztproj").string());
    std::vector<std::unique_ptr<ZTDocument>> loaded = ZTLoader::Load(target.string());
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(ZTLoader::WriteDocument(loaded[0].get()), ZTLoader::WriteDocument(document));

    // The front editor's text as it stands.
    ZTEditorShaderStageView* editor = mApp->GetFrontStageEditor();
    ASSERT_NE(editor, nullptr);
    editor->SetText("// buffer\n");
    ASSERT_TRUE(mApp->SaveCurrentBuffer((mFolder / "buffer.frag").string()));
    EXPECT_EQ(ReadBytes(mFolder / "buffer.frag"), "// buffer\n");
    EXPECT_FALSE(mApp->ExportProject((mFolder / "missing" / "x.xml").string()));
}

TEST_F(AppFiles, FilesOpenByTheirKind)
{
    // A project whose extension is in capitals, opened through a path without a dialog.
    ASSERT_TRUE(mApp->SaveDocument((mFolder / "first").string()));
    mApp->FinishWrites();
    const std::string plain = ZTLoader::WriteExport(mApp->GetCurrentDocument());
    WriteBytes(mFolder / "X.XML", plain);
    WriteBytes(mFolder / "autosave.ztproj", v::Deflate(plain));
    ZTDocument* before = mApp->GetCurrentDocument();
    Post(new ZTFileNotification(v::FileNotification::kOpen, (mFolder / "X.XML").string(), 0));
    Turns(2);
    ASSERT_EQ(mApp->GetDocuments().size(), 1u);
    EXPECT_FALSE(mApp->HasDocument(before));
    EXPECT_EQ(mApp->GetMainDisplay()->mTitle, "Zentrope - X");
    EXPECT_EQ(Recent()[0], (mFolder / "X.XML").string());

    // An autosaved project opens untitled, so saving asks for a name.
    Post(new ZTFileNotification(v::FileNotification::kOpen, (mFolder / "autosave.ztproj").string(), 2));
    Turns(2);
    EXPECT_TRUE(mApp->GetCurrentDocument()->mFilePath.empty());
    EXPECT_EQ(mApp->GetMainDisplay()->mTitle, "Zentrope - Untitled");
    Post(new ZTFileMenuNotification(2));
    Turns(2);
    ASSERT_EQ(mDesktop.mCalls.size(), 1u);
    EXPECT_EQ(mDesktop.mCalls[0].mKind, "save");

    ZTDocument* document = mApp->GetCurrentDocument();
    ZTPass* pass = document->GetPasses()[0];
    // A pipe named like a mesh is never read: the reader would wait for a writer for ever.
    ASSERT_EQ(mkfifo((mFolder / "pipe.obj").c_str(), 0600), 0);
    mApp->OpenFile((mFolder / "pipe.obj").string());
    v::MeshGeometry geometry;
    EXPECT_FALSE(v::Mesh::LoadGeometry((mFolder / "pipe.obj").string(), geometry));
    // A triangle as a mesh file: the render pass draws it as its primitive once the reader has read it,
    // while the loop turns.
    WriteBytes(mFolder / "tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    mApp->OpenFile((mFolder / "tri.obj").string());
    const std::string written = ZTLoader::WriteDocument(document);
    EXPECT_NE(written.find("primitiveIndex>5<"), std::string::npos);
    EXPECT_NE(written.find("tri.obj"), std::string::npos);
    auto* render = static_cast<ZTRenderPass*>(pass);
    for (int turn = 0; turn < 3000 && render->IsReadingMesh(); ++turn) {
        Turns(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(render->IsReadingMesh());
    EXPECT_EQ(render->GetMeshReadError(), "");
    EXPECT_NE(render->GetMesh(), nullptr);

    mApp->OpenFile((mFolder / "song.Ogg").string());
    EXPECT_EQ(document->GetAudioFilePath(), (mFolder / "song.Ogg").string());

    WriteBytes(mFolder / "stage.frag", "// from a file\n");
    mApp->OpenFile((mFolder / "stage.frag").string());
    EXPECT_EQ(mApp->GetFrontStageEditor()->GetText(), "// from a file\n");

    // An image lands in the scope of the control panel's page: here the pass page.
    const unsigned char pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::unique_ptr<Poco::Buffer<char>> png(v::EncodePNG(pixels, 2, 2, 4));
    ASSERT_NE(png, nullptr);
    WriteBytes(mFolder / "red.png", std::string(png->begin(), png->end()));
    auto* root = dynamic_cast<ZTRootView*>(mApp->GetRootView());
    static_cast<v::GUITabPanel*>(root->mKontrolPanel)->SetSelectedTab(ZTKontrolPanelView::TAB_PASS);
    const size_t passParameters = pass->GetParameters().size();
    const size_t documentParameters = document->GetParameters().size();
    mApp->OpenFile((mFolder / "red.png").string());
    ASSERT_EQ(pass->GetParameters().size(), passParameters + 1);
    EXPECT_EQ(document->GetParameters().size(), documentParameters);
    auto* image = dynamic_cast<ZTParameterTexture2D*>(pass->GetParameters()[passParameters]);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->GetTexture(), nullptr);

    // Unknown kinds and files that are not regular change nothing.
    const std::string serialised = ZTLoader::WriteDocument(document);
    mApp->OpenFile((mFolder / "notes.unknown").string());
    mApp->OpenFile("/dev/zero.png");
    mApp->OpenFile((mFolder / "missing.ztproj").string());
    EXPECT_EQ(mApp->GetCurrentDocument(), document);
    EXPECT_EQ(ZTLoader::WriteDocument(document), serialised);
}

TEST_F(AppFiles, AnImageAnswerReachesOnlyAParameterThatStillExists)
{
    const unsigned char pixels[4] = {255, 0, 0, 255};
    std::unique_ptr<Poco::Buffer<char>> png(v::EncodePNG(pixels, 1, 1, 4));
    WriteBytes(mFolder / "one.png", std::string(png->begin(), png->end()));
    ZTDocument* document = mApp->GetCurrentDocument();
    auto owned = ZTParameter::CreateDefault(ZTParameter::CONSTANT_TEXTURE_2D, document);
    auto* kept = static_cast<ZTParameterTexture2D*>(owned.get());
    document->AddParameter(std::move(owned));
    auto* gone = ZTParameter::CreateDefault(ZTParameter::CONSTANT_TEXTURE_2D, document).release();

    // One dialog at a time.
    mDesktop.mAnswers = {(mFolder / "one.png").string(), (mFolder / "one.png").string()};
    for (ZTParameter* parameter : {static_cast<ZTParameter*>(kept), static_cast<ZTParameter*>(gone)}) {
        auto* request = new ZTFileNotification(v::FileNotification::kOpen, "", ZTFileType::IMAGE);
        SetFileRequestParameter(*request, parameter);
        mApp->PostNotification(request);
        if (parameter == gone)
            delete gone; // removed while its dialog is open
        Turns(2);
    }
    EXPECT_EQ(mDesktop.mCalls.size(), 2u);
    EXPECT_NE(kept->GetTexture(), nullptr);
}

TEST_F(AppFiles, ANewProjectAfterDontSaveLeavesOneDefaultDocument)
{
    ZTDocument* old = mApp->GetCurrentDocument();
    Modify();
    Post(new v::NewNotification());
    Turns(1);
    EXPECT_TRUE(mApp->HasDocument(old));
    Answer(DontSave);
    ASSERT_EQ(mApp->GetDocuments().size(), 1u);
    EXPECT_FALSE(mApp->HasDocument(old));
    EXPECT_FALSE(mApp->GetCurrentDocument()->IsModified());
    EXPECT_EQ(mApp->GetCurrentDocument()->GetPasses().size(), 1u);
}

TEST_F(AppFiles, ARecentProjectThatIsGoneSaysSoAndLeavesTheList)
{
    const fs::path project = mFolder / "gone.ztproj";
    ASSERT_TRUE(mApp->SaveDocument(project.string()));
    mApp->FinishWrites();
    ASSERT_FALSE(Recent().empty());
    ASSERT_EQ(Recent().front(), project.string());
    fs::remove(project);
    Modify();
    ZTDocument* document = mApp->GetCurrentDocument();

    // As the Open Recent menu asks; "Don't Save" is no loss when nothing replaces the project.
    Post(new ZTFileNotification(v::FileNotification::kOpen, project.string(), ZTFileType::PROJECT));
    Turns(1);
    Answer(DontSave);
    EXPECT_EQ(mApp->GetCurrentDocument(), document);
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(std::count(Recent().begin(), Recent().end(), project.string()), 0);
    ASSERT_FALSE(mDesktop.mCalls.empty());
    EXPECT_EQ(mDesktop.mCalls.back().mKind, "message");
    EXPECT_EQ(mDesktop.mCalls.back().mMessageKind, v::MessageKind::Error);
    EXPECT_EQ(mDesktop.mCalls.back().mText, "Could not open '" + project.string() +
                                                "': no such file; it is taken off the recent files.\n"
                                                "The open project stays as it was.");
}

TEST_F(AppFiles, SettingsCommandsKeepTheirBounds)
{
    v::Config& config = mApp->GetConfig();
    const struct {
        int mFrom;
        bool mIncrease;
        int mTo;
    } rows[] = {{8, false, 8}, {9, false, 8}, {5, false, 5}, {40, true, 41}};
    for (const auto& row : rows) {
        config.Set<int>(kConfigEditorFontSize, row.mFrom);
        row.mIncrease ? mApp->IncreaseEditorFontSize() : mApp->DecreaseEditorFontSize();
        EXPECT_EQ(config.Get<int>(kConfigEditorFontSize, 0), row.mTo) << row.mFrom;
    }

    // A missing setting counts as hidden: the first toggle shows the panel.
    config.Remove(kConfigGeneralUiKontrolpanel);
    Post(new ZTToggleKontrolPanelNotification());
    Turns(1);
    EXPECT_TRUE(config.Get<bool>(kConfigGeneralUiKontrolpanel, false));
    mApp->ToggleKontrolPanel();
    EXPECT_FALSE(config.Get<bool>(kConfigGeneralUiKontrolpanel, true));
}

TEST_F(AppFiles, ShortcutsSelectPassesStagesAndDocumentsWithinTheirCounts)
{
    ZTDocument* document = mApp->GetCurrentDocument();
    document->AddRenderPass();
    document->AddRenderPass();
    v::Display* display = mApp->GetMainDisplay();
    const int control = v::Display::MODIFIER_CONTROL;
    const int alt = v::Display::MODIFIER_ALT;
    const int shift = v::Display::MODIFIER_SHIFT;

    display->OnKeyDown('5', control | alt);
    Turns(1);
    EXPECT_EQ(document->GetSelectedPassIndex(), 2u);
    display->OnKeyDown('1', control | alt);
    Turns(1);
    EXPECT_EQ(document->GetSelectedPassIndex(), 0u);

    // Ctrl+digit counts the stages the editor shows: those the device runs and the pass does not hide.
    ZTPass* pass = document->GetPasses()[0];
    std::vector<uint64_t> shown;
    for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot)
        if ((mApp->GetSupportedStageMask() & (1u << slot)) && pass->GetShaderStage(slot) &&
            !pass->IsShaderStageHidden(slot))
            shown.push_back(slot);
    ASSERT_GE(shown.size(), 2u);
    ASSERT_LT(shown.size(), 6u);
    display->OnKeyDown('2', control);
    Turns(1);
    EXPECT_EQ(pass->GetSelectedShaderStageIndex(), shown[1]);
    display->OnKeyDown('1', control);
    Turns(1);
    EXPECT_EQ(pass->GetSelectedShaderStageIndex(), shown[0]);
    display->OnKeyDown('9', control); // beyond the shown stages
    Turns(1);
    EXPECT_EQ(pass->GetSelectedShaderStageIndex(), shown[0]);

    // F5 and Ctrl+R compile the editors' text also while edits wait for the command.
    mApp->GetConfig().Set<int32_t>(kConfigShaderEval, 0);
    Turns(1);
    ZTEditorShaderStageView* editor = mApp->FindEditorStageView(document, 0, kFragmentSlot);
    ASSERT_NE(editor, nullptr);
    v::ShaderResource* resource = pass->GetShaderStage(kFragmentSlot)->GetShader()->mShaderResource;
    const struct {
        int32_t mKey;
        int mModifiers;
    } compileKeys[] = {{294, 0}, {'R', control}};
    for (const auto& row : compileKeys) {
        const std::string text = resource->GetSource("") + "\n// compiled by key " + std::to_string(row.mKey) + "\n";
        editor->SetText(text);
        Turns(1);
        EXPECT_NE(resource->GetSource(""), text);
        display->OnKeyDown(row.mKey, row.mModifiers);
        Turns(1);
        EXPECT_EQ(resource->GetSource(""), text) << row.mKey;
    }

    mApp->AddDocument(ZTDocument::CreateDefault());
    display->OnKeyDown('9', control | alt | shift);
    Turns(1);
    EXPECT_EQ(mApp->GetCurrentDocumentIndex(), 1u);
}

TEST_F(AppFiles, HelpContactAndFindReachTheirTargets)
{
    Post(new v::HelpNotification());
    mApp->GetProperties()["countlyDeviceID"] = std::string("device-42");
    Post(new v::ContactNotification("hello"));
    Turns(1);
    ASSERT_EQ(mDesktop.mCalls.size(), 2u);
    EXPECT_EQ(mDesktop.mCalls[0].mText, ZTUserManualURL);
    EXPECT_NE(mDesktop.mCalls[1].mText.find("hello%0Adevice-42"), std::string::npos) << mDesktop.mCalls[1].mText;

    v::GUITextArea* area = mApp->GetFrontStageEditor()->GetTextArea();
    FindBarRecorder bars;
    area->mFindEvent.AddHandler(v::EventHandler<FindBarRecorder, bool>(&bars, &FindBarRecorder::On));
    for (int code : {0, 1, 2, 3, 9})
        Post(new ZTFindNotification(code));
    Turns(1);
    EXPECT_EQ(bars.mShown, (std::vector<bool>{false, true}));
    area->mFindEvent.RemoveHandler(v::EventHandler<FindBarRecorder, bool>(&bars, &FindBarRecorder::On));
}

TEST_F(AppFiles, ProjectsAndExamplesJustOpenedAskNothing)
{
    const fs::path project = mFolder / "plain.ztproj";
    ASSERT_TRUE(mApp->SaveDocument(project.string()));
    mApp->FinishWrites();
    EXPECT_TRUE(QuitsAtOnce());
    // The stages compile as the example opens.
    Post(new ZTStockMenuNotification("PT - Checkerboard.ztproj"));
    Turns(3);
    ASSERT_EQ(mApp->GetMainDisplay()->mTitle, "Zentrope - Checkerboard");
    EXPECT_TRUE(QuitsAtOnce());
    Post(new ZTFileNotification(v::FileNotification::kOpen, project.string(), 0));
    Turns(3);
    EXPECT_EQ(mApp->GetMainDisplay()->mTitle, "Zentrope - plain");
    EXPECT_TRUE(QuitsAtOnce());

    // A compute stage holds its text as written: the thread counts go only into what is compiled.
    Post(new ZTStockMenuNotification("ZT - Compute Mandelbrot.ztproj"));
    Turns(3);
    ZTDocument* document = mApp->GetCurrentDocument();
    const auto passes = document->GetPasses();
    size_t computeStages = 0;
    for (size_t i = 0; i < passes.size(); ++i)
        for (size_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot) {
            // A pass whose tab has not been shown has no editor yet.
            if (const ZTEditorShaderStageView* editor = mApp->FindEditorStageView(document, i, slot)) {
                EXPECT_FALSE(editor->DiffersFromStage()) << i << " " << slot;
            }
            const ZTShaderStage* stage = passes[i]->GetShaderStage(slot);
            computeStages += passes[i]->GetType() == ZTPass::COMPUTE && slot == ZTPass::STAGE_COUNT - 1 && stage &&
                             stage->GetShader()->mShaderResource->GetSource("").find("#define LOCAL_SIZE_X") ==
                                 std::string::npos;
        }
    EXPECT_EQ(computeStages, 1u);
}

TEST_F(AppFiles, AProjectOpenedWithoutAParameterThisBuildLacksOpensModified)
{
    // Saving it would drop the parameter: quitting asks first.
    const fs::path project = mFolder / "lossy.ztproj";
    std::ofstream(project) << "<ztxml v='20'><document><passes><pass/></passes><params>"
                              "<param type='CONSTANT_TEXTURE_CUBE'><displayName>Cube</displayName>"
                              "<variableName>sky</variableName></param></params></document></ztxml>";
    Post(new ZTFileNotification(v::FileNotification::kOpen, project.string(), 0));
    Turns(3);
    ASSERT_EQ(mApp->GetMainDisplay()->mTitle.find("Zentrope - lossy"), 0u) << mApp->GetMainDisplay()->mTitle;
    EXPECT_TRUE(mApp->GetCurrentDocument()->IsModified());
    EXPECT_FALSE(QuitsAtOnce());
}

TEST_F(AppFiles, TextTypedButNotCompiledAsksBeforeAnythingReplacesIt)
{
    const fs::path project = mFolder / "other.ztproj";
    ASSERT_TRUE(mApp->SaveDocument(project.string()));
    mApp->FinishWrites();
    WriteBytes(mFolder / "shader.json", "{}");
    mApp->GetConfig().Set<int32_t>(kConfigShaderEval, 0);
    Turns(1);
    ZTDocument* document = mApp->GetCurrentDocument();
    const std::string stored = mApp->GetFrontStageEditor()->GetText();
    TypeIntoFrontEditor("// typed, not compiled\n");
    ASSERT_NE(mApp->GetFrontStageEditor()->GetText(), stored);
    ASSERT_FALSE(document->IsModified());

    const struct {
        const char* name;
        std::function<v::Notification*()> request;
        int32_t action;
    } requests[] = {
        {"quit", [] { return new v::QuitNotification(1); }, Zentrope::ACTION_QUIT},
        {"new", [] { return new v::NewNotification(); }, Zentrope::ACTION_NEW},
        {"open", [&] { return new ZTFileNotification(v::FileNotification::kOpen, project.string(), 0); },
         Zentrope::ACTION_OPEN},
        // A shader-service description replaces the project as well.
        {"open json", [&] { return new ZTFileNotification(v::FileNotification::kOpen, (mFolder / "shader.json").string(), 0); },
         Zentrope::ACTION_OPEN},
        {"example", [] { return new ZTStockMenuNotification("PT - Checkerboard.ztproj"); }, Zentrope::ACTION_STOCK},
    };
    for (const auto& row : requests) {
        Post(row.request());
        Turns(1);
        EXPECT_EQ(mApp->GetPendingAction(), row.action) << row.name;
        Answer(Cancel);
        EXPECT_FALSE(mHelper.IsQuitting()) << row.name;
        EXPECT_EQ(mApp->GetCurrentDocument(), document) << row.name;
    }

    // Undone back to the text its stage holds: nothing to lose.
    Post(new v::UndoNotification());
    Turns(1);
    ASSERT_EQ(mApp->GetFrontStageEditor()->GetText(), stored);
    EXPECT_TRUE(QuitsAtOnce());

    // Delayed evaluation: within the second after the last key the text is still only in the editor.
    v::ManualClock clock;
    clock.SetMilliseconds(1.0e7);
    v::SetClockSource(&clock);
    mApp->GetConfig().Set<int32_t>(kConfigShaderEval, 2);
    Turns(1);
    clock.AdvanceMilliseconds(100.0);
    TypeIntoFrontEditor("// typed, waiting\n");
    clock.AdvanceMilliseconds(500.0);
    Turns(1);
    Post(new v::QuitNotification(1));
    Turns(1);
    EXPECT_EQ(mApp->GetPendingAction(), Zentrope::ACTION_QUIT);
    Answer(Cancel);
    // "Don't Save" answers for the editor too: the new project comes without a second question.
    Post(new v::NewNotification());
    Turns(1);
    Answer(DontSave);
    v::SetClockSource(nullptr);
    EXPECT_FALSE(mApp->HasDocument(document));
    ASSERT_EQ(mApp->GetDocuments().size(), 1u);
    EXPECT_NE(mApp->GetGUI()->GetModalView(), mApp->GetUnsavedChangesAlert());
    EXPECT_FALSE(mHelper.IsQuitting());
    EXPECT_TRUE(QuitsAtOnce());
}

TEST_F(AppFiles, TextTheCompilerRefusesAsksAndSaveKeepsIt)
{
    ZTPass* pass = mApp->GetCurrentDocument()->GetPasses()[0];
    v::ShaderResource* resource = pass->GetShaderStage(kFragmentSlot)->GetShader()->mShaderResource;
    TypeIntoFrontEditor("refused by the compiler\n");
    Turns(2);
    ASSERT_EQ(resource->GetSource("").find("refused by the compiler"), std::string::npos);

    Post(new v::QuitNotification(1));
    Turns(1);
    EXPECT_EQ(mApp->GetPendingAction(), Zentrope::ACTION_QUIT);
    mDesktop.mAnswers = {(mFolder / "refused").string()};
    Answer(Save);
    Turns(1);
    EXPECT_TRUE(mHelper.IsQuitting());
    EXPECT_NE(v::Inflate(ReadBytes(mFolder / "refused.ztproj")).find("refused by the compiler"), std::string::npos);
}

} // namespace
