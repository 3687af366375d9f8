// Saves written away from the frame loop and the recovery project of unsaved work, in the application of the
// test's own process.
#include "app/Zentrope.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "project/ZTLoader.h"
#include "tests/src/app/ShellAppSupport.h"
#include "tests/support/TestDesktop.h"
#include "ui/editor/ZTEditorShaderStageView.h"

#include "v/core/files/v_Util.h"
#include "v/core/notifications/v_Notification.h"
#include "v/gui/dialogs/v_GUIDialog.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUIButton.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string SavedBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A 10,000-line fragment shader whose lines differ, so that it does not shrink to nothing when compressed.
std::string LongFragment(const std::string& colour)
{
    std::string text = "#version 150\nout vec4 fragColor;\nvoid main()\n{\n    float s = 0.0;\n";
    uint32_t noise = 12345;
    for (int i = 0; i < 9994; ++i) {
        noise = noise * 1664525u + 1013904223u;
        text += "    s += " + std::to_string(noise % 1000000) + ".0 * 0.0;\n";
    }
    return text + "    fragColor = " + colour + ";\n}\n";
}

class AppSaves : public zt_test::ShellAppFixture {
protected:
    void SetUp() override
    {
        mFolder = fs::path(std::getenv("HOME")) / "saves";
        fs::create_directories(mFolder);
        StartApp({.desktop = &mDesktop, .mainLoopCentre = true, .waitForDialogs = true});
        Turns(1);
    }
    void TearDown() override { StopApp(); }

