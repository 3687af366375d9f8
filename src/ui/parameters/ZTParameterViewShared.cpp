/*
 * Lets the user pick a sharing server and keeps the popup in step with the registry and with the
 * stored name. The constructor subscribes to the registry's added and removed events, and
 * RefreshServerList then rebuilds the popup and mListedIDs together, so that item n stands for
 * mListedIDs[n - 1] and item 0 for no server. A choice is translated through that list into an
 * identifier, checked against the registry's current servers and stored in the parameter. The
 * destructor takes the subscription back.
 */
#include "ui/parameters/ZTParameterViewShared.h"

#include "app/ZTLocalization.h"
#include "parameters/ZTParameterShared.h"
#include "render/ZTSharing.h"
#include "ui/parameters/ZTEditViewTexture.h"

#include "v/gui/logs/v_GUILogView.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUIRows.h"

#include <algorithm>

namespace {

using ServerHandler = v::EventHandler<ZTParameterViewShared, ZTSharingClientServerInfo*>;

// Adding and removing go through the same code so that both use an equal handler on the same two
// events; a handler left behind would call into a destroyed view.
void BindRegistry(ZTSharingClients* clients, ZTParameterViewShared* view, bool bind)
{
    const ServerHandler handler(view, &ZTParameterViewShared::RefreshServerList);
    for (v::Event<ZTSharingClientServerInfo*>* event : {&clients->mServerAddedEvent, &clients->mServerRemovedEvent}) {
        if (bind)
            event->AddHandler(handler);
        else
            event->RemoveHandler(handler);
    }
}

// Server names come from other programs: shown cleaned of markup.
std::string ItemTitle(const ZTSharingClientServerInfo& server)
{
    std::string title = v::GUILogView::CleanValue(server.mName);
    if (!server.mDetail.empty())
        title += " - " + v::GUILogView::CleanValue(server.mDetail);
    return title;
}

} // namespace

ZTParameterViewShared::ZTParameterViewShared(ZTParameterShared* parameter) : ZTParameterView(parameter)
{
    // The destructor asks with false and accepts null, so closing a view does not depend on the
    // registry still being there.
    BindRegistry(ZTSharingClients::GetInstance(true), this, true);
    v::GUIPopup* popup = v::AddPopupRow(this, ZTLocalize(ZTText::SERVER), {ZTLocalize(ZTText::NONE)});
    popup->mChangeEvent.AddHandler(
        v::EventHandler<ZTParameterViewShared, v::VoidEventArg>(this, &ZTParameterViewShared::OnServerSelected));
    SelectStoredServer(popup);
    // The event signature takes a reference to a pointer, so a named variable is needed; its value
    // is ignored. The popup row must exist by now, since the refresh looks it up.
    ZTSharingClientServerInfo* none = nullptr;
    RefreshServerList(nullptr, none);
    // The image comes from the server, never from a file.
    auto* textureEditor = new ZTEditViewTexture2D(parameter);
    textureEditor->SetFileRowVisible(false);
    AddView(textureEditor);
    textureEditor->Release();
}

ZTParameterViewShared::~ZTParameterViewShared()
{
    if (ZTSharingClients* clients = ZTSharingClients::GetInstance(false))
        BindRegistry(clients, this, false);
}

ZTParameterShared* ZTParameterViewShared::GetShared() const
{
    // The constructor takes only shared-image parameters.
    return static_cast<ZTParameterShared*>(mParameter.Get());
}

// Null when the row or its "value" child is not found or is no popup; the callers check for that.
v::GUIPopup* ZTParameterViewShared::GetServerPopup() const
{
    v::GUIView* row = FindChild(ZTLocalize(ZTText::SERVER));
    return row ? dynamic_cast<v::GUIPopup*>(row->FindChild("value")) : nullptr;
}

void ZTParameterViewShared::SelectStoredServer(v::GUIPopup* popup)
{
    ZTParameterShared* parameter = GetShared();
    if (!parameter || !popup)
        return;
    const std::string& name = parameter->GetServerName();
    if (name.empty()) {
        popup->SetSelectedIndex(0);
        return;
    }
    // Position 2 in the list is item 3, because item 0 is "None". A name that is not listed leaves
    // the selection as it was.
    const auto listed = std::find(mListedIDs.begin(), mListedIDs.end(), name);
    if (listed != mListedIDs.end())
        popup->SetSelectedIndex(static_cast<int32_t>(listed - mListedIDs.begin()) + 1);
}

bool ZTParameterViewShared::UpdateLists(void*, v::VoidEventArg&)
{
    SelectStoredServer(GetServerPopup());
    return false;
}

// Rebuilds everything instead of applying the one server the event names, so added and removed
// servers take the same path.
bool ZTParameterViewShared::RefreshServerList(void*, ZTSharingClientServerInfo*&)
{
    v::GUIPopup* popup = GetServerPopup();
    if (!popup)
        return false;
    ZTParameterShared* parameter = GetShared();
    const std::string name = parameter ? parameter->GetServerName() : std::string();
    popup->RemoveAllItems();
    popup->AddItem(ZTLocalize(ZTText::NONE), "");
    popup->SetSelectedIndex(0);
    mListedIDs.clear();
    for (const ZTSharingClientServerInfo* server : ZTSharingClients::GetInstance(true)->GetServers()) {
        popup->AddItem(ItemTitle(*server), "");
        mListedIDs.push_back(server->mID);
        // The identifier has just been appended, so the list's size is already the item's index:
        // the first server gives 1. If two servers had the same identifier, the later one would be
        // selected.
        if (!name.empty() && server->mID == name)
            popup->SetSelectedIndex(static_cast<int32_t>(mListedIDs.size()));
    }
    // The parameters listen to the same events.
    return false;
}

bool ZTParameterViewShared::OnServerSelected(void*, v::VoidEventArg&)
{
    v::GUIPopup* popup = GetServerPopup();
    ZTParameterShared* parameter = GetShared();
    if (!popup || !parameter)
        return true;
    const int32_t index = popup->GetSelectedIndex();
    // Covers "None" and a missing selection (-1); both clear the stored name.
    if (index <= 0) {
        parameter->SetServerName("");
        return true;
    }
    // An index equal to the size is valid because of the shift by one: with three servers, item 3
    // reads mListedIDs[2].
    if (static_cast<size_t>(index) > mListedIDs.size())
        return true;
    // Held as a copy, so it stays valid even if mListedIDs is rebuilt before the name is stored.
    const std::string id = mListedIDs[static_cast<size_t>(index) - 1];
    // A server gone since the list was built is not stored; its removal rebuilds the list.
    const std::vector<ZTSharingClientServerInfo*> servers = ZTSharingClients::GetInstance(true)->GetServers();
    const bool known = std::any_of(servers.begin(), servers.end(),
                                   [&id](const ZTSharingClientServerInfo* server) { return server->mID == id; });
    if (known)
        parameter->SetServerName(id);
    else
        SelectStoredServer(popup);
    return true;
}
