/*
 * Keeps the registry of sharing servers, found by identifier, and of the clients that read them,
 * found by server record. AddServer takes ownership of both and announces the server. Forget only
 * unlists a server and queues two events; the memory goes in OnReleaseServer when the queue is
 * drained. One mutex guards both maps, and as a Poco::Mutex is recursive, a method that holds it
 * may call another that locks it again.
 */
#include "render/ZTSharing.h"

#include "app/ZTApplicationServices.h"

#include "v/app/application/v_App.h"
#include "v/core/logging/v_Log.h"

ZTSharingClient::ZTSharingClient(ZTSharingClientServerInfo* serverInfo)
    : mServerInfo(serverInfo), mLogger(&v::GetLogger("zt.nul.ZTSharingClient"))
{
}

ZTSharingClient::~ZTSharingClient() = default;

ZTSharingClients* ZTSharingClients::GetInstance(bool create)
{
    // Lives until the process ends: records handed out may be read by handlers still queued.
    static ZTSharingClients* sInstance = nullptr;
    if (!sInstance && create)
        sInstance = new ZTSharingClients();
    return sInstance;
}

ZTSharingClients::ZTSharingClients() : mLogger(&v::GetLogger("zt.ZTSharingClients"))
{
    if (v::App* app = v::App::GetInstance())
        mAppName = app->GetAppName();
    SetEventQueue(ZTApplicationServices::Get().GetDeferredEventQueue());
    mReleaseEvent.AddHandler(
        v::EventHandler<ZTSharingClients, ZTSharingClientServerInfo*>(this, &ZTSharingClients::OnReleaseServer));
    RemoveAllServers();
}

// The events must share one queue: the removal handlers see a live record only because the release
// waits behind them in the same queue.
void ZTSharingClients::SetEventQueue(v::EventQueue* queue)
{
    mServerAddedEvent.SetEventQueue(queue);
    mServerRemovedEvent.SetEventQueue(queue);
    mReleaseEvent.SetEventQueue(queue);
}

std::vector<ZTSharingClientServerInfo*> ZTSharingClients::GetServers()
{
    Poco::Mutex::ScopedLock lock(mMutex);
    std::vector<ZTSharingClientServerInfo*> servers;
    servers.reserve(mServers.size());
    for (const auto& [id, server] : mServers)
        servers.push_back(server);
    return servers;
}

v::Texture2D* ZTSharingClients::GetTexture(const std::string& id)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    auto server = mServers.find(id);
    if (server == mServers.end())
        return nullptr;
    // Clients are found by record pointer, so a server added again under the same identifier
    // before the old record is released keeps its own client.
    auto client = mClients.find(server->second);
    if (client == mClients.end())
        return nullptr;
    client->second->Update();
    return client->second->GetTexture();
}

void ZTSharingClients::AnnounceServers()
{
    Poco::Mutex::ScopedLock lock(mMutex);
    for (const auto& [id, server] : mServers)
        mServerAddedEvent.Notify(this, server);
}

void ZTSharingClients::Forget(ZTSharingClientServerInfo* server)
{
    // Unlisting comes first, so GetTexture gives null for this server at once, while its client
    // stays in mClients until the release. Both callers hold mMutex.
    mServers.erase(server->mID);
    mServerRemovedEvent.Notify(this, server);
    mReleaseEvent.Notify(this, server);
}

void ZTSharingClients::RemoveAllServers()
{
    Poco::Mutex::ScopedLock lock(mMutex);
    // GetServers returns a copy, which lets Forget erase from mServers during the loop.
    for (ZTSharingClientServerInfo* server : GetServers())
        Forget(server);
}

void ZTSharingClients::UpdateClients()
{
    Poco::Mutex::ScopedLock lock(mMutex);
    for (const auto& [server, client] : mClients)
        client->Update();
}

void ZTSharingClients::RunClients()
{
    Poco::Mutex::ScopedLock lock(mMutex);
    for (const auto& [server, client] : mClients)
        client->run();
}

void ZTSharingClients::StopClients()
{
    Poco::Mutex::ScopedLock lock(mMutex);
    for (const auto& [server, client] : mClients)
        client->Stop();
}

bool ZTSharingClients::OnReleaseServer(void*, ZTSharingClientServerInfo*& server)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    auto client = mClients.find(server);
    if (client != mClients.end()) {
        ZTSharingClient* owned = client->second;
        mClients.erase(client);
        // The client goes before the record, because it holds a pointer to it.
        owned->Stop();
        delete owned;
    }
    delete server;
    return true;
}

bool ZTSharingClients::AddServer(std::unique_ptr<ZTSharingClientServerInfo> server,
    std::unique_ptr<ZTSharingClient> client)
{
    if (!server)
        return false;
    Poco::Mutex::ScopedLock lock(mMutex);
    if (mServers.contains(server->mID))
        return false;
    // Up to here a refused server and its client are freed by their unique_ptrs; from here the
    // maps own the raw pointers.
    ZTSharingClientServerInfo* added = server.release();
    mServers[added->mID] = added;
    if (client)
        mClients[added] = client.release();
    mServerAddedEvent.Notify(this, added);
    return true;
}

void ZTSharingClients::RemoveServer(const std::string& id)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    auto server = mServers.find(id);
    if (server != mServers.end())
        Forget(server->second);
}

ZTSharingServers::ZTSharingServers() : mLogger(&v::GetLogger("zt.null.ZTSharingServers")) {}
