// The whole program run by two ordinary users on one machine: each has an instance of their own, and
// nothing another user does hands over their files or stops their start.
#include "tests/src/app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace zt_program_test;

// Two users by number alone, with homes of their own: setpriv starts their programs with their rights and
// nothing else, so nothing is left to remove. The temporary folder is one for both, as /tmp is.
struct InstancePerUserProgram : ProgramTest {
    uid_t mA = 0;
    uid_t mB = 0;
    std::string mShared;
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "starting programs as two other users needs root";
        ProgramTest::SetUp();
        ::chmod(mHome.path().c_str(), 0755);
        for (uid_t uid = 61000; uid < 62000 && mB == 0; ++uid)
            if (!::getpwuid(uid))
                (mA == 0 ? mA : mB) = uid;
        mShared = mHome.path() + "/tmp";
        Poco::File(mShared).createDirectories();
        ::chmod(mShared.c_str(), 01777);
        for (uid_t user : {mA, mB}) {
            Poco::File(HomeOf(user)).createDirectories();
            ASSERT_EQ(::chown(HomeOf(user).c_str(), user, user), 0);
            ::chmod(HomeOf(user).c_str(), 0700);
        }
    }
    std::string HomeOf(uid_t user) const { return mHome.path() + "/home-" + std::to_string(user); }
    std::string FolderOf(uid_t user) const { return mShared + "/zentrope-" + std::to_string(user); }
    // A project of the user's own in their home.
    std::string ProjectOf(uid_t user, const std::string& name) const
    {
        const std::string path = HomeOf(user) + "/" + name + ".ztproj";
        WriteText(path, "<ztxml v='20'><document/></ztxml>");
        EXPECT_EQ(::chown(path.c_str(), user, user), 0);
        return path;
    }
    std::unique_ptr<zt_test::ProgramProcess> Start(uid_t user, std::vector<std::string> arguments = {},
                                                   std::vector<std::string> environment = {})
    {
        const std::string id = std::to_string(user);
        arguments = WithDefaults(std::move(arguments));
        arguments.insert(arguments.begin(), {"--reuid=" + id, "--regid=" + id, "--clear-groups", ZT_PROGRAM_PATH,
                                             "--general.renderer.noprobe=true"});
        // No runtime folder: the one in the shared temporary folder is the subject.
        environment.insert(environment.end(), {"XDG_RUNTIME_DIR=", "TMPDIR=" + mShared});
        return std::make_unique<zt_test::ProgramProcess>("/usr/bin/setpriv", HomeOf(user), arguments,
                                                         WithInstance(mInstance, environment));
    }
    testing::AssertionResult WaitForOutput(const zt_test::ProgramProcess& program, const std::string& text)
    {
        mSession.SetLog([path = program.OutputPath()] { return ReadAll(path); });
        // A program that ended shows nothing more.
        const auto shown = [&] { return program.Output().find(text) != std::string::npos; };
        mSession.WaitUntil("the output shows '" + text + "'", [&] { return shown() || program.Ended(); });
        return shown() ? testing::AssertionSuccess()
                       : testing::AssertionFailure() << "the output does not show '" << text << "'";
    }
};

