/*
 * Checks the services that reach the desktop and the system: file dialogs, message boxes, opening
 * URLs and temporary files, folders, system name and locale. Where a program would be run, a test
 * puts a folder of shell scripts on PATH; each script notes its arguments, and the test compares
 * those and the result. Other tests install a desktop object that records the calls instead. The
 * environment and the installed desktop belong to the whole process, so they are put back
 * afterwards. Only one message box is up at a time, which is why several tests wait for theirs to
 * go.
 */
#include "v/app/platform/v_FileDialogThread.h"
#include "v/app/platform/v_Platform.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestDesktop.h"
#include "v/core/text/v_Text.h"

#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/Path.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Between single quotes the shell takes everything literally except the single quote. Each one
// therefore closes the text, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A file that cannot be opened gives an empty text, not an error.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::owner_read |
                                                                              fs::perms::owner_write)
{
    // The stream is a temporary and closes at the end of this statement, so the script is complete
    // and no longer open for writing when it is run. The permissions are then set exactly as
    // given, whatever the umask; by default the file cannot be executed.
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, perms);
}

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : mName(name)
    {
        // Copied before the change, because the pointer from getenv may no longer hold once the
        // variable is set. An unset variable leaves the optional empty, which keeps it apart from
        // one set to an empty text.
        if (const char* old = std::getenv(name))
            mOld = old;
        // A null value removes the variable for the life of the object.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (mOld)
            setenv(mName.c_str(), mOld->c_str(), 1);
        else
            unsetenv(mName.c_str());
    }

private:
    std::string mName;
    std::optional<std::string> mOld;
};

// A folder of scripted desktop programs put on PATH. Each program records its arguments, one per
// line, prints its answer and exits with its status.
class ScriptedPrograms {
public:
    // By default PATH holds this folder alone, so a real dialog program on the machine is never
    // found. The scripts then have to manage with shell built-ins and full paths. With systemPath
    // the system's folders follow, and the scripted programs still come first.
    explicit ScriptedPrograms(bool systemPath = false)
    {
        std::string pattern = (fs::temp_directory_path() / "zt-programs-XXXXXX").string();
        // mkdtemp writes the folder's final name over the X characters, so it needs the writable
        // buffer.
        mDir = mkdtemp(pattern.data());
        mPath.emplace("PATH", (mDir.string() + (systemPath ? ":/usr/bin:/bin" : "")).c_str());
    }
    ~ScriptedPrograms()
    {
        // PATH is put back before the folder it names is removed. The removal reports through an
        // error code, so the destructor does not throw.
        mPath.reset();
        std::error_code ec;
        fs::remove_all(mDir, ec);
    }

    void Add(const std::string& name, const std::string& answer = "", int status = 0)
    {
        std::string script = Record(name);
        // An empty answer prints nothing at all, not even a line end, as a cancelled dialog would.
        if (!answer.empty())
            script += "printf '%s\\n' " + ShellQuote(answer) + "\n";
        script += "exit " + std::to_string(status) + "\n";
        WriteText(mDir / name, script, fs::perms::owner_all);
    }

    // A program that stays up, as a message box does, until Release; then it notes that it ended.
    void AddHolding(const std::string& name)
    {
        const std::string release = ShellQuote((mDir / (name + ".release")).string());
        std::string script = Record(name);
        // Looks for the release file every 0.1 seconds, at most 600 times, so a program nobody
        // releases ends by itself after about a minute. sleep has its full path because PATH may
        // hold only the scripted folder.
        script += "i=0; while [ ! -e " + release + " ] && [ $i -lt 600 ]; do /bin/sleep 0.1; i=$((i+1)); done\n";
        script += ": > " + ShellQuote((mDir / (name + ".ended")).string()) + "\n";
        WriteText(mDir / name, script, fs::perms::owner_all);
    }
    void Release(const std::string& name) const { WriteText(mDir / (name + ".release"), ""); }
    bool Ended(const std::string& name) const { return fs::exists(mDir / (name + ".ended")); }

    // The arguments a program was run with; nothing when it was not run (or not yet).
    std::optional<std::vector<std::string>> Args(const std::string& name) const
    {
        const fs::path log = mDir / (name + ".args");
        // The argument list is created first and filled line by line, and the .ran file comes
        // last. Testing for that one means a half-written list is never read.
        if (!fs::exists(mDir / (name + ".ran")))
            return std::nullopt;
        std::vector<std::string> args;
        std::istringstream in(ReadText(log));
        // One line is one argument, so an argument with a line break in it would come back as two.
        for (std::string line; std::getline(in, line);)
            args.push_back(line);
        return args;
    }

