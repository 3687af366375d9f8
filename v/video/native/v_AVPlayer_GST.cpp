#include "v/video/native/v_AVPlayer_GST.h"
#include "v/video/formats/v_VideoFiles.h"
#include "v/video/formats/v_VideoHeaders.h"
#include "v/video/native/v_VideoFormats_GST.h"

#include "v/assets/resources/v_Resources.h"
#include "v/assets/textures/v_TextureUtil.h"
#include "v/core/files/v_Util.h"
#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/resources/v_ImageFormats.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"

#include <gst/video/video.h>

#include <Poco/Format.h>

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <string_view>
#include <thread>
#include <utility>

namespace v {

namespace {

const char* const kShaderId = "v.Internal.AVPlayer.Shader.Fragment.YUV2RGB";
// Kept as a string: a name this long would be allocated anew at every conversion.
const std::string kRangeParameter = "fs_pcs.range";
const std::string kMatrixParameter = "fs_pcs.matrix";
const std::string kOrientationParameter = "fs_pcs.orientation";
// playbin's flags for audio (2) and subtitles (4).
constexpr guint kAudioAndText = 6;
// A local file prerolls its first frame in well under a second, paused or not; some damaged files make
// GStreamer wait for good without an error. Generous for a busy machine.
constexpr int kFirstFrameSeconds = 10;
// Refusals of a stream's headers.
const char* const kCodedAroundPicture =
    "the picture of %s x %s pixels is coded in frames of %s x %s pixels; at most %s a side and %s in all are read";
const char* const kDecoderOverBudget = "decoding its %s frames of %s x %s pixels: %s";
const char* const kUnreadFrames = "its %s frames cannot all be counted before they are decoded: %s";
const char* const kSamplingNotMade = "its %s frames are sampled 4:4:0, which its decoder cannot give out";
const char* const kDecoderMadeMore =
    "its %s decoder makes frames of %s x %s pixels in %s, more than the %s x %s pixels counted for it";

std::string Text(const gchar* text, const char* fallback)
{
    return text ? std::string(text) : std::string(fallback);
}

// The caps as text, freed here.
std::string CapsText(GstCaps* caps)
{
    if (!caps)
        return "<none>";
    gchar* text = gst_caps_to_string(caps);
    std::string result = Text(text, "<none>");
    g_free(text);
    return result;
}

std::string SourceName(GstMessage* message)
{
    return message->src ? Text(GST_OBJECT_NAME(message->src), "<unknown>") : "<unknown>";
}

std::string StateName(GstState state)
{
    return Text(gst_element_state_get_name(state), "<unknown>");
}

int64_t HalfUp(int64_t value, int shift)
{
    return (value + (int64_t(1) << shift) - 1) >> shift;
}

// Full range converts as it is stored. Limited range stretches luminance 16..235 and chroma 16..240
// around 128 to the whole scale; a stream that does not say is taken as limited, the usual kind.
std::array<float, 4> RangeExpansion(const GstVideoInfo& info)
{
    if (info.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255)
        return {};
    return {16.0f / 255.0f, 255.0f / 219.0f - 1.0f, 128.0f / 255.0f - 0.5f, 255.0f / 224.0f - 1.0f};
}

// The stream's YCbCr matrix as the conversion takes it: differences from BT.601's coefficients of red from
// V, green from U, green from V and blue from U. A stream that does not say converts as BT.601.
std::array<float, 4> MatrixDifference(const GstVideoInfo& info)
{
    gdouble kr = 0.0;
    gdouble kb = 0.0;
    if (!gst_video_color_matrix_get_Kr_Kb(info.colorimetry.matrix, &kr, &kb))
        return {};
    const double kg = 1.0 - kr - kb;
    return {static_cast<float>(2.0 * (1.0 - kr) - 1.402), static_cast<float>(2.0 * kb * (1.0 - kb) / kg - 0.344136),
            static_cast<float>(2.0 * kr * (1.0 - kr) / kg - 0.714136), static_cast<float>(2.0 * (1.0 - kb) - 1.772)};
}

// Turned a quarter, the upright frame is as wide as the stored one is high.
bool TurnsAQuarter(GstVideoOrientationMethod orientation)
{
    return orientation == GST_VIDEO_ORIENTATION_90R || orientation == GST_VIDEO_ORIENTATION_90L ||
           orientation == GST_VIDEO_ORIENTATION_UL_LR || orientation == GST_VIDEO_ORIENTATION_UR_LL;
}

// Where the conversion reads the planes for a point of the upright frame, both taken from the middle: the
// rows of a 2 x 2 matrix, as differences from no turn so that all zero leaves the frame as stored. Points go
// right and down from the top left corner in both.
std::array<float, 4> OrientationDifference(GstVideoOrientationMethod orientation)
{
    std::array<float, 4> m{1.0f, 0.0f, 0.0f, 1.0f};
    switch (orientation) {
    case GST_VIDEO_ORIENTATION_90R:
        m = {0.0f, 1.0f, -1.0f, 0.0f};
        break;
    case GST_VIDEO_ORIENTATION_180:
        m = {-1.0f, 0.0f, 0.0f, -1.0f};
        break;
    case GST_VIDEO_ORIENTATION_90L:
        m = {0.0f, -1.0f, 1.0f, 0.0f};
        break;
    case GST_VIDEO_ORIENTATION_HORIZ:
        m = {-1.0f, 0.0f, 0.0f, 1.0f};
        break;
    case GST_VIDEO_ORIENTATION_VERT:
        m = {1.0f, 0.0f, 0.0f, -1.0f};
        break;
    case GST_VIDEO_ORIENTATION_UL_LR:
        m = {0.0f, 1.0f, 1.0f, 0.0f};
        break;
    case GST_VIDEO_ORIENTATION_UR_LL:
        m = {0.0f, -1.0f, -1.0f, 0.0f};
        break;
    default:
        break;
    }
    return {m[0] - 1.0f, m[1], m[2], m[3] - 1.0f};
}

using LinkRef = std::shared_ptr<AVStreamLink>;

// The streaming side holds the link through a reference of its own, dropped with the callback.
gpointer NewLinkRef(const LinkRef& link)
{
    return new LinkRef(link);
}

void DeleteLinkRef(gpointer data)
{
    delete static_cast<LinkRef*>(data);
}

void DeleteLinkClosure(gpointer data, GClosure*)
{
    DeleteLinkRef(data);
}

AVStreamLink& LinkOf(gpointer data)
{
    return **static_cast<LinkRef*>(data);
}

// GStreamer's start builds or reads its plug-in registry, which takes up to seconds on a fresh machine.
struct GStreamerStart {
    std::once_flag mOnce;
    std::promise<void> mDone;
    std::shared_future<void> mReady = mDone.get_future().share();
};

GStreamerStart& Start()
{
    static auto* start = new GStreamerStart();
    return *start;
}

std::atomic<uint32_t> sClosing{0};

// The width and height a caps event gives, when it gives both.
bool CapsSize(GstEvent* event, int64_t& width, int64_t& height)
{
    GstCaps* caps = nullptr;
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS)
        gst_event_parse_caps(event, &caps);
    const GstStructure* structure = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    gint w = 0;
    gint h = 0;
    if (!structure || !gst_structure_get_int(structure, "width", &w) || !gst_structure_get_int(structure, "height", &h))
        return false;
    width = w;
    height = h;
    return true;
}

// What the probes around a decoder know of its stream: the most its headers asked for, and the share of the
// budget its decoder holds for that, given back when the decoder goes with its pipeline. The probe before
// the decoder reads and counts; the one after it holds what the decoder makes to that count.
struct DecoderWatch {
    explicit DecoderWatch(LinkRef link) : mLink(std::move(link)) {}
    LinkRef mLink;
    // Only the probe before the decoder reads with it.
    CodedFrameReader mReader;
    std::mutex mMutex;
    VideoCodec mCodec = VideoCodec::OTHER;
    bool mStated = false;
    CodedFrameHeader mMost;
    ImageMemoryShare mShare;
};

using DecoderWatchRef = std::shared_ptr<DecoderWatch>;

void DeleteDecoderWatch(gpointer data)
{
    delete static_cast<DecoderWatchRef*>(data);
}

DecoderWatch& WatchOf(gpointer data)
{
    return **static_cast<DecoderWatchRef*>(data);
}

// The largest frames any header asked for, in the widest format and with the most frames kept; mMutex held.
void Widen(DecoderWatch& watch, const CodedFrameHeader& header)
{
    CodedFrameHeader& most = watch.mMost;
    if (!watch.mStated) {
        most = header;
        watch.mStated = true;
        return;
    }
    if (header.mWidth * header.mHeight > most.mWidth * most.mHeight) {
        most.mWidth = header.mWidth;
        most.mHeight = header.mHeight;
        most.mPictureWidth = header.mPictureWidth;
        most.mPictureHeight = header.mPictureHeight;
    }
    most.mChromaShiftX = std::min(most.mChromaShiftX, header.mChromaShiftX);
    most.mChromaShiftY = std::min(most.mChromaShiftY, header.mChromaShiftY);
    most.mSampleBytes = std::max(most.mSampleBytes, header.mSampleBytes);
    // A count one header leaves open stays open.
    const auto widest = [](int a, int b) { return a < 0 || b < 0 ? -1 : std::max(a, b); };
    most.mReferences = widest(most.mReferences, header.mReferences);
    most.mReorder = widest(most.mReorder, header.mReorder);
}

// Holds the frames a header states to the pictures' limits, and what the decoder holds for the largest
// frames of its stream to the budget, before the decoder takes memory for them.
bool Admit(DecoderWatch& watch, const CodedFrameHeader& header, std::string& reason)
{
    if (!CheckImageSize(header.mWidth, header.mHeight, reason)) {
        const bool aroundPicture = header.mPictureWidth > 0 && header.mPictureHeight > 0 &&
                                   (header.mPictureWidth != header.mWidth || header.mPictureHeight != header.mHeight);
        if (aroundPicture)
            reason = Poco::format(kCodedAroundPicture, std::to_string(header.mPictureWidth),
                                  std::to_string(header.mPictureHeight), std::to_string(header.mWidth),
                                  std::to_string(header.mHeight), std::to_string(kMaxImageSide),
                                  std::to_string(kMaxImagePixels));
        return false;
    }
    if ((header.mPictureWidth > 0 || header.mPictureHeight > 0) &&
        !CheckImageSize(header.mPictureWidth, header.mPictureHeight, reason))
        return false;
    const VideoCodec codec = watch.mReader.GetCodec();
    std::lock_guard<std::mutex> lock(watch.mMutex);
    watch.mCodec = codec;
    Widen(watch, header);
    const uint64_t bytes = DecoderMemoryBytes(codec, watch.mMost);
    if (bytes <= watch.mShare.GetBytes())
        return true;
    ImageMemoryBudget& budget = ImageMemoryBudget::GetInstance();
    if (budget.TryReserve(bytes, watch.mShare))
        return true;
    reason = Poco::format(kDecoderOverBudget, std::string(GetVideoCodecName(codec)),
                          std::to_string(watch.mMost.mWidth), std::to_string(watch.mMost.mHeight),
                          budget.DescribeRefusal(bytes));
    return false;
}

// The words for data whose frames the reader cannot all account for.
std::string DescribeUnread(const DecoderWatch& watch, UnreadFrames unread)
{
    if (unread == UnreadFrames::SAMPLING_NOT_MADE)
        return Poco::format(kSamplingNotMade, std::string(GetVideoCodecName(watch.mReader.GetCodec())));
    return Poco::format(kUnreadFrames, std::string(GetVideoCodecName(watch.mReader.GetCodec())),
                        std::string(DescribeUnreadFrames(unread)));
}

// The headers in a caps event's codec data: H.264's configuration record (and the length of its units'
// lengths), MPEG video's sequence headers, Theora's three headers.
UnreadFrames ReadCapsHeaders(DecoderWatch& watch, const GstStructure* structure, std::vector<CodedFrameHeader>& headers)
{
    CodedFrameReader& reader = watch.mReader;
    const auto read = [&](GstBuffer* buffer, bool configuration) {
        GstMapInfo map;
        if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
            return UnreadFrames::UNREADABLE_HEADER;
        const std::string_view bytes(reinterpret_cast<const char*>(map.data), map.size);
        UnreadFrames unread = UnreadFrames::NONE;
        if (!configuration || !reader.ReadAVCConfiguration(bytes, headers, unread))
            unread = reader.Read(bytes, headers);
        gst_buffer_unmap(buffer, &map);
        return unread;
    };
    const GValue* data = gst_structure_get_value(structure, "codec_data");
    if (data && G_VALUE_HOLDS(data, GST_TYPE_BUFFER)) {
        const UnreadFrames unread = read(gst_value_get_buffer(data), reader.GetCodec() == VideoCodec::H264);
        if (unread != UnreadFrames::NONE)
            return unread;
    }
    const GValue* streamHeader = gst_structure_get_value(structure, "streamheader");
    if (streamHeader && GST_VALUE_HOLDS_ARRAY(streamHeader)) {
        for (guint i = 0; i < gst_value_array_get_size(streamHeader); ++i) {
            const GValue* item = gst_value_array_get_value(streamHeader, i);
            const UnreadFrames unread =
                G_VALUE_HOLDS(item, GST_TYPE_BUFFER) ? read(gst_value_get_buffer(item), false) : UnreadFrames::NONE;
            if (unread != UnreadFrames::NONE)
                return unread;
        }
    }
    return UnreadFrames::NONE;
}

// The headers in data on its way to the decoder; false with the reason for data the decoder must not take.
// A VP9 packet without an index gets one of its single frame, in vp9Index.
bool ReadBufferHeaders(DecoderWatch& watch, GstBuffer* buffer, std::vector<CodedFrameHeader>& headers,
                       std::string& vp9Index, std::string& reason)
{
    GstMapInfo map;
    const VideoCodec codec = watch.mReader.GetCodec();
    // Every offered decoder's stream is of a known codec by its caps.
    if (codec == VideoCodec::OTHER || !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        reason = DescribeUnread(watch, UnreadFrames::UNREADABLE_HEADER);
        return false;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(map.data), map.size);
    bool readable = true;
    if (codec == VideoCodec::JPEG) {
        // Motion JPEG frames are pictures: the pictures' reader tells their size, or why they are refused.
        ImageHeader picture;
        readable = ReadImageHeader(bytes, picture, reason);
        if (readable) {
            CodedFrameHeader header;
            header.mWidth = picture.mWidth;
            header.mHeight = picture.mHeight;
            // Decoded at most as 4:4:4.
            header.mChromaShiftX = 0;
            header.mChromaShiftY = 0;
            headers.push_back(header);
        }
    } else {
        const UnreadFrames unread = watch.mReader.Read(bytes, headers);
        readable = unread == UnreadFrames::NONE;
        if (!readable)
            reason = DescribeUnread(watch, unread);
        else if (codec == VideoCodec::VP9)
            vp9Index = GetVP9OneFrameIndex(bytes);
    }
    gst_buffer_unmap(buffer, &map);
    return readable;
}

// Said once a pipeline, as an error of the element that met the frame: the player closes the pipeline
// when its update reads it. Posted straight on the pipeline's bus, as the decode bin would take an error of
// a decoder it is trying for one that it may drop, and try the next decoder.
void Refuse(AVStreamLink& link, GstPad* pad, const std::string& reason)
{
    if (link.mRefused.exchange(true))
        return;
    {
        std::lock_guard<std::mutex> lock(link.mMutex);
        if (link.mPlayer)
            link.mPlayer->NoteStreamError(reason);
    }
    GstObject* element = gst_object_get_parent(GST_OBJECT(pad));
    if (!element)
        return;
    auto* top = static_cast<GstObject*>(gst_object_ref(element));
    while (GstObject* parent = gst_object_get_parent(top)) {
        gst_object_unref(top);
        top = parent;
    }
    GError* error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, reason.c_str());
    if (GstBus* bus = GST_IS_ELEMENT(top) ? gst_element_get_bus(GST_ELEMENT(top)) : nullptr) {
        gst_bus_post(bus, gst_message_new_error(element, error, nullptr));
        gst_object_unref(bus);
    }
    g_error_free(error);
    gst_object_unref(top);
    gst_object_unref(element);
}

} // namespace

