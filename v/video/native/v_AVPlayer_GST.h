#pragma once

#include "v/video/player/v_AVPlayer.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <Poco/Logger.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace v {

class Shader;
class Texture2D;

// Plays a file through a video-only playbin whose application sink asks for NV12 frames. The
// streaming thread copies each frame's planes into the CPU buffers of two textures under mMutex; the
// main thread's Update re-uploads them and converts them into the RGB texture GetTexture gives out.
// Everything but HandleSample and the sink and bus callbacks runs on the main thread.
class AVPlayer_GST : public AVPlayerImpl {
public:
    explicit AVPlayer_GST(AVPlayer* owner);
    ~AVPlayer_GST() override;
    AVPlayer_GST(const AVPlayer_GST&) = delete;
    AVPlayer_GST& operator=(const AVPlayer_GST&) = delete;

    void SetPath(const std::string& path) override;
    void Update() override;
    Texture2D* GetTexture() const override { return mFinalTexture.get(); }
    float GetRate() const override { return mPipeline ? mRequestedRate : 0.0f; }
    void SetRate(float rate) override;
    float GetPosition() override;
    void SetPosition(float position) override;

    // The hand-over of one decoded frame, from any thread: copies it when the textures fit its size,
    // otherwise keeps it for the next Update. GST_FLOW_ERROR for anything but an NV12 frame.
    GstFlowReturn HandleSample(GstSample* sample);

    // Frames copied out of samples and frames converted into the texture since the pipeline was built.
    uint32_t GetCopiedCount() const { return mCopiedCount.load(); }
    uint32_t GetUploadedCount();

private:
    static void OnEndOfStream(GstAppSink* sink, gpointer player);
    static GstFlowReturn OnNewPreroll(GstAppSink* sink, gpointer player);
    static GstFlowReturn OnNewSample(GstAppSink* sink, gpointer player);
    static GstBusSyncReply OnBusSync(GstBus* bus, GstMessage* message, gpointer player);

    void ClosePipeline();
    // Failure is logged here; every other result counts as success.
    GstStateChangeReturn RequestState(GstState state, const std::string& label);
    // Position in nanoseconds, -1 for none.
    bool Seek(int64_t position, float rate);
    bool ApplyRate();
    void PollBus();
    void OnPrerolled();
    // Duration or position in nanoseconds; -1 when the pipeline cannot tell.
    int64_t QueryDuration() const;
    int64_t QueryPosition() const;
    void LogStatus();

    // Frame path; the first three need mMutex held.
    void CopyFrame(GstSample* sample);
    void CreateTextures();
    void ReleaseTextures();
    void UploadFrame();

    Event<VoidEventArg>* mOwnerEvent;
    // The facade, as the sender of mOwnerEvent.
    AVPlayer* mOwner;
    GstElement* mPipeline = nullptr;
    float mRequestedRate = 0.0f;
    float mPipelineRate = 1.0f;
    bool mPrerolled = false;
    float mRequestedPosition = -1.0f;
    float mLastPosition = 0.0f;
    std::unique_ptr<Texture2D> mFinalTexture;
    std::unique_ptr<Texture2D> mYTexture;
    std::unique_ptr<Texture2D> mUVTexture;
    std::unique_ptr<Shader> mShader;
    std::mutex mMutex;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    bool mFrameReady = false;
    // The conversion's range parameter for the planes held: the expansion of a limited-range frame.
    std::array<float, 4> mRange{};
    // The conversion's matrix parameter for the planes held.
    std::array<float, 4> mMatrix{};
    // The render device that holds the converted frame; another device has lost it with the old one.
    uint64_t mConvertedDevice = 0;
    GstSample* mPendingSample = nullptr;
    std::atomic<uint32_t> mPrerollCount{0};
    std::atomic<uint32_t> mSampleCount{0};
    std::atomic<uint32_t> mCopiedCount{0};
    uint32_t mUploadedCount = 0;
    uint64_t mLastStatusTime = 0;
    bool mUpdateLogged = false;
    // Counts closed pipelines, so that bus handling notices a pipeline replaced under it.
    uint64_t mPipelineSerial = 0;
    Poco::Logger& mLogger;
};

} // namespace v
