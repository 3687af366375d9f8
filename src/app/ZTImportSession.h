#pragma once

#include "v/app/application/v_App.h"

#include <functional>
#include <memory>

class ZTDocument;
class ZTImport;
class ZTImportDialog;

// An import whose images arrive while the program goes on drawing: its dialog shows how far the download
// is and cancels it, and once it is over the document goes to the handover. Checked once per update step.
// Main thread.
class ZTImportSession : public v::Updateable {
public:
    using Handover = std::function<void(std::unique_ptr<ZTDocument>)>;

    // Starts the download; without images to fetch the document is handed over at the next update step.
    ZTImportSession(std::unique_ptr<ZTImport> import, Handover handover);
    // Cancels a download in flight and waits for its worker; nothing is handed over then.
    ~ZTImportSession();
    ZTImportSession(const ZTImportSession&) = delete;
    ZTImportSession& operator=(const ZTImportSession&) = delete;

    void Update() override;
    // The images not there yet stay out of the document.
    void Cancel();
    bool IsFinished() const { return mFinished; }
    // Null when no image had to be fetched.
    ZTImportDialog* GetDialog() const { return mDialog.get(); }

private:
    void ShowProgress();

    std::unique_ptr<ZTImport> mImport;
    Handover mHandover;
    std::unique_ptr<ZTImportDialog> mDialog;
    bool mFinished = false;
};