void AVPlayer_GST::StartGStreamer()
{
    GStreamerStart& start = Start();
    std::call_once(start.mOnce, [&start] {
        std::thread([&start] {
            gst_init(nullptr, nullptr);
            RestrictToVideoFormats();
            start.mDone.set_value();
        }).detach();
    });
}

uint32_t AVPlayer_GST::GetClosingCount()
{
    return sClosing.load();
}

AVPlayer_GST::AVPlayer_GST(AVPlayer* owner)
    : mOwnerEvent(&owner->mEvent), mOwner(owner), mLogger(GetLogger("v.gst.AVPlayer"))
{
    StartGStreamer();
    Start().mReady.wait();
    gchar* version = gst_version_string();
    mLogger.debug("Initialized AVPlayer with %s", Text(version, ""));
    g_free(version);
    mShader.reset(Resources::GetInstance().CreateShader(kShaderId));
    if (!mShader)
        mLogger.error("YUV-to-RGB shader resource is missing");
}

AVPlayer_GST::~AVPlayer_GST()
{
    ClosePipeline();
    ReleaseTextures();
    mShader.reset();
}

void AVPlayer_GST::SetPath(const std::string& path)
{
    mLogger.information(Poco::format("SetPath: '%s'", path));
    ClosePipeline();
    ReleaseTextures();
    mWidth = 0;
    mHeight = 0;
    mPath = path;
    mChained = IsChainedOggFile(path);
    mFailed = false;
    mFailReason.clear();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStreamError.clear();
    }

    // Builds the pipeline; false once it has been closed again.
    const auto build = [&]() {
        // Opening a pipe or a device would block this thread in the state change, or read without end.
        struct stat status;
        if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            mLogger.error(Poco::format("SetPath: '%s' is not a regular file", path));
            mFailReason = "it is not a regular file";
            return false;
        }
        GError* error = nullptr;
        gchar* uri = gst_filename_to_uri(path.c_str(), &error);
        if (!uri) {
            mLogger.error(Poco::format("Cannot convert path '%s' to a URI: %s", path,
                                       Text(error ? error->message : nullptr, "<no message>")));
            g_clear_error(&error);
            return false;
        }
        mPipeline = gst_element_factory_make("playbin", "playbin");
        if (!mPipeline) {
            mLogger.error("Cannot create GStreamer playbin; check installed playback plugins");
            g_free(uri);
            return false;
        }
        gst_object_ref_sink(mPipeline);
        mLink = std::make_shared<AVStreamLink>();
        mLink->mPlayer = this;
        g_signal_connect_data(mPipeline, "deep-element-added", G_CALLBACK(&AVPlayer_GST::OnElementAdded),
                              NewLinkRef(mLink), &DeleteLinkClosure, GConnectFlags(0));
        mLogger.debug("Pipeline URI: '%s'", std::string(uri));
        g_object_set(mPipeline, "uri", uri, nullptr);
        g_free(uri);

        guint flags = 0;
        g_object_get(mPipeline, "flags", &flags, nullptr);
        g_object_set(mPipeline, "flags", flags & ~kAudioAndText, nullptr);

        GstElement* sink = gst_element_factory_make("appsink", "app_sink");
        if (!sink) {
            mLogger.error("Cannot create GStreamer appsink; check installed app plugin");
            return false;
        }
        GstAppSink* appSink = GST_APP_SINK(sink);
        gst_app_sink_set_max_buffers(appSink, 1);
        gst_app_sink_set_drop(appSink, TRUE);
        GstCaps* caps = gst_caps_from_string("video/x-raw, format=NV12");
        gst_app_sink_set_caps(appSink, caps);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks{};
        callbacks.eos = &AVPlayer_GST::OnEndOfStream;
        callbacks.new_preroll = &AVPlayer_GST::OnNewPreroll;
        callbacks.new_sample = &AVPlayer_GST::OnNewSample;
        gst_app_sink_set_callbacks(appSink, &callbacks, NewLinkRef(mLink), &DeleteLinkRef);
        if (GstPad* pad = gst_element_get_static_pad(sink, "sink")) {
            gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER),
                              &AVPlayer_GST::OnFrameOutput, NewLinkRef(mLink), &DeleteLinkRef);
            gst_object_unref(pad);
        }
        // The playbin takes the sink's floating reference.
        g_object_set(mPipeline, "video-sink", sink, nullptr);

        GstBus* bus = gst_element_get_bus(mPipeline);
        gst_bus_set_sync_handler(bus, &AVPlayer_GST::OnBusSync, NewLinkRef(mLink), &DeleteLinkRef);
        gst_object_unref(bus);
        mLogger.debug("Pipeline created: video only, appsink requests NV12, max-buffers=1, drop=true");
        return RequestState(GST_STATE_PAUSED, "SetPath") != GST_STATE_CHANGE_FAILURE;
    };
    if (build()) {
        mFirstFrameDeadline = GetElapsedMilliseconds() + kFirstFrameSeconds * 1000.0;
    } else {
        ClosePipeline();
        mFailed = !path.empty();
        if (mFailed) {
            if (mFailReason.empty()) {
                std::lock_guard<std::mutex> lock(mMutex);
                mFailReason = mStreamError.empty() ? "the file cannot be opened" : mStreamError;
            }
            mLogger.error(Poco::format("'%s' cannot be played: %s", EscapeControlChars(path), EscapeControlChars(mFailReason)));
        }
    }
    mOwnerEvent->Notify(mOwner, VoidEventArg());
}

