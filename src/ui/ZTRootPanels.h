#pragma once

#include "v/gui/views/v_GUIView.h"
#include "v/gui/widgets/v_GUIMenubar.h"
#include "v/gui/widgets/v_GUITabPanel.h"

#include <cstdint>
#include <functional>
#include <string>

class ZTDocument;
class ZTFileNotification;

// What the root view asks of the main window's panels that it places but does not define. Each
// panel derives from its interface; until a panel exists the interface itself stands in as an empty
// view.
class ZTMenubarPanel : public v::GUIMenubar {
public:
    virtual void LoadRecent() {}
    virtual void SaveRecent() {}
    // A project file was opened or saved under this path.
    virtual void AddRecent(const std::string&) {}
    // Whether the path was among the recent files, which it leaves.
    virtual bool RemoveRecent(const std::string&) { return false; }
    // The output window, which takes the full-screen key for itself; null before it goes.
    virtual void SetOutputDisplay(v::Display*) {}
};

class ZTKontrolPanel : public v::GUITabPanel {
public:
    virtual void SetDocument(ZTDocument*) {}
    virtual void SavePreviewHeights() {}
    // The narrowest width its rows work in, unscaled; the window's division keeps it.
    virtual float GetMinimumWidth() const { return 0.0f; }
};

class ZTFileBrowserPanel : public v::GUIView {
public:
    virtual void BeginOpen(int32_t, ZTFileNotification*) {}
    virtual void BeginSave(int32_t, const std::string&, ZTFileNotification*) {}
};

// Makers of the panels, called once each by the root view's constructor; empty makers give the
// stand-in interfaces. The returned view carries its creation reference.
struct ZTRootPanelMakers {
    std::function<ZTMenubarPanel*()> mMenubar;
    // The output image of the main window.
    std::function<v::GUIView*()> mOutputView;
    std::function<ZTKontrolPanel*()> mKontrolPanel;
    std::function<v::GUIView*()> mMappingView;
    std::function<ZTFileBrowserPanel*()> mFileBrowser;
    std::function<v::GUIView*()> mStockBrowser;

    // The makers the program registers at start-up, shared by every root view.
    static ZTRootPanelMakers& Get();
};
