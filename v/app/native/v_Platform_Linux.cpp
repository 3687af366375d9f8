#include "v/app/native/v_Platform_Linux.h"

#include "v/core/logging/v_Log.h"

#include <Poco/Format.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace v {

namespace {

Poco::Logger& Log()
{
    return GetLogger("v");
}

enum class DialogKind { None, Zenity, KDialog };

// zenity's clones take its arguments.
DialogKind FindDialogProgram(std::string& path)
{
    const std::pair<const char*, DialogKind> programs[] = {
        {"zenity", DialogKind::Zenity},
        {"kdialog", DialogKind::KDialog},
        {"qarma", DialogKind::Zenity},
        {"matedialog", DialogKind::Zenity},
    };
    for (const auto& [name, kind] : programs) {
        path = FindProgram(name);
        if (!path.empty())
            return kind;
    }
    Log().warning("No dialog program found (zenity, kdialog, qarma, matedialog)");
    return DialogKind::None;
}

// zenity reads its text as markup with backslash escapes; the message is shown as it is.
std::string EscapeZenityText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

// zenity opens a path without a final slash in its parent folder, with the folder selected.
std::string AsFolderWhenFolder(const std::string& path)
{
    struct stat st {};
    if (path.back() != '/' && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return path + "/";
    return path;
}

std::string CurrentFolder()
{
    char buffer[4096];
    return ::getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string("/");
}

} // namespace

namespace {

// Starts the program with standard input and error on /dev/null and standard output on outputFd (kept
// as it is when that is -1); the process id, or -1 when it could not be started.
pid_t Spawn(const std::vector<std::string>& argv, int outputFd)
{
    if (argv.empty() || argv[0].empty())
        return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Our sockets and files stay ours: a browser started by the opener must not keep them open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        errno = error;
    return error == 0 ? pid : -1;
}

int WaitForExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Why the last program of this thread could not be started (an errno), 0 when it was.
thread_local int tStartError = 0;
// Why the last file dialog of this thread could not be shown, until taken.
thread_local std::string tDialogFailure;

// RunProgram, telling watch the process id once the program runs and -1 before it is reaped.
int RunWatched(const std::vector<std::string>& argv, std::string* output, const std::function<void(pid_t)>& watch)
{
    tStartError = 0;
    int pipeFds[2] = {-1, -1};
    if (output && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        tStartError = errno;
        return -1;
    }
    const pid_t pid = Spawn(argv, output ? pipeFds[1] : -1);
    const int spawnError = errno;
    if (output)
        ::close(pipeFds[1]);
    if (pid < 0) {
        tStartError = spawnError != 0 ? spawnError : ENOENT;
        if (output)
            ::close(pipeFds[0]);
        return -1;
    }
    if (watch)
        watch(pid);

    if (output) {
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            output->append(buffer, static_cast<size_t>(n));
        }
        ::close(pipeFds[0]);
    }
    if (watch)
        watch(-1);
    return WaitForExit(pid);
}

} // namespace

int RunProgram(const std::vector<std::string>& argv, std::string* output)
{
    return RunWatched(argv, output, {});
}