void AVPlayer_GST::Fail(const std::string& reason)
{
    mLogger.error(Poco::format("'%s' cannot be played: %s", EscapeControlChars(mPath), EscapeControlChars(reason)));
    ClosePipeline();
    ReleaseTextures();
    mWidth = 0;
    mHeight = 0;
    mFailed = true;
    mFailReason = reason;
    mOwnerEvent->Notify(mOwner, VoidEventArg());
}

void AVPlayer_GST::ClosePipeline()
{
    ++mPipelineSerial;
    if (mLink) {
        // Its decoders take nothing more from now on; one inside a call ends it and stops.
        mLink->mRefused = true;
        // Waits only for a callback that runs now: nothing calls back into this object afterwards.
        std::lock_guard<std::mutex> lock(mLink->mMutex);
        mLink->mPlayer = nullptr;
    }
    mLink.reset();
    if (mPipeline) {
        mLogger.debug("Close pipeline: handed to a closing thread");
        ++sClosing;
        std::thread([pipeline = std::exchange(mPipeline, nullptr)] {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
            // The streaming threads' heaps keep what their decoders freed until something asks for it back.
            malloc_trim(0);
            --sClosing;
        }).detach();
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        DropWaitingFrames();
        mFrameRefusal.clear();
        mFrameReady = false;
        mPlanesInFlight = false;
        mUploadedCount = 0;
        // The frame's share goes with its pipeline: the textures are released or made anew right after.
        mFrameShare.Reset();
        mShareWidth = 0;
        mShareHeight = 0;
        mStreamOrientation = GST_VIDEO_ORIENTATION_IDENTITY;
    }
    mPrerolled = false;
    mRequestedRate = 0.0f;
    mPipelineRate = 1.0f;
    mRequestedPosition = -1.0f;
    mLastPosition = 0.0f;
    mFirstFrameDeadline = 0.0;
    mPrerollCount = 0;
    mSampleCount = 0;
    mCopiedCount = 0;
    mLastStatusTime = 0;
    mUpdateLogged = false;
}

