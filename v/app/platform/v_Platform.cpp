/*
 * Provides the Linux side of the platform services: system facts, message boxes, file dialogs,
 * opening of URLs and temporary files. Whatever the user sees goes through GetDesktop, which gives
 * the desktop set by SetDesktop or else a PdrDesktop. Message boxes share one locked state:
 * ShowMessageBox shows a message or queues it, and UpdateMessageBoxes must be called repeatedly to
 * bring up the next one after a box is closed. OpenTemporaryFile writes into a private folder and
 * hands the path to OpenURL, which reports a failure in a message box.
 */
#include "v/app/platform/v_Platform.h"

#include "v/app/native/v_Platform_Linux.h"
#include "v/core/logging/v_Log.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/core/text/v_Text.h"
#include "v/core/files/v_Util.h"

#include <Poco/AutoPtr.h>
#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <locale>
#include <mutex>
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace v {

namespace {

Desktop* sDesktop = nullptr;

Poco::Logger& Log()
{
    return GetLogger("v");
}

// For " ab\n" the first kept character is at 1 and the last at 2, which gives a length of 2. Text
// of nothing but blanks returns early, so the second search always finds something.
std::string Trim(const std::string& text)
{
    static const char* const kSpace = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// stat follows symbolic links, so a link to a regular file passes, while a folder or a missing
// path does not.
bool IsRegularFile(const std::string& path, int accessMode)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), accessMode) == 0;
}

std::string DefaultDialogPath(const FileDialogOptions& options)
{
    if (options.mFileName.empty())
        return options.mFolder;
    return JoinPath(options.mFolder, options.mFileName);
}

// The desktop takes a single name for all patterns, so the first one that is not empty stands for
// the whole list.
std::string DialogFilterName(const FileDialogOptions& options)
{
    for (const auto& filter : options.mFilters)
        if (!filter.second.empty())
            return filter.second;
    return {};
}

// Filters carry the extension without its dot: "png" becomes "*.png".
std::vector<std::string> DialogPatterns(const FileDialogOptions& options)
{
    std::vector<std::string> patterns;
    patterns.reserve(options.mFilters.size());
    for (const auto& filter : options.mFilters)
        patterns.push_back("*." + filter.first);
    return patterns;
}

struct Message {
    std::string title;
    std::string text;
    MessageKind kind = MessageKind::Information;
    // Title, text and kind must all match for a message to count as a repeat in ShowMessageBox.
    bool operator==(const Message&) const = default;
};

// The box the desktop shows and the messages that wait for it.
struct MessageBoxes {
    std::mutex mutex;
    // Set by Show and cleared once the desktop reports its box closed, or by CloseMessageBoxes.
    // The shown message has a meaning only while this is true.
    bool up = false;
    Message shown;
    std::deque<Message> waiting;
};

MessageBoxes& Boxes()
{
    // Never destroyed: a box may be closed while the process ends.
    static MessageBoxes* boxes = new MessageBoxes();
    return *boxes;
}

// Texts from outside (a forwarded path in a file's error) take one line each.
void LogMessage(const Message& message)
{
    Log().information(EscapeControlChars(message.title));
    Log().information(EscapeControlChars(message.text));
}

// With the boxes' lock held and no box up.
void Show(MessageBoxes& boxes, Message message)
{
    boxes.shown = std::move(message);
    // Set even if the desktop could show nothing; the next ShowNextMessage asks the desktop and
    // clears it.
    boxes.up = true;
    GetDesktop().ShowMessageBox(boxes.shown.title, boxes.shown.text, boxes.shown.kind);
}

// With the boxes' lock held: once the box is closed, the message that waits longest is shown.
void ShowNextMessage(MessageBoxes& boxes)
{
    if (boxes.up && !GetDesktop().IsMessageBoxUp())
        boxes.up = false;
    if (boxes.up || boxes.waiting.empty())
        return;
    Message next = std::move(boxes.waiting.front());
    boxes.waiting.pop_front();
    Show(boxes, std::move(next));
}

} // namespace

void SetDesktop(Desktop* desktop)
{
    // The pointer is kept without ownership and must stay valid while it is set; null brings back
    // the real desktop. It is not locked, so no other thread may be in GetDesktop during the
    // change.
    sDesktop = desktop;
}

Desktop& GetDesktop()
{
    // Never destroyed: a forced end closes the box while exit() may be tearing down.
    static PdrDesktop* real = new PdrDesktop();
    return sDesktop ? *sDesktop : *real;
}

std::string Platform::GetPlatformName()
{
    return "Linux";
}

int Platform::GetArchitectureBits()
{
    // Tells the width of this build, 8 * 8 = 64 with eight-byte pointers, whereas GetArchitecture
    // asks the operating system.
    return static_cast<int>(sizeof(void*) * 8);
}

std::string Platform::GetArchitecture()
{
    return Poco::Environment::osArchitecture();
}

