// The in-window file browser over a documents folder of the test's own, without a display: listing,
// save names, the overwrite question and the long press.
#include "app/ZTNotification.h"
#include "ui/dialogs/ZTFileBrowserView.h"
#include "ui/editor/ZTEditorServices.h"

#include "tests/support/TempFolder.h"

#include "v/core/notifications/v_NotificationCenter.h"
#include "v/core/time/v_Clock.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUIMenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using zt::test::MakeTempDir;
using zt::test::WriteAll;

class BrowserServices : public ZTEditorServices {
public:
    // Only records the call, so the browser stays usable after it has asked to be closed; a single
    // false means it closed once.
    void ShowFileBrowser(bool show) override { mShown.push_back(show); }
    std::string GetDocumentFolder() override { return mFolder; }
    v::NotificationCenter* GetNotificationCenter() override { return &mCenter; }
    // Takes over the caller's reference. The file type is read before the release, which may
    // destroy the notification, and -1 marks a notification that is not an import.
    void PostToMainLoop(v::Notification* notification) override
    {
        auto* import = dynamic_cast<ZTFileImportNotification*>(notification);
        mImports.push_back(import ? import->mFileType : -1);
        notification->Release();
    }
    std::vector<bool> mShown;
    std::string mFolder;
    v::NotificationCenter mCenter;
    std::vector<int32_t> mImports;
};

// Collects what the browser posts to the application's centre.
class Posted {
public:
    // Copies the fields out, so the record does not depend on how long the notification lives.
    void OnFile(ZTFileNotification* n) { mFiles.push_back({n->mAction, n->mPath, n->mFileType}); }
    void OnNew(v::NewNotification*) { ++mNew; }
    struct File {
        int32_t action;
        std::string path;
        int32_t type;
    };
    std::vector<File> mFiles;
    int mNew = 0;
};

class FileBrowserTest : public testing::Test {
protected:
    void SetUp() override
    {
        mFolder = MakeTempDir("browser-docs");
        mServices.mFolder = mFolder;
        // The services and the clock are installed before the browser is created, so it finds the
        // test's own from its constructor on.
        ZTEditorServices::Set(&mServices);
        v::SetClockSource(&mClock);
        mClock.SetMilliseconds(5000.0);
        // Observers are matched by object and method: TearDown removes them with handlers built
        // the same way.
        Center()->AddObserver(v::NotificationHandler<Posted, ZTFileNotification>(&mPosted, &Posted::OnFile));
        Center()->AddObserver(v::NotificationHandler<Posted, v::NewNotification>(&mPosted, &Posted::OnNew));
        mBrowser.reset(new ZTFileBrowserView());
    }

    void TearDown() override
    {
        // The browser goes first, while the services, the centre and the clock it may use are
        // still in place.
        mBrowser.reset();
        Center()->RemoveObserver(v::NotificationHandler<Posted, ZTFileNotification>(&mPosted, &Posted::OnFile));
        Center()->RemoveObserver(v::NotificationHandler<Posted, v::NewNotification>(&mPosted, &Posted::OnNew));
        // The clock and the services are members of this fixture, held elsewhere by pointer, so
        // both are unset before the fixture is destroyed.
        v::SetClockSource(nullptr);
        ZTEditorServices::Set(nullptr);
    }

    v::NotificationCenter* Center() { return &mServices.mCenter; }

    void Touch(const std::string& name) { WriteAll(mFolder + "/" + name, "x"); }

