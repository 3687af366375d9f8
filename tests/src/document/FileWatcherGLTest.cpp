/*
 * Follows a shader file from disk to a stage: a watch is added for a document, pass and slot, the
 * file's text is posted as a notification, and dispatching the notification center hands it to the
 * observer. Three tests use a watcher of their own; the last goes through the pass's setters and
 * so through the shared instance. Delivery is asynchronous, so the tests poll for texts before
 * they check them.
 */
#include "tests/src/document/DocumentTestSupport.h"

#include "document/ZTFileWatcher.h"
#include "app/ZTNotification.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"
#include "project/ZTLoader.h"
#include "tests/support/LogCapture.h"

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

class FileWatcherTest : public DocumentTest {
protected:
    // Keeps three parallel vectors with one entry per notification, so index i gives the text,
    // pass and slot of the same delivery.
    struct Observer {
        void On(ZTFileWatcherNotification* notification)
        {
            mTexts.push_back(notification->mText);
            // The link is resolved at delivery, not when the text was posted, so a pass deleted in
            // between shows up as null.
            mPasses.push_back(notification->mPass.Get());
            mIndices.push_back(notification->mStageIndex);
        }
        std::vector<std::string> mTexts;
        std::vector<ZTPass*> mPasses;
        std::vector<int32_t> mIndices;
    };

    void SetUp() override
    {
        // The base fixture creates mApp, which the registration below needs.
        DocumentTest::SetUp();
        // HOME has to be set in the test environment, as the path is built straight from it.
        mFolder = fs::path(std::getenv("HOME")) / "shaders";
        fs::create_directories(mFolder);
        mApp->GetNotificationCenter()->AddObserver(
            v::NotificationHandler<Observer, ZTFileWatcherNotification>(&mObserver, &Observer::On));
    }

    void TearDown() override
    {
        // Builds a handler for the same object and method again to name the one to remove. This
        // has to happen before the base fixture destroys mApp.
        mApp->GetNotificationCenter()->RemoveObserver(
            v::NotificationHandler<Observer, ZTFileWatcherNotification>(&mObserver, &Observer::On));
        DocumentTest::TearDown();
    }

    // Truncates an existing file, so a second call with the same name acts as an edit. The stream
    // is a temporary and is closed before the path is returned.
    std::string Write(const std::string& name, const std::string& text)
    {
        const fs::path path = mFolder / name;
        std::ofstream(path) << text;
        return path.string();
    }

    // Delivers what the watcher threads posted until `count` texts have arrived or time runs out.
    void WaitFor(size_t count)
    {
        // Runs at most 100 rounds of 50 ms, about five seconds, and returns quietly when time runs
        // out; the caller's expectations decide. Asking for one text more than expected turns it
        // into a wait for silence.
        for (int i = 0; i < 100 && mObserver.mTexts.size() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            mApp->GetNotificationCenter()->Dispatch();
        }
    }

    fs::path mFolder;
    Observer mObserver;
};

