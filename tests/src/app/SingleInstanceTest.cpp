/*
 * Exercises ZTSingleInstance from both sides: an instance bound to a socket, and the second starts
 * that hand it a path. Paths go in as raw datagrams through SendToInstance or through Forward,
 * which returns an empty text on success and the reason otherwise; Receive then takes waiting
 * paths out one at a time. Where a test sends a closing "/end", its arrival shows that whatever
 * was sent before it has been dealt with, so a refused path is noticed without waiting for a
 * timeout. The folder and lock tests need no socket and call GetFolder and TakeLock on links,
 * files and modes prepared on disk.
 */
#include "app/ZTSingleInstance.h"

#include "tests/support/InstanceSocket.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <Poco/Format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using zt::test::SendToInstance;

// A socket path in a folder of the test's own.
std::string TestSocket()
{
    return zt::test::MakeTempDir("instance") + "/t.socket";
}

// What the receiver made of the datagrams sent before a closing "/end", taken a turn at a time.
std::vector<std::string> ReceiveUntilEnd(ZTSingleInstance& instance)
{
    std::vector<std::string> paths;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::optional<std::string> path = instance.Receive();
        // An empty optional never equals "/end", so a turn that yields nothing falls through to
        // the short sleep and the loop polls again until the deadline.
        if (path == "/end")
            return paths;
        if (path)
            paths.push_back(*path);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // ASSERT_* would not compile in a function that returns a value, so the failure is recorded
    // and the paths gathered so far are still returned for the caller to compare.
    ADD_FAILURE() << "no /end within 30 s";
    return paths;
}

// Copies the value, because a later setenv may invalidate the pointer getenv returned. An unset
// variable gives nullopt, which keeps it apart from one set to an empty text, and Restore relies
// on that difference.
std::optional<std::string> Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value)
{
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

} // namespace

TEST(SingleInstance, AMessageThatDoesNotFitIsRefusedAndBytesAreLoggedEscaped)
{
    std::unique_ptr<ZTSingleInstance> instance = ZTSingleInstance::Bind(TestSocket());
    ASSERT_TRUE(instance);
    const std::string address = instance->GetSocketPath();
    // One slash and 254 letters make 255 bytes, the longest path taken; adding "b" gives 256, the
    // first length refused.
    const std::string longest = "/" + std::string(254, 'a');
    const std::string refused = "Refused a forwarded path of %s bytes: at most 255 are taken, and a path is never cut ('";
    const struct {
        std::string bytes;
        std::optional<std::string> path; // nothing: not taken
        std::string logged;              // empty: nothing
    } rows[] = {
        {"/home/u/a.frag", "/home/u/a.frag", "Forwarded path: '/home/u/a.frag'"},
        {longest, longest, "Forwarded path: '" + longest + "'"},
        // Cut, it would name another file.
        {longest + "b", std::nullopt, Poco::format(refused, std::string("256")) + longest + "...')"},
        {std::string(4000, 'x'), std::nullopt,
         Poco::format(refused, std::string("4000")) + std::string(255, 'x') + "...')"},
        // A line break must not start a line that looks like an entry of the log.
        {"/a\n[00:00:00.000][F][zt.Zentrope] forged.frag", "/a\n[00:00:00.000][F][zt.Zentrope] forged.frag",
         "Forwarded path: '/a\\n[00:00:00.000][F][zt.Zentrope] forged.frag'"},
        {"/b\x1b[2J\r\t\\.frag", "/b\x1b[2J\r\t\\.frag", "Forwarded path: '/b\\033[2J\\r\\t\\\\.frag'"},
        {"", std::nullopt, ""},
    };
    for (const auto& row : rows) {
        // Only the first 40 bytes label the row, as one of them is 4000 bytes long.
        SCOPED_TRACE(row.bytes.substr(0, 40));
        zt::test::ScopedLogCapture log("zt.ZTSingleInstance", Poco::Message::PRIO_DEBUG);
        SendToInstance(address, row.bytes);
        // Sent after the row's own bytes in every case, so a row that expects no path ends at this
        // marker and not at the 30 s deadline.
        SendToInstance(address, "/end");
        const std::vector<std::string> paths = ReceiveUntilEnd(*instance);
        EXPECT_EQ(paths, row.path ? std::vector<std::string>{*row.path} : std::vector<std::string>{});
        std::vector<std::string> logged = log->Texts("zt.ZTSingleInstance");
        // Guards the pop_back below, which is undefined on an empty vector. The "/end" is itself
        // logged as a forwarded path, so at least one entry is expected even for the empty
        // datagram.
        ASSERT_FALSE(logged.empty());
        logged.pop_back(); // the "/end"
        EXPECT_EQ(logged, row.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.logged});
    }
}