GstStateChangeReturn AVPlayer_GST::RequestState(GstState state, const std::string& label)
{
    if (mLogger.trace())
        mLogger.trace(Poco::format("%s: requesting state %s", label, StateName(state)));
    const GstStateChangeReturn result = gst_element_set_state(mPipeline, state);
    mLogger.debug("%s: state request returned %s", label, Text(gst_element_state_change_return_get_name(result), "?"));
    if (result == GST_STATE_CHANGE_FAILURE)
        mLogger.error(Poco::format("%s: pipeline state change failed; see GStreamer bus error messages", label));
    return result;
}

int64_t AVPlayer_GST::QueryDuration() const
{
    gint64 duration = -1;
    if (!mPipeline || !gst_element_query_duration(mPipeline, GST_FORMAT_TIME, &duration))
        return -1;
    return duration;
}

int64_t AVPlayer_GST::QueryPosition() const
{
    gint64 position = -1;
    if (!mPipeline || !gst_element_query_position(mPipeline, GST_FORMAT_TIME, &position))
        return -1;
    return position;
}

bool AVPlayer_GST::Seek(int64_t position, float rate)
{
    // After a flushing seek in a chained file, GStreamer's Ogg demuxer pushes the next part on pads that lost
    // their stream start, and the file stops or fails at the link: a seek within the first part does it too.
    // Back to the start at the normal rate, as a loop and the pause button go, such a file is opened anew; the
    // requested rate holds.
    const bool chained = mChained || (mLink && mLink->mDecoders.load() > 1);
    if (chained && position <= 0 && rate == 1.0f) {
        mLogger.debug("Seek: opening the chained file anew at its start");
        const float requested = mRequestedRate;
        SetPath(std::string(mPath));
        mRequestedRate = requested;
        return true;
    }
    if (rate < 0.0f && position < 0) {
        const int64_t duration = QueryDuration();
        if (duration >= 1)
            position = duration;
    }
    mLogger.debug("Seek: position=%?d ns, rate=%hf", position, rate);
    const auto none = static_cast<gint64>(GST_CLOCK_TIME_NONE);
    const gint64 start = rate > 0.0f ? std::max<int64_t>(position, 0) : 0;
    const gint64 stop = rate > 0.0f ? none : (position >= 0 ? position : none);
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (!gst_element_seek(mPipeline, rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, start, GST_SEEK_TYPE_SET, stop)) {
        mLogger.warning(Poco::format("GStreamer rejected seek to %?d ns at rate %hf", position, rate));
        return false;
    }
    mPipelineRate = rate;
    return true;
}

void AVPlayer_GST::SetRate(float rate)
{
    if (!mPipeline) {
        mLogger.warning("SetRate ignored: no pipeline");
        return;
    }
    if (!std::isfinite(rate)) {
        mLogger.warning("SetRate ignored: the rate is not a finite number");
        return;
    }
    if (rate == mRequestedRate)
        return;
    const float old = mRequestedRate;
    mLogger.debug("SetRate: %hf -> %hf", old, rate);
    mRequestedRate = rate;
    if (mPrerolled && !ApplyRate()) {
        mLogger.warning(Poco::format("Rate %hf is not supported, keeping %hf", rate, old));
        mRequestedRate = old;
    }
    mOwnerEvent->Notify(mOwner, VoidEventArg());
}

bool AVPlayer_GST::ApplyRate()
{
    const float rate = mRequestedRate;
    if (rate == 0.0f) {
        RequestState(GST_STATE_PAUSED, "Apply rate");
        return true;
    }
    if (rate == mPipelineRate) {
        RequestState(GST_STATE_PLAYING, "Apply rate");
        return true;
    }
    int64_t position = QueryPosition();
    if (position < 0) {
        // Between states, as right after a pause, the pipeline cannot tell; the position it told last stands in.
        const int64_t duration = QueryDuration();
        if (duration > 0)
            position = std::llround(static_cast<double>(duration) * mLastPosition);
    }
    if (position < 0) {
        mLogger.warning("Cannot change rate: current position is unknown");
        return false;
    }
    if (!Seek(position, rate))
        return false;
    RequestState(GST_STATE_PLAYING, "Apply rate");
    return true;
}

void AVPlayer_GST::SetPosition(float position)
{
    mLogger.debug("SetPosition: normalized position=%hf, rate=%hf", position, mRequestedRate);
    if (!mPipeline) {
        mLogger.warning("SetPosition ignored: no pipeline");
        return;
    }
    if (std::isnan(position)) {
        mLogger.warning("SetPosition ignored: the position is not a number");
        return;
    }
    position = std::clamp(position, 0.0f, 1.0f);
    if (mPrerolled) {
        const int64_t duration = QueryDuration();
        if (duration < 1) {
            mLogger.warning("SetPosition ignored: duration is unknown");
            return;
        }
        if (Seek(std::llround(static_cast<double>(duration) * position), mPipelineRate))
            mLastPosition = position;
    } else {
        mRequestedPosition = position;
        mLastPosition = position;
    }
    mOwnerEvent->Notify(mOwner, VoidEventArg());
}

float AVPlayer_GST::GetPosition()
{
    if (!mPipeline)
        return 0.0f;
    if (!mPrerolled)
        return mLastPosition;
    const int64_t position = QueryPosition();
    const int64_t duration = QueryDuration();
    if (position >= 0 && duration > 0) {
        const double ratio = static_cast<double>(position) / static_cast<double>(duration);
        mLastPosition = static_cast<float>(std::clamp(ratio, 0.0, 1.0));
    }
    return mLastPosition;
}

uint32_t AVPlayer_GST::GetUploadedCount()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mUploadedCount;
}

void AVPlayer_GST::Update()
{
    if (!mPipeline)
        return;
    if (!mUpdateLogged) {
        mLogger.debug("Update(): first call for this pipeline");
        mUpdateLogged = true;
    }
    PollBus();
    // A failure read from the bus closed the pipeline.
    if (!mPipeline)
        return;
    if (mFirstFrameDeadline > 0.0) {
        if (mPrerolled || mLink->mFrames.load() > 0) {
            mFirstFrameDeadline = 0.0;
        } else if (GetElapsedMilliseconds() >= mFirstFrameDeadline) {
            Fail("no frame came within " + std::to_string(kFirstFrameSeconds) + " s");
            return;
        }
    }
    if (mLogger.debug())
        LogStatus();
    UploadFrame();
}

