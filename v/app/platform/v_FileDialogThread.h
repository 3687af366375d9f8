#pragma once

#include "v/app/platform/v_Platform.h"

#include <functional>
#include <string>

namespace v {

// Shows the desktop's file dialogs one at a time on a thread of their own, so that the frame loop
// turns while a dialog is up. One for the process: the application closes the dialog it leaves up.
class FileDialogThread {
public:
    // Called on the dialog's thread with the chosen path, empty when cancelled or closed.
    using Answer = std::function<void(const std::string& path)>;

    // False, without an answer, while another dialog is up or when no thread can be had.
    static bool Show(bool save, const FileDialogOptions& options, Answer answer);
    static bool IsShowing();
    // Ends the dialog that is up as if it was cancelled and returns once its answer was given. Not
    // from an answer.
    static void Close();
};

} // namespace v
