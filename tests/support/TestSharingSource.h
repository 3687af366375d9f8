#pragma once

// Stands in for a sharing system: servers come and go as a test says, each with an image of its own
// when the test gives one. The registry's events wait in this source's queue until Drain, as they wait
// for the main loop in the program.
#include "render/ZTSharing.h"

#include "v/gpu/textures/v_Texture.h"

#include <memory>
#include <string>

namespace zt::test {

class TestSharingClient : public ZTSharingClient {
public:
    TestSharingClient(ZTSharingClientServerInfo* server, v::Texture2D* texture) : ZTSharingClient(server)
    {
        mTexture = texture;
    }
};

class TestSharingSource {
public:
    TestSharingSource() : mClients(ZTSharingClients::GetInstance(true)) { mClients->SetEventQueue(&mQueue); }
    ~TestSharingSource()
    {
        mClients->RemoveAllServers();
        Drain();
        mClients->SetEventQueue(nullptr);
    }
    TestSharingSource(const TestSharingSource&) = delete;
    TestSharingSource& operator=(const TestSharingSource&) = delete;

    // Texture null: a server whose image cannot be read.
    bool Add(const std::string& id, const std::string& name, const std::string& detail, v::Texture2D* texture = nullptr)
    {
        auto server = std::make_unique<ZTSharingClientServerInfo>();
        server->mID = id;
        server->mName = name;
        server->mDetail = detail;
        std::unique_ptr<ZTSharingClient> client;
        if (texture)
            client = std::make_unique<TestSharingClient>(server.get(), texture);
        return mClients->AddServer(std::move(server), std::move(client));
    }
    void Remove(const std::string& id) { mClients->RemoveServer(id); }
    void Drain() { mQueue.Dispatch(); }

private:
    v::EventQueue mQueue;
    ZTSharingClients* mClients;
};

} // namespace zt::test