void AVPlayer_GST::LogStatus()
{
    constexpr uint64_t kInterval = 29999999999ull;
    const uint64_t now = gst_util_get_timestamp();
    if (mLastStatusTime != 0 && now - mLastStatusTime <= kInterval)
        return;
    mLastStatusTime = now;
    GstState state = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    const GstStateChangeReturn result = gst_element_get_state(mPipeline, &state, &pending, 0);
    uint32_t uploaded = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        uploaded = mUploadedCount;
    }
    mLogger.debug(Poco::format("Playback status: state=%s, pending=%s, state result=%s", StateName(state),
                               StateName(pending), Text(gst_element_state_change_return_get_name(result), "?")));
    mLogger.debug(Poco::format("Playback rate: requested=%hf, pipeline=%hf, prerolled=%b", mRequestedRate,
                               mPipelineRate, mPrerolled));
    mLogger.debug(Poco::format("Frame counters: prerolls=%u, sample callbacks=%u, copied=%u, uploaded=%u",
                               mPrerollCount.load(), mSampleCount.load(), mCopiedCount.load(), uploaded));
    if (mRequestedRate != 0.0f && mCopiedCount.load() == 0)
        mLogger.debug("Playback requested but no video frame has been copied yet");
}

void AVPlayer_GST::PollBus()
{
    GstBus* bus = gst_element_get_bus(mPipeline);
    if (!bus)
        return;
    // An observer notified below may close or replace the pipeline; its old messages then stay unread.
    const uint64_t serial = mPipelineSerial;
    while (mPipeline && serial == mPipelineSerial) {
        GstMessage* message = gst_bus_pop(bus);
        if (!message)
            break;
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
            if (mRequestedRate != 0.0f) {
                mLogger.debug("Pipeline EOS: restarting playback");
                Seek(mPipelineRate > 0.0f ? 0 : -1, mPipelineRate);
                mOwnerEvent->Notify(mOwner, VoidEventArg());
            } else {
                mLogger.debug("Pipeline EOS while paused");
            }
            break;
        case GST_MESSAGE_ERROR: {
            // Logged in full by the synchronous handler already; the first error is the reason.
            std::string reason;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                reason = mStreamError;
            }
            Fail(reason.empty() ? "the file does not decode" : reason);
            break;
        }
        case GST_MESSAGE_WARNING:
            break;
        case GST_MESSAGE_BUFFERING: {
            gint percent = 0;
            gst_message_parse_buffering(message, &percent);
            mLogger.debug("Pipeline buffering: %?d%%", percent);
            break;
        }
        case GST_MESSAGE_STATE_CHANGED:
            if (mLogger.debug()) {
                GstState oldState, newState, pending;
                gst_message_parse_state_changed(message, &oldState, &newState, &pending);
                const std::string text = SourceName(message) + ": " + StateName(oldState) + " -> " +
                                         StateName(newState) + " (pending " + StateName(pending) + ")";
                if (message->src == GST_OBJECT(mPipeline))
                    mLogger.debug("Pipeline state changed: %s", text);
                else
                    mLogger.trace("Element state changed: %s", text);
            }
            break;
        case GST_MESSAGE_ELEMENT: {
            const GstStructure* structure = gst_message_get_structure(message);
            if (structure && !gst_structure_has_name(structure, "missing-plugin") && mLogger.trace()) {
                gchar* text = gst_structure_to_string(structure);
                mLogger.trace("GStreamer element message: %s", Text(text, ""));
                g_free(text);
            }
            break;
        }
        case GST_MESSAGE_ASYNC_DONE:
            if (!mPrerolled) {
                mLogger.debug("Pipeline prerolled: applying requested rate and position");
                OnPrerolled();
            } else {
                mLogger.trace("Pipeline ASYNC_DONE");
            }
            break;
        default:
            mLogger.trace("GStreamer bus message: %s from %s", Text(GST_MESSAGE_TYPE_NAME(message), "?"),
                          SourceName(message));
            break;
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
}

void AVPlayer_GST::OnPrerolled()
{
    mPrerolled = true;
    int64_t target = -1;
    if (mRequestedPosition >= 0.0f) {
        const int64_t duration = QueryDuration();
        if (duration > 0)
            target = std::llround(static_cast<double>(duration) * mRequestedPosition);
        else
            mLogger.warning("Cannot seek to requested position: duration is unknown");
        mRequestedPosition = -1.0f;
    }
    const float rate = mRequestedRate;
    const float pipelineRate = mPipelineRate;
    const auto pause = [&]() {
        mLogger.warning(Poco::format("Rate %hf is not supported, pausing", rate));
        mRequestedRate = 0.0f;
    };
    if (rate == 0.0f || rate == pipelineRate) {
        if (target >= 0)
            Seek(target, pipelineRate);
        RequestState(rate == 0.0f ? GST_STATE_PAUSED : GST_STATE_PLAYING, "Apply rate");
    } else {
        const int64_t position = target >= 0 ? target : QueryPosition();
        if (position < 0) {
            mLogger.warning("Cannot change rate: current position is unknown");
            pause();
            RequestState(GST_STATE_PAUSED, "Apply rate");
        } else if (Seek(position, rate)) {
            RequestState(GST_STATE_PLAYING, "Apply rate");
        } else {
            pause();
            if (target >= 0)
                Seek(target, pipelineRate);
            RequestState(GST_STATE_PAUSED, "Apply rate");
        }
    }
    mOwnerEvent->Notify(mOwner, VoidEventArg());
}

GstBusSyncReply AVPlayer_GST::OnBusSync(GstBus*, GstMessage* message, gpointer data)
{
    AVStreamLink& link = LinkOf(data);
    std::lock_guard<std::mutex> linkLock(link.mMutex);
    AVPlayer_GST* self = link.mPlayer;
    if (!self)
        return GST_BUS_PASS;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_WARNING: {
        const bool isError = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
        GError* error = nullptr;
        gchar* debug = nullptr;
        if (isError)
            gst_message_parse_error(message, &error, &debug);
        else
            gst_message_parse_warning(message, &error, &debug);
        gchar* path = message->src ? gst_object_get_path_string(message->src) : nullptr;
        const std::string text = Text(path, "<unknown>") + ": " + Text(error ? error->message : nullptr, "<no message>") +
                                 " [debug: " + Text(debug, "<none>") + "]";
        // GStreamer's own words stay in the log; the person is told in the player's.
        if (isError) {
            self->mLogger.error("GStreamer bus ERROR: " + text);
            self->NoteStreamError(DescribeStreamError(error));
        } else {
            self->mLogger.warning("GStreamer bus WARNING: " + text);
        }
        g_free(path);
        g_free(debug);
        g_clear_error(&error);
        break;
    }
    case GST_MESSAGE_ELEMENT: {
        const std::string refused = DescribeRefusedStream(message);
        if (refused.empty())
            break;
        self->mLogger.warning(refused);
        // A refused picture is why the file fails, rather than GStreamer's word of a missing plug-in that
        // follows; a refused sound beside a picture that plays is no reason.
        if (refused.find("'audio/") == std::string::npos)
            self->NoteStreamError(refused);
        break;
    }
    default:
        break;
    }
    return GST_BUS_PASS;
}

