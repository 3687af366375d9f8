#pragma once

#include "ui/ZTRootPanels.h"

#include "v/core/events/v_Link.h"
#include "v/core/events/v_RefCounted.h"
#include "v/gui/dialogs/v_GUIDialog.h"

#include <Poco/Logger.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace v {
class GUIButton;
class GUIMenu;
class GUITextField;
} // namespace v
class ZTFileImportNotification;
class ZTFileNotification;

// An in-window file dialog over the documents folder: lists the files that match a request's type and
// answers an open or save request with the same notification the native dialogs send. Main thread only.
class ZTFileBrowserView : public ZTFileBrowserPanel {
public:
    ZTFileBrowserView();
    ~ZTFileBrowserView() override;

    void BeginOpen(int32_t fileType, ZTFileNotification* request) override;
    void BeginSave(int32_t fileType, const std::string& name, ZTFileNotification* request) override;
    void Refresh();
    // Saves under the selected name with the project extension; asks first when the file exists.
    void CommitSave();

    // A press held longer than this on a button opens the actions menu.
    static constexpr double kLongPressMs = 800.0;
    void DrawContent(v::Graphics2D& g) override;
    // Opens the actions menu once a press has been held long enough; true when it did.
    bool CheckLongPress();

    bool OnButton(void* sender, bool& pressed);
    bool OnContextMenu(void* sender, v::VoidEventArg& arg);
    bool OnDialogButton(void* sender, v::GUIDialogButton::Type& type);
    void OnFileImportNotification(ZTFileImportNotification* notification);

    // The path a save under name goes to, or empty when the name could leave the documents folder.
    static std::string SavePath(const std::string& folder, const std::string& name);

    v::GUIView* mList = nullptr;
    v::GUITextField* mNameField = nullptr;
    v::GUIButton* mCancelButton = nullptr;
    v::RefOwner<v::GUIMenu> mContextMenu;
    v::RefOwner<v::GUIDialogAlert> mOverwriteAlert;
    std::string mSelectedName;

private:
    void AddEntry(const std::string& name, bool regularFile);
    void SetRowVisible(const char* name, bool visible);
    void PostSave(const std::string& path);
    void Close();

    v::RefOwner<ZTFileNotification> mRequest;
    std::vector<std::pair<std::string, std::string>> mFilters;
    double mPressTime = -1.0;
    v::Link<v::GUIView> mPressedButton;
    Poco::Logger& mLogger;
};