    // Gives the names in the order of the list, so comparing them checks the sorting as well as
    // the selection.
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> names;
        for (v::GUIView* entry : mBrowser->mList->GetChildren())
            names.push_back(entry->mName);
        return names;
    }

    // A click: press then release, as a button reports it.
    void Click(v::GUIView* button)
    {
        bool pressed = true;
        mBrowser->OnButton(button, pressed);
        pressed = false;
        mBrowser->OnButton(button, pressed);
    }

    // Null if the name is not listed. The pointer is good only until the list is filled again, as
    // that destroys the entries.
    v::GUIView* Entry(const std::string& name) const
    {
        for (v::GUIView* entry : mBrowser->mList->GetChildren())
            if (entry->mName == name)
                return entry;
        return nullptr;
    }

    // The row itself must exist, since it is used unchecked; only a missing child gives null.
    v::GUIView* Named(const char* row, const std::string& name) const
    {
        for (v::GUIView* child : mBrowser->FindChild(row)->GetChildren())
            if (child->mName == name)
                return child;
        return nullptr;
    }

    std::string mFolder;
    BrowserServices mServices;
    v::ManualClock mClock;
    Posted mPosted;
    // Declared last and so destroyed first, before the services and the clock above it.
    v::RefOwner<ZTFileBrowserView> mBrowser;
};

TEST_F(FileBrowserTest, ListsOnlyMatchingFilesOfTheFolderByLowerCaseExtension)
{
    for (const char* name : {"b.ztproj", "A.ZTPROJ", "notes.txt", ".hidden.ztproj", "c.xml", "noext"})
        Touch(name);
    // A folder with a project's extension must be left out: the name alone does not make it a file
    // to open.
    std::filesystem::create_directory(mFolder + "/folder.ztproj");

    // Type 2 takes both .ztproj and .xml. The extension is compared in lower case, so "A.ZTPROJ"
    // is listed under its own spelling and sorts before "b".
    mBrowser->BeginOpen(2, nullptr);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"A.ZTPROJ", "b.ztproj", "c.xml"}));
    EXPECT_TRUE(mBrowser->FindChild("import")->IsVisible());
    EXPECT_TRUE(mBrowser->FindChild("new")->IsVisible());
    EXPECT_FALSE(mBrowser->FindChild("save")->IsVisible());

    // Type 3 is for images and the folder has none, so the entries of the earlier listing must be
    // gone.
    mBrowser->BeginOpen(3, nullptr);
    EXPECT_TRUE(Listed().empty());
    EXPECT_FALSE(mBrowser->FindChild("new")->IsVisible()) << "images have no new-project row";

    mBrowser->BeginOpen(0, nullptr);
    // Of the seven entries, the hidden file and the folder drop out, which leaves five, "noext"
    // among them.
    EXPECT_EQ(Listed().size(), 5u) << "any file: everything but hidden entries and folders";
}

TEST_F(FileBrowserTest, LinksThatLeadOutOfTheFolderAreNotListed)
{
    const std::string outside = MakeTempDir("browser-outside");
    WriteAll(outside + "/secret.ztproj", "x");
    Touch("inside.ztproj");
    // A link is judged by where it leads: this one resolves outside the folder and is dropped,
    // while the alias below resolves to a file inside and is kept under its own name.
    std::filesystem::create_symlink(outside + "/secret.ztproj", mFolder + "/escape.ztproj");
    std::filesystem::create_symlink(mFolder + "/inside.ztproj", mFolder + "/alias.ztproj");
    // A link can be made to a file that does not exist; with no target to open, it must not be
    // listed.
    std::filesystem::create_symlink(mFolder + "/gone.ztproj", mFolder + "/dangling.ztproj");

    mBrowser->BeginOpen(2, nullptr);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"alias.ztproj", "inside.ztproj"}));
}

