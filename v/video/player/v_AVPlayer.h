#pragma once

#include "v/core/events/v_Event.h"

#include <memory>
#include <string>

namespace v {

class Texture2D;

// What a video back end does; the bodies here are the defaults of a back end that plays nothing.
// Main thread only, except where a back end says otherwise.
class AVPlayerImpl {
public:
    virtual ~AVPlayerImpl() = default;

    virtual const std::string& GetPath() const { return mPath; }
    virtual void SetPath(const std::string&) {}
    // Once per frame: messages of the decoder, then the newest frame into the texture.
    virtual void Update() {}
    // Null until a frame size is known.
    virtual Texture2D* GetTexture() const { return nullptr; }
    // 0 is paused; a negative rate plays backwards.
    virtual float GetRate() const { return 0.0f; }
    virtual void SetRate(float) {}
    // Normalised 0..1.
    virtual float GetPosition() { return 0.0f; }
    virtual void SetPosition(float) {}

    // The path set last names something that cannot be played: no readable file, or one that does
    // not decode. Cleared by the next path.
    bool IsFailed() const { return mFailed; }
    // Why, in words; empty while nothing failed.
    const std::string& GetFailReason() const { return mFailReason; }

protected:
    std::string mPath;
    bool mFailed = false;
    std::string mFailReason;
};

// Plays a video file into a texture through the platform's back end.
class AVPlayer {
public:
    // Starts the back end's library away from the frame loop, at start-up; the first player made waits
    // for it only if it has not finished.
    static void StartBackend();

    AVPlayer();
    AVPlayer(const AVPlayer&) = delete;
    AVPlayer& operator=(const AVPlayer&) = delete;
    ~AVPlayer();

    AVPlayerImpl* GetImpl() const { return mImpl.get(); }

    // Fired at once, on the main thread, when path, rate, position or frame size change.
    Event<VoidEventArg> mEvent;

private:
    // Declared after the event, so the back end is gone before the event it notifies.
    std::unique_ptr<AVPlayerImpl> mImpl;
};

} // namespace v
