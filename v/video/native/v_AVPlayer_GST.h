#pragma once

#include "v/gpu/resources/v_ImageBudget.h"
#include "v/video/player/v_AVPlayer.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <Poco/Logger.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace v {

class AVPlayer_GST;
class Shader;
class Texture2D;

// What the streaming threads of one pipeline reach the player through. ClosePipeline cuts it, so that a
// callback of a pipeline still being torn down on the closing thread never reaches the player.
struct AVStreamLink {
    std::mutex mMutex;
    // Null once cut.
    AVPlayer_GST* mPlayer = nullptr;
    // A frame was refused, or the pipeline failed or closed: the decoders take no more input.
    std::atomic<bool> mRefused{false};
    // Frames that reached the application sink.
    std::atomic<uint32_t> mFrames{0};
    // Decoders made for the pipeline: more than one for a chained file, whose every part gets its own.
    std::atomic<uint32_t> mDecoders{0};
};

// Plays a file through a video-only playbin whose application sink asks for NV12 frames. The
// streaming thread copies each frame's planes into the CPU buffers of two textures under mMutex, or into
// buffers of its own for a frame of a new size; the main thread's Update hands them to the device, which
// takes them a slice per frame, and converts them into the RGB texture GetTexture gives out once they are
// whole.
// Frames keep the pictures' size limits and count against their memory budget, checked on the streaming
// threads: the size that a container or a stream's headers claim before the decoder sees them, with what its
// decoder holds for such frames (data whose frames the headers cannot account for is refused), the size and
// format the decoder then says it makes, held to that count, and the decoded size before anything after the
// decoder takes memory for it.
// A pipeline that fails, or ends without a frame, is closed at once and its decoders take nothing more; so
// is one that gives no frame, no error and no end within a deadline, as GStreamer does on some damaged
// files. The frames are turned upright as the stream's tags say. Everything but HandleSample,
// CheckFrameSize, NoteStreamError, SetStreamOrientation and the sink, bus and probe callbacks runs on the
// main thread.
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

    // Any thread: holds a frame of that size to the pictures' limits and takes what the player keeps of it
    // (the planes on the CPU and twice on the device, and the converted texture) from the picture budget.
    // False with the reason when the frame is refused.
    bool CheckFrameSize(int64_t width, int64_t height, std::string& reason);
    uint64_t GetBudgetBytes();
    // Any thread: the first reason the pipeline gives for failing is the one told.
    void NoteStreamError(const std::string& reason);
    // Any thread: how the stream's tags say its frames are to be turned to stand upright.
    void SetStreamOrientation(GstVideoOrientationMethod orientation);
    // How the frames in the texture were turned.
    GstVideoOrientationMethod GetOrientation() const { return mOrientation; }

    // Starts GStreamer and reads its registry on a thread of its own; every player waits for it before its
    // first call into GStreamer. Any thread, any number of times.
    static void StartGStreamer();
    // Pipelines handed to closing threads and not yet gone.
    static uint32_t GetClosingCount();

private:
    static void OnEndOfStream(GstAppSink* sink, gpointer link);
    static GstFlowReturn OnNewPreroll(GstAppSink* sink, gpointer link);
    static GstFlowReturn OnNewSample(GstAppSink* sink, gpointer link);
    static GstBusSyncReply OnBusSync(GstBus* bus, GstMessage* message, gpointer link);
    static void OnElementAdded(GstBin* bin, GstBin* parent, GstElement* element, gpointer link);
    static GstPadProbeReturn OnDecoderInput(GstPad* pad, GstPadProbeInfo* info, gpointer watch);
    static GstPadProbeReturn OnDecoderOutput(GstPad* pad, GstPadProbeInfo* info, gpointer watch);
    static GstPadProbeReturn OnFrameOutput(GstPad* pad, GstPadProbeInfo* info, gpointer link);

    // Cuts the link and hands the pipeline to a closing thread: the frame loop never waits for its
    // streaming threads, which may be deep in a decoder.
    void ClosePipeline();
    // Closes the pipeline and drops the frame; the path stays, failed, with the reason.
    void Fail(const std::string& reason);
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

    // The conversion's parameters for a frame's planes: the expansion of a limited range, and the stream's
    // YCbCr matrix as a difference from BT.601's.
    struct Conversion {
        std::array<float, 4> mRange{};
        std::array<float, 4> mMatrix{};
    };

    // Frame path; all but CopyFrame need mMutex held.
    bool ReserveFrame(int64_t width, int64_t height, std::string& reason);
    // Into buffers made for width x height; false when the frame does not fit them.
    bool CopyFrame(GstSample* sample, int32_t width, int32_t height, std::vector<uint8_t>& luma,
                   std::vector<uint8_t>& chroma, Conversion& conversion);
    void DropWaitingFrames();
    void CreateTextures();
    // The converted frame, upright: a frame turned a quarter is as wide as the planes are high.
    void CreateFinalTexture();
    void ReleaseTextures();
    void UploadFrame();
    // Converts the planes into the final texture once the device holds them whole; mMutex held.
    void ConvertWhenUploaded();

    Event<VoidEventArg>* mOwnerEvent;
    // The facade, as the sender of mOwnerEvent.
    AVPlayer* mOwner;
    GstElement* mPipeline = nullptr;
    std::shared_ptr<AVStreamLink> mLink;
    float mRequestedRate = 0.0f;
    float mPipelineRate = 1.0f;
    bool mPrerolled = false;
    // An Ogg file of several parts, told from its bytes before any part past the first is decoded.
    bool mChained = false;
    float mRequestedPosition = -1.0f;
    float mLastPosition = 0.0f;
    // The clock's milliseconds by which the pipeline must preroll or give a frame; 0 once it has, or without one.
    double mFirstFrameDeadline = 0.0;
    std::unique_ptr<Texture2D> mFinalTexture;
    std::unique_ptr<Texture2D> mYTexture;
    std::unique_ptr<Texture2D> mUVTexture;
    std::unique_ptr<Shader> mShader;
    std::mutex mMutex;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    bool mFrameReady = false;
    // The device is taking the planes' buffers a slice per frame: they are not written until it has them.
    bool mPlanesInFlight = false;
    Conversion mConversion;
    // How the converted frame is turned from the planes, and how the stream's tags last said to turn it.
    GstVideoOrientationMethod mOrientation = GST_VIDEO_ORIENTATION_IDENTITY;
    GstVideoOrientationMethod mStreamOrientation = GST_VIDEO_ORIENTATION_IDENTITY;
    // The render device that holds the converted frame; another device has lost it with the old one.
    uint64_t mConvertedDevice = 0;
    // A frame of the textures' size that waits for the device to take the planes held.
    GstSample* mPendingSample = nullptr;
    // The planes of the newest frame of another size, made and filled on the streaming thread.
    std::vector<uint8_t> mNextLuma;
    std::vector<uint8_t> mNextChroma;
    int32_t mNextWidth = 0;
    int32_t mNextHeight = 0;
    Conversion mNextConversion;
    std::string mNextCaps;
    // A frame the streaming side refused; the main thread fails the pipeline with it.
    std::string mFrameRefusal;
    // The budget taken for frames of mShareWidth x mShareHeight.
    ImageMemoryShare mFrameShare;
    int64_t mShareWidth = 0;
    int64_t mShareHeight = 0;
    // The first error the pipeline reported, in its words.
    std::string mStreamError;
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