    // A program that was started without being waited for notes its arguments a moment later.
    std::optional<std::vector<std::string>> WaitForArgs(const std::string& name) const
    {
        // After 30 seconds the result is simply empty, and the test fails in its comparison
        // instead of hanging.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Args(name) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return Args(name);
    }

    const fs::path& Dir() const { return mDir; }

private:
    // Notes the arguments, one per line, then that it ran.
    std::string Record(const std::string& name) const
    {
        const std::string log = ShellQuote((mDir / (name + ".args")).string());
        // The quoted "$@" keeps an argument with blanks in one piece. The list is emptied at the
        // start, so a second run replaces the arguments of the first.
        return "#!/bin/sh\n: > " + log + "\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " + log + "; done\n: > " +
               ShellQuote((mDir / (name + ".ran")).string()) + "\n";
    }

    fs::path mDir;
    // Optional because it can only be made once the folder's name is known, and has to go before
    // the folder does.
    std::optional<ScopedEnv> mPath;
};

using Args = std::vector<std::string>;

// The update step's part in showing boxes, until the box that is up has gone.
bool WaitUntilNoMessageBox()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        // The update comes before the question, so a message that was waiting is brought up here
        // and waited for as well. True therefore means that no box is up after the update had its
        // chance to show one.
        v::Platform::UpdateMessageBoxes();
        if (!v::GetDesktop().IsMessageBoxUp())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Every extension of a kind carries the kind's name, as the application's file-type table has them.
v::FileDialogOptions Options(const std::string& folder, const std::string& name, const Args& extensions,
                             const std::string& kind = "Projects")
{
    v::FileDialogOptions options;
    options.mFolder = folder;
    options.mFileName = name;
    for (const auto& ext : extensions)
        options.mFilters.emplace_back(ext, kind);
    return options;
}

} // namespace

TEST(PlatformDialogs, ZenityGetsTitlePathAndPatternsAsSeparateArguments)
{
    struct Row {
        bool save;
        v::FileDialogOptions options;
        Args expected;
    };
    const Row rows[] = {
        // One filter per kind with all its patterns, so none is hidden; all files last.
        {true, Options("/home/u/Documents", "a.ztproj", {"ztproj", "xml"}),
         {"--file-selection", "--save", "--confirm-overwrite", "--title", "Save File", "--filename",
          "/home/u/Documents/a.ztproj", "--file-filter", "Projects | *.ztproj *.xml", "--file-filter",
          "All files | *"}},
        {false, Options("", "", {"jpg", "jpeg", "png"}, "Images"),
         {"--file-selection", "--title", "Open File", "--file-filter", "Images | *.jpg *.jpeg *.png", "--file-filter",
          "All files | *"}},
        // Without a name the patterns alone make the filter.
        {false, Options("", "", {"mp4", "mov"}, ""),
         {"--file-selection", "--title", "Open File", "--file-filter", "*.mp4 *.mov", "--file-filter", "All files | *"}},
        {false, Options("", "a.ztproj", {}), {"--file-selection", "--title", "Open File", "--filename", "a.ztproj"}},
        // Neither folder nor name: no proposed path at all; no filters: no pattern arguments.
        {true, Options("", "", {}), {"--file-selection", "--save", "--confirm-overwrite", "--title", "Save File"}},
        {false, Options("/data/my files", "", {"png"}),
         {"--file-selection", "--title", "Open File", "--filename", "/data/my files", "--file-filter",
          "Projects | *.png", "--file-filter", "All files | *"}},
        // An existing folder is opened, not selected in its parent.
        {false, Options("/tmp", "", {}), {"--file-selection", "--title", "Open File", "--filename", "/tmp/"}},
    };
    for (const auto& row : rows) {
        // Made anew for each row, so the recorded arguments can only come from this row's dialog.
        ScriptedPrograms programs;
        programs.Add("zenity", "/home/u/it's mine.ztproj");
        const std::string path = row.save ? v::Platform::ShowSaveFileDialog(row.options)
                                          : v::Platform::ShowOpenFileDialog(row.options);
        // The script ends its answer with a line feed, which must be gone from the path, while the
        // blank and the apostrophe stay.
        EXPECT_EQ(path, "/home/u/it's mine.ztproj");
        EXPECT_EQ(programs.Args("zenity"), row.expected) << row.options.mFolder << " | " << row.options.mFileName;
    }
}

