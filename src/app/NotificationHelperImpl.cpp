#include "app/NotificationHelperImpl.h"

#include "app/ZTNotification.h"
#include "app/ZTUtil.h"
#include "v/app/application/v_App.h"
#include "v/app/platform/v_FileDialogThread.h"
#include "v/app/platform/v_Platform.h"

#include <Poco/Path.h>

NotificationHelperImpl::NotificationHelperImpl()
{
    mNotificationCenter->AddObserver(v::NotificationHandler<NotificationHelperImpl, ZTFileImportNotification>(
        this, &NotificationHelperImpl::OnFileImportNotification));
}

void NotificationHelperImpl::OnFileNotification(v::FileNotification* notification)
{
    auto* request = dynamic_cast<ZTFileNotification*>(notification);
    v::App* app = v::App::GetInstance();
    if (!request || !app)
        return;
    const bool save = request->mAction == v::FileNotification::kSave;
    if (!save && request->mAction != v::FileNotification::kOpen)
        return;

    v::FileDialogOptions options;
    if (save) {
        const Poco::Path proposed(request->mPath);
        options.mFileName = proposed.getFileName();
        options.mFolder = proposed.parent().toString(); // empty for a bare file name
        if (options.mFolder.empty())
            options.mFolder = app->GetDocPath();
    } else {
        options = ZTUtil::GetFileTypeFilters(request->mFileType);
        options.mFolder = app->GetDocPath();
    }

    // The answer is made here on the main thread, which alone touches the links among its properties;
    // the dialog's thread only fills in the path and posts it. The post blocks: an answer must not be
    // lost because another thread happened to hold the centre's lock.
    auto* answer = new ZTFileNotification(request->mAction, "", request->mFileType);
    answer->mProperties = request->mProperties;
    v::NotificationCenter* center = app->GetNotificationCenter();
    const bool shown = v::FileDialogThread::Show(save, options, [answer, center](const std::string& path) {
        answer->mPath = path;
        // Asked on the dialog's own thread, which showed it.
        if (const std::string failure = v::GetDesktop().TakeFileDialogFailure(); !failure.empty())
            answer->mProperties["dialog_failure"] = failure;
        center->PostNotification(answer);
    });
    if (!shown)
        answer->Release();
}

void NotificationHelperImpl::OnQuitNotification(v::QuitNotification* notification)
{
    mQuit = notification->mValue == 1;
}