TEST_F(InstancePerUserProgram, EachUsersStartsReachOnlyTheirOwnProgramAndAKillLeavesNothingInTheWay)
{
    const std::unique_ptr<zt_test::ProgramProcess> b = Start(mB);
    ASSERT_TRUE(WaitForOutput(*b, "Init... DONE!"));

    // A's start while B's program runs is a program of A's, with A's file.
    const std::unique_ptr<zt_test::ProgramProcess> a = Start(mA, {ProjectOf(mA, "secret")});
    ProgramWindow window(mSession, *a, "Zentrope - secret");
    ASSERT_TRUE(window.WaitUntilShown());
    const std::unique_ptr<zt_test::ProgramProcess> second = Start(mA, {ProjectOf(mA, "second")});
    EXPECT_EQ(second->Wait(), 0) << second->Output();
    EXPECT_TRUE(window.Retitle("Zentrope - second"));

    // Anyone else who can reach the socket, root here, is refused and logged.
    const std::string socket = ZTSingleInstance::GetSocketPath(FolderOf(mA), mInstance);
    EXPECT_EQ(SendToInstance(socket, "/from-root"),
              "The running instance belongs to another user and takes no path from this one.");
    EXPECT_TRUE(WaitForOutput(*a, "Refused a forwarded path from user 0"));

    // Another user's start reaches none of A's.
    const std::unique_ptr<zt_test::ProgramProcess> otherStart = Start(mB, {ProjectOf(mB, "of-b")});
    EXPECT_EQ(otherStart->Wait(), 0);
    EXPECT_TRUE(WaitForOutput(*b, "of-b.ztproj'"));
    for (const char* name : {"secret", "second", "from-root"})
        EXPECT_EQ(b->Output().find(name), std::string::npos) << name;
    EXPECT_EQ(a->Output().find("of-b"), std::string::npos);

    // A kill leaves its lock file and socket behind; the next start takes both.
    a->Kill();
    const std::unique_ptr<zt_test::ProgramProcess> next = Start(mA);
    ASSERT_TRUE(WaitForOutput(*next, "Init... DONE!"));
    const std::unique_ptr<zt_test::ProgramProcess> third = Start(mA, {ProjectOf(mA, "third")});
    EXPECT_EQ(third->Wait(), 0) << third->Output();
    EXPECT_TRUE(WaitForOutput(*next, "third.ztproj'"));
    EXPECT_EQ(next->Output().find("runs on its own"), std::string::npos);
}

TEST_F(InstancePerUserProgram, AFolderAnotherUserMadeFirstLeavesTheStartOnItsOwnAndSaid)
{
    ASSERT_EQ(::mkdir(FolderOf(mA).c_str(), 0700), 0);
    ASSERT_EQ(::chown(FolderOf(mA).c_str(), mB, mB), 0);
    const std::unique_ptr<zt_test::ProgramProcess> a = Start(mA, {ProjectOf(mA, "mine")});
    ProgramWindow window(mSession, *a, "Zentrope - mine");
    ASSERT_TRUE(window.WaitUntilShown());
    EXPECT_TRUE(WaitForOutput(*a, "This program runs on its own, and a second start opens another: '" + FolderOf(mA) +
                                      "' is not the user's alone (owner " + std::to_string(mB) + ", mode 700)."));
    // The log says it as well.
    EXPECT_NE(ReadAll(HomeOf(mA) + "/.Zentrope/app.log").find("This program runs on its own"), std::string::npos);
    ASSERT_TRUE(window.Close());
    EXPECT_EQ(a->Wait(), 0) << a->Output();
}

// As root the folder's rights would not bind.
TEST_F(InstancePerUserProgram, ASettingsFolderTheUserMayNotWriteWithTheLogAtItsRotationSizeEndsNothing)
{
    const std::string folder = HomeOf(mA) + "/.Zentrope";
    WriteText(folder + "/app.log", std::string(256 * 1024 - 100, '.') + "\n");
    for (const std::string& path : {folder, folder + "/app.log"})
        ASSERT_EQ(::chown(path.c_str(), mA, mA), 0);
    ::chmod(folder.c_str(), 0555);
    const std::unique_ptr<zt_test::ProgramProcess> a = Start(mA);
    ASSERT_TRUE(WaitForOutput(*a, "Init... DONE!"));
    for (int i = 0; i < 20; ++i) {
        const std::unique_ptr<zt_test::ProgramProcess> second = Start(mA, {HomeOf(mA) + "/" + std::to_string(i) + ".ztproj"});
        EXPECT_EQ(second->Wait(), 0) << second->Output();
    }
    EXPECT_TRUE(WaitForOutput(*a, "OnFileNotification: 0 '" + HomeOf(mA) + "/19.ztproj'"));
    EXPECT_FALSE(a->Ended()) << a->Output();
    EXPECT_EQ(a->Count("Cannot begin the log file '" + folder + "/app.log.0': Permission denied."), 1u);
    ::chmod(folder.c_str(), 0755);
}