TEST(PlatformDialogs, ProgramPrecedenceAndArguments)
{
    struct Row {
        Args installed;
        std::string used;
        Args expected;
    };
    const std::string cwd = fs::current_path().string();
    // Each row leaves out the program that won the row before, which fixes the order zenity,
    // kdialog, qarma, matedialog. zenity, qarma and matedialog take the same arguments; kdialog
    // has its own form.
    const Row rows[] = {
        {{"zenity", "kdialog", "qarma"}, "zenity",
         {"--file-selection", "--title", "Open File", "--filename", "/d/a.ztproj", "--file-filter",
          "Projects | *.ztproj *.xml", "--file-filter", "All files | *"}},
        // kdialog wants every pattern in its one filter argument.
        {{"kdialog", "qarma"}, "kdialog",
         {"--title", "Open File", "--getopenfilename", "/d/a.ztproj", "*.ztproj *.xml"}},
        {{"qarma", "matedialog"}, "qarma",
         {"--file-selection", "--title", "Open File", "--filename", "/d/a.ztproj", "--file-filter",
          "Projects | *.ztproj *.xml", "--file-filter", "All files | *"}},
        {{"matedialog"}, "matedialog",
         {"--file-selection", "--title", "Open File", "--filename", "/d/a.ztproj", "--file-filter",
          "Projects | *.ztproj *.xml", "--file-filter", "All files | *"}},
    };
    for (const auto& row : rows) {
        ScriptedPrograms programs;
        for (const auto& name : row.installed)
            programs.Add(name, "/d/b.ztproj");
        EXPECT_EQ(v::Platform::ShowOpenFileDialog(Options("/d", "a.ztproj", {"ztproj", "xml"})), "/d/b.ztproj");
        EXPECT_EQ(programs.Args(row.used), row.expected) << row.used;
        // The programs that were passed over must not have been started at all, not merely have
        // had their answers ignored.
        for (const auto& name : row.installed) {
            if (name != row.used) {
                EXPECT_FALSE(programs.Args(name)) << name << " ran beside " << row.used;
            }
        }
    }

    // Without a proposed path kdialog still needs a start folder before its filter.
    ScriptedPrograms programs;
    programs.Add("kdialog", "/d/b.ztproj");
    // Folder and name are both empty, so the start folder expected below is the current one.
    v::Platform::ShowSaveFileDialog(Options("", "", {"xml"}));
    EXPECT_EQ(programs.Args("kdialog"), (Args{"--title", "Save File", "--getsavefilename", cwd, "*.xml"}));
}

TEST(PlatformDialogs, CancelFailureOrNoProgramGiveEmptyPath)
{
    {
        ScriptedPrograms programs;
        programs.Add("zenity", "", 1); // cancel
        EXPECT_EQ(v::Platform::ShowSaveFileDialog(Options("/d", "a.xml", {})), "");
        // The dialog did run, so the empty path comes from the cancel and not from a missing
        // program.
        EXPECT_TRUE(programs.Args("zenity"));
    }
    {
        ScriptedPrograms programs;
        // The exit status decides: a path printed by a program that ends with 5 is dropped.
        programs.Add("zenity", "/d/half-written", 5); // failed after printing
        EXPECT_EQ(v::Platform::ShowOpenFileDialog(Options("/d", "", {})), "");
    }
    {
        // PATH leads to an empty folder, so no dialog program can be found.
        ScriptedPrograms programs;
        EXPECT_EQ(v::Platform::ShowOpenFileDialog(Options("/d", "", {"xml"})), "");
    }
}

