#pragma once

#include "v/core/events/v_Event.h"

#include <Poco/AtomicCounter.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {
class Texture2D;
}

// One known output-sharing server. Owned by the registry; a pointer handed out stays valid at least
// until the next drain of the deferred-event queue.
class ZTSharingClientServerInfo {
public:
    v::Event<v::VoidEventArg> mChangeEvent;
    std::string mID;
    std::string mName;
    std::string mDetail;
};

// Reads the image of one server. This platform has no sharing system: the client never runs and has
// no image; a back end that has one sets mTexture.
class ZTSharingClient : public Poco::Runnable {
public:
    explicit ZTSharingClient(ZTSharingClientServerInfo* serverInfo);
    ~ZTSharingClient() override;

    // Called before the texture is read.
    void Update() {}
    // Called before the client is deleted.
    void Stop() {}
    void run() override {}
    v::Texture2D* GetTexture() const { return mTexture; }
    ZTSharingClientServerInfo* GetServerInfo() const { return mServerInfo; }

protected:
    ZTSharingClientServerInfo* mServerInfo;
    v::Texture2D* mTexture = nullptr;
    Poco::Thread mThread;
    Poco::AtomicCounter mRunning;
    Poco::Mutex mMutex;
    Poco::Logger* mLogger;
};

// The process-wide registry of known sharing servers and of the clients reading them. Its events are
// deferred: handlers run on the main thread when the queue is drained, removal before release.
class ZTSharingClients {
public:
    // With create false: the registry if one exists, else null, and nothing is made.
    static ZTSharingClients* GetInstance(bool create);

    std::vector<ZTSharingClientServerInfo*> GetServers();
    // The image of the server with that identifier; null for an unknown server or one without a client.
    v::Texture2D* GetTexture(const std::string& id);
    void AnnounceServers();
    void RemoveAllServers();
    void UpdateClients();
    void RunClients();
    void StopClients();
    bool OnReleaseServer(void* sender, ZTSharingClientServerInfo*& server);

    // What a back end calls as servers come and go; this platform's back end never does. A server
    // whose identifier is known already is refused.
    bool AddServer(std::unique_ptr<ZTSharingClientServerInfo> server, std::unique_ptr<ZTSharingClient> client);
    void RemoveServer(const std::string& id);
    // The queue the events wait in; the application gives its own and takes it back when it goes.
    void SetEventQueue(v::EventQueue* queue);

    v::Event<ZTSharingClientServerInfo*> mServerAddedEvent;
    v::Event<ZTSharingClientServerInfo*> mServerRemovedEvent;

private:
    ZTSharingClients();
    void Forget(ZTSharingClientServerInfo* server);

    std::string mAppName;
    std::unordered_map<std::string, ZTSharingClientServerInfo*> mServers;
    std::unordered_map<ZTSharingClientServerInfo*, ZTSharingClient*> mClients;
    v::Event<ZTSharingClientServerInfo*> mReleaseEvent;
    Poco::Mutex mMutex;
    Poco::Logger* mLogger;
};

// The program's own sharing servers. This platform has no sharing system: nothing is published.
class ZTSharingServers {
public:
    ZTSharingServers();
    void Start() {}
    void Stop() {}
    void Update() {}

private:
    Poco::Logger* mLogger;
};