TEST_F(InstancePerUserProgram, KeysUnsavedWorkAndTheLogAreTheUsersAlone)
{
    // As a desktop login leaves it.
    const mode_t mask = ::umask(022);
    const std::string folder = HomeOf(mA) + "/.Zentrope";
    const std::unique_ptr<zt_test::ProgramProcess> a =
        Start(mA, {"--import.service.key=import-secret", "--general.usage.key=usage-secret"});
    ProgramWindow window(mSession, *a, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    ASSERT_TRUE(AddLine(mSession, *a, window, "// unsaved"));
    EXPECT_TRUE(mSession.WaitUntil("the settings hold the key and the unsaved work is kept", [&] {
        return ReadAll(folder + "/app.cfg").find("import-secret") != std::string::npos &&
               Poco::File(folder + "/autosave.ztproj").exists();
    }));
    for (const char* name : {"app.cfg", "autosave.ztproj", "app.log"}) {
        struct stat status {};
        ASSERT_EQ(::stat((folder + "/" + name).c_str(), &status), 0) << name;
        EXPECT_EQ(status.st_mode & 0777, 0600u) << name;
        EXPECT_EQ(status.st_uid, mA) << name;
    }
    ::umask(mask);
}

// A save the recovery project cannot follow (its folder turned read-only) leaves an older copy behind: the save
// says so, and the next start opens the saved project instead of the copy.
TEST_F(InstancePerUserProgram, ARecoveryProjectOlderThanTheSaveAfterItIsNotOpened)
{
    const std::string folder = HomeOf(mA) + "/.Zentrope";
    const std::string recovery = folder + "/autosave.ztproj";
    const std::string kept = HomeOf(mA) + "/kept.ztproj";
    ScriptedDialogs dialogs(HomeOf(mA) + "/dialogs");
    ASSERT_EQ(zt_test::RunTool({"chown", "-R", std::to_string(mA) + ":" + std::to_string(mA), HomeOf(mA)}), 0);
    {
        const std::unique_ptr<zt_test::ProgramProcess> a = Start(mA, {}, {dialogs.PathEntry()});
        ProgramWindow window(mSession, *a, "Zentrope - Untitled");
        ASSERT_TRUE(window.WaitUntilShown());
        ASSERT_TRUE(AddLine(mSession, *a, window, "// one"));
        dialogs.Answer(kept);
        ASSERT_TRUE(window.Key({"ctrl+s"}));
        ASSERT_TRUE(window.Retitle("Zentrope - kept")) << dialogs.Calls();
        ASSERT_TRUE(AddLine(mSession, *a, window, "// two"));
        ASSERT_TRUE(mSession.WaitUntil("the recovery project holds line two and the settings the project", [&] {
            return SavedFragment(recovery).find("// two") != std::string::npos &&
                   HasLine(Settings(HomeOf(mA)), "general.recent.0: " + kept);
        }));
        ::chmod(folder.c_str(), 0555);
        ASSERT_TRUE(AddLine(mSession, *a, window, "// three"));
        ASSERT_TRUE(window.Key({"ctrl+s"}));
        EXPECT_TRUE(WaitForOutput(*a, "Cannot remove the recovery project '" + recovery + "' after a save"));
        EXPECT_NE(SavedFragment(kept).find("// three"), std::string::npos);
        ASSERT_TRUE(window.Key({"ctrl+q"}));
        EXPECT_EQ(a->Wait(), 0) << a->Output();
    }
    ASSERT_TRUE(Poco::File(recovery).exists());
    const std::unique_ptr<zt_test::ProgramProcess> next = Start(mA, {}, {dialogs.PathEntry()});
    ProgramWindow window(mSession, *next, "Zentrope - kept");
    EXPECT_TRUE(window.WaitUntilShown());
    EXPECT_TRUE(WaitForOutput(*next, "The recovery project '" + recovery + "' is older than '" + kept + "'"));
    EXPECT_EQ(next->Output().find("Restored the unsaved project"), std::string::npos);
    ::chmod(folder.c_str(), 0755);
}

} // namespace