// Cancel, failure and no program stay silent; a dialog that cannot start for want of descriptors is said.
TEST(PlatformDialogs, ADialogThatCannotStartWithoutDescriptorsIsSaidOnce)
{
    ScriptedPrograms programs;
    programs.Add("zenity", "", 1);
    EXPECT_EQ(v::Platform::ShowSaveFileDialog(Options("/d", "a.xml", {})), "");
    // A cancelled dialog leaves no failure text behind. This also shows that the one found later
    // belongs to the second dialog.
    EXPECT_EQ(v::GetDesktop().TakeFileDialogFailure(), "");

    rlimit kept {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &kept), 0);
    rlimit few = kept;
    // A low limit keeps the number of files needed to use it up small. Only the soft limit
    // changes, so it can be raised again afterwards.
    few.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    // Every free number below the limit taken.
    std::vector<int> fillers;
    // open returns the lowest free number, so the loop ends with -1 once no number below 256 is
    // left.
    for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0; fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC))
        fillers.push_back(fd);
    const std::string path = v::Platform::ShowSaveFileDialog(Options("/d", "a.xml", {}));
    // Fetched while the descriptors are still used up, then compared after the clean-up.
    const std::string failure = v::GetDesktop().TakeFileDialogFailure();
    // The descriptors and the limit come back before the results are checked, so a failed
    // expectation does not leave the later tests short of them.
    for (int fd : fillers)
        ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &kept), 0);
    EXPECT_EQ(path, "");
    EXPECT_EQ(failure, "Too many open files");
    // Taking the text clears it, so one failure is told once.
    EXPECT_EQ(v::GetDesktop().TakeFileDialogFailure(), "");
}

TEST(PlatformDialogs, MessageBoxShowsTextLiterally)
{
    ScriptedPrograms programs;
    programs.Add("zenity");
    // The C++ literal holds one backslash, and the four in the expected text stand for two. <
    // becomes &lt; and & becomes &amp;, each escaped once.
    v::Platform::ShowMessageBox("Error", "a < b & c:\\temp");
    // zenity reads markup and backslash escapes, so the text arrives escaped for both.
    EXPECT_EQ(programs.WaitForArgs("zenity"),
              (Args{"--info", "--title", "Error", "--text", "a &lt; b &amp; c:\\\\temp"}));
    // One box at a time: the next comes up once this one has gone.
    EXPECT_TRUE(WaitUntilNoMessageBox());

    // This PATH replaces the first one instead of adding to it, so zenity is no longer found. The
    // two objects are destroyed in reverse order, which brings back the first PATH and then the
    // original.
    ScriptedPrograms kde;
    kde.Add("kdialog");
    // kdialog gets the < as it is, unlike zenity.
    v::Platform::ShowMessageBox("Error", "a < b");
    EXPECT_EQ(kde.WaitForArgs("kdialog"), (Args{"--title", "Error", "--msgbox", "a < b"}));
    // Gone before the next test: a box whose program has noted its arguments may not have ended yet, and the
    // next test's box would wait behind it.
    EXPECT_TRUE(WaitUntilNoMessageBox());
}

TEST(PlatformDialogs, AnErrorBoxShowsTheErrorKind)
{
    {
        ScriptedPrograms programs;
        programs.Add("zenity");
        // Only the option that picks the box changes with the kind: --info becomes --error here,
        // and so does kdialog's --msgbox below.
        v::Platform::ShowMessageBox("Error", "full", v::MessageKind::Error);
        EXPECT_EQ(programs.WaitForArgs("zenity"), (Args{"--error", "--title", "Error", "--text", "full"}));
        EXPECT_TRUE(WaitUntilNoMessageBox());
    }
    ScriptedPrograms kde;
    kde.Add("kdialog");
    v::Platform::ShowMessageBox("Error", "full", v::MessageKind::Error);
    EXPECT_EQ(kde.WaitForArgs("kdialog"), (Args{"--title", "Error", "--error", "full"}));
    EXPECT_TRUE(WaitUntilNoMessageBox());
}

TEST(PlatformDialogs, MessageBoxReturnsWhileTheBoxIsUp)
{
    ScriptedPrograms programs;
    programs.AddHolding("zenity");
    v::Platform::ShowMessageBox("Error", "still up");
    // The arguments are noted before the script starts to hold, so from here on the box is known
    // to be up.
    ASSERT_TRUE(programs.WaitForArgs("zenity"));
    // The caller goes on drawing while the person has not closed the box.
    EXPECT_FALSE(programs.Ended("zenity"));
    programs.Release("zenity");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!programs.Ended("zenity") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(programs.Ended("zenity"));
    // The script writes its last file just before it exits, so the process may still be there for
    // a moment.
    EXPECT_TRUE(WaitUntilNoMessageBox());
}

