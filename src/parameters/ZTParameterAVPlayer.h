#pragma once

#include "parameters/ZTParameterTexture.h"

#include "v/video/player/v_AVPlayer.h"

#include <memory>
#include <string>

// A video file played in a loop; the shader samples its current frame. The path lives in the player.
class ZTParameterAVPlayer : public ZTParameterTexture2D {
public:
    ZTParameterAVPlayer(const std::string& displayName, const std::string& variableName);
    ~ZTParameterAVPlayer() override;

    // Unbinds the current frame at once and opens the file, also when it is the one playing.
    void SetPath(const std::string& path);
    const std::string& GetPath() const;
    // Hands the newest decoded frame to the uniform; the value-changed event fires every frame.
    void Update() override;

    v::AVPlayer* GetPlayer() const { return mPlayer.get(); }

private:
    void BindFrame(v::Texture* texture);

    // Never null; destroyed before the texture part, so decoding stops while the uniform still links its frame.
    std::unique_ptr<v::AVPlayer> mPlayer;
};
