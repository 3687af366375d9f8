#pragma once

#include "ui/parameters/ZTParameterView.h"

#include <string>
#include <vector>

class ZTParameterShared;
class ZTSharingClientServerInfo;

namespace v {
class GUIPopup;
}

// Chooses the sharing server whose image a shared-image parameter shows: the "Server" row lists
// "None" and the servers the registry knows, rebuilt as servers come and go, and mirrors the name the
// parameter stores. A name no server has shows "None" and is kept until its server comes. Main
// thread only.
class ZTParameterViewShared : public ZTParameterView {
public:
    explicit ZTParameterViewShared(ZTParameterShared* parameter);
    ~ZTParameterViewShared() override;

    bool UpdateLists(void* sender, v::VoidEventArg& arg) override;
    bool RefreshServerList(void* sender, ZTSharingClientServerInfo*& server);
    bool OnServerSelected(void* sender, v::VoidEventArg& arg);

    // The popup of the "Server" row.
    v::GUIPopup* GetServerPopup() const;

private:
    ZTParameterShared* GetShared() const;
    void SelectStoredServer(v::GUIPopup* popup);

    // The identifiers of the servers the items show, item 1 first. The registry's order can change
    // before its event arrives, so a choice stands for the server its item showed, not for a position.
    std::vector<std::string> mListedIDs;
};
