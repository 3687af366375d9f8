#pragma once

#include "v/core/events/v_Event.h"
#include "v/gui/widgets/v_GUIPanelList.h"

#include <vector>

class ZTParameter;

// One collapsible panel per parameter of a list, titled with its display name and holding its view;
// each parameter keeps whether its panel is open. The "x" button of a header asks for confirmation
// and then reports the parameter's index; the owner removes it and hands over the new list, and the
// panels are built anew. Main thread only.
class ZTParameterPanel : public v::GUIPanelList {
public:
    ZTParameterPanel();
    ~ZTParameterPanel() override;

    // The parameters must outlive their panels.
    void SetParameters(const std::vector<ZTParameter*>& parameters);

    bool OnHeaderClicked(void* sender, v::VoidEventArg& arg);
    bool OnRemoveClicked(void* sender, bool& pressed);
    bool OnRemoveConfirmed(void* sender, v::VoidEventArg& arg);

    // The index, in the list last given, of the parameter whose removal the user confirmed.
    v::Event<unsigned long> mRemoveRequestEvent;

private:
    void UnbindHeaders();
};
