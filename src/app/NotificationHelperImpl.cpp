#include "app/NotificationHelperImpl.h"

#include "app/ZTNotification.h"
#include "app/ZTUtil.h"
#include "v/app/application/v_App.h"
#include "v/app/platform/v_Platform.h"

#include <Poco/Path.h>

namespace {

// Answers go to the application centre with a blocking post: a dialog's answer must not be lost
// because another thread happened to hold the centre's lock.
void PostAnswer(v::Notification* answer)
{
    v::App::GetInstance()->GetNotificationCenter()->PostNotification(answer);
}

} // namespace

NotificationHelperImpl::NotificationHelperImpl()
{
    mNotificationCenter->AddObserver(v::NotificationHandler<NotificationHelperImpl, ZTFileImportNotification>(
        this, &NotificationHelperImpl::OnFileImportNotification));
}

void NotificationHelperImpl::OnFileNotification(v::FileNotification* notification)
{
    auto* request = dynamic_cast<ZTFileNotification*>(notification);
    if (!request)
        return;
    if (request->mAction == v::FileNotification::kOpen) {
        v::FileDialogOptions options = ZTUtil::GetFileTypeFilters(request->mFileType);
        options.mFolder = v::App::GetInstance()->GetDocPath();
        const std::string path = v::Platform::ShowOpenFileDialog(options);
        auto* answer = new ZTFileNotification(v::FileNotification::kOpen, path, request->mFileType);
        answer->mProperties = request->mProperties;
        PostAnswer(answer);
    } else if (request->mAction == v::FileNotification::kSave) {
        RequestSaveFile(request->mFileType, request->mPath, request);
    }
}

void NotificationHelperImpl::RequestSaveFile(int32_t fileType, const std::string& path, v::Notification* request)
{
    const Poco::Path proposed(path);
    v::FileDialogOptions options;
    options.mFileName = proposed.getFileName();
    options.mFolder = proposed.parent().toString(); // empty for a bare file name
    if (options.mFolder.empty())
        options.mFolder = v::App::GetInstance()->GetDocPath();
    const std::string chosen = v::Platform::ShowSaveFileDialog(options);
    auto* answer = new ZTFileNotification(v::FileNotification::kSave, chosen, fileType);
    answer->mProperties = request->mProperties;
    PostAnswer(answer);
}

void NotificationHelperImpl::OnQuitNotification(v::QuitNotification* notification)
{
    mQuit = notification->mValue == 1;
}
