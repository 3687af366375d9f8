#pragma once

#include "v/app/platform/v_Platform.h"

#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace v {

// Runs a program with this argument vector (never through a shell), found on PATH when the first
// entry holds no slash, and waits for it. Standard input and error are /dev/null; standard output is
// captured into output when one is given. Result: the exit status, 128 + the signal for a program
// that was killed, or -1 when the program could not be started.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

// The full path of an executable found on PATH, or empty.
std::string FindProgram(const std::string& name);

// The Linux desktop: zenity, then kdialog, then qarma or matedialog for dialogs; xdg-open, then
// sensible-browser for URLs and files. A message box is left running: the call returns at once.
class PdrDesktop : public Desktop {
public:
    void ShowMessageBox(const std::string& title, const std::string& message, MessageKind kind) override;
    bool IsMessageBoxUp() override;
    // SIGTERM, then SIGKILL for a box that is still there a moment later.
    void CloseMessageBox() override;
    std::string ShowFileDialog(bool save, const std::string& title, const std::string& defaultPath,
                               const std::string& filterName, const std::vector<std::string>& patterns) override;
    // SIGTERM first; a dialog program still there at a later ask gets SIGKILL.
    void CloseFileDialog() override;
    std::string TakeFileDialogFailure() override;
    bool OpenURL(const std::string& url) override;

private:
    // The dialog program while its output is read; it is not reaped before it leaves here, so a signal
    // never meets another process that took its id.
    std::mutex mDialogMutex;
    pid_t mDialogPid = -1;
    int mCloseAsks = 0;
    // The box shown last until it is reaped, for the same reason.
    std::mutex mBoxMutex;
    pid_t mBoxPid = -1;

    // With mBoxMutex held.
    void EndBox();
};

} // namespace v