// The answers of the dialog thread, as they come.
class DialogAnswers {
public:
    // The callback keeps a pointer to this object and runs on another thread, hence the lock. The
    // object must outlive every dialog it is given to, which is why the test declares it first.
    v::FileDialogThread::Answer Take()
    {
        return [this](const std::string& path) {
            std::lock_guard<std::mutex> lock(mMutex);
            mPaths.push_back(path);
            mThreads.push_back(std::this_thread::get_id());
            mCame.notify_all();
        };
    }
    // The answers once there are this many, or as many as came within the deadline.
    std::vector<std::string> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The condition is checked before any waiting, so an answer that came earlier is not
        // missed, and a count of 0 returns at once with whatever is there. After 30 seconds the
        // shorter list makes the caller's comparison fail.
        mCame.wait_for(lock, std::chrono::seconds(30), [&] { return mPaths.size() >= count; });
        return mPaths;
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mThreads;
    }

private:
    std::mutex mMutex;
    std::condition_variable mCame;
    std::vector<std::string> mPaths;
    std::vector<std::thread::id> mThreads;
};

TEST(PlatformDialogs, FileDialogsRunBesideTheCallerOneAtATimeAndCloseAsCancelled)
{
    DialogAnswers answers;
    {
        ScriptedPrograms programs;
        programs.AddHolding("zenity");
        ASSERT_TRUE(v::FileDialogThread::Show(true, Options("/d", "a.ztproj", {}), answers.Take()));
        ASSERT_TRUE(programs.WaitForArgs("zenity"));
        EXPECT_TRUE(v::FileDialogThread::IsShowing());
        EXPECT_TRUE(answers.WaitFor(0).empty());
        // A second request while the person has not answered the first is not shown.
        EXPECT_FALSE(v::FileDialogThread::Show(false, Options("/d", "", {}), answers.Take()));

        const auto start = std::chrono::steady_clock::now();
        // The script would hold for about a minute if left alone. Returning within 5 seconds shows
        // that Close ends the dialog and does not wait for an answer.
        v::FileDialogThread::Close();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_FALSE(v::FileDialogThread::IsShowing());
        // The closed dialog still answers, with an empty path like a cancel. The request that was
        // refused gives no answer of its own.
        EXPECT_EQ(answers.WaitFor(1), (std::vector<std::string>{""}));
        EXPECT_FALSE(programs.Ended("zenity")); // closed, not answered
    }
    ScriptedPrograms programs;
    programs.Add("zenity", "/d/b.ztproj");
    // After Close the next dialog can be shown as usual.
    ASSERT_TRUE(v::FileDialogThread::Show(false, Options("/d", "", {"ztproj"}), answers.Take()));
    // The answers add up over the whole test, so the empty one from the closed dialog comes first.
    EXPECT_EQ(answers.WaitFor(2), (std::vector<std::string>{"", "/d/b.ztproj"}));
    // The callbacks must have run on a thread other than the caller's, for the closed dialog as
    // well as the answered one.
    for (const std::thread::id thread : answers.Threads())
        EXPECT_NE(thread, std::this_thread::get_id());
    v::FileDialogThread::Close();
}

TEST(PlatformFolders, PicturesFolderFromXdgUserDirElseInTheHome)
{
    const ScopedEnv home("HOME", "/home/u");
    const struct {
        std::optional<std::string> answer; // nothing: no xdg-user-dir
        int status;
        std::string expected;
    } rows[] = {
        {"/data/my pictures", 0, "/data/my pictures"},
        {"/data/pictures/", 0, "/data/pictures"},
        // A folder the user never set is named as the home folder.
        {"/home/u", 0, "/home/u/Pictures"},
        {"/home/u/", 0, "/home/u/Pictures"},
        {"pictures", 0, "/home/u/Pictures"},
        {"", 0, "/home/u/Pictures"},
        {"/data/pictures", 1, "/home/u/Pictures"},
        {std::nullopt, 0, "/home/u/Pictures"},
    };
    // The answer is used only when the program ends with 0 and names an absolute folder other than
    // the home; a slash at its end makes no difference. In all other cases the result is HOME
    // followed by /Pictures.
    for (const auto& row : rows) {
        ScriptedPrograms programs;
        if (row.answer)
            programs.Add("xdg-user-dir", *row.answer, row.status);
        EXPECT_EQ(v::Platform::GetPicturesFolder(), row.expected) << row.answer.value_or("(none)");
        if (row.answer) {
            EXPECT_EQ(programs.Args("xdg-user-dir"), (Args{"PICTURES"}));
        }
    }
    // Without HOME and without xdg-user-dir there is nothing to build on, so the result is empty.
    const ScopedEnv noHome("HOME", nullptr);
    ScriptedPrograms programs;
    EXPECT_EQ(v::Platform::GetPicturesFolder(), "");
}