TEST_F(FileWatcherTest, FilesOfOneFolderShareOneWatcherWhateverTheSpellingOfTheirPath)
{
    ZTFileWatcher watcher;
    ZTDocument document;
    document.AddRenderPass();
    ZTPass* pass = document.GetPasses()[0];
    const std::string a = Write("a.glsl", "a");
    Write("b.glsl", "b");

    // An empty path and a missing file are refused and leave no trace: the folder's count is 1
    // after the first accepted file.
    EXPECT_FALSE(watcher.AddWatch(&document, pass, 0, ""));
    EXPECT_FALSE(watcher.AddWatch(&document, pass, 0, (mFolder / "missing.glsl").string()));
    EXPECT_TRUE(watcher.AddWatch(&document, pass, 0, a));
    EXPECT_EQ(watcher.GetDirectoryCount(mFolder.string()), 1);

    const fs::path previous = fs::current_path();
    // Relative paths resolve against the working directory, so it moves to the folder's parent for
    // the next two calls and is put back afterwards.
    fs::current_path(mFolder.parent_path());
    // The refusal goes by file, not by slot: slot 1 is free, but slot 0 already watches a.glsl.
    EXPECT_FALSE(watcher.AddWatch(&document, pass, 1, "./shaders//a.glsl")); // the same file
    EXPECT_TRUE(watcher.AddWatch(&document, pass, 4, "shaders/../shaders/b.glsl"));
    fs::current_path(previous);
    EXPECT_EQ(watcher.GetDirectoryWatcherCount(), 1u);
    // The trailing slash makes no difference. The folder counts two files, one for slot 0 and one
    // for slot 4, under a single directory watcher.
    EXPECT_EQ(watcher.GetDirectoryCount(mFolder.string() + "/"), 2);

    watcher.RemoveWatch(&document, pass, 3); // no watch there
    watcher.RemoveWatch(&document, pass, 0);
    EXPECT_EQ(watcher.GetDirectoryCount(mFolder.string()), 1);
    // Removing the folder's last file also ends its directory watcher.
    watcher.RemoveWatch(&document, pass, 4);
    EXPECT_EQ(watcher.GetDirectoryWatcherCount(), 0u);

    // Both texts were posted while the watches existed, so they still arrive after the watches are
    // gone.
    WaitFor(2);
    EXPECT_EQ(mObserver.mTexts, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(mObserver.mIndices, (std::vector<int32_t>{0, 4}));
}

TEST_F(FileWatcherTest, EditsPostTheNewTextDeletionsPostNothing)
{
    ZTFileWatcher watcher;
    ZTDocument document;
    document.AddRenderPass();
    ZTPass* pass = document.GetPasses()[0];
    const std::string path = Write("edit.glsl", "one");
    ASSERT_TRUE(watcher.AddWatch(&document, pass, 4, path));
    WaitFor(1);
    ASSERT_EQ(mObserver.mTexts.size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the directory thread starts listening

    // This file lies in the watched folder but has no watch of its own, so its text must not show
    // up below.
    Write("other.glsl", "other");
    Write("edit.glsl", "two");
    WaitFor(2);
    // One edit can reach the directory thread as several events, so the test asks for at least two
    // texts and compares the last.
    ASSERT_GE(mObserver.mTexts.size(), 2u);
    EXPECT_EQ(mObserver.mTexts.back(), "two");
    for (const std::string& text : mObserver.mTexts)
        EXPECT_NE(text, "other");

    const size_t before = mObserver.mTexts.size();
    fs::remove(path);
    // Waits for a text that must not come, so this step takes the full five seconds when all goes
    // well.
    WaitFor(before + 1);
    EXPECT_EQ(mObserver.mTexts.size(), before);

    // The watch survives the deletion: writing the file again posts its text without another
    // AddWatch.
    Write("edit.glsl", "three");
    WaitFor(before + 1);
    ASSERT_GT(mObserver.mTexts.size(), before);
    EXPECT_EQ(mObserver.mTexts.back(), "three");
    EXPECT_EQ(mObserver.mPasses.back(), pass);
    watcher.RemoveWatch(&document, pass, 4);
}

// A stage file past the stage-text limit is refused in words and its text never reaches a stage.
TEST_F(FileWatcherTest, AStageFilePastTheStageTextLimitIsRefused)
{
    // Has to be in place before AddWatch, since the refusal is logged during that call.
    zt::test::ScopedLogCapture log("zt.FileWatcher", Poco::Message::PRIO_ERROR);
    ZTFileWatcher watcher;
    ZTDocument document;
    document.AddRenderPass();
    ZTPass* pass = document.GetPasses()[0];
    // The limit itself is allowed: 1048576 characters pass, and one more makes 1048577 and is
    // refused.
    const std::string full(ZTLoader::MAX_STAGE_TEXT, 'x');
    const std::string over = Write("over.glsl", full + "x");
    const std::string within = Write("full.glsl", full);
    // The watch is accepted even though the text is too long; only the text is held back.
    ASSERT_TRUE(watcher.AddWatch(&document, pass, 4, over));
    EXPECT_TRUE(log->Mentions(over + ": 1048577 bytes, over the limit of 1048576 bytes"));
    ASSERT_TRUE(watcher.AddWatch(&document, pass, 0, within));
    WaitFor(1);
    // The directory's thread may post the file within the limit once more.
    ASSERT_FALSE(mObserver.mIndices.empty());
    for (size_t i = 0; i < mObserver.mIndices.size(); ++i) {
        EXPECT_EQ(mObserver.mIndices[i], 0);
        EXPECT_EQ(mObserver.mTexts[i].size(), full.size());
    }
    watcher.RemoveWatch(&document, pass, 4);
    watcher.RemoveWatch(&document, pass, 0);
}

TEST_F(FileWatcherTest, AWatchedStageIsLockedAndNotificationsOutlivingThePassNameNone)
{
    auto document = std::make_unique<ZTDocument>();
    document->AddRenderPass();
    document->AddRenderPass();
    ZTPass* pass = document->GetPasses()[1];
    Recorder<v::ShaderStage::Type> locked;
    Recorder<v::ShaderStage::Type> watched;
    pass->mShaderStageLockedEvent.AddHandler(locked.Handler());
    pass->mShaderStageFileWatchEvent.AddHandler(watched.Handler());

    // A missing file leaves the stage unwatched and unlocked, though the watch event still fires
    // twice over these two calls.
    pass->SetShaderStageFileWatchPath(4, (mFolder / "missing.glsl").string());
    pass->SetShaderStageFileWatch(4, true);
    EXPECT_FALSE(pass->IsShaderStageFileWatch(4));
    EXPECT_FALSE(pass->IsShaderStageLocked(4));
    EXPECT_TRUE(locked.mValues.empty());
    EXPECT_EQ(watched.mValues.size(), 2u);

    pass->SetShaderStageFileWatchPath(4, Write("stage.glsl", "void main() {}"));
    pass->SetShaderStageFileWatch(4, true);
    EXPECT_TRUE(pass->IsShaderStageFileWatch(4));
    EXPECT_TRUE(pass->IsShaderStageLocked(4));
    // Clearing the lock has no effect while the file is being watched.
    pass->SetShaderStageLocked(4, false);
    EXPECT_TRUE(pass->IsShaderStageLocked(4));
    EXPECT_EQ(locked.mValues.size(), 2u);

    // Another stage cannot take the same file.
    pass->SetShaderStageFileWatchPath(0, pass->GetShaderStageFileWatchPath(4));
    pass->SetShaderStageFileWatch(0, true);
    EXPECT_FALSE(pass->IsShaderStageFileWatch(0));

    // A watched path moved to a missing file ends the watch; the stage stays locked.
    const std::string kept = pass->GetShaderStageFileWatchPath(4);
    pass->SetShaderStageFileWatchPath(4, (mFolder / "gone.glsl").string());
    EXPECT_FALSE(pass->IsShaderStageFileWatch(4));
    EXPECT_TRUE(pass->IsShaderStageLocked(4));
    // Setting a valid path again does not resume the watch; it has to be switched on explicitly.
    pass->SetShaderStageFileWatchPath(4, kept);
    EXPECT_FALSE(pass->IsShaderStageFileWatch(4));
    pass->SetShaderStageFileWatch(4, true);
    EXPECT_TRUE(pass->IsShaderStageFileWatch(4));

    // The pass goes before its notification is delivered.
    document->RemovePass(1);
    // The drain deletes the removed pass while the texts of its two successful watches are still
    // waiting. Both are then delivered with a null pass instead of a dangling pointer.
    DrainEvents();
    WaitFor(2);
    ASSERT_EQ(mObserver.mPasses.size(), 2u);
    EXPECT_EQ(mObserver.mPasses, (std::vector<ZTPass*>{nullptr, nullptr}));
    EXPECT_EQ(mObserver.mTexts[0], "void main() {}");
    // The pass's setters register with the shared watcher, so a deleted pass must leave no folder
    // watched there.
    EXPECT_EQ(ZTFileWatcher::GetInstance().GetDirectoryWatcherCount(), 0u);
}

} // namespace
