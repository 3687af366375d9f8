#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace v {

// What the open and save dialogs are asked for.
struct FileDialogOptions {
    // Always true and false; read by no dialog of this platform.
    bool mOption0 = true;
    bool mOption1 = false;
    // (extension without its dot, description); the first description names the dialog's filter.
    std::vector<std::pair<std::string, std::string>> mFilters;
    std::string mFileName;
    std::string mFolder;
};

// The icon and kind of a message box: a failure is shown as an error, not as news.
enum class MessageKind { Information, Error };

// The desktop programs behind the platform services. The program uses the real one (PdrDesktop);
// tests install their own with SetDesktop.
class Desktop {
public:
    virtual ~Desktop() = default;
    // Shows the box and returns without waiting for it to be closed.
    virtual void ShowMessageBox(const std::string& title, const std::string& message, MessageKind kind) = 0;
    // Whether the box shown last is still up; a desktop that cannot tell answers false.
    virtual bool IsMessageBoxUp() { return false; }
    // Ends the box that is up, if any; from any thread.
    virtual void CloseMessageBox() {}
    // The chosen path; empty when cancelled or when no dialog program could be run. The patterns
    // ("*.png") make one filter, named filterName when that is not empty.
    virtual std::string ShowFileDialog(bool save, const std::string& title, const std::string& defaultPath,
                                       const std::string& filterName, const std::vector<std::string>& patterns) = 0;
    // Ends the file dialog that ShowFileDialog shows on another thread, which then returns empty; from
    // any thread. Asked again, it ends a dialog program that outlived the first ask.
    virtual void CloseFileDialog() {}
    // Why the last file dialog of this thread could not be shown, in the system's words, once; empty when it
    // was shown, cancelled or there is no dialog program.
    virtual std::string TakeFileDialogFailure() { return {}; }
    // False only when no opener could be started at all.
    virtual bool OpenURL(const std::string& url) = 0;
};

// Null restores the real desktop. The desktop is not owned and must outlive its use.
void SetDesktop(Desktop* desktop);
Desktop& GetDesktop();

// Services of the desktop, which keep no state but the message boxes; called on the main thread, the file
// dialogs also on the thread of v::FileDialogThread.
class Platform {
public:
    static std::string GetPlatformName();
    static int GetArchitectureBits();
    static std::string GetArchitecture();
    static std::string GetOSDescription();
    // The sources in order of preference; tests stand in their own files.
    static std::string GetOSDescription(const std::string& lsbRelease, const std::string& osRelease,
                                        const std::string& redhatRelease);
    // Language code of at most two lower-case characters.
    static std::string GetSystemLocale();
    // The user's pictures folder as xdg-user-dir names it, else "Pictures" in the home folder; empty
    // without either. It may not exist yet.
    static std::string GetPicturesFolder();

    // Logs the texts and shows them in a box of the desktop; returns while the box is up. One box is up
    // at a time: a message that comes meanwhile waits until it is closed, unless the same message is up
    // or waits already, or kMaxWaitingMessages wait; such a message is only logged.
    static void ShowMessageBox(const std::string& title, const std::string& message,
                               MessageKind kind = MessageKind::Information);
    static constexpr size_t kMaxWaitingMessages = 4;
    // Shows the message that waits longest once the box is closed; the update step calls it.
    static void UpdateMessageBoxes();
    // Ends the box that is up and drops the waiting messages, as the program ends; from any thread.
    static void CloseMessageBoxes();
    // Every thread of the process back at the normal priority, where the system allows it; called right before
    // the process ends. The last thread to end takes the process's memory down, and a thread that a library
    // put at the lowest priority (the driver's shader cache writer) would do it for seconds on a busy machine.
    static void RestoreThreadPriorities();
    static void OpenURL(const std::string& url);
    static std::string ShowSaveFileDialog(const FileDialogOptions& options);
    static std::string ShowOpenFileDialog(const FileDialogOptions& options);

    // Both take the window of the render context current on this thread.
    static bool GetClipboardText(std::string& text);
    static bool SetClipboardText(const std::string& text);

    // What the platform shows by itself, by key: "error" (a box's title), "open_url_failed" (the box's text,
    // "%s" for the address), "save_file" and "open_file" (the file dialogs' titles). English until the
    // application gives the texts of its language, before it shows anything.
    static std::unordered_map<std::string, std::string> Strings;

    static void SetPreventSleep(bool prevent);
    static void SetInterfaceVisible(bool visible);
    static void PromptForReview();
    static void Vibrate();
};

// Writes the contents into a file of that name in the program's private temporary folder (unless
// it exists there already) and opens it with the desktop's opener. Raises Poco::FileException's
// family when the name holds a path separator or the file cannot be created.
void OpenTemporaryFile(const std::string& name, const std::string& contents);

// The private temporary folder (mode 0700) of this process, created on first use and removed at exit.
std::string GetPrivateTemporaryFolder();

} // namespace v