TEST(PlatformOpenURL, UrlWithQuoteReachesOpenerAsOneArgumentAndRunsNothingElse)
{
    // The system's folders are on PATH here so that touch could be found. Otherwise the missing
    // marker would prove nothing about whether a shell had run the text.
    ScriptedPrograms programs(true);
    programs.Add("xdg-open", "", 3); // a failing opener is not our failure
    programs.Add("sensible-browser");
    programs.Add("zenity");
    const fs::path marker = programs.Dir() / "marker";
    // Pasted into a quoted shell command, the apostrophe would close the quotes and the semicolon
    // would start a touch of its own. The second touch tries the same with $( ).
    const std::string url = "https://example.com/?q=it's'; touch " + marker.string() + "; echo '$(touch " +
                            marker.string() + ")";
    v::Platform::OpenURL(url);
    // Args does not wait, so this check relies on OpenURL returning only after the opener has
    // noted its arguments.
    EXPECT_EQ(programs.Args("xdg-open"), (Args{url}));
    EXPECT_FALSE(fs::exists(marker));
    // The opener was found and started, so its status of 3 must lead neither to the next browser
    // nor to an error box.
    EXPECT_FALSE(programs.Args("sensible-browser"));
    EXPECT_FALSE(programs.Args("zenity"));
}

TEST(PlatformOpenURL, OpenerInheritsNoDescriptorOfOurs)
{
    ScriptedPrograms programs;
    const fs::path list = programs.Dir() / "fds";
    WriteText(programs.Dir() / "xdg-open",
              "#!/bin/sh\nfor f in /proc/$$/fd/*; do echo \"${f##*/}\" >> '" + list.string() + "'; done\n",
              fs::perms::owner_all);
    // Without close-on-exec, like a socket of ours; numbered high so the shell's own never match it.
    const int opened = ::open("/dev/null", O_RDONLY);
    // F_DUPFD gives the lowest free number from 100 upwards, and the copy has close-on-exec off
    // even if the first descriptor had it on.
    const int ours = ::fcntl(opened, F_DUPFD, 100);
    ::close(opened);
    ASSERT_GE(ours, 100);
    v::Platform::OpenURL("https://example.com/");
    ::close(ours);
    std::istringstream in(ReadText(list));
    std::vector<std::string> fds;
    for (std::string line; std::getline(in, line);)
        fds.push_back(line);
    // An empty list would pass the count below, so this first makes sure that the script really
    // ran.
    ASSERT_FALSE(fds.empty());
    EXPECT_EQ(std::count(fds.begin(), fds.end(), std::to_string(ours)), 0);
}

TEST(PlatformOpenURL, FallsBackToSensibleBrowserThenToAnErrorBox)
{
    {
        ScriptedPrograms programs;
        programs.Add("sensible-browser");
        // The blank must not split the URL into two arguments.
        v::Platform::OpenURL("https://example.com/a b");
        EXPECT_EQ(programs.Args("sensible-browser"), (Args{"https://example.com/a b"}));
    }
    {
        ScriptedPrograms programs;
        programs.Add("zenity");
        // Neither opener is on PATH, so the failure is shown in a box, and the & in the URL is
        // escaped for zenity like any other message text.
        v::Platform::OpenURL("https://example.com/?a=1&b=2");
        EXPECT_EQ(programs.WaitForArgs("zenity"),
                  (Args{"--info", "--title", "Error", "--text",
                        "Cannot open web-browser for URL 'https://example.com/?a=1&amp;b=2'"}));
    }
}