std::string Platform::GetOSDescription()
{
    return GetOSDescription("/usr/bin/lsb_release", "/etc/os-release", "/etc/redhat-release");
}

// Tries the sources in order and moves on while the description is still empty after trimming. A
// source that throws counts as empty, so an unreadable file doesn't stop the search. The system
// version is the last resort before "Unknown".
std::string Platform::GetOSDescription(const std::string& lsbRelease, const std::string& osRelease,
                                       const std::string& redhatRelease)
{
    std::string description;
    if (IsRegularFile(lsbRelease, X_OK)) {
        try {
            std::string output;
            // Any exit status is accepted as long as the program started; if it printed only
            // blanks, the next source is tried.
            if (RunProgram({lsbRelease, "-d", "-s"}, &output) >= 0)
                description = Trim(output);
        } catch (const std::exception&) {
            description.clear();
        }
    }
    if (description.empty() && IsRegularFile(osRelease, R_OK)) {
        try {
            Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> file(
                new Poco::Util::PropertyFileConfiguration(osRelease));
            description = Trim(file->getString("PRETTY_NAME", ""));
        } catch (const std::exception&) {
            description.clear();
        }
    }
    if (description.empty() && IsRegularFile(redhatRelease, R_OK)) {
        try {
            description = Trim(ReadFileText(redhatRelease));
        } catch (const std::exception&) {
            description.clear();
        }
    }
    if (description.empty())
        description = Trim(Poco::Environment::osVersion());
    return description.empty() ? "Unknown" : description;
}

std::string Platform::GetSystemLocale()
{
    std::string value;
    // The first variable that is not empty wins, and the C++ runtime's own locale is asked only
    // when all three are empty.
    for (const char* name : {"LANG", "LANGUAGE", "LC_CTYPE"}) {
        try {
            value = Poco::Environment::get(name, "");
        } catch (const Poco::Exception&) {
            value.clear();
        }
        if (!value.empty())
            break;
    }
    if (value.empty()) {
        // The C++ runtime rejects locale settings it has no data for; the language stays unknown then.
        try {
            value = std::locale("").name();
        } catch (const std::exception&) {
            value.clear();
        }
    }
    // Keeps the language part: "de_DE.UTF-8" becomes "de". A shorter value such as "C" passes
    // whole and ends as "c", and an empty one stays empty.
    value = value.substr(0, 2);
    for (char& c : value)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return value;
}

std::string Platform::GetPicturesFolder()
{
    const auto withoutSlash = [](std::string path) {
        // Both paths lose their final slashes, so "/home/u/" and "/home/u" compare as equal below.
        // The size test keeps a lone "/" intact.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    };
    const char* homeVariable = std::getenv("HOME");
    const std::string home = withoutSlash(homeVariable ? Trim(homeVariable) : std::string());
    std::string output;
    std::string folder;
    // When the program is missing or fails, folder stays empty and the default under the home
    // folder is used.
    if (RunProgram({"xdg-user-dir", "PICTURES"}, &output) == 0)
        folder = withoutSlash(Trim(output));
    // For a folder the user never set, xdg-user-dir names the home folder itself: no place for pictures.
    if (!folder.empty() && folder.front() == '/' && folder != home)
        return folder;
    // Empty when HOME is unset or blank, so callers must be ready for no folder at all.
    return home.empty() ? std::string() : JoinPath(home, "Pictures");
}

void Platform::ShowMessageBox(const std::string& title, const std::string& message, MessageKind kind)
{
    Message next{title, message, kind};
    // Logged before anything is decided, so a message that is dropped below can still be read in
    // the log.
    LogMessage(next);
    MessageBoxes& boxes = Boxes();
    std::lock_guard<std::mutex> lock(boxes.mutex);
    // Gives a closed box's place to the longest waiting message first, so a new one can't overtake
    // it. If A was just closed and B waits, a call with C shows B and queues C.
    ShowNextMessage(boxes);
    // No box up at this point means that nothing waits either.
    if (!boxes.up) {
        Show(boxes, std::move(next));
    } else if (boxes.shown == next ||
               std::find(boxes.waiting.begin(), boxes.waiting.end(), next) != boxes.waiting.end()) {
        Log().information("A message box shows this message or it waits already: it is not shown again");
    } else if (boxes.waiting.size() >= kMaxWaitingMessages) {
        Log().information(Poco::format("A message box is up and %z messages wait: this one is only logged",
                                       boxes.waiting.size()));
    } else {
        boxes.waiting.push_back(std::move(next));
        Log().information(Poco::format("A message box is up: this message waits until it is closed (%z waiting)",
                                       boxes.waiting.size()));
    }
}

void Platform::UpdateMessageBoxes()
{
    MessageBoxes& boxes = Boxes();
    std::lock_guard<std::mutex> lock(boxes.mutex);
    // Messages wait only while a box is counted as up, so without one there is nothing to move on.
    if (boxes.up)
        ShowNextMessage(boxes);
}

void Platform::CloseMessageBoxes()
{
    MessageBoxes& boxes = Boxes();
    // A forced end comes from another thread while the main thread may be anywhere: the box is ended even
    // when the lock cannot be had.
    std::unique_lock<std::mutex> lock(boxes.mutex, std::try_to_lock);
    if (lock.owns_lock()) {
        boxes.waiting.clear();
        boxes.up = false;
    }
    GetDesktop().CloseMessageBox();
}

// Brings the threads of this process back to normal scheduling, going through the thread ids that
// Linux lists as folder names. Threads under real-time policies and those with a negative nice
// value are left as they are.
void Platform::RestoreThreadPriorities()
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return;
    while (const dirent* entry = ::readdir(tasks)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        // Passes over "." and "..", which don't parse as a positive number.
        if (id <= 0 || *end != '\0')
            continue;
        const pid_t thread = static_cast<pid_t>(id);
        const int policy = ::sched_getscheduler(thread);
        if (policy == SCHED_BATCH || policy == SCHED_IDLE) {
            // SCHED_OTHER accepts only a static priority of 0, which the empty braces give.
            const sched_param normal{};
            ::sched_setscheduler(thread, SCHED_OTHER, &normal);
        }
        // getpriority may return -1 as a real nice value, so only errno tells a failure, and it
        // must be cleared first.
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
        if (errno == 0 && nice > 0)
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), 0);
    }
    ::closedir(tasks);
}

