#pragma once

#include "v/core/events/v_Event.h"
#include "v/gui/views/v_GUIView.h"

#include <string>

namespace v {
class GUIButton;
} // namespace v

// The in-window browser of the stock projects: the groups at the top level, inside a group its links
// and projects. Choosing a project or link posts one stock-menu notification and hides the browser;
// the open group stays for the next showing. Main thread only.
class ZTStockBrowserView : public v::GUIView {
public:
    ZTStockBrowserView();
    ~ZTStockBrowserView() override;

    void RebuildList();
    // value is the entry's file name or link; empty for a group row and "..".
    void AddRow(const std::string& title, const std::string& value);
    bool OnButton(void* sender, bool& pressed);

    v::GUIView* mList = nullptr;
    v::GUIButton* mCancelButton = nullptr;
    std::string mCurrentGroup;
};