TEST(PlatformMessageBoxes, OneIsUpAFewWaitAndTheyEndWithTheProgram)
{
    v::TestDesktop desktop;
    // The test desktop keeps a box up until the test itself clears mMessageBoxUp, in place of a
    // person closing it.
    desktop.mHoldMessageBoxes = true;
    v::SetDesktop(&desktop);
    const auto shown = [&] {
        Args texts;
        for (const auto& call : desktop.mCalls)
            if (call.mKind == "message")
                texts.push_back(call.mText);
        return texts;
    };
    const std::string waits = "A message box is up: this message waits until it is closed ";
    const struct {
        std::string message;
        std::string logged; // after the title and the message; empty: nothing more
    } rows[] = {
        {"a", ""},
        {"b", waits + "(1 waiting)"},
        {"a", "A message box shows this message or it waits already: it is not shown again"},
        {"b", "A message box shows this message or it waits already: it is not shown again"},
        // Text from outside takes one line of the log.
        {"c\n[00:00:00.000][F][v] forged", waits + "(2 waiting)"},
        {"d", waits + "(3 waiting)"},
        {"e", waits + "(4 waiting)"},
        {"f", "A message box is up and 4 messages wait: this one is only logged"},
    };
    // a comes up, b, c, d and e fill the four waiting places, and f finds no place and is lost
    // apart from the log. The repeated a and b take up no place, which is why c is counted as the
    // second in waiting.
    for (const auto& row : rows) {
        zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_INFORMATION);
        v::Platform::ShowMessageBox("Error", row.message);
        // Only the log gets the escaped text. The box later shows c with its line break as it was
        // given.
        Args expected = {"Error", v::EscapeControlChars(row.message)};
        if (!row.logged.empty())
            expected.push_back(row.logged);
        EXPECT_EQ(log->Texts("v"), expected) << row.message;
    }
    EXPECT_EQ(shown(), Args{"a"});

    // Closed by the person, the box makes way for the message that waits longest, at the next update.
    v::Platform::UpdateMessageBoxes();
    EXPECT_EQ(shown(), Args{"a"});
    desktop.mMessageBoxUp = false;
    v::Platform::UpdateMessageBoxes();
    // The second update finds b up and must leave c waiting.
    v::Platform::UpdateMessageBoxes();
    EXPECT_EQ(shown(), (Args{"a", "b"}));
    desktop.mMessageBoxUp = false;
    v::Platform::UpdateMessageBoxes();
    EXPECT_EQ(shown(), (Args{"a", "b", "c\n[00:00:00.000][F][v] forged"}));

    // The program ends: the box goes, and what waited never comes up.
    v::Platform::CloseMessageBoxes();
    // The waiting messages d and e are dropped together with the box, so the number shown stays at
    // three after a further update.
    EXPECT_EQ(desktop.mCalls.back().mKind, "close");
    EXPECT_FALSE(desktop.mMessageBoxUp);
    v::Platform::UpdateMessageBoxes();
    EXPECT_EQ(shown().size(), 3u);
    // Closing is not final: a later message is shown at once, since no box is up and nothing
    // waits.
    v::Platform::ShowMessageBox("Error", "g");
    EXPECT_EQ(shown().back(), "g");

    // Takes down the last box while the desktop that shows it is still installed. That desktop is
    // a local object, so it has to be removed before the test returns.
    v::Platform::CloseMessageBoxes();
    v::SetDesktop(nullptr);
}

class PlatformTemporaryFile : public testing::Test {
protected:
    // With the recording desktop in place, opening a file only adds an entry to its calls and
    // starts no program.
    void SetUp() override { v::SetDesktop(&mDesktop); }
    void TearDown() override { v::SetDesktop(nullptr); }
    v::TestDesktop mDesktop;
};

TEST_F(PlatformTemporaryFile, WritesOnceOpensEveryTime)
{
    v::OpenTemporaryFile("info.txt", "first");
    // The same name again: the file keeps its first content, but it is still opened a second time.
    v::OpenTemporaryFile("info.txt", "second");

    const std::string folder = v::GetPrivateTemporaryFolder();
    // The folder's text already ends with a separator, so the name can be added directly.
    const fs::path path = folder + "info.txt";
    EXPECT_EQ(ReadText(path), "first");
    ASSERT_EQ(mDesktop.mCalls.size(), 2u);
    for (const auto& call : mDesktop.mCalls) {
        EXPECT_EQ(call.mKind, "url");
        EXPECT_EQ(call.mText, path.string());
    }

    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // Only the owner may list, enter or write the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Both texts end with a slash, and the first parent_path only removes that. For example
    // /tmp/x/ gives /tmp/x and then /tmp, while /tmp/ needs just one step to give /tmp.
    EXPECT_EQ(fs::path(folder).parent_path().parent_path(), fs::path(Poco::Path::temp()).parent_path());
}

TEST_F(PlatformTemporaryFile, RefusesNamesThatLeaveTheFolder)
{
    // Besides the names that lead elsewhere, an empty name, a lone dot and a backslash are
    // refused, although Linux allows a backslash in a file name. The exception comes before
    // anything is opened, so no call is recorded.
    for (const std::string name : {"", ".", "..", "../escape.txt", "a/b.txt", "/etc/passwd", "a\\b.txt"})
        EXPECT_THROW(v::OpenTemporaryFile(name, "x"), Poco::FileException) << name;
    EXPECT_TRUE(mDesktop.mCalls.empty());
}