void AVPlayer_GST::OnEndOfStream(GstAppSink*, gpointer data)
{
    AVStreamLink& link = LinkOf(data);
    std::lock_guard<std::mutex> linkLock(link.mMutex);
    if (AVPlayer_GST* self = link.mPlayer)
        self->mLogger.debug("Appsink EOS: samples=%u, copied frames=%u", self->mSampleCount.load(),
                            self->mCopiedCount.load());
}

GstFlowReturn AVPlayer_GST::OnNewPreroll(GstAppSink* sink, gpointer data)
{
    AVStreamLink& link = LinkOf(data);
    std::lock_guard<std::mutex> linkLock(link.mMutex);
    AVPlayer_GST* self = link.mPlayer;
    if (!self)
        return GST_FLOW_FLUSHING;
    if (self->mPrerollCount.fetch_add(1) == 0)
        self->mLogger.debug("First appsink preroll available");
    GstSample* sample = gst_app_sink_pull_preroll(sink);
    if (!sample)
        return GST_FLOW_OK;
    const GstFlowReturn result = self->HandleSample(sample);
    gst_sample_unref(sample);
    return result;
}

GstFlowReturn AVPlayer_GST::OnNewSample(GstAppSink* sink, gpointer data)
{
    AVStreamLink& link = LinkOf(data);
    std::lock_guard<std::mutex> linkLock(link.mMutex);
    AVPlayer_GST* self = link.mPlayer;
    if (!self)
        return GST_FLOW_FLUSHING;
    if (self->mSampleCount.fetch_add(1) == 0)
        self->mLogger.debug("First appsink sample available");
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) {
        self->mLogger.debug("Appsink sample callback returned no sample; EOS=%?d", int(gst_app_sink_is_eos(sink)));
        return GST_FLOW_OK;
    }
    const GstFlowReturn result = self->HandleSample(sample);
    gst_sample_unref(sample);
    return result;
}

void AVPlayer_GST::OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    const gchar* klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    // Decoders only: the decode bins that choose them are of the class "Generic/Bin/Decoder".
    if (!klass || !std::strstr(klass, "Codec/Decoder"))
        return;
    SetUpVideoDecoder(element);
    ++LinkOf(data).mDecoders;
    auto watch = std::make_shared<DecoderWatch>(*static_cast<LinkRef*>(data));
    gst_element_foreach_sink_pad(
        element,
        [](GstElement*, GstPad* pad, gpointer watch) -> gboolean {
            gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER),
                              &AVPlayer_GST::OnDecoderInput, new DecoderWatchRef(*static_cast<DecoderWatchRef*>(watch)),
                              &DeleteDecoderWatch);
            return TRUE;
        },
        &watch);
    gst_element_foreach_src_pad(
        element,
        [](GstElement*, GstPad* pad, gpointer watch) -> gboolean {
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &AVPlayer_GST::OnDecoderOutput,
                              new DecoderWatchRef(*static_cast<DecoderWatchRef*>(watch)), &DeleteDecoderWatch);
            return TRUE;
        },
        &watch);
}

GstPadProbeReturn AVPlayer_GST::OnDecoderInput(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    DecoderWatch& watch = WatchOf(data);
    AVStreamLink& link = *watch.mLink;
    std::string reason;
    std::vector<CodedFrameHeader> headers;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        // A failed or closed pipeline decodes nothing more.
        if (link.mRefused.load())
            return GST_PAD_PROBE_DROP;
        std::string vp9Index;
        if (!ReadBufferHeaders(watch, GST_PAD_PROBE_INFO_BUFFER(info), headers, vp9Index, reason)) {
            Refuse(link, pad, reason);
            return GST_PAD_PROBE_DROP;
        }
        if (!vp9Index.empty()) {
            GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
            gpointer index = g_memdup2(vp9Index.data(), vp9Index.size());
            gst_buffer_append_memory(buffer, gst_memory_new_wrapped(GstMemoryFlags(0), index, vp9Index.size(), 0,
                                                                    vp9Index.size(), index, &g_free));
            GST_PAD_PROBE_INFO_DATA(info) = buffer;
        }
    } else {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
            return GST_PAD_PROBE_OK;
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        // The decoder keeps what it carries between buffers while its stream stays of one kind.
        const VideoCodec codec = CodecOfCaps(caps);
        if (codec != watch.mReader.GetCodec())
            watch.mReader = CodedFrameReader(codec);
        // Units are length-prefixed only while the caps carry a configuration record that says so.
        watch.mReader.SetLengthBytes(0);
        const UnreadFrames unread =
            caps && gst_caps_get_size(caps) > 0 ? ReadCapsHeaders(watch, gst_caps_get_structure(caps, 0), headers)
                                                : UnreadFrames::NONE;
        if (unread != UnreadFrames::NONE) {
            Refuse(link, pad, DescribeUnread(watch, unread));
            return GST_PAD_PROBE_DROP;
        }
        // The container's size, which the decoder is set up for before its stream says another; it keeps no
        // frames of its own.
        CodedFrameHeader container;
        if (CapsSize(event, container.mWidth, container.mHeight)) {
            container.mReferences = 0;
            container.mReorder = 0;
            headers.push_back(container);
        }
    }
    for (const CodedFrameHeader& header : headers) {
        if (!Admit(watch, header, reason)) {
            Refuse(link, pad, reason);
            return GST_PAD_PROBE_DROP;
        }
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn AVPlayer_GST::OnDecoderOutput(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    DecoderWatch& watch = WatchOf(data);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        GstVideoInfo output;
        const bool known = caps && gst_video_info_from_caps(&output, caps);
        std::unique_lock<std::mutex> lock(watch.mMutex);
        if (!known || !watch.mStated || !IsCountedOutput(watch.mMost, output)) {
            const CodedFrameHeader most = watch.mStated ? watch.mMost : CodedFrameHeader();
            const VideoCodec codec = watch.mCodec;
            lock.unlock();
            // The decoder has made frames of a size or format that nothing counted: it is stopped before they
            // are pooled, and the pipeline with it.
            Refuse(*watch.mLink, pad,
                   Poco::format(kDecoderMadeMore, std::string(GetVideoCodecName(codec)),
                                std::to_string(known ? GST_VIDEO_INFO_WIDTH(&output) : 0),
                                std::to_string(known ? GST_VIDEO_INFO_HEIGHT(&output) : 0),
                                std::string(known ? GST_VIDEO_INFO_NAME(&output) : "an unknown format"),
                                std::to_string(most.mWidth), std::to_string(most.mHeight)));
            return GST_PAD_PROBE_DROP;
        }
    }
    return OnFrameOutput(pad, info, &watch.mLink);
}

