// File dialogs beside the frame loop, and Export -> Image saying where its picture went: the
// application's views driven through its notification centres, with the main loop's helper.
#include "app/Zentrope.h"
#include "app/ZTNotification.h"
#include "document/ZTDocument.h"
#include "render/ZTRenderer.h"
#include "tests/src/app/ShellAppSupport.h"
#include "tests/support/TestDesktop.h"
#include "tests/support/XServerForTheProgram.h"
#include "tests/support/XSession.h"
#include "ui/editor/ZTEditorShaderStageView.h"

#include "v/app/platform/v_Platform.h"
#include "v/gui/dialogs/v_GUIDialog.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/views/v_GUI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A desktop whose file dialog stays up, as a person who has not chosen yet leaves it, until the test
// answers or the dialog is closed; a dialog nobody answers gives up after a while.
class HeldDialogDesktop : public v::Desktop {
public:
    void ShowMessageBox(const std::string&, const std::string&, v::MessageKind) override {}
    bool OpenURL(const std::string&) override { return true; }
    std::string ShowFileDialog(bool save, const std::string&, const std::string& defaultPath, const std::string&,
                               const std::vector<std::string>&) override
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mCalls.push_back({save, defaultPath, std::this_thread::get_id()});
        mUp = true;
        mAnswer.reset();
        mChanged.notify_all();
        mChanged.wait_for(lock, std::chrono::seconds(20), [&] { return mAnswer.has_value(); });
        mUp = false;
        return mAnswer.value_or("");
    }
    void CloseFileDialog() override { Answer(""); }

    void Answer(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mAnswer = path;
        mChanged.notify_all();
    }
    bool IsUp()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mUp;
    }
    struct Call {
        bool save;
        std::string path;
        std::thread::id thread;
    };
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCalls;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<Call> mCalls;
    std::optional<std::string> mAnswer;
    bool mUp = false;
};

class FileDialogsBeside : public zt_test::ShellAppFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mSession.Server().IsRunning()) << "Xvfb did not start";
        mFolder = fs::path(std::getenv("HOME")) / "dialogs" / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(mFolder);
        // Main-loop turns, which never wait for a dialog.
        StartApp({.desktop = &mDesktop, .mainLoopCentre = true});
        mSession.SetTurn([this] { Turns(1); });
        Turns(1);
    }

    void TearDown() override
    {
        mDesktop.Answer("");
        StopApp();
    }

    void Post(v::Notification* notification) { mApp->GetNotificationCenter()->PostNotification(notification); }

    testing::AssertionResult WaitForDialog(size_t calls)
    {
        return mSession.WaitUntil("dialog " + std::to_string(calls) + " is up",
                                  [&] { return mDesktop.IsUp() && mDesktop.Calls().size() == calls; });
    }
    // The person chooses; the answer is handled in a later turn.
    testing::AssertionResult Choose(const std::string& path)
    {
        mDesktop.Answer(path);
        if (!v::WaitForFileDialogAnswer())
            return testing::AssertionFailure() << "the dialog gave no answer";
        return testing::AssertionSuccess();
    }

    void Modify() { mApp->GetCurrentDocument()->SetSize(64 + ++mEdits, 64); }

    bool AlertIsUp() const
    {
        const v::GUIDialogAlert* alert = mApp->GetUnsavedChangesAlert();
        return alert && mApp->GetGUI()->GetModalView() == alert;
    }

    fs::path mFolder;
    uint32_t mEdits = 0;
    HeldDialogDesktop mDesktop;
    zt_test::XSession mSession{zt_test::ProgramXServer::Get()};
};

TEST_F(FileDialogsBeside, FramesGoOnWhileADialogIsUpAndASecondRequestWaitsForNothing)
{
    Modify();
    Post(new ZTFileMenuNotification(3));
    Turns(1);
    ASSERT_TRUE(WaitForDialog(1));
    EXPECT_NE(mDesktop.Calls()[0].thread, std::this_thread::get_id());

    const uint32_t frame = mApp->GetCurrentDocument()->mFrameNumber;
    Turns(3);
    EXPECT_EQ(mApp->GetCurrentDocument()->mFrameNumber, frame + 3);
    // Open while Save As is up: only the dialog that is up answers.
    mApp->PostNotification(new ZTFileNotification(v::FileNotification::kOpen, "", 0));
    Turns(2);
    EXPECT_EQ(mDesktop.Calls().size(), 1u);

    ASSERT_TRUE(Choose((mFolder / "kept").string()));
    ASSERT_TRUE(mSession.WaitUntil("the project is saved", [&] { return fs::exists(mFolder / "kept.ztproj"); }));
    EXPECT_FALSE(mApp->GetCurrentDocument()->IsModified());

    // The next request is shown again.
    mApp->PostNotification(new ZTFileNotification(v::FileNotification::kOpen, "", 0));
    Turns(1);
    ASSERT_TRUE(WaitForDialog(2));
    EXPECT_FALSE(mDesktop.Calls()[1].save);
}

