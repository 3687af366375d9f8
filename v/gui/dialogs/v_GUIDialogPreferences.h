#pragma once

#include "v/gui/dialogs/v_GUIDialog.h"

#include <cstdint>
#include <string>

namespace v {

class GUITabPanel;

// The settings window: a dialog of fixed size whose content is a tab panel with its tabs in a column
// at the left, one scrolled page per tab, and a single "Done" button. Pages are found again by their
// own view name. The dialog stores nothing: each page applies its changes itself. Main thread only.
class GUIDialogPreferences : public GUIDialog {
public:
    GUIDialogPreferences();

    // The page goes into a scroll panel named "scrollView", which becomes a new, unselected tab.
    void AddPage(const std::string& title, GUIView* page);
    // The page view itself (not its scroll panel); null outside the tabs.
    GUIView* GetPage(int32_t index) const;
    // Selects the first tab whose page's view name equals name exactly; nothing for no match or "".
    void SelectPage(const std::string& name);

    void OnLayout() override {}

    // A child of the content, held by the view tree.
    GUITabPanel* mTabPanel = nullptr;
};

} // namespace v