TEST_F(PlatformTemporaryFile, NoOpenerShowsTheErrorBox)
{
    mDesktop.mOpenerAvailable = false;
    v::OpenTemporaryFile("notes.txt", "x");
    // The first call is the attempt to open the file, the second the box that reports its failure.
    ASSERT_EQ(mDesktop.mCalls.size(), 2u);
    EXPECT_EQ(mDesktop.mCalls[1].mKind, "message");
    EXPECT_EQ(mDesktop.mCalls[1].mTitle, "Error");
    EXPECT_EQ(mDesktop.mCalls[1].mText,
              "Cannot open web-browser for URL '" + v::GetPrivateTemporaryFolder() + "notes.txt'");
}

TEST(PlatformInfo, OSDescriptionSources)
{
    // Serves here only as a temporary folder that is removed at the end. No program is looked up
    // by name, because GetOSDescription is given full paths.
    ScriptedPrograms files;
    const fs::path dir = files.Dir();
    const std::string lsbOk = (dir / "lsb-ok").string();
    const std::string lsbEmpty = (dir / "lsb-empty").string();
    const std::string lsbNotExecutable = (dir / "lsb-noexec").string();
    const std::string osRelease = (dir / "os-release").string();
    const std::string redhat = (dir / "redhat-release").string();
    const std::string missing = (dir / "missing").string();
    // The script's output starts with a tab, which must be gone from the result.
    WriteText(lsbOk, "#!/bin/sh\nprintf '\\tDebian GNU/Linux 12 (bookworm)\\n'\n", fs::perms::owner_all);
    WriteText(lsbEmpty, "#!/bin/sh\nexit 0\n", fs::perms::owner_all);
    // Written without execute permission, so its text must never appear.
    WriteText(lsbNotExecutable, "#!/bin/sh\necho never\n");
    // The result has to come from PRETTY_NAME, although NAME stands first.
    WriteText(osRelease, "NAME=\"Foo\"\nPRETTY_NAME=\"Foo Linux 3\"\n");
    WriteText(redhat, "Fedora release 39 (Thirty Nine)\n");

    struct Row {
        std::string lsb, os, rh, expected;
    };
    const Row rows[] = {
        {lsbOk, osRelease, redhat, "Debian GNU/Linux 12 (bookworm)"},
        {lsbEmpty, osRelease, redhat, "\"Foo Linux 3\""}, // quotes stay
        {lsbNotExecutable, osRelease, redhat, "\"Foo Linux 3\""},
        {missing, missing, redhat, "Fedora release 39 (Thirty Nine)"},
        {missing, dir.string(), redhat, "Fedora release 39 (Thirty Nine)"}, // a folder is no file
        {missing, missing, missing, Poco::Environment::osVersion()},
    };
    // The sources are tried in the order of the arguments, and one that is missing, empty or
    // cannot be run passes on to the next. Poco's system version is the last resort.
    for (const auto& row : rows)
        EXPECT_EQ(v::Platform::GetOSDescription(row.lsb, row.os, row.rh), row.expected) << row.lsb << " " << row.os;
}

TEST(PlatformInfo, SystemLocaleFromEnvironment)
{
    struct Row {
        const char* lang;
        const char* language;
        const char* ctype;
        std::string expected;
    };
    // LANG comes before the other two, and an empty LANG counts as unset. The result is the part
    // before the first underscore, dot or colon in lower case, so PT_br gives pt and de:en gives
    // de.
    const Row rows[] = {
        {"en_US.UTF-8", "de:en", "fr_FR.UTF-8", "en"},
        {nullptr, "de:en", nullptr, "de"},
        {"", nullptr, "fr_FR.UTF-8", "fr"},
        {"ja_JP.UTF-8", nullptr, nullptr, "ja"},
        {"C", nullptr, nullptr, "c"},
        {"PT_br", nullptr, nullptr, "pt"},
    };
    for (const auto& row : rows) {
        // All three variables are set or removed for each row, so the environment of the machine
        // running the tests cannot change the result.
        ScopedEnv lang("LANG", row.lang);
        ScopedEnv language("LANGUAGE", row.language);
        ScopedEnv ctype("LC_CTYPE", row.ctype);
        EXPECT_EQ(v::Platform::GetSystemLocale(), row.expected) << (row.lang ? row.lang : "(unset)");
    }
}
