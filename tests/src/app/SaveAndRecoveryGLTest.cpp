// Saves written away from the frame loop and the recovery project of unsaved work, in the application of the
// test's own process.
#include "app/Zentrope.h"
#include "document/ZTDocument.h"
#include "project/ZTLoader.h"
#include "tests/src/app/ShellAppSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MountedFolder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDesktop.h"
#include "ui/editor/ZTEditorShaderStageView.h"

#include "v/core/files/v_Util.h"
#include "v/core/time/v_Clock.h"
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
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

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
    EXPECT_EQ(mDesktop.mCalls.back().mMessageKind, v::MessageKind::Error);
    EXPECT_EQ(mDesktop.mCalls.back().mText, "Could not write '" + path.string() + "': File too large.\nNothing was saved.");
}

TEST_F(AppSaves, WritesIntoAReadOnlyFolderNameTheCauseAndSettingsAreNotSaidToBeSaved)
{
    zt::test::MountedFolder folder((mFolder / "read-only").string(), 1 << 20);
    if (!folder.MakeReadOnly())
        GTEST_SKIP() << "this test may not mount a read-only folder";
    zt::test::ScopedLogCapture log("zt", Poco::Message::PRIO_INFORMATION);
    Editor()->SetText(Editor()->GetText() + "// kept\n");
    Turns(1);
    const std::string project = folder.Path() + "/p.ztproj";
    const std::string xml = folder.Path() + "/p.xml";
    EXPECT_FALSE(mApp->SaveDocument(folder.Path() + "/p"));
    EXPECT_FALSE(mApp->ExportProject(xml));
    EXPECT_TRUE(mApp->GetCurrentDocument()->IsModified());
    std::vector<std::string> boxes;
    for (const v::TestDesktop::Call& call : mDesktop.mCalls)
        if (call.mKind == "message" && call.mMessageKind == v::MessageKind::Error)
            boxes.push_back(call.mText);
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "Could not write '" + project + "': Read-only file system.\nNothing was saved.",
                         "Could not write '" + xml + "': Read-only file system.\nNothing was saved."}));
    EXPECT_TRUE(log->Mentions("SaveDocument: cannot write '" + project + "': Read-only file system"));
    EXPECT_TRUE(log->Mentions("ExportProject: cannot write '" + xml + "': Read-only file system"));

    zt::test::MountedFolder settings(mApp->GetConfPath(), 1 << 20);
    ASSERT_TRUE(settings.MakeReadOnly());
    zt::test::ScopedLogCapture config("v.Config", Poco::Message::PRIO_INFORMATION);
    mApp->SaveConfig();
    EXPECT_TRUE(config->Mentions("Saving Config: FAILED"));
    EXPECT_TRUE(config->Mentions("Read-only file system"));
    EXPECT_FALSE(config->Mentions("Saving Config: DONE!"));
}

// The program's clock, moved by the test: each edit gets a recovery write of its own.
struct DrivenClock {
    v::ManualClock mClock;
    DrivenClock()
    {
        mClock.SetMilliseconds(v::GetElapsedMilliseconds());
        v::SetClockSource(&mClock);
    }
    ~DrivenClock() { v::SetClockSource(nullptr); }
    DrivenClock(const DrivenClock&) = delete;
    DrivenClock& operator=(const DrivenClock&) = delete;
};

std::string Messages(ZTEditorShaderStageView* editor)
{
    auto* text = dynamic_cast<ZTEditorShaderStageTextView*>(editor);
    return text ? text->GetMessageArea()->GetText() : std::string();
}

size_t Occurrences(const std::vector<std::string>& lines, const std::string& part)
{
    return static_cast<size_t>(std::ranges::count_if(
        lines, [&](const std::string& line) { return line.find(part) != std::string::npos; }));
}