TEST_F(FileBrowserTest, SavePathsGetTheExtensionAndNeverLeaveTheFolder)
{
    struct Row {
        const char* name;
        const char* expected; // relative to the folder; empty: refused
    };
    // Saving compares the extension exactly, unlike the listing, so "scene.ZTPROJ" gets a second
    // one. Two dots within a name are harmless; a name that is just dots or holds a slash or
    // backslash is refused.
    const Row rows[] = {
        {"scene", "scene.ztproj"},
        {"scene.ztproj", "scene.ztproj"},
        {"scene.ZTPROJ", "scene.ZTPROJ.ztproj"},
        {".ztproj", ".ztproj"},
        {"a..b", "a..b.ztproj"},
        {"", ""},
        {"..", ""},
        {".", ""},
        {"../up", ""},
        {"sub/name", ""},
        {"sub\\name", ""},
        {"/etc/passwd", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = ZTFileBrowserView::SavePath("/docs", row.name);
        // A refused name gives an empty path, not the bare folder.
        EXPECT_EQ(path, row.expected[0] ? "/docs/" + std::string(row.expected) : std::string());
    }
}

TEST_F(FileBrowserTest, SavingANewNamePostsTheSaveAndClosesTheBrowser)
{
    v::RefOwner<ZTFileNotification> request(new ZTFileNotification(v::FileNotification::kSave, "", 2));
    // An extra property on the request does not alter the result checked here: the path still ends
    // in .ztproj and the type stays 2.
    request->mProperties["export_xml"] = true;
    mBrowser->BeginSave(2, "draft", request.get());
    EXPECT_TRUE(mBrowser->FindChild("save")->IsVisible());
    EXPECT_EQ(mBrowser->mNameField->GetText(), "draft");

    Click(Named("save", "save_project"));
    Center()->Dispatch();
    ASSERT_EQ(mPosted.mFiles.size(), 1u);
    EXPECT_EQ(mPosted.mFiles[0].action, v::FileNotification::kSave);
    EXPECT_EQ(mPosted.mFiles[0].path, mFolder + "/draft.ztproj");
    EXPECT_EQ(mPosted.mFiles[0].type, 2);
    EXPECT_EQ(mServices.mShown, std::vector<bool>{false});

    mBrowser->mNameField->SetText("");
    Click(Named("save", "save_project"));
    mBrowser->mNameField->SetText("../outside");
    Click(Named("save", "save_project"));
    Center()->Dispatch();
    // Still the one save from before, so neither click added another.
    EXPECT_EQ(mPosted.mFiles.size(), 1u) << "an empty or escaping name saves nothing";
}

TEST_F(FileBrowserTest, AnExistingFileIsOverwrittenOnlyAfterConfirmation)
{
    Touch("scene.ztproj");
    v::RefOwner<ZTFileNotification> request(new ZTFileNotification(v::FileNotification::kSave, "", 2));
    mBrowser->BeginSave(2, "scene", request.get());
    Click(Named("save", "save_project"));
    Center()->Dispatch();
    // Stops the test if there is no alert, because the answers below are sent in its name.
    ASSERT_NE(mBrowser->mOverwriteAlert, nullptr) << "the question is asked";
    EXPECT_TRUE(mPosted.mFiles.empty());

    v::GUIDialogButton::Type cancel = v::GUIDialogButton::CANCEL;
    // The answer goes straight to the handler with the alert as its sender, so no pop-up has to be
    // clicked.
    mBrowser->OnDialogButton(mBrowser->mOverwriteAlert.get(), cancel);
    Center()->Dispatch();
    EXPECT_TRUE(mPosted.mFiles.empty());
    EXPECT_TRUE(mServices.mShown.empty()) << "Cancel leaves the browser open";

    v::GUIDialogButton::Type ok = v::GUIDialogButton::OK;
    // The same alert is answered again after Cancel, so the browser must still know which file the
    // question was about.
    mBrowser->OnDialogButton(mBrowser->mOverwriteAlert.get(), ok);
    Center()->Dispatch();
    ASSERT_EQ(mPosted.mFiles.size(), 1u);
    EXPECT_EQ(mPosted.mFiles[0].path, mFolder + "/scene.ztproj");
    EXPECT_EQ(mServices.mShown, std::vector<bool>{false});
}

TEST_F(FileBrowserTest, EntriesAnswerTheHeldRequestOnly)
{
    Touch("one.ztproj");
    mBrowser->BeginOpen(2, nullptr);
    // The browser was opened with a null request, so the click has nothing to answer and must not
    // fail.
    Click(Entry("one.ztproj"));
    Center()->Dispatch();
    EXPECT_TRUE(mPosted.mFiles.empty()) << "no request: nothing";

    v::RefOwner<ZTFileNotification> request(new ZTFileNotification(v::FileNotification::kOpen, "", 2));
    // The request held here supplies the action and type, and the clicked entry supplies the path.
    mBrowser->BeginOpen(2, request.get());
    Click(Entry("one.ztproj"));
    Click(Named("new", "new_project"));
    Center()->Dispatch();
    ASSERT_EQ(mPosted.mFiles.size(), 1u);
    EXPECT_EQ(mPosted.mFiles[0].action, v::FileNotification::kOpen);
    EXPECT_EQ(mPosted.mFiles[0].path, mFolder + "/one.ztproj");
    // The new-project row posts a notification of its own kind, which is why the list of files
    // still has one entry.
    EXPECT_EQ(mPosted.mNew, 1);

    Click(Named("import", "import_image"));
    // Imports go to the main loop and not to the centre, so no dispatch is needed; 3 is the image
    // type used in the listing test.
    EXPECT_EQ(mServices.mImports, std::vector<int32_t>{3}) << "imports are asked of the platform";
}

TEST_F(FileBrowserTest, AHeldPressOpensTheActionsMenuOnceAfter800Ms)
{
    Touch("one.ztproj");
    Touch("two.txt");
    mBrowser->BeginOpen(0, nullptr);
    auto press = [&](v::GUIView* view) {
        // A real button is selected while it is held down. The browser's check looks at that
        // state, so the test has to set it before reporting the press.
        static_cast<v::GUIButton*>(view)->SetSelected(true);
        bool pressed = true;
        mBrowser->OnButton(view, pressed);
    };
    v::GUIMenu* menu = mBrowser->mContextMenu.get();
    const int32_t exportXml = menu->FindItemByName("export_xml");

    press(Entry("one.ztproj"));
    mClock.AdvanceMilliseconds(800.0);
    // The press came at 5000 and the clock now reads 5800. The limit is strict, so the menu opens
    // only with the next millisecond, at 5801.
    EXPECT_FALSE(mBrowser->CheckLongPress()) << "800 ms is not yet more than 800 ms";
    mClock.AdvanceMilliseconds(1.0);
    EXPECT_TRUE(mBrowser->CheckLongPress());
    EXPECT_TRUE(menu->IsItemVisible(exportXml));
    mClock.AdvanceMilliseconds(1000.0);
    // The button is still selected and even more time has passed, so only the browser's memory of
    // having opened the menu holds it back.
    EXPECT_FALSE(mBrowser->CheckLongPress()) << "once per press";

    press(Entry("two.txt"));
    mClock.AdvanceMilliseconds(900.0);
    EXPECT_TRUE(mBrowser->CheckLongPress());
    // The same menu serves both entries, so the item shown for the project must be hidden again
    // for the text file.
    EXPECT_FALSE(menu->IsItemVisible(exportXml)) << "Export XML only for projects";

    v::GUIView* released = Entry("one.ztproj");
    press(released);
    // Only the selected state is cleared and no release is reported, so the check has to read the
    // button itself.
    static_cast<v::GUIButton*>(released)->SetSelected(false);
    mClock.AdvanceMilliseconds(900.0);
    EXPECT_FALSE(mBrowser->CheckLongPress()) << "released early";

    v::GUIView* entry = Entry("one.ztproj");
    press(entry);
    mBrowser->Refresh(); // the pressed entry is destroyed
    mClock.AdvanceMilliseconds(900.0);
    // The limit has passed, but the pressed entry no longer exists: the check must have forgotten
    // it and not touch the old pointer.
    EXPECT_FALSE(mBrowser->CheckLongPress());
}

} // namespace
