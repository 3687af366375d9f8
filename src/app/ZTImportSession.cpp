/*
 * Carries an import from reading its description to handing over the document, as a sequence of
 * states that Update advances. At first only mReading is pending. Once its result is taken, Begin
 * sets mImport and starts the fetching. When that is done, mFinished is set and later updates
 * return at once. A reading that fails goes straight to this last state.
 */
#include "app/ZTImportSession.h"

#include "app/ZTLocalization.h"
#include "document/ZTDocument.h"
#include "project/ZTImport.h"
#include "ui/dialogs/ZTImportDialog.h"

#include "v/app/platform/v_Platform.h"
#include "v/core/logging/v_Log.h"

#include <chrono>
#include <exception>
#include <system_error>

ZTImportSession::ZTImportSession(const std::string& path, Handover handover)
    : mPath(path), mHandover(std::move(handover))
{
    try {
        mReading = std::async(std::launch::async, [path] { return ZTImport::Read(path); });
    } catch (const std::system_error&) {
        // Without a thread of its own the description is read here.
        std::promise<std::unique_ptr<ZTImport>> read;
        // The future is taken before the promise is fulfilled and outlives it, so Update finds a
        // ready result just as it would from a worker.
        mReading = read.get_future();
        try {
            read.set_value(ZTImport::Read(path));
        } catch (...) {
            // Kept in the promise, the exception is thrown again by mReading.get() in Update,
            // which handles both routes alike.
            read.set_exception(std::current_exception());
        }
    }
    if (v::App* app = v::App::GetInstance())
        app->AddUpdateable(this);
}

ZTImportSession::~ZTImportSession()
{
    if (v::App* app = v::App::GetInstance())
        app->RemoveUpdateable(this);
    if (mReading.valid())
        mReading.wait();
    // The import goes first, while the dialog still exists. Left to the default order, the dialog,
    // declared later, would be destroyed before the import.
    mImport.reset();
    mDialog.reset();
}

void ZTImportSession::Begin(std::unique_ptr<ZTImport> import)
{
    mImport = std::move(import);
    if (mImport->GetMediaCount() > 0) {
        mDialog = std::make_unique<ZTImportDialog>([this] { Cancel(); });
        ShowProgress();
        mDialog->Open();
    }
    mImport->Start();
}

void ZTImportSession::Update()
{
    if (mFinished)
        return;
    if (!mImport) {
        // A wait of zero seconds only asks whether the reading is over, so drawing isn't held up.
        if (!mReading.valid() || mReading.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        std::unique_ptr<ZTImport> import;
        try {
            import = mReading.get();
        } catch (const std::exception& e) {
            v::GetLogger("v").information(std::string("Load_SHT: Error reading JSON: '") + e.what() + "'");
        }
        if (!import) {
            mFinished = true;
            v::Platform::ShowMessageBox(ZTMessage("Error"),
                                        ZTMessage("Could not open '%s': it holds no shader description that can be "
                                                  "imported (the log says why).\nThe open project stays as it was.",
                                                  {mPath}),
                                        v::MessageKind::Error);
            return;
        }
        Begin(std::move(import));
    }
    if (!mImport->IsDone()) {
        if (mDialog)
            ShowProgress();
        return;
    }
    // Set before the handover, so the receiver of the document already sees IsFinished() as true.
    mFinished = true;
    const std::vector<std::string> missing = mImport->GetMissing();
    std::unique_ptr<ZTDocument> document = mImport->MakeDocument();
    const std::vector<std::string>& leftOut = mImport->GetLeftOutPasses();
    const bool noImagePass = !mImport->HasImagePass();
    if (!missing.empty() || !leftOut.empty() || noImagePass) {
        // A description without images had no dialog yet; what it goes without is said all the same.
        if (!mDialog)
            mDialog = std::make_unique<ZTImportDialog>([this] { Cancel(); });
        mDialog->ShowMissing(missing, leftOut, noImagePass);
    } else if (mDialog) {
        mDialog->Close();
    }
    if (mHandover)
        mHandover(std::move(document));
}

void ZTImportSession::ShowProgress()
{
    // The count also serves as the index of the medium to name: with 2 of 5 finished, index 2 is
    // the third.
    const size_t finished = mImport->GetFinishedCount();
    mDialog->ShowProgress(finished, mImport->GetMediaCount(), mImport->GetMediumSource(finished));
}

void ZTImportSession::Cancel()
{
    // While the description is still being read there is no import yet, and the call does nothing.
    if (mImport)
        mImport->Cancel();
}