TEST_F(AppSaves, ARecoveryProjectThatCannotBeWrittenIsSaidOnceAndStaysSaidWhileItKeepsFailing)
{
    DrivenClock clock;
    const std::string recovery = Recovery().string();
    const std::string settings = mApp->GetConfPath();
    const auto edit = [&](const std::string& text) {
        Editor()->SetText("#version 150\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1.0; }\n// " + text + "\n");
        clock.mClock.AdvanceMilliseconds(1100);
        Turns(2);
    };
    using Disk = std::optional<zt::test::MountedFolder>;
    const struct {
        const char* name;
        const char* cause;
        // Makes the recovery write fail; false where the test cannot.
        std::function<bool(Disk&)> refuse;
        std::function<void(Disk&)> mend;
    } rows[] = {
        {"a folder in its place", "Is a directory",
         [&](Disk&) { return !fs::remove(recovery) && fs::create_directories(fs::path(recovery) / "held"); },
         [&](Disk&) { fs::remove_all(recovery); }},
        {"a read-only settings folder", "Read-only file system",
         [&](Disk& disk) { return disk.emplace(settings, 1 << 20).MakeReadOnly(); },
         [](Disk& disk) { disk->MakeWritable(); }},
        {"a full disk", "No space left on device", [&](Disk& disk) { return disk.emplace(settings, 1 << 20).Fill(); },
         [](Disk& disk) { disk->Free(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Disk disk;
        if (!row.refuse(disk)) {
            std::cout << row.name << ": not tried, this test may not mount a small disk\n";
            continue;
        }
        zt::test::ScopedLogCapture log("zt", Poco::Message::PRIO_INFORMATION);
        const std::string notice = "Cannot keep unsaved work in '" + recovery + "': " + row.cause + ".";
        // Typing goes on while the writes fail: said once in the log and once under the compiler's report.
        for (int i = 0; i < 3; ++i)
            edit(std::string(row.name) + " " + std::to_string(i));
        const std::string shown = Messages(Editor());
        EXPECT_NE(shown.find("error"), std::string::npos) << shown;
        EXPECT_NE(shown.find(notice), std::string::npos) << shown;
        EXPECT_EQ(shown.find(notice), shown.rfind(notice)) << shown;
        EXPECT_EQ(Occurrences(log->Lines(), "Cannot write the recovery project '" + recovery + "': " + row.cause), 1u);

        row.mend(disk);
        edit("mended");
        EXPECT_EQ(Messages(Editor()).find("Cannot keep unsaved work"), std::string::npos) << Messages(Editor());
        EXPECT_NE(v::Inflate(SavedBytes(recovery)).find("// mended"), std::string::npos);
    }
    // The next test's start would restore it.
    fs::remove(recovery);
}

// The recovery project as the next start finds it.
class AppRecoveryAtStart : public zt_test::ShellAppFixture {
protected:
    void TearDown() override { StopApp(); }
    static fs::path Settings() { return fs::path(std::getenv("HOME")) / ".Zentrope"; }
    // Turns until the front editor's messages hold the text.
    testing::AssertionResult MessagesShow(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            Turns(1);
            if (Messages(mApp->GetFrontStageEditor()).find(text) != std::string::npos)
                return testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return testing::AssertionFailure() << "the messages show '" << Messages(mApp->GetFrontStageEditor())
                                           << "' without '" << text << "'";
    }

    v::TestDesktop mDesktop;
};

std::string UTF16(const std::string& ascii)
{
    std::string text = "\xFF\xFE";
    for (char c : ascii)
        text += std::string{c, '\0'};
    return text;
}

TEST_F(AppRecoveryAtStart, AnUnreadableRecoveryProjectIsSaidAndSetAsideAndNeverWrittenOver)
{
    const fs::path recovery = Settings() / "autosave.ztproj";
    const std::string project = v::Deflate("<?xml version='1.0' encoding='UTF-8'?><ztxml v='20' a='GL3'><document>" +
                                           std::string(4000, ' ') + "</document></ztxml>");
    const struct {
        const char* name;
        std::string bytes;
        bool folder = false;
        bool unreadable = false;
        // Names an earlier file set aside, which stays as it is.
        bool earlier = false;
    } rows[] = {
        {"cut in half", project.substr(0, project.size() / 2)},
        {"zeros", std::string(4096, '\0'), false, false, true},
        {"UTF-16", UTF16("<?xml version='1.0' encoding='UTF-16'?><ztxml v='20' a='GL3'></ztxml>")},
        {"empty", ""},
        {"a folder", "", true},
        // Root reads a file of mode 000 all the same.
        {"mode 000", project, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.unreadable && geteuid() == 0)
            continue;
        fs::remove_all(Settings());
        fs::create_directories(Settings());
        const fs::path earlier = Settings() / "autosave-unreadable.ztproj";
        if (row.earlier)
            zt::test::WriteAll(earlier.string(), "earlier");
        if (row.folder) {
            fs::create_directories(recovery / "inside");
        } else {
            zt::test::WriteAll(recovery.string(), row.bytes);
            if (row.unreadable)
                fs::permissions(recovery, fs::perms::none);
        }
        StartApp({.desktop = &mDesktop, .mainLoopCentre = true, .waitForDialogs = true});
        const fs::path kept = Settings() / (row.earlier ? "autosave-unreadable-2.ztproj" : "autosave-unreadable.ztproj");
        EXPECT_TRUE(MessagesShow("The unsaved project of the last run, '" + recovery.string() + "', cannot be read: "));
        EXPECT_TRUE(MessagesShow("It is kept as '" + kept.string() + "'."));
        if (row.unreadable && fs::exists(kept))
            fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(fs::is_directory(kept), row.folder);
        if (!row.folder) {
            EXPECT_EQ(SavedBytes(kept), row.bytes);
        }
        if (row.earlier) {
            EXPECT_EQ(SavedBytes(earlier), "earlier");
        }

        // The next unsaved change is kept under the usual name, beside the one set aside.
        mApp->GetFrontStageEditor()->SetText("#version 150\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1.0); }\n");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::is_regular_file(recovery) && std::chrono::steady_clock::now() < deadline) {
            Turns(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(fs::is_regular_file(recovery));
        if (!row.folder) {
            EXPECT_EQ(SavedBytes(kept), row.bytes);
        }
        StopApp();
    }
    // The next test's start would restore what was kept.
    fs::remove_all(Settings());
}

TEST_F(AppRecoveryAtStart, ARecoveryProjectThatCannotBeSetAsideIsLeftAsItIs)
{
    zt::test::MountedFolder settings(Settings().string(), 1 << 20);
    if (!settings.IsMounted())
        GTEST_SKIP() << "this test may not mount a read-only folder";
    const fs::path recovery = Settings() / "autosave.ztproj";
    zt::test::WriteAll(recovery.string(), "damaged");
    ASSERT_TRUE(settings.MakeReadOnly());
    StartApp({.desktop = &mDesktop, .mainLoopCentre = true, .waitForDialogs = true});
    EXPECT_TRUE(MessagesShow("It cannot be kept under another name either (Read-only file system), so unsaved "
                             "work is not kept."));
    EXPECT_EQ(SavedBytes(recovery), "damaged");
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

} // namespace
