/*
 * Binds the texture that the sharing client returns for the stored server identifier, looked up
 * afresh at each update. When a server with that identifier is removed, the identifier is cleared
 * and a settings change is reported, so the next update looks up the empty one.
 */
#include "parameters/ZTParameterShared.h"

#include "render/ZTSharing.h"

using Handler = v::EventHandler<ZTParameterShared, ZTSharingClientServerInfo*>;

ZTParameterShared::ZTParameterShared(const std::string& displayName, const std::string& variableName)
    : ZTParameterTexture2D(displayName, variableName)
{
    mType = SHARED;
    ZTSharingClients::GetInstance(true)->mServerRemovedEvent.AddHandler(Handler(this, &ZTParameterShared::OnServerRemoved));
}

ZTParameterShared::~ZTParameterShared()
{
    // The handler holds a plain pointer to this object, so it must leave the event before the
    // object goes.
    ZTSharingClients::GetInstance(true)->mServerRemovedEvent.RemoveHandler(
        Handler(this, &ZTParameterShared::OnServerRemoved));
}

void ZTParameterShared::Update()
{
    // The texture belongs to the server's client; a server that is gone unlinks it here.
    Bind(ZTSharingClients::GetInstance(true)->GetTexture(mServerName));
}

void ZTParameterShared::SetServerName(const std::string& name)
{
    if (name == mServerName)
        return;
    mServerName = name;
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
}

bool ZTParameterShared::OnServerRemoved(void*, ZTSharingClientServerInfo*& server)
{
    if (server && !mServerName.empty() && server->mID == mServerName) {
        mServerName.clear();
        mSettingsChangedEvent.Notify(this, v::VoidEventArg());
    }
    return false;
}
