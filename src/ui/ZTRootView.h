#pragma once

#include "app/ZTShellParts.h"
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
class ZTEditorDocumentView;
class ZTEditorFocusNotification;
class ZTEditorShaderStageView;
class ZTFileNotification;

// The main window below its frame: the menu bar over the output image, the editor and the control
// panel, arranged by the display mode (0 editor over the output, 1 editor above it, 2 editor left of
// it). Split positions live in the settings.
class ZTRootView : public v::GUIView, public ZTRootViewInterface {
public:
    ZTRootView();
    ~ZTRootView() override;

    // Makes the application build this root view, in the display mode the settings hold.
    static void Install();

    v::GUIView* GetView() override { return this; }
    void AddDocumentTab(ZTDocument* document) override;
    void RemoveDocumentTab(size_t index) override;
    void SelectDocumentTab(size_t index) override;
    void SetControlPanelDocument(ZTDocument* document) override;
    void CommitStageEditors(ZTDocument* document) override;
    v::GUIView* FindEditorStageView(ZTDocument* document) override;
    // The editor of a document's tab, and the stage editor of a pass index and slot in it; null without.
    ZTEditorDocumentView* FindEditorDocumentView(ZTDocument* document) const;
    ZTEditorShaderStageView* FindEditorStageView(ZTDocument* document, size_t passIndex, size_t slot) const;

    void SetDisplayMode(int32_t mode);
    int32_t GetDisplayMode() const { return mDisplayMode; }
    // Display mode 0 only.
    void ToggleEditor() override;
    void SaveLayout() override;
    void ShowFileBrowser(bool show);
    void ShowStockBrowser(bool show);
    void BeginOpen(int32_t fileType, ZTFileNotification* request);
    void BeginSave(int32_t fileType, const std::string& name, ZTFileNotification* request);
    // Whether the mapping panel is docked in view; the setting drives it.
    void ShowMappingPanel(bool show);
    bool IsMappingPanelVisible() const;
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
    v::RefOwner<v::GUIView> mHeldOutputView;
    v::RefOwner<ZTFileBrowserPanel> mHeldFileBrowser;
    v::RefOwner<v::GUIView> mHeldStockBrowser;
    v::RefOwner<v::GUIView> mHeldMappingView;
    v::RefOwner<ZTKontrolPanel> mHeldKontrolPanel;
};
