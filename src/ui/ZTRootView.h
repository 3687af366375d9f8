#pragma once

#include "ui/ZTRootPanels.h"

#include "v/core/events/v_RefCounted.h"
#include "v/core/notifications/v_Notification.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>
#include <string>

namespace v {
class GUISplitView;
class GUITabPanel;
} // namespace v
class ZTEditorFocusNotification;
class ZTFileNotification;

// The main window below its frame: the menu bar over the output image, the editor and the control
// panel, arranged by the display mode (0 editor over the output, 1 editor above it, 2 editor left of
// it). Split positions live in the settings.
class ZTRootView : public v::GUIView {
public:
    ZTRootView();
    ~ZTRootView() override;

    void SetDisplayMode(int32_t mode);
    int32_t GetDisplayMode() const { return mDisplayMode; }
    // Display mode 0 only.
    void ToggleEditor();
    void SaveLayout();
    void ShowFileBrowser(bool show);
    void ShowStockBrowser(bool show);
    void BeginOpen(int32_t fileType, ZTFileNotification* request);
    void BeginSave(int32_t fileType, const std::string& name, ZTFileNotification* request);
    bool IsFileBrowserVisible() const;
    bool IsStockBrowserVisible() const;
    void OnCommand(v::GUIView* sender, bool pressed);

    bool OnTabSelected(void* sender, v::VoidEventArg& arg);
    // The change event of a document tab's close box.
    bool OnDocumentTabClose(void* sender, v::VoidEventArg& arg);
    void OnConfigNotification(v::ConfigNotification* notification);
    void OnEditorFocusNotification(ZTEditorFocusNotification* notification);

    // Children of the view tree or held below; plain pointers, valid as long as the root view.
    ZTMenubarPanel* mMenubar = nullptr;
    v::GUIView* mContentArea = nullptr;
    v::GUITabPanel* mEditorTabPanel = nullptr;
    v::GUISplitView* mEditorSplit = nullptr;
    v::GUISplitView* mMainSplit = nullptr;
    v::GUISplitView* mThirdSplit = nullptr;
    v::GUIView* mOutputView = nullptr;
    ZTKontrolPanel* mKontrolPanel = nullptr;
    ZTFileBrowserPanel* mFileBrowser = nullptr;
    v::GUIView* mStockBrowser = nullptr;
    v::GUIView* mMappingView = nullptr;

private:
    int32_t mDisplayMode = 0;
    // References for the views that are not always in the tree.
    v::RefOwner<v::GUIView> mHeldContentArea;
    v::RefOwner<v::GUITabPanel> mHeldEditorTabPanel;
    v::RefOwner<v::GUISplitView> mHeldEditorSplit;
    v::RefOwner<v::GUISplitView> mHeldThirdSplit;
    v::RefOwner<v::GUIView> mHeldOutputView;
    v::RefOwner<ZTFileBrowserPanel> mHeldFileBrowser;
    v::RefOwner<v::GUIView> mHeldStockBrowser;
    v::RefOwner<v::GUIView> mHeldMappingView;
    v::RefOwner<ZTKontrolPanel> mHeldKontrolPanel;
};