// Texts for the user by key. Dialog threads read the map without a lock, so it must not be changed
// while a dialog may be starting.
std::unordered_map<std::string, std::string> Platform::Strings = {
    {"error", "Error"},
    {"open_url_failed", "Cannot open web-browser for URL '%s'"},
    {"save_file", "Save File"},
    {"open_file", "Open File"},
};

namespace {

// Found, never inserted: the file dialogs read the texts on a thread of their own.
std::string Said(const std::string& key)
{
    const auto found = Platform::Strings.find(key);
    return found == Platform::Strings.end() ? std::string() : found->second;
}

} // namespace

void Platform::OpenURL(const std::string& url)
{
    if (GetDesktop().OpenURL(url))
        return;
    std::string text = Said("open_url_failed");
    // The URL is put in by hand rather than through a format call, so a "%20" inside it is not
    // taken for a format code. A text without "%s" is shown unchanged.
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, url);
    ShowMessageBox(Said("error"), text);
}

// With the real desktop this blocks until the user is done, which is why FileDialogThread calls it
// on its own thread. The result is empty when no path was chosen.
std::string Platform::ShowSaveFileDialog(const FileDialogOptions& options)
{
    return GetDesktop().ShowFileDialog(true, Said("save_file"), DefaultDialogPath(options),
                                       DialogFilterName(options), DialogPatterns(options));
}

std::string Platform::ShowOpenFileDialog(const FileDialogOptions& options)
{
    return GetDesktop().ShowFileDialog(false, Said("open_file"), DefaultDialogPath(options),
                                       DialogFilterName(options), DialogPatterns(options));
}

void Platform::SetPreventSleep(bool prevent)
{
    if (prevent)
        Log().information("WARNING: 'SetPreventSleep': Function not implemented on platform!");
}

void Platform::SetInterfaceVisible(bool)
{
}

void Platform::PromptForReview()
{
    Log().debug("PromptForReview");
}

void Platform::Vibrate()
{
    Log().debug("Vibrate");
}

// Creates the folder at the first call and returns the same path, with its final slash, from then
// on. After a failure the stored path is still empty, so the next call tries again.
std::string GetPrivateTemporaryFolder()
{
    static std::mutex mutex;
    static std::string folder;
    std::lock_guard<std::mutex> lock(mutex);
    if (!folder.empty())
        return folder;
    // mkdtemp overwrites the six X characters in place, so afterwards this string holds the real
    // folder name.
    std::string pattern = Poco::Path::temp() + "zentrope-XXXXXX";
    // mkdtemp creates the folder exclusively with mode 0700.
    if (!::mkdtemp(pattern.data()))
        throw Poco::CreateFileException("Cannot create a private temporary folder", pattern);
    // Poco deletes registered paths when the process ends.
    Poco::TemporaryFile::registerForDeletion(pattern);
    folder = pattern + "/";
    return folder;
}

void OpenTemporaryFile(const std::string& name, const std::string& contents)
{
    // The name must stay a name inside the private folder.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
        throw Poco::CreateFileException("Refused temporary file name", name);
    const std::string path = GetPrivateTemporaryFolder() + name;
    // O_EXCL makes the call fail if the name exists already. In that case the file from before is
    // opened with its old contents, so new contents need a new name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        size_t written = 0;
        while (written < contents.size()) {
            // write may take less than it was given: after 10 of 25 bytes the next turn starts at
            // offset 10 with 15 left.
            const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
        ::close(fd);
    } else if (errno != EEXIST) {
        throw Poco::CreateFileException(std::strerror(errno), path);
    }
    Platform::OpenURL(path);
}

} // namespace v