GstPadProbeReturn AVPlayer_GST::OnFrameOutput(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    AVStreamLink& link = LinkOf(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        ++link.mFrames;
        return GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    std::string reason;
    if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
        // Only the sink knows that no frame came: a decoder's frames may still wait in a queue behind it.
        if (link.mFrames.load() == 0 && GST_IS_APP_SINK(GST_OBJECT_PARENT(pad)))
            Refuse(link, pad, "the file ends before its first frame");
        return GST_PAD_PROBE_OK;
    }
    if (GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
        // A phone's portrait clip is stored on its side, with a tag that says how to turn it.
        GstTagList* tags = nullptr;
        gst_event_parse_tag(event, &tags);
        GstVideoOrientationMethod orientation = GST_VIDEO_ORIENTATION_IDENTITY;
        if (tags && GST_IS_APP_SINK(GST_OBJECT_PARENT(pad)) && gst_video_orientation_from_tag(tags, &orientation)) {
            std::lock_guard<std::mutex> lock(link.mMutex);
            if (link.mPlayer)
                link.mPlayer->SetStreamOrientation(orientation);
        }
        return GST_PAD_PROBE_OK;
    }
    int64_t width = 0;
    int64_t height = 0;
    if (!CapsSize(event, width, height))
        return GST_PAD_PROBE_OK;
    bool fits = true;
    {
        std::lock_guard<std::mutex> lock(link.mMutex);
        if (link.mPlayer)
            fits = link.mPlayer->CheckFrameSize(width, height, reason);
    }
    if (fits)
        return GST_PAD_PROBE_OK;
    Refuse(link, pad, reason);
    return GST_PAD_PROBE_DROP;
}

bool AVPlayer_GST::CheckFrameSize(int64_t width, int64_t height, std::string& reason)
{
    std::lock_guard<std::mutex> lock(mMutex);
    return ReserveFrame(width, height, reason);
}

bool AVPlayer_GST::ReserveFrame(int64_t width, int64_t height, std::string& reason)
{
    if (!CheckImageSize(width, height, reason))
        return false;
    if (width == mShareWidth && height == mShareHeight)
        return true;
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t planes = pixels + 2 * static_cast<uint64_t>(HalfUp(width, 1) * HalfUp(height, 1));
    // The device holds a frame's planes twice while it takes a new one in slices beside the one shown.
    const uint64_t bytes = 3 * planes + 4 * pixels;
    ImageMemoryBudget& budget = ImageMemoryBudget::GetInstance();
    if (!budget.TryReserve(bytes, mFrameShare)) {
        mShareWidth = 0;
        mShareHeight = 0;
        reason = "its frames are " + std::to_string(width) + " x " + std::to_string(height) + " pixels: " +
                 budget.DescribeRefusal(bytes);
        return false;
    }
    mShareWidth = width;
    mShareHeight = height;
    return true;
}

void AVPlayer_GST::NoteStreamError(const std::string& reason)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStreamError.empty())
        mStreamError = reason;
}

void AVPlayer_GST::SetStreamOrientation(GstVideoOrientationMethod orientation)
{
    // Turns that are no turn of a frame (automatic, custom) leave it as it is stored.
    if (orientation > GST_VIDEO_ORIENTATION_UR_LL)
        orientation = GST_VIDEO_ORIENTATION_IDENTITY;
    std::lock_guard<std::mutex> lock(mMutex);
    mStreamOrientation = orientation;
}

uint64_t AVPlayer_GST::GetBudgetBytes()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFrameShare.GetBytes();
}

GstFlowReturn AVPlayer_GST::HandleSample(GstSample* sample)
{
    GstBuffer* buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
    GstCaps* caps = sample ? gst_sample_get_caps(sample) : nullptr;
    GstVideoInfo info;
    if (!buffer || !caps || !gst_video_info_from_caps(&info, caps) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_NV12) {
        mLogger.error(Poco::format("Cannot copy sample: buffer present=%?d, expected NV12 caps, received: %s",
                                   buffer ? 1 : 0, CapsText(caps)));
        return GST_FLOW_ERROR;
    }
    const int32_t width = GST_VIDEO_INFO_WIDTH(&info);
    const int32_t height = GST_VIDEO_INFO_HEIGHT(&info);
    std::unique_lock<std::mutex> lock(mMutex);
    if (mYTexture && mUVTexture && width == mWidth && height == mHeight) {
        DropWaitingFrames();
        if (!mPlanesInFlight) {
            TextureResource* luma = mYTexture->mResource.Get();
            TextureResource* chroma = mUVTexture->mResource.Get();
            if (luma && chroma && CopyFrame(sample, width, height, luma->mData, chroma->mData, mConversion))
                mFrameReady = true;
        } else {
            // Only the newest frame waits for the device to take the planes held.
            mPendingSample = gst_sample_ref(sample);
        }
        return GST_FLOW_OK;
    }
    // A frame of another size gets planes of its own here, away from the frame loop, once the budget has room.
    std::string refusal;
    if (!ReserveFrame(width, height, refusal)) {
        if (mFrameRefusal.empty())
            mFrameRefusal = refusal;
        return GST_FLOW_OK;
    }
    lock.unlock();
    std::vector<uint8_t> luma(static_cast<size_t>(int64_t(width) * height));
    std::vector<uint8_t> chroma(static_cast<size_t>(2 * HalfUp(width, 1) * HalfUp(height, 1)));
    Conversion conversion;
    if (!CopyFrame(sample, width, height, luma, chroma, conversion))
        return GST_FLOW_OK;
    std::string capsText = CapsText(caps);
    lock.lock();
    DropWaitingFrames();
    mNextLuma = std::move(luma);
    mNextChroma = std::move(chroma);
    mNextWidth = width;
    mNextHeight = height;
    mNextConversion = conversion;
    mNextCaps = std::move(capsText);
    return GST_FLOW_OK;
}

void AVPlayer_GST::DropWaitingFrames()
{
    if (mPendingSample) {
        gst_sample_unref(mPendingSample);
        mPendingSample = nullptr;
    }
    mNextLuma = {};
    mNextChroma = {};
}

bool AVPlayer_GST::CopyFrame(GstSample* sample, int32_t width, int32_t height, std::vector<uint8_t>& luma,
                             std::vector<uint8_t>& chroma, Conversion& conversion)
{
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
        return false;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
        mLogger.error(Poco::format("Cannot map NV12 video frame; buffer size=%?u bytes", gst_buffer_get_size(buffer)));
        return false;
    }
    const int64_t frameWidth = GST_VIDEO_FRAME_WIDTH(&frame);
    const int64_t frameHeight = GST_VIDEO_FRAME_HEIGHT(&frame);
    const int64_t chromaRowBytes = 2 * HalfUp(frameWidth, GST_VIDEO_FORMAT_INFO_W_SUB(frame.info.finfo, 1));
    const int64_t chromaRows = HalfUp(frameHeight, GST_VIDEO_FORMAT_INFO_H_SUB(frame.info.finfo, 1));
    const int lumaStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    const int chromaStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 1);
    // The buffers were made for width x height; a frame of any other size would write past them.
    if (frameWidth != width || frameHeight != height || uint64_t(frameWidth * frameHeight) > luma.size() ||
        uint64_t(chromaRowBytes * chromaRows) > chroma.size()) {
        mLogger.error(Poco::format("Cannot copy video frame: %?d x %?d does not fit the %?d x %?d textures", frameWidth,
                                   frameHeight, width, height));
        gst_video_frame_unmap(&frame);
        return false;
    }
    const auto* source = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    uint8_t* target = luma.data();
    for (int64_t row = 0; row < frameHeight; ++row)
        std::memcpy(target + row * frameWidth, source + row * lumaStride, static_cast<size_t>(frameWidth));
    source = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 1));
    target = chroma.data();
    for (int64_t row = 0; row < chromaRows; ++row)
        std::memcpy(target + row * chromaRowBytes, source + row * chromaStride, static_cast<size_t>(chromaRowBytes));
    gst_video_frame_unmap(&frame);
    conversion = {RangeExpansion(info), MatrixDifference(info)};
    if (mCopiedCount.fetch_add(1) == 0)
        mLogger.debug("First NV12 frame copied: %?d x %?d, Y stride=%?d, UV stride=%?d", frameWidth, frameHeight,
                      lumaStride, chromaStride);
    return true;
}

