#include "tests/support/TestIdentity.h"
#include "app/NotificationHelperImpl.h"
#include "app/ZTNotification.h"
#include "v/app/application/v_App.h"
#include "v/app/platform/v_Platform.h"
#include "tests/support/TestDesktop.h"
#include "v/core/files/v_Util.h"

#include <gtest/gtest.h>

namespace {

struct AnswerRecorder : v::App {
    AnswerRecorder() : v::App(v::TestIdentity()) {}

    std::vector<ZTFileNotification> mAnswers;
    void OnFileNotification(v::FileNotification* n) override
    {
        // Answers are stored by value, so the tests can read them after the notification is gone.
        // Other kinds of file notification fail the cast and are not recorded.
        if (auto* f = dynamic_cast<ZTFileNotification*>(n))
            mAnswers.push_back(*f);
    }
};

struct MainLoopHelper : testing::Test {
    AnswerRecorder mApp;
    NotificationHelperImpl mHelper;
    v::TestDesktop mDesktop;

    void SetUp() override
    {
        v::SetDesktop(&mDesktop);
        mApp.SetNotificationCenter(mHelper.GetNotificationCenter());
    }
    void TearDown() override
    {
        // The links are cut before the members are destroyed. The helper and the desktop are
        // declared after the application and so go first, which would leave pointers to dead
        // objects.
        mApp.SetNotificationCenter(nullptr);
        v::SetDesktop(nullptr);
    }
    // One main-loop turn: requests are served first, answers reach the application in an update step
    // once the dialog's thread gave them.
    void Turn()
    {
        mHelper.GetNotificationCenter()->Dispatch();
        // The answer has to be there before the update, or the update would have nothing to
        // deliver. A failed ASSERT leaves only this function, and the calling test goes on.
        ASSERT_TRUE(v::WaitForFileDialogAnswer());
        mApp.Update();
    }
};

TEST_F(MainLoopHelper, OpenRequestsShowFilteredDialogsInTheDocumentsFolder)
{
    // Answers are used in the order of the dialogs; the empty one stands for a cancelled dialog.
    mDesktop.mAnswers = {"/tmp/a.ztproj", ""};
    auto* request = new ZTFileNotification(v::FileNotification::kOpen, "ignored", 2);
    // Properties set on a request have to come back on its answer, which is how the asker can tell
    // what it was for.
    request->mProperties["parameter"] = 7;
    mApp.PostNotification(request);
    Turn();
    mApp.PostNotification(new ZTFileNotification(v::FileNotification::kOpen, "", 9)); // no filters; cancelled
    Turn();

    ASSERT_EQ(mDesktop.mCalls.size(), 2u);
    EXPECT_EQ(mDesktop.mCalls[0].mKind, "open");
    EXPECT_EQ(mDesktop.mCalls[0].mTitle, "Open File");
    EXPECT_EQ(mDesktop.mCalls[0].mPatterns, (std::vector<std::string>{"*.ztproj", "*.xml"}));
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // text begins with the documents folder. The path "ignored" given in the request plays no
    // part.
    EXPECT_EQ(mDesktop.mCalls[0].mText.rfind(mApp.GetDocPath(), 0), 0u);
    EXPECT_TRUE(mDesktop.mCalls[1].mPatterns.empty());

    ASSERT_EQ(mApp.mAnswers.size(), 2u);
    EXPECT_EQ(mApp.mAnswers[0].mPath, "/tmp/a.ztproj");
    EXPECT_EQ(mApp.mAnswers[0].mFileType, 2);
    EXPECT_EQ(mApp.mAnswers[0].mProperties.at("parameter"), 7);
    EXPECT_EQ(mApp.mAnswers[1].mPath, ""); // a cancelled dialog is still answered
    EXPECT_EQ(mApp.mAnswers[1].mFileType, 9);
}

TEST_F(MainLoopHelper, SaveRequestsProposeTheNameInItsFolderOrTheDocuments)
{
    mDesktop.mAnswers = {"/tmp/x.txt", "/tmp/y.xml"};
    auto* bare = new ZTFileNotification(v::FileNotification::kSave, "Untitled.txt", 1);
    bare->mProperties["export_xml"] = true;
    mApp.PostNotification(bare);
    Turn();
    mApp.PostNotification(new ZTFileNotification(v::FileNotification::kSave, "/srv/projects/p.xml", 2));
    Turn();
    mApp.PostNotification(new ZTFileNotification(1, "/tmp/z", 2)); // neither open nor save: ignored
    mApp.PostNotification(new v::FileNotification(v::FileNotification::kOpen, "")); // not the application's kind
    Turn();

    // The count is still two after the third turn, so neither of its notifications opened a
    // dialog.
    ASSERT_EQ(mDesktop.mCalls.size(), 2u);
    EXPECT_EQ(mDesktop.mCalls[0].mKind, "save");
    EXPECT_EQ(mDesktop.mCalls[0].mTitle, "Save File");
    // A bare name is placed in the documents folder, while the full path of the second request is
    // proposed as it stands.
    EXPECT_EQ(mDesktop.mCalls[0].mText, v::JoinPath(mApp.GetDocPath(), "Untitled.txt"));
    EXPECT_TRUE(mDesktop.mCalls[0].mPatterns.empty());
    EXPECT_EQ(mDesktop.mCalls[1].mText, "/srv/projects/p.xml");

    ASSERT_EQ(mApp.mAnswers.size(), 2u);
    EXPECT_EQ(mApp.mAnswers[0].mAction, v::FileNotification::kSave);
    EXPECT_EQ(mApp.mAnswers[0].mPath, "/tmp/x.txt");
    EXPECT_TRUE(mApp.mAnswers[0].mProperties.at("export_xml").extract<bool>());
    EXPECT_EQ(mApp.mAnswers[1].mPath, "/tmp/y.xml");
}

TEST_F(MainLoopHelper, TheLastQuitValueOfADispatchWins)
{
    const struct {
        std::vector<int> mValues;
        bool mQuit;
    } rows[] = {{{1}, true}, {{1, 0}, false}, {{0, 1}, true}, {{0}, false}, {{2}, false}};
    // One helper serves all rows, so its state carries over. The lone 0 follows a row that ended
    // in quitting and thus shows that 0 takes the request back. For {1, 0} both values are posted
    // before a single dispatch, and the 0 decides.
    for (const auto& row : rows) {
        for (int value : row.mValues)
            mApp.PostNotification(new v::QuitNotification(value));
        mHelper.GetNotificationCenter()->Dispatch();
        EXPECT_EQ(mHelper.IsQuitting(), row.mQuit);
    }
}

TEST_F(MainLoopHelper, ImportRequestsAndOtherKindsEndOnTheMainLoopCentre)
{
    mApp.PostNotification(new ZTFileImportNotification(3));
    mApp.PostNotification(new v::AboutNotification());
    mApp.PostNotification(new v::ClipboardNotification(v::ClipboardNotification::kCopy, ""));
    // A full turn also has to succeed when no dialog was opened, since the wait inside it is
    // asserted.
    Turn();
    EXPECT_TRUE(mDesktop.mCalls.empty());
    EXPECT_TRUE(mApp.mAnswers.empty());
    EXPECT_FALSE(mHelper.IsQuitting());
}

} // namespace