TEST_F(FileDialogsBeside, AnAnswerActsOnlyOnTheProjectItWasAskedFor)
{
    // Each request's dialog is up while another project replaces the one it was made for.
    const struct {
        const char* what;
        std::function<void()> request;
        const char* file;
    } rows[] = {
        {"save as", [&] { Post(new ZTFileMenuNotification(3)); }, "project.ztproj"},
        {"export", [&] { Post(new ZTExportProjectXMLNotification()); }, "export.xml"},
        {"shader", [&] { mApp->PostNotification(new ZTFileNotification(v::FileNotification::kSave, "a.frag", 1)); },
         "shader.frag"},
    };
    size_t calls = 0;
    for (const auto& row : rows) {
        row.request();
        Turns(1);
        ASSERT_TRUE(WaitForDialog(++calls)) << row.what;
        ZTDocument* asked = mApp->GetCurrentDocument();
        mApp->RequestAction(Zentrope::ACTION_NEW, "");
        ASSERT_FALSE(mApp->HasDocument(asked)) << row.what;
        ASSERT_TRUE(Choose((mFolder / row.file).string()));
        Turns(2);
        EXPECT_FALSE(fs::exists(mFolder / row.file)) << row.what;
        EXPECT_TRUE(mApp->GetCurrentDocument()->mFilePath.empty()) << row.what;
    }

    // Save As is up when New asks about the changes: the save answers the question, and the alert goes.
    Modify();
    Post(new ZTFileMenuNotification(3));
    Turns(1);
    ASSERT_TRUE(WaitForDialog(++calls));
    ZTDocument* saved = mApp->GetCurrentDocument();
    Post(new v::NewNotification());
    Turns(1);
    ASSERT_TRUE(AlertIsUp());
    ASSERT_TRUE(Choose((mFolder / "answered").string()));
    Turns(2);
    EXPECT_TRUE(fs::exists(mFolder / "answered.ztproj"));
    EXPECT_FALSE(mApp->HasDocument(saved));
    EXPECT_EQ(mApp->GetDocuments().size(), 1u);
    EXPECT_EQ(mApp->GetPendingAction(), Zentrope::ACTION_NONE);
    EXPECT_FALSE(AlertIsUp());
}

// Export -> Image in a home with and without a documents folder.
class ExportImageFolder : public zt_test::ShellAppFixture {
protected:
    void SetUp() override { ASSERT_TRUE(mSession.Server().IsRunning()) << "Xvfb did not start"; }
    void TearDown() override
    {
        StopApp();
        setenv("HOME", mHome.c_str(), 1);
        setenv("XDG_CONFIG_HOME", mConfigHome.c_str(), 1);
    }

    // The home's folders as xdg-user-dir reads them.
    void Start(const fs::path& home)
    {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        StartApp({});
        mSession.SetTurn([this] { Turns(1); });
    }

    std::string Messages() const
    {
        auto* editor = dynamic_cast<ZTEditorShaderStageTextView*>(mApp->GetFrontStageEditor());
        return editor ? editor->GetMessageArea()->GetText() : std::string();
    }
    // The pictures the message panel names.
    std::vector<fs::path> Pictures() const
    {
        static const std::string kSaved = "Image saved to '";
        const std::string text = Messages();
        std::vector<fs::path> pictures;
        for (size_t at = text.find(kSaved); at != std::string::npos; at = text.find(kSaved, at + 1)) {
            const size_t start = at + kSaved.size();
            pictures.emplace_back(text.substr(start, text.find('\'', start) - start));
        }
        return pictures;
    }

    const std::string mHome = std::getenv("HOME");
    const std::string mConfigHome = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : mHome + "/.config";
    zt_test::XSession mSession{zt_test::ProgramXServer::Get()};
};

TEST_F(ExportImageFolder, EachPictureGoesToTheDocumentsOrPicturesFolderAndTheMessagePanelSaysWhere)
{
    const struct {
        const char* name;
        bool documents;
        const char* userDirs; // the user's folder settings, when there are any
        const char* folder;   // below the home
    } rows[] = {
        {"documents", true, nullptr, "Documents/Zentrope"},
        {"pictures", false, nullptr, "Pictures"},
        {"named", false, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "Bilder"},
    };
    const fs::path workingFolder = fs::current_path();
    for (const auto& row : rows) {
        const fs::path home = fs::path(mHome) / "export-image" / row.name;
        fs::remove_all(home);
        fs::create_directories(home);
        if (row.documents)
            fs::create_directories(home / "Documents");
        if (row.userDirs) {
            fs::create_directories(home / ".config");
            std::ofstream(home / ".config" / "user-dirs.dirs") << row.userDirs;
        }
        Start(home);
        mApp->GetCurrentDocument()->SetSize(32, 32); // a small picture keeps the write short
        // Two pictures, each named under a name of its own though both may come within one second.
        std::vector<fs::path> pictures;
        for (int picture = 1; picture <= 2; ++picture) {
            mApp->GetNotificationCenter()->PostNotification(new ZTExportImageNotification());
            ASSERT_TRUE(mSession.WaitUntil("the message panel names picture " + std::to_string(picture), [&] {
                for (const fs::path& named : Pictures())
                    if (std::find(pictures.begin(), pictures.end(), named) == pictures.end()) {
                        pictures.push_back(named);
                        return true;
                    }
                return false;
            })) << row.name << "\n" << Messages();
        }
        for (const fs::path& picture : pictures) {
            EXPECT_EQ(picture.parent_path(), home / row.folder) << picture;
            EXPECT_TRUE(fs::is_regular_file(picture)) << picture;
            EXPECT_EQ(picture.extension(), ".png");
            EXPECT_FALSE(fs::exists(workingFolder / picture.filename())) << picture;
        }
        EXPECT_FALSE(mApp->GetRenderer()->mRecording) << row.name; // one frame each time
        StopApp();
    }
}

} // namespace