void AVPlayer_GST::UploadFrame()
{
    bool sizeChanged = false;
    std::string refusal;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        refusal = std::exchange(mFrameRefusal, std::string());
        if (!mNextLuma.empty() && !mPlanesInFlight) {
            mLogger.debug("Negotiated sample caps: %s", mNextCaps);
            mWidth = mNextWidth;
            mHeight = mNextHeight;
            mOrientation = mStreamOrientation;
            CreateTextures();
            TextureResource* luma = mYTexture ? mYTexture->mResource.Get() : nullptr;
            TextureResource* chroma = mUVTexture ? mUVTexture->mResource.Get() : nullptr;
            if (luma && chroma) {
                luma->mData.swap(mNextLuma);
                chroma->mData.swap(mNextChroma);
                mConversion = mNextConversion;
                mFrameReady = true;
            }
            DropWaitingFrames();
            sizeChanged = true;
            // The first frame is told once it is shown; a later size, as of a chained file's next part, here.
            if (mUploadedCount > 0)
                mLogger.information(Poco::format("'%s' shows frames of %?d x %?d", EscapeControlChars(mPath), mWidth,
                                                 mHeight));
        }
        // The stream's tags turned its frames after the textures were made: the converted frame turns with them.
        if (mStreamOrientation != mOrientation && !mPlanesInFlight) {
            mOrientation = mStreamOrientation;
            if (mFinalTexture) {
                CreateFinalTexture();
                mFrameReady = true;
                sizeChanged = true;
            }
        }
        if (mPendingSample && !mPlanesInFlight) {
            TextureResource* luma = mYTexture ? mYTexture->mResource.Get() : nullptr;
            TextureResource* chroma = mUVTexture ? mUVTexture->mResource.Get() : nullptr;
            if (luma && chroma && CopyFrame(mPendingSample, mWidth, mHeight, luma->mData, chroma->mData, mConversion))
                mFrameReady = true;
            gst_sample_unref(mPendingSample);
            mPendingSample = nullptr;
        }
        // The converted frame lives on the render device only: a new device, after a back-end switch, gets
        // the planes held converted again, so that a paused video shows its frame there too.
        const RenderDevice* device = RenderDevice::GetDefaultRenderDevice(false);
        const uint64_t serial = device ? device->mSerial : 0;
        if (mFinalTexture && serial != mConvertedDevice)
            mFrameReady = true;
        if (mFrameReady && !mPlanesInFlight) {
            mFrameReady = false;
            mConvertedDevice = serial;
            if (mYTexture && mUVTexture && mFinalTexture && mShader) {
                if (TextureResource* luma = mYTexture->mResource.Get())
                    luma->Release();
                if (TextureResource* chroma = mUVTexture->mResource.Get())
                    chroma->Release();
                mPlanesInFlight = true;
            } else {
                mLogger.error("Cannot upload video frame: textures or YUV-to-RGB shader are unavailable");
            }
        }
        if (mPlanesInFlight)
            ConvertWhenUploaded();
    }
    if (!refusal.empty())
        Fail(refusal);
    else if (sizeChanged)
        mOwnerEvent->Notify(mOwner, VoidEventArg());
}

void AVPlayer_GST::ConvertWhenUploaded()
{
    RenderContext* context = RenderContext::GetCurrent();
    TextureResource* luma = mYTexture ? mYTexture->mResource.Get() : nullptr;
    TextureResource* chroma = mUVTexture ? mUVTexture->mResource.Get() : nullptr;
    TextureResource* final = mFinalTexture ? mFinalTexture->mResource.Get() : nullptr;
    if (!context || !luma || !chroma || !final || !mShader)
        return;
    // The planes and the converted frame's storage move on together, within the frame's upload allowance;
    // until all three are complete the pass reads the last converted frame, or black.
    bool ready = context->PrepareTexture(luma);
    ready = context->PrepareTexture(chroma) && ready;
    ready = context->PrepareTexture(final) && ready;
    if (!ready)
        return;
    mPlanesInFlight = false;
    mShader->SetFloat4(kRangeParameter, mConversion.mRange.data());
    mShader->SetFloat4(kMatrixParameter, mConversion.mMatrix.data());
    mShader->SetFloat4(kOrientationParameter, OrientationDifference(mOrientation).data());
    TextureUtil::GetInstance().Copy(mYTexture.get(), mFinalTexture.get(), true, mShader.get(), BlendState());
    if (mUploadedCount++ == 0) {
        mLogger.debug("First video texture upload completed");
        mLogger.information(Poco::format("'%s' shows its first frame: %?d x %?d", EscapeControlChars(mPath),
                                         mFinalTexture->GetWidth(), mFinalTexture->GetHeight()));
    }
}

void AVPlayer_GST::CreateTextures()
{
    ReleaseTextures();
    mLogger.debug("Creating textures: %?d x %?d", mWidth, mHeight);
    const std::string id = GetObjectId(this);
    Resources& resources = Resources::GetInstance();
    const int64_t chromaWidth = HalfUp(mWidth, 1);
    const int64_t chromaHeight = HalfUp(mHeight, 1);
    // All three reach the device in slices, so that no size of frame holds the frame loop. The planes take
    // the buffers filled on the streaming side.
    resources.CreateTextureResource(id + ".y", TextureFormat::A8, mWidth, mHeight, 1, 0, false,
                                    TextureResource::USAGE_SLICED);
    resources.CreateTextureResource(id + ".uv", TextureFormat::LA8, static_cast<int32_t>(chromaWidth),
                                    static_cast<int32_t>(chromaHeight), 2, 0, false, TextureResource::USAGE_SLICED);
    CreateFinalTexture();
    mYTexture.reset(resources.GetTexture2D(id + ".y"));
    mUVTexture.reset(resources.GetTexture2D(id + ".uv"));
    for (Texture2D* plane : {mYTexture.get(), mUVTexture.get()}) {
        if (!plane)
            continue;
        plane->mSamplerState.minFilter = 0;
        plane->mSamplerState.magFilter = 0;
        if (TextureResource* resource = plane->mResource.Get())
            resource->mHasData = true;
    }
    if (mShader) {
        mShader->SetTexture("texture0", mYTexture.get());
        mShader->SetTexture("texture1", mUVTexture.get());
    }
    mFrameReady = true;
}

void AVPlayer_GST::CreateFinalTexture()
{
    const std::string id = GetObjectId(this) + ".final";
    Resources& resources = Resources::GetInstance();
    if (mFinalTexture) {
        resources.RemoveResource(id);
        mFinalTexture.reset();
    }
    const bool quarter = TurnsAQuarter(mOrientation);
    resources.CreateTextureResource(id, TextureFormat::RGBA8_EXPANDED, quarter ? mHeight : mWidth,
                                    quarter ? mWidth : mHeight, 3, 1, false,
                                    TextureResource::USAGE_IMMUTABLE_STORAGE | TextureResource::USAGE_SLICED);
    mFinalTexture.reset(resources.GetTexture2D(id));
}

void AVPlayer_GST::ReleaseTextures()
{
    Resources& resources = Resources::GetInstance();
    for (std::unique_ptr<Texture2D>* texture : {&mFinalTexture, &mYTexture, &mUVTexture}) {
        if (!*texture)
            continue;
        if (TextureResource* resource = (*texture)->mResource.Get())
            resources.RemoveResource(resource->mId);
        texture->reset();
    }
}

} // namespace v
