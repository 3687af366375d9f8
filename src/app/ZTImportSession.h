#pragma once

#include "v/app/application/v_App.h"

#include <functional>
#include <future>
#include <memory>
#include <string>

class ZTDocument;
class ZTImport;
class ZTImportDialog;

// An import that goes on while the program draws: the description is read and checked on a worker (its
// parse takes time that grows with the file), then its images arrive while a dialog shows how far the
// download is and cancels it, and once it is over the document goes to the handover. Checked once per
// update step. Main thread.
class ZTImportSession : public v::Updateable {
public:
    using Handover = std::function<void(std::unique_ptr<ZTDocument>)>;

    // Starts reading the description. A refused one ends the session after its log line and a message box
    // naming the file, handing nothing over; without images to fetch the document is handed over at the update step after the reading.
    ZTImportSession(const std::string& path, Handover handover);
    // Cancels a download in flight and waits for the workers; nothing is handed over then.
    ~ZTImportSession();
    ZTImportSession(const ZTImportSession&) = delete;
    ZTImportSession& operator=(const ZTImportSession&) = delete;

    void Update() override;
    // The images not there yet stay out of the document.
    void Cancel();
    bool IsFinished() const { return mFinished; }
    // Null while the description is read and when no image had to be fetched.
    ZTImportDialog* GetDialog() const { return mDialog.get(); }

private:
    // The description has been read: the download starts.
    void Begin(std::unique_ptr<ZTImport> import);
    void ShowProgress();

    std::string mPath;
    std::future<std::unique_ptr<ZTImport>> mReading;
    std::unique_ptr<ZTImport> mImport;
    Handover mHandover;
    std::unique_ptr<ZTImportDialog> mDialog;
    bool mFinished = false;
};
