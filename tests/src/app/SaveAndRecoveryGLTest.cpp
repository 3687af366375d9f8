// Saves written away from the frame loop and the recovery project of unsaved work, in the application of the
// test's own process.
#include "app/Zentrope.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "document/ZTShaderStage.h"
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
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/shaders/v_Shader.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (its header is not installed with the compiler here).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc)(const volatile void*, size_t),
                                                         void (*free)(const volatile void*));
#endif

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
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

#if defined(__SANITIZE_ADDRESS__)
// Bytes the main thread allocates in large blocks while counting is on, through the sanitizer's allocation
// hook. A copy of a long text is such a block; the driver's and the view's small blocks per frame are not
// counted, since their number follows the frames a key takes, not the length of the text.
constexpr size_t kLargeBlock = 64 * 1024;
thread_local bool tCounting = false;
std::atomic<uint64_t> sCountedBytes{0};
void CountMalloc(const volatile void*, size_t size)
{
    if (tCounting && size >= kLargeBlock)
        sCountedBytes.fetch_add(size, std::memory_order_relaxed);
}
// The runtime takes the two hooks together or neither.
void IgnoreFree(const volatile void*) {}
#endif

// A fragment shader of unused functions, one a line, ahead of main.
std::string HelperFragment(int lines)
{
    std::string text = "#version 150\nout vec4 fragColor;\n";
    for (int i = 0; i < lines; ++i) {
        const std::string n = std::to_string(i);
        text += "float helper" + n + "(float x) { return x * 1.0" + n + " + 0.5; }\n";
    }
    return text + "void main() { fragColor = vec4(0.5); }\n";
}

// What the frame loop allocates for a typed key, until the key's program is drawn (its text in the recovery
// project first): the same for a long text as for a short one, or a whole text is copied or written per edit.
TEST_F(AppSaves, AKeyInALongTextCostsTheFrameLoopWhatItCostsInAShortOne)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "counts through the address sanitizer's allocation hook";
#else
    ASSERT_NE(__sanitizer_install_malloc_and_free_hooks(CountMalloc, IgnoreFree), 0);
    auto bytesPerKey = [&](int lines) {
        const std::string text = HelperFragment(lines);
        Editor()->SetText(text);
        EXPECT_TRUE(RecoveryHolds("float helper" + std::to_string(lines - 1)));
        const ZTPass* pass = mApp->GetCurrentDocument()->GetPasses()[0];
        const v::ShaderResource* stage = pass->GetShaderStage(4)->GetShader()->mShaderResource;
        v::GUITextArea* area = Editor()->GetTextArea();
        constexpr int kKeys = 3;
        uint64_t least = std::numeric_limits<uint64_t>::max();
        for (int key = 1; key <= kKeys; ++key) {
            // Into main's line, so that every key makes a new program.
            area->SetCursorPosition({0, static_cast<uint64_t>(lines) + 2}, false);
            sCountedBytes = 0;
            tCounting = true;
            area->OnTextInput(" ");
            tCounting = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            for (;;) {
                tCounting = true;
                Turns(1);
                tCounting = false;
                const std::shared_ptr<const std::string> held = stage->GetSharedSource("");
                if (held && held->size() == text.size() + static_cast<size_t>(key))
                    break;
                if (std::chrono::steady_clock::now() > deadline) {
                    ADD_FAILURE() << "key " << key << " of " << lines << " lines was never drawn";
                    return least;
                }
            }
            least = std::min<uint64_t>(least, sCountedBytes.load());
        }
        return least;
    };
    const uint64_t shortText = bytesPerKey(20);
    const uint64_t longText = bytesPerKey(10000);
    const size_t longSize = HelperFragment(10000).size();
    std::cout << "bytes the frame loop allocated in large blocks for a key: " << shortText << " in 20 lines, " << longText
              << " in 10,000 lines (" << longSize << " bytes)" << std::endl;
    // A copy of the whole long text is one such block.
    EXPECT_LT(longText, shortText + longSize / 2);
#endif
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
        // The settings the first start kept as they changed would reopen the project before the test does.
        fs::remove(mConf / "app.cfg");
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