    ZTEditorShaderStageView* Editor() { return mApp->GetFrontStageEditor(); }
    fs::path Recovery() const { return mApp->GetRecoveryPath(); }
    // Turns until the recovery file holds the text, or is gone for an empty one; two seconds of edits at most
    // wait for it, so ten are plenty.
    testing::AssertionResult RecoveryHolds(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string held;
        while (std::chrono::steady_clock::now() < deadline) {
            Turns(1);
            held = fs::exists(Recovery()) ? v::Inflate(SavedBytes(Recovery())) : std::string();
            if (text.empty() ? !fs::exists(Recovery()) : held.find(text) != std::string::npos)
                return testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return testing::AssertionFailure() << "the recovery file holds " << held.size() << " bytes without '" << text
                                           << "'";
    }

    fs::path mFolder;
    v::TestDesktop mDesktop;
};

TEST_F(AppSaves, ALongProjectIsWrittenWholeAndAChangeMadeMeanwhileStaysUnsaved)
{
    const std::string text = LongFragment("vec4(0.0, 1.0, 0.0, 1.0)");
    Editor()->SetText(text);
    Turns(1);
    ZTDocument* document = mApp->GetCurrentDocument();
    const fs::path path = mFolder / "long.ztproj";
    ASSERT_TRUE(mApp->SaveDocument(path.string()));
    // The text was taken when the command came: this change is not in the file.
    document->SetSize(document->GetWidth() + 1, document->GetHeight());
    mApp->FinishWrites();
    EXPECT_EQ(document->mFilePath, path.string());
    EXPECT_TRUE(document->IsModified());
    const std::string xml = v::Inflate(SavedBytes(path));
    EXPECT_NE(xml.find(text), std::string::npos);
    EXPECT_TRUE(xml.ends_with("</ztxml>"));

    ASSERT_TRUE(mApp->SaveDocument(path.string()));
    mApp->FinishWrites();
    EXPECT_FALSE(document->IsModified());

    // A write the file system refuses halfway: the old file stays whole, the project modified, and the
    // error shows. Root is held to a file size limit like anyone; the log, also a file, keeps its room.
    const std::string before = SavedBytes(path);
    Editor()->SetText(LongFragment("vec4(0.0, 0.0, 1.0, 1.0)"));
    Turns(1);
    const fs::path log = fs::path(mApp->GetLogPath()) / "app.log";
    const uintmax_t room = (fs::exists(log) ? fs::file_size(log) : 0) + 2048;
    ASSERT_GT(before.size(), room) << "the project must not fit below the limit";
    struct FileSizeLimit {
        rlimit mPrevious{};
        void (*mSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
        explicit FileSizeLimit(uintmax_t bytes)
        {
            getrlimit(RLIMIT_FSIZE, &mPrevious);
            rlimit limit = mPrevious;
            limit.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        ~FileSizeLimit()
        {
            setrlimit(RLIMIT_FSIZE, &mPrevious);
            std::signal(SIGXFSZ, mSignal);
        }
    };
    bool handed = false;
    {
        const FileSizeLimit limit(room);
        handed = mApp->SaveDocument(path.string());
        mApp->FinishWrites();
    }
    EXPECT_TRUE(handed);
    EXPECT_EQ(SavedBytes(path), before);
    EXPECT_TRUE(document->IsModified());
    ASSERT_FALSE(mDesktop.mCalls.empty());
    EXPECT_EQ(mDesktop.mCalls.back().mKind, "message");
    EXPECT_EQ(mDesktop.mCalls.back().mTitle, "Error");
}

TEST_F(AppSaves, TypedTextIsKeptUntilItIsSavedOrGivenUp)
{
    // A text the compiler refuses never reaches its stage, and is kept all the same.
    const std::string broken = "#version 150\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1.0; }\n";
    Editor()->SetText(broken);
    EXPECT_TRUE(RecoveryHolds("fragColor = vec4(1.0; }"));

    const fs::path path = mFolder / "kept.ztproj";
    ASSERT_TRUE(mApp->SaveDocument(path.string()));
    mApp->FinishWrites();
    EXPECT_TRUE(RecoveryHolds(""));

    // Edited again and given up with "Don't Save" on a new project.
    Editor()->SetText(broken + "// more\n");
    EXPECT_TRUE(RecoveryHolds("// more"));
    mApp->GetNotificationCenter()->PostNotification(new v::NewNotification());
    Turns(1);
    v::GUIDialogAlert* alert = mApp->GetUnsavedChangesAlert();
    ASSERT_NE(alert, nullptr);
    bool released = false;
    alert->OnButton(alert->mOtherButton, released);
    EXPECT_TRUE(RecoveryHolds(""));
    EXPECT_FALSE(mApp->GetCurrentDocument()->IsModified());
}

// A start after a run that ended without a quit: what it restores, and the pass it holds back because that
// run ended while the pass drew a frame for longer than the frame bound.
class AppRestores : public zt_test::ShellAppFixture {
protected:
    void SetUp() override
    {
        // The settings folder, and a project of two passes, A and B, as a run writes them.
        StartApp({});
        mConf = fs::path(mApp->GetRecoveryPath()).parent_path();
        std::unique_ptr<ZTDocument> document = ZTDocument::CreateDefault();
        document->AddRenderPass();
        mProject = v::Deflate(ZTLoader::WriteProject(ZTLoader::WriteDocument(document.get())));
        document.reset();
        StopApp();
    }
    void TearDown() override
    {
        StopApp();
        for (const char* name : {"autosave.ztproj", "slow-pass.txt", "noted.ztproj"})
            fs::remove(mConf / name);
    }

    void Write(const fs::path& path, const std::string& bytes) const { std::ofstream(path, std::ios::binary) << bytes; }
    std::string Messages() const
    {
        auto* editor = dynamic_cast<ZTEditorShaderStageTextView*>(mApp->GetFrontStageEditor());
        return editor ? editor->GetMessageArea()->GetText() : std::string();
    }
    // Turns as the main loop turns, which takes the compiles' results only where the renderer is on, until
    // the message area shows the text.
    testing::AssertionResult MessagesShow(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Messages().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return testing::AssertionFailure() << "the message area shows '" << Messages() << "'";
            mApp->Update();
            mApp->Render();
            mApp->FinishWrites();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return testing::AssertionSuccess();
    }

    fs::path mConf;
    std::string mProject;
};

// A note naming a pass the restored project does not have in that place holds nothing back.
TEST_F(AppRestores, TheRestoreMessageShowsWithTheRendererOnAndOff)
{
    for (const bool renderer : {true, false}) {
        SCOPED_TRACE(renderer ? "renderer on" : "renderer off");
        Write(mConf / "autosave.ztproj", mProject);
        Write(mConf / "slow-pass.txt", "Zentrope slow pass\n2\nC\n\n");
        StartApp({.arguments = {"zentrope", "--general.renderer=GL3",
                                std::string("--general.renderer.enable=") + (renderer ? "true" : "false")}});
        // Nothing is compiled without the renderer: the message does not wait for a compile.
        EXPECT_TRUE(MessagesShow("Restored the unsaved project of the last run"));
        EXPECT_EQ(Messages().find("held back"), std::string::npos) << Messages();
        EXPECT_TRUE(mApp->GetCurrentDocument()->GetPasses()[1]->IsEnabled());
        StopApp();
    }
}

TEST_F(AppRestores, ANotedPassOfAProjectFileIsHeldBackWhenItOpensUntilItIsEditedOrTurnedOn)
{
    const fs::path project = mConf / "noted.ztproj";
    // Let go by turning it on, or by an edit.
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edited" : "turned on");
        Write(project, mProject);
        Write(mConf / "slow-pass.txt", "Zentrope slow pass\n2\nB\n" + project.string() + "\n");
        StartApp({});
        Turns(1);
        EXPECT_FALSE(fs::exists(mConf / "slow-pass.txt")) << "a start spends the note";
        ASSERT_TRUE(mApp->OpenProject(project.string(), false));
        ZTDocument* document = mApp->GetCurrentDocument();
        ZTPass* a = document->GetPasses()[0];
        ZTPass* b = document->GetPasses()[1];
        EXPECT_TRUE(a->IsEnabled());
        EXPECT_TRUE(MessagesShow("Pass 2 ('B') is held back (not drawn): the last run ended while it drew a frame"));
        EXPECT_FALSE(b->IsEnabled());
        EXPECT_TRUE(b->IsEnabledInProject());
        if (edit) {
            mApp->MakeEditorStageView(document, 1, 4)->SetText(
                "#version 150\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
            for (int turn = 0; turn < 200 && !b->IsEnabled(); ++turn)
                Turns(1);
        } else {
            b->SetEnabled(true);
        }
        EXPECT_TRUE(b->IsEnabled());
        Turns(2);
        EXPECT_TRUE(b->IsEnabled());
        // Opened again, the project draws whole: the note was spent.
        ASSERT_TRUE(mApp->OpenProject(project.string(), false));
        EXPECT_TRUE(mApp->GetCurrentDocument()->GetPasses()[1]->IsEnabled());
        StopApp();
    }
}

} // namespace