TEST(SingleInstance, ASecondStartRefusesAPathTheReceiverWouldNotTake)
{
    std::unique_ptr<ZTSingleInstance> instance = ZTSingleInstance::Bind(TestSocket());
    ASSERT_TRUE(instance);
    const std::string socket = instance->GetSocketPath();
    const std::string longest = "/" + std::string(254, 'a');
    // Nothing has called Receive yet, so the empty answer has to come without the receiving side
    // taking the path first.
    EXPECT_EQ(ZTSingleInstance::Forward(longest, socket), "");
    EXPECT_EQ(ZTSingleInstance::Forward(longest + "b", socket),
              "The path is 256 bytes long, and the running instance takes a path of at most 255 bytes: it is not "
              "handed over.");
    ASSERT_EQ(ZTSingleInstance::Forward("/end", socket), "");
    // The 256-byte path must be absent here: refusing it has to mean that it was not queued
    // either, not just that the sender was told.
    EXPECT_EQ(ReceiveUntilEnd(*instance), std::vector<std::string>{longest});
}

TEST(SingleInstance, PathsWaitForTheMainLoopUpToTheBoundAndTheSenderIsAnswered)
{
    std::unique_ptr<ZTSingleInstance> instance = ZTSingleInstance::Bind(TestSocket());
    ASSERT_TRUE(instance);
    const std::string socket = instance->GetSocketPath();
    // Nobody takes a path meanwhile, as while the program is starting: each second start is answered at once.
    zt::test::ScopedLogCapture log("zt.ZTSingleInstance", Poco::Message::PRIO_WARNING);
    // Fills the queue exactly, with "/waits/0" to "/waits/63". The loops follow kMaxWaitingPaths,
    // but the expected texts below spell out 64, so a changed bound needs those edited too.
    for (size_t i = 0; i < ZTSingleInstance::kMaxWaitingPaths; ++i)
        ASSERT_EQ(ZTSingleInstance::Forward("/waits/" + std::to_string(i), socket), "") << i;
    EXPECT_EQ(ZTSingleInstance::Forward("/one/more", socket),
              "The running instance has 64 paths waiting already and did not take this one.");
    EXPECT_EQ(log->Texts("zt.ZTSingleInstance"),
              std::vector<std::string>{"Refused the forwarded path '/one/more': 64 paths wait for the program "
                                       "already (1 refused so far)"});
    // Paths come out in the order they went in. After the last one Receive has to be empty, which
    // shows that "/one/more" was not kept.
    for (size_t i = 0; i < ZTSingleInstance::kMaxWaitingPaths; ++i)
        ASSERT_EQ(instance->Receive(), "/waits/" + std::to_string(i));
    EXPECT_EQ(instance->Receive(), std::nullopt);
}

