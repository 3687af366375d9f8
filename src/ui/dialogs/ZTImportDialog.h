#pragma once

#include "v/gui/dialogs/v_GUIDialog.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace v {
class GUIStandardIcon;
class GUITextArea;
} // namespace v

// The dialog of an import whose images are downloaded: a spinner and how many have come, with Cancel;
// afterwards, when images or passes are missing, which ones and why, with Close. Main thread.
class ZTImportDialog {
public:
    // Cancel, or Escape, while the images come calls onCancel.
    explicit ZTImportDialog(std::function<void()> onCancel);
    ~ZTImportDialog();
    ZTImportDialog(const ZTImportDialog&) = delete;
    ZTImportDialog& operator=(const ZTImportDialog&) = delete;

    // Shows the dialog unless it is the one shown.
    void Open();
    // current: the image under way.
    void ShowProgress(size_t finished, size_t total, const std::string& current);
    // What the document goes without: images as "src: problem" lines, passes as "'name' (type)" lines, and
    // whether there was no image pass. The dialog comes back, if a cancel closed it, and stays until it is
    // closed.
    void ShowMissing(const std::vector<std::string>& images, const std::vector<std::string>& passes,
                     bool noImagePass);
    void Close();

    v::GUIDialog* GetDialog() const { return mDialog; }
    bool IsShowingMissing() const { return mShowingMissing; }
    std::string GetMessage() const;

private:
    bool OnButton(void* sender, v::GUIDialogButton::Type& type);

    std::function<void()> mOnCancel;
    v::GUIDialog* mDialog; // one reference held
    v::GUIStandardIcon* mSpinner;
    v::GUITextArea* mMessage;
    bool mShowingMissing = false;
};