std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos)
        return {};
    const std::string dirs(path);
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        // An empty entry would mean the working folder, which is no place to pick programs from.
        if (end > start) {
            const std::string candidate = dirs.substr(start, end - start) + "/" + name;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

void PdrDesktop::ShowMessageBox(const std::string& title, const std::string& message, MessageKind kind)
{
    // The box runs beside the program: frames keep coming and a stop signal still ends the program.
    const bool error = kind == MessageKind::Error;
    std::string program;
    std::vector<std::string> argv;
    switch (FindDialogProgram(program)) {
    case DialogKind::Zenity:
        argv = {program, error ? "--error" : "--info", "--title", title, "--text", EscapeZenityText(message)};
        break;
    case DialogKind::KDialog:
        argv = {program, "--title", title, error ? "--error" : "--msgbox", message};
        break;
    case DialogKind::None:
        return;
    }
    std::lock_guard<std::mutex> lock(mBoxMutex);
    // One box at a time, whoever asks.
    EndBox();
    mBoxPid = Spawn(argv, -1);
}

std::string PdrDesktop::ShowFileDialog(bool save, const std::string& title, const std::string& defaultPath,
                                       const std::string& filterName, const std::vector<std::string>& patterns)
{
    std::string filter;
    for (const auto& pattern : patterns)
        filter += (filter.empty() ? "" : " ") + pattern;
    std::string program;
    std::vector<std::string> argv;
    switch (FindDialogProgram(program)) {
    case DialogKind::Zenity:
        argv = {program, "--file-selection"};
        if (save)
            argv.insert(argv.end(), {"--save", "--confirm-overwrite"});
        argv.insert(argv.end(), {"--title", title});
        if (!defaultPath.empty())
            argv.insert(argv.end(), {"--filename", AsFolderWhenFolder(defaultPath)});
        // One filter holds every pattern, so no kind of file hides behind the drop-down; all files come last.
        if (!filter.empty())
            argv.insert(argv.end(), {"--file-filter", (filterName.empty() ? "" : filterName + " | ") + filter,
                                     "--file-filter", "All files | *"});
        break;
    case DialogKind::KDialog: {
        argv = {program, "--title", title, save ? "--getsavefilename" : "--getopenfilename"};
        // kdialog takes the filter only after a start path, and all patterns in one argument.
        if (!defaultPath.empty() || !patterns.empty())
            argv.push_back(defaultPath.empty() ? CurrentFolder() : defaultPath);
        if (!filter.empty())
            argv.push_back(filter);
        break;
    }
    case DialogKind::None:
        return {};
    }

    std::string output;
    tDialogFailure.clear();
    const int status = RunWatched(argv, &output, [this](pid_t pid) {
        std::lock_guard<std::mutex> lock(mDialogMutex);
        mDialogPid = pid;
        mCloseAsks = 0;
    });
    if (status != 0) {
        if (tStartError != 0) {
            tDialogFailure = std::strerror(tStartError);
            Log().error("Cannot start the dialog program '%s': %s", program, tDialogFailure);
        } else {
            Log().debug("Dialog closed without a path (status %d)", status);
        }
        return {};
    }
    if (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

std::string PdrDesktop::TakeFileDialogFailure()
{
    return std::exchange(tDialogFailure, std::string());
}

void PdrDesktop::CloseFileDialog()
{
    std::lock_guard<std::mutex> lock(mDialogMutex);
    if (mDialogPid <= 0)
        return;
    // The program gets a few asks to end by itself before it is killed.
    const int ask = mCloseAsks++;
    if (ask == 0)
        ::kill(mDialogPid, SIGTERM);
    else if (ask >= 4)
        ::kill(mDialogPid, SIGKILL);
}

bool PdrDesktop::IsMessageBoxUp()
{
    std::lock_guard<std::mutex> lock(mBoxMutex);
    if (mBoxPid <= 0)
        return false;
    if (::waitpid(mBoxPid, nullptr, WNOHANG) == 0)
        return true;
    mBoxPid = -1;
    return false;
}

void PdrDesktop::CloseMessageBox()
{
    std::lock_guard<std::mutex> lock(mBoxMutex);
    EndBox();
}

void PdrDesktop::EndBox()
{
    if (mBoxPid <= 0)
        return;
    // A stop must end the program within its time: each ask gets a tenth of a second.
    for (int signal : {SIGTERM, SIGKILL}) {
        ::kill(mBoxPid, signal);
        for (int i = 0; i < 20; ++i) {
            if (::waitpid(mBoxPid, nullptr, WNOHANG) != 0) {
                mBoxPid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    Log().warning(Poco::format("The message box's program %d did not end", static_cast<int>(mBoxPid)));
    mBoxPid = -1;
}

bool PdrDesktop::OpenURL(const std::string& url)
{
    for (const char* opener : {"xdg-open", "sensible-browser"}) {
        const int status = RunProgram({opener, url});
        if (status >= 0) {
            if (status != 0)
                Log().debug("%s ended with status %d", std::string(opener), status);
            return true;
        }
    }
    return false;
}

} // namespace v