TEST(SingleInstance, ASecondStartSaysSoWhenNothingAnswers)
{
    const std::string socket = TestSocket();
    // One that is gone, and one that was never there.
    ZTSingleInstance::Bind(socket).reset();
    // Both cases must give the same answer, with the line break in the path escaped and the 300 ms
    // passed in repeated in the text.
    for (const std::string& path : {socket, socket + "-none"})
        EXPECT_EQ(ZTSingleInstance::Forward("/a\n.frag", path, std::chrono::milliseconds(300)),
                  "Nothing answered at '" + path + "' within 300 ms, so no running instance opens '/a\\n.frag'.");
}

// The lock and the socket live only where nobody else may reach them; anywhere else the start goes on alone.
TEST(SingleInstance, TheFolderIsTheUsersAloneOrRefusedInWords)
{
    const std::string base = zt::test::MakeTempDir("folders");
    const std::string runtime = base + "/runtime";
    const std::string temp = base + "/temp";
    const std::string made = temp + "/zentrope-" + std::to_string(::geteuid());
    // The link's target is itself a folder of the user's with mode 0700, so the only ground for
    // refusing that row is the link.
    const std::string own = base + "/own";
    const struct {
        const char* name;
        int runtimeMode; // -1: no runtime folder
        // Runs after the folders were made anew and before GetFolder, so it can put a link, a file
        // or a folder with a wrong mode at the name GetFolder would use.
        std::function<void()> prepare;
        std::string folder; // empty: refused
        std::string reason;
    } rows[] = {
        {"the runtime folder", 0700, [] {}, runtime, ""},
        {"a runtime folder others may enter", 0755, [] {}, made, ""},
        {"none", -1, [] {}, made, ""},
        {"a link planted at the name", -1, [&] { ASSERT_EQ(::symlink(own.c_str(), made.c_str()), 0); }, "",
         "'" + made + "' is not a folder"},
        {"a folder others may write", -1, [&] { ::mkdir(made.c_str(), 0700); ::chmod(made.c_str(), 0777); }, "",
         "'" + made + "' is not the user's alone (owner " + std::to_string(::geteuid()) + ", mode 777)"},
        {"a file at the name", -1, [&] { zt::test::WriteAll(made, ""); }, "", "'" + made + "' is not a folder"},
    };
    // The environment belongs to the whole process, so both variables are kept here and put back
    // after the rows for the tests that follow.
    const std::optional<std::string> keptRuntime = Environment("XDG_RUNTIME_DIR");
    const std::optional<std::string> keptTemp = Environment("TMPDIR");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs the name free: the folder made for "none", for example, would make the
        // symlink call of the next row fail. Removing a link this way leaves its target in place.
        std::filesystem::remove_all(temp);
        std::filesystem::remove_all(runtime);
        std::filesystem::create_directories(temp);
        std::filesystem::create_directories(own);
        ::chmod(own.c_str(), 0700);
        if (row.runtimeMode >= 0) {
            // The mode given at creation is narrowed by the umask, so the chmod afterwards is what
            // makes it exactly 0700 or 0755.
            std::filesystem::create_directories(runtime);
            ::chmod(runtime.c_str(), static_cast<mode_t>(row.runtimeMode));
        }
        row.prepare();
        ::setenv("XDG_RUNTIME_DIR", row.runtimeMode >= 0 ? runtime.c_str() : "", 1);
        ::setenv("TMPDIR", temp.c_str(), 1);
        std::string reason;
        EXPECT_EQ(ZTSingleInstance::GetFolder(reason), row.folder);
        EXPECT_EQ(reason, row.reason);
        if (!row.folder.empty()) {
            struct stat status {};
            // lstat looks at the name itself, so a link in place of the folder would not pass by
            // showing its target's mode. The mask 07777 also covers the setuid, setgid and sticky
            // bits.
            ASSERT_EQ(::lstat(row.folder.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0700u);
        }
    }
    Restore("XDG_RUNTIME_DIR", keptRuntime);
    Restore("TMPDIR", keptTemp);
}

