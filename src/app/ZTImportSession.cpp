#include "app/ZTImportSession.h"

#include "document/ZTDocument.h"
#include "project/ZTImport.h"
#include "ui/dialogs/ZTImportDialog.h"

ZTImportSession::ZTImportSession(std::unique_ptr<ZTImport> import, Handover handover)
    : mImport(std::move(import)), mHandover(std::move(handover))
{
    if (mImport->GetMediaCount() > 0) {
        mDialog = std::make_unique<ZTImportDialog>([this] { Cancel(); });
        ShowProgress();
        mDialog->Open();
    }
    mImport->Start();
    if (v::App* app = v::App::GetInstance())
        app->AddUpdateable(this);
}

ZTImportSession::~ZTImportSession()
{
    if (v::App* app = v::App::GetInstance())
        app->RemoveUpdateable(this);
    mImport.reset();
    mDialog.reset();
}

void ZTImportSession::Update()
{
    if (mFinished)
        return;
    if (!mImport->IsDone()) {
        if (mDialog)
            ShowProgress();
        return;
    }
    mFinished = true;
    const std::vector<std::string> missing = mImport->GetMissing();
    std::unique_ptr<ZTDocument> document = mImport->MakeDocument();
    if (mDialog) {
        if (missing.empty())
            mDialog->Close();
        else
            mDialog->ShowMissing(missing);
    }
    if (mHandover)
        mHandover(std::move(document));
}

void ZTImportSession::ShowProgress()
{
    const size_t finished = mImport->GetFinishedCount();
    mDialog->ShowProgress(finished, mImport->GetMediaCount(), mImport->GetMediumSource(finished));
}

void ZTImportSession::Cancel()
{
    mImport->Cancel();
}
