#pragma once

#include "parameters/ZTParameterTexture.h"

#include <string>

class ZTSharingClientServerInfo;

// Binds the image of a sharing server, chosen by the server's identifier, to its texture uniform; it
// owns no texture. The identifier is not stored in project files.
class ZTParameterShared : public ZTParameterTexture2D {
public:
    ZTParameterShared(const std::string& displayName, const std::string& variableName);
    ~ZTParameterShared() override;

    void Update() override;

    // Empty chooses no server.
    void SetServerName(const std::string& name);
    const std::string& GetServerName() const { return mServerName; }

    bool OnServerRemoved(void* sender, ZTSharingClientServerInfo*& server);

private:
    std::string mServerName;
};