TEST(SingleInstance, TheLockIsHeldOnceAndOnlyAFileOfTheUsersOwnCounts)
{
    const std::string folder = zt::test::MakeTempDir("lock");
    const std::string lock = folder + "/a.lock";
    std::string reason;
    EXPECT_EQ(ZTSingleInstance::TakeLock(lock, reason), ZTSingleInstance::Lock::kTaken);
    // The second call comes from the same process, so the first lock must outlive its call and
    // also conflict within one process. POSIX record locks taken with fcntl would not, as a
    // process never blocks itself with them.
    EXPECT_EQ(ZTSingleInstance::TakeLock(lock, reason), ZTSingleInstance::Lock::kHeld);
    // A link is never followed, even to a lock nobody holds.
    ASSERT_EQ(::symlink((folder + "/elsewhere").c_str(), (folder + "/b.lock").c_str()), 0);
    EXPECT_EQ(ZTSingleInstance::TakeLock(folder + "/b.lock", reason), ZTSingleInstance::Lock::kUnavailable);
    EXPECT_NE(reason.find("the lock '" + folder + "/b.lock' cannot be opened: "), std::string::npos) << reason;
    // Giving a file to another user takes root, so this last case is left out for anyone else.
    if (::geteuid() == 0) {
        zt::test::WriteAll(folder + "/c.lock", "");
        ASSERT_EQ(::chown((folder + "/c.lock").c_str(), 61000, 61000), 0);
        EXPECT_EQ(ZTSingleInstance::TakeLock(folder + "/c.lock", reason), ZTSingleInstance::Lock::kUnavailable);
        EXPECT_EQ(reason, "the lock '" + folder + "/c.lock' is not the user's own");
    }
}

TEST(SingleInstance, AnotherUsersPathIsRefusedAndLogged)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "sending as another user needs root";
    const std::string folder = zt::test::MakeTempDir("reachable");
    // Reachable by anyone, as only a mistake or root could make it: the sender is checked as well.
    ::chmod(folder.c_str(), 0755);
    ::chmod(std::getenv("HOME"), 0755);
    std::unique_ptr<ZTSingleInstance> instance = ZTSingleInstance::Bind(folder + "/t.socket");
    ASSERT_TRUE(instance);
    ::chmod(instance->GetSocketPath().c_str(), 0777);
    zt::test::ScopedLogCapture log("zt.ZTSingleInstance", Poco::Message::PRIO_WARNING);
    // With its groups cleared, the sender gets in only through the permissions for others, hence
    // the modes set above. SOCK_SEQPACKET keeps message boundaries, so a single recv yields the
    // whole answer, which the script prints to the pipe.
    const std::string command =
        "setpriv --reuid=61001 --regid=61001 --clear-groups python3 -c \"import socket, sys\n"
        "s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)\ns.connect(sys.argv[1])\ns.send(b'/planted')\n"
        "sys.stdout.write(s.recv(512).decode())\" " + instance->GetSocketPath();
    FILE* sender = ::popen(command.c_str(), "r");
    ASSERT_TRUE(sender);
    char answer[512] = {};
    const size_t length = std::fread(answer, 1, sizeof(answer) - 1, sender);
    // The shell's exit status is zero only if the script ran through, so a missing setpriv or a
    // failed connect shows up here as well as in the text.
    EXPECT_EQ(::pclose(sender), 0);
    EXPECT_EQ(std::string(answer, length), "The running instance belongs to another user and takes no path from this one.");
    const std::vector<std::string> logged = log->Texts("zt.ZTSingleInstance");
    ASSERT_EQ(logged.size(), 1u);
    // Compared only up to "(process ", because the number after it differs from run to run.
    EXPECT_EQ(logged[0].rfind("Refused a forwarded path from user 61001 (process ", 0), 0u) << logged[0];
    ASSERT_EQ(ZTSingleInstance::Forward("/end", instance->GetSocketPath()), "");
    // The first path out is "/end", so "/planted" was never queued ahead of it.
    EXPECT_EQ(instance->Receive(), "/end");
}
