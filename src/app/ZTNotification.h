#pragma once

#include "v/core/events/v_Link.h"
#include "v/core/notifications/v_Notification.h"

#include <cstdint>
#include <string>

class ZTDocument;
class ZTParameter;
class ZTPass;

// The application's file request or answer; file type selects the dialog's filters and what is done
// with the file (0 for a path forwarded by a second instance).
class ZTFileNotification : public v::FileNotification {
public:
    ZTFileNotification(int32_t action, std::string path, int32_t fileType)
        : v::FileNotification(action, std::move(path)), mFileType(fileType)
    {
    }
    int32_t mFileType;
};

// The parameter a file request is made for, carried through the dialog round trip as a weak link
// under the property "parameter": one removed meanwhile reads null and is not updated.
void SetFileRequestParameter(v::Notification& request, ZTParameter* parameter);
ZTParameter* GetFileRequestParameter(const v::Notification& notification);

// The document that was current when a file request was made, carried the same way under "document".
// A notification that names none (a dropped file, a second start's path) was made for no document.
void SetFileRequestDocument(v::Notification& request, ZTDocument* document);
// True when the notification names a document that is not this one, or that is gone.
bool IsFileRequestForAnotherDocument(const v::Notification& notification, const ZTDocument* document);

// Import request of the file browser: 0 any file, 3 image, 4 video.
class ZTFileImportNotification : public v::Notification {
public:
    explicit ZTFileImportNotification(int32_t fileType) : mFileType(fileType) {}
    int32_t mFileType;
};

// File-menu command: 2 save, 3 save as.
class ZTFileMenuNotification : public v::Notification {
public:
    explicit ZTFileMenuNotification(int32_t action) : mAction(action) {}
    int32_t mAction;
};

// Find command for the focused shader editor: 0 find, 1 replace, 2 find next, 3 find previous.
class ZTFindNotification : public v::Notification {
public:
    explicit ZTFindNotification(int32_t action) : mAction(action) {}
    int32_t mAction;
};

// A stock entry chosen in the examples menu or the stock browser: a stock key, a link or "separator".
class ZTStockMenuNotification : public v::Notification {
public:
    explicit ZTStockMenuNotification(std::string entry) : mEntry(std::move(entry)) {}
    std::string mEntry;
};

// A watched stage source file changed; posted from the watcher's thread. The stage is named by weak
// links and its slot, so a notification that outlives its pass or document reads null there.
class ZTFileWatcherNotification : public v::Notification {
public:
    ZTFileWatcherNotification(ZTDocument* document, ZTPass* pass, int32_t stageIndex, std::string text, int32_t kind);
    ~ZTFileWatcherNotification() override;

    v::Link<ZTDocument> mDocument;
    v::Link<ZTPass> mPass;
    int32_t mStageIndex;
    std::string mText;
    int32_t mKind; // 0 put the text into the editor, 1 stop watching
};

class ZTEditorFocusNotification : public v::Notification {
public:
    explicit ZTEditorFocusNotification(bool focused) : mFocused(focused) {}
    bool mFocused;
};

class ZTToggleEditorNotification : public v::Notification {};
class ZTToggleInterfaceNotification : public v::Notification {};
class ZTToggleKontrolPanelNotification : public v::Notification {};
class ZTToggleMappingPanelNotification : public v::Notification {};
class ZTExportImageNotification : public v::Notification {};
class ZTExportProjectXMLNotification : public v::Notification {};
class ZTCommentsDialogNotification : public v::Notification {};
