/*
 * Registers the program's panels with the root view's makers, which has to happen before the
 * application builds that view; the functions stored here create a panel only when the root view's
 * constructor calls them.
 */
#include "ui/ZTShellViews.h"

#include "ui/dialogs/ZTFileBrowserView.h"
#include "ui/dialogs/ZTStockBrowserView.h"
#include "ui/mapping/ZTMappingView.h"
#include "ui/panel/ZTKontrolPanelView.h"
#include "ui/ZTOutputView.h"
#include "ui/ZTRootView.h"

void ZTInstallShellViews()
{
    ZTRootView::Install();
    ZTRootPanelMakers::Get().mFileBrowser = []() -> ZTFileBrowserPanel* { return new ZTFileBrowserView(); };
    ZTOutputView::Install();
    ZTKontrolPanelView::Install();
    ZTRootPanelMakers::Get().mMappingView = []() -> v::GUIView* { return new ZTMappingView(); };
    ZTRootPanelMakers::Get().mStockBrowser = []() -> v::GUIView* { return new ZTStockBrowserView(); };
}
