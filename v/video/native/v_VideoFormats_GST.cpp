#include "v/video/native/v_VideoFormats_GST.h"

#include "v/core/logging/v_Log.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace v {

namespace {

bool IsAllowed(const gchar* name)
{
    return name && std::find(kVideoElementFactories.begin(), kVideoElementFactories.end(), std::string_view(name)) !=
                       kVideoElementFactories.end();
}

// Decode bins choose among these kinds, from those ranked marginal or above.
bool IsChoosable(GstElementFactory* factory)
{
    return gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_DECODABLE) ||
           gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_AUDIOVIDEO_SINKS);
}

uint64_t Aligned(int64_t value, int64_t alignment)
{
    return static_cast<uint64_t>((value + alignment - 1) / alignment * alignment);
}

uint64_t Shifted(uint64_t value, int shift)
{
    return (value + (uint64_t(1) << shift) - 1) >> shift;
}

// One frame of the header's sampling and depth with a border of that many pixels around every plane.
uint64_t FrameBytes(uint64_t width, uint64_t height, uint64_t border, const CodedFrameHeader& frames)
{
    const uint64_t samples = (width + 2 * border) * (height + 2 * border) +
                             2 * (Shifted(width, frames.mChromaShiftX) + 2 * Shifted(border, frames.mChromaShiftX)) *
                                 (Shifted(height, frames.mChromaShiftY) + 2 * Shifted(border, frames.mChromaShiftY));
    return samples * static_cast<uint64_t>(std::max(frames.mSampleBytes, 1));
}

// The 8 x 8 blocks of every plane.
uint64_t Blocks(uint64_t width, uint64_t height, const CodedFrameHeader& frames)
{
    return (width / 8) * (height / 8) +
           2 * (Shifted(width, frames.mChromaShiftX) / 8) * (Shifted(height, frames.mChromaShiftY) / 8);
}

} // namespace

VideoCodec CodecOfCaps(GstCaps* caps)
{
    const GstStructure* structure = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    const char* name = structure ? gst_structure_get_name(structure) : nullptr;
    if (!name)
        return VideoCodec::OTHER;
    if (std::strcmp(name, "video/x-h264") == 0)
        return VideoCodec::H264;
    if (std::strcmp(name, "video/mpeg") == 0) {
        gint version = 0;
        gst_structure_get_int(structure, "mpegversion", &version);
        return version == 4 ? VideoCodec::MPEG4 : VideoCodec::MPEG2;
    }
    // MPEG-4 part 2 as AVI files name it.
    if (std::strcmp(name, "video/x-divx") == 0)
        return VideoCodec::MPEG4;
    if (std::strcmp(name, "image/jpeg") == 0)
        return VideoCodec::JPEG;
    if (std::strcmp(name, "video/x-vp8") == 0)
        return VideoCodec::VP8;
    if (std::strcmp(name, "video/x-vp9") == 0)
        return VideoCodec::VP9;
    if (std::strcmp(name, "video/x-theora") == 0)
        return VideoCodec::THEORA;
    return VideoCodec::OTHER;
}

void SetUpVideoDecoder(GstElement* decoder)
{
    GObjectClass* type = G_OBJECT_GET_CLASS(decoder);
    // The libav decoders' "max-threads", libvpx's "threads"; by default each takes as many as the machine has.
    for (const char* property : {"max-threads", "threads"}) {
        if (GParamSpec* spec = g_object_class_find_property(type, property)) {
            GValue value = G_VALUE_INIT;
            g_value_init(&value, spec->value_type);
            if (G_VALUE_HOLDS_INT(&value))
                g_value_set_int(&value, kVideoDecoderThreads);
            else if (G_VALUE_HOLDS_UINT(&value))
                g_value_set_uint(&value, kVideoDecoderThreads);
            if (G_VALUE_HOLDS_INT(&value) || G_VALUE_HOLDS_UINT(&value))
                g_object_set_property(G_OBJECT(decoder), property, &value);
            g_value_unset(&value);
        }
    }
}

uint64_t DecoderMemoryBytes(VideoCodec codec, const CodedFrameHeader& frames)
{
    const auto width = static_cast<uint64_t>(std::max<int64_t>(frames.mWidth, 0));
    const auto height = static_cast<uint64_t>(std::max<int64_t>(frames.mHeight, 0));
    const uint64_t pixels = width * height;
    const auto threads = static_cast<uint64_t>(kVideoDecoderThreads);
    uint64_t decoder = 0;
    switch (codec) {
    case VideoCodec::THEORA:
        // libtheora: three reference frames with 16 pixels of border, and 129 bytes of tokens and some 50 of
        // tables for every block.
        decoder = 3 * FrameBytes(width, height, 16, frames) + 180 * Blocks(width, height, frames);
        break;
    case VideoCodec::VP8: {
        // libvpx: four frames and the one after-processing writes, in whole macroblocks with 32 pixels of border.
        CodedFrameHeader standard;
        decoder = 5 * FrameBytes(Aligned(frames.mWidth, 16), Aligned(frames.mHeight, 16), 32, standard) + pixels;
        break;
    }
    case VideoCodec::VP9:
        // libvpx: up to twelve frames (eight references, the new one and three it predicts from), with
        // 32 pixels of border; block modes, contexts and loop filter masks.
        decoder = 12 * FrameBytes(Aligned(frames.mWidth, 8), Aligned(frames.mHeight, 8), 32, frames) + 2 * pixels;
        break;
    case VideoCodec::H264: {
        // libav keeps at most 36 pictures: the references and the pictures held back for reordering (16 each
        // where the stream does not say), the one decoded and one a thread, each with its motion vectors.
        const uint64_t references = frames.mReferences >= 0 ? uint64_t(frames.mReferences) : 16;
        const uint64_t reorder = frames.mReorder >= 0 ? uint64_t(frames.mReorder) : 16;
        const uint64_t pictures = std::min<uint64_t>(36, references + reorder + 1 + threads);
        decoder = pictures * (FrameBytes(Aligned(frames.mWidth, 32), Aligned(frames.mHeight, 32), 16, frames) + pixels) +
                  threads * pixels;
        break;
    }
    case VideoCodec::MPEG4:
    case VideoCodec::MPEG2:
        // libav's MPEG decoders: the last and next references, the picture decoded and a B picture, and one a
        // thread, with their tables.
        decoder = (4 + threads) * (FrameBytes(Aligned(frames.mWidth, 32), Aligned(frames.mHeight, 32), 16, frames) +
                                   pixels / 2) +
                  threads * pixels;
        break;
    case VideoCodec::JPEG:
        // The coefficients of a progressive picture, 2 bytes a sample.
        decoder = 2 * FrameBytes(width, height, 0, frames);
        break;
    case VideoCodec::OTHER:
        break;
    }
    const uint64_t pictureWidth = frames.mPictureWidth > 0 ? uint64_t(frames.mPictureWidth) : width;
    const uint64_t pictureHeight = frames.mPictureHeight > 0 ? uint64_t(frames.mPictureHeight) : height;
    // After the decoder: the frame it fills, three in the sink's queue and the one the converter reads, in the
    // decoder's format; then NV12 frames: the converted one, one waiting in the sink, the prerolled one and
    // the one waiting for the player.
    const uint64_t pictures = pictureWidth * pictureHeight;
    return decoder + 5 * FrameBytes(pictureWidth, pictureHeight, 0, frames) + 4 * (pictures + 2 * Shifted(pictureWidth, 1) * Shifted(pictureHeight, 1));
}

bool IsCountedOutput(const CodedFrameHeader& counted, const GstVideoInfo& output)
{
    const GstVideoFormatInfo* format = output.finfo;
    if (!format || GST_VIDEO_FORMAT_INFO_FORMAT(format) == GST_VIDEO_FORMAT_UNKNOWN ||
        GST_VIDEO_FORMAT_INFO_FORMAT(format) == GST_VIDEO_FORMAT_ENCODED || GST_VIDEO_INFO_WIDTH(&output) <= 0 ||
        GST_VIDEO_INFO_HEIGHT(&output) <= 0)
        return false;
    const auto width = static_cast<uint64_t>(GST_VIDEO_INFO_WIDTH(&output));
    const auto height = static_cast<uint64_t>(GST_VIDEO_INFO_HEIGHT(&output));
    // Every sample of every component, as tightly as the counted frames are.
    uint64_t bytes = 0;
    for (guint c = 0; c < GST_VIDEO_FORMAT_INFO_N_COMPONENTS(format); ++c)
        bytes += Shifted(width, GST_VIDEO_FORMAT_INFO_W_SUB(format, c)) *
                 Shifted(height, GST_VIDEO_FORMAT_INFO_H_SUB(format, c)) *
                 (GST_VIDEO_FORMAT_INFO_DEPTH(format, c) > 8 ? 2u : 1u);
    const auto countedWidth = static_cast<uint64_t>(std::max<int64_t>(counted.mWidth, 0));
    const auto countedHeight = static_cast<uint64_t>(std::max<int64_t>(counted.mHeight, 0));
    return bytes > 0 && bytes <= FrameBytes(countedWidth, countedHeight, 0, counted);
}

void RestrictToVideoFormats()
{
    static std::once_flag sOnce;
    std::call_once(sOnce, [] {
        Poco::Logger& logger = GetLogger("v.gst.VideoFormats");
        GList* features = gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_ELEMENT_FACTORY);
        size_t found = 0;
        for (GList* item = features; item; item = item->next) {
            auto* feature = GST_PLUGIN_FEATURE(item->data);
            if (IsAllowed(gst_plugin_feature_get_name(feature))) {
                ++found;
                if (gst_plugin_feature_get_rank(feature) < GST_RANK_MARGINAL)
                    gst_plugin_feature_set_rank(feature, GST_RANK_MARGINAL);
            } else if (gst_plugin_feature_get_rank(feature) != GST_RANK_NONE &&
                       IsChoosable(GST_ELEMENT_FACTORY(feature))) {
                gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
            }
        }
        gst_plugin_feature_list_free(features);
        if (found < kVideoElementFactories.size()) {
            std::string missing;
            for (std::string_view name : kVideoElementFactories) {
                GstPluginFeature* feature =
                    gst_registry_lookup_feature(gst_registry_get(), std::string(name).c_str());
                if (feature)
                    gst_object_unref(feature);
                else
                    missing += (missing.empty() ? "" : ", ") + std::string(name);
            }
            logger.warning("Video elements not installed, their formats cannot be played: " + missing);
        }
    });
}

std::string DescribeStreamError(const GError* error)
{
    if (error && error->domain == GST_RESOURCE_ERROR) {
        if (error->code == GST_RESOURCE_ERROR_NOT_FOUND)
            return "there is no such file";
        return "the file cannot be read";
    }
    if (error && error->domain == GST_STREAM_ERROR) {
        switch (error->code) {
        case GST_STREAM_ERROR_TYPE_NOT_FOUND:
        case GST_STREAM_ERROR_WRONG_TYPE:
            return "its content is none of the video formats the player offers";
        case GST_STREAM_ERROR_CODEC_NOT_FOUND:
            return "it holds no video stream in a format the player offers";
        case GST_STREAM_ERROR_DECODE:
            return "its video stream is damaged and does not decode";
        case GST_STREAM_ERROR_DEMUX:
            return "the file is damaged: its streams cannot be read out of it";
        case GST_STREAM_ERROR_FORMAT:
            return "its frames are in a form the player cannot show";
        default:
            break;
        }
    }
    // A stream that stopped inside GStreamer, as a damaged file makes its readers and decoders stop.
    return "the file is damaged: reading it stopped part way";
}

std::string DescribeRefusedStream(GstMessage* message)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT)
        return "";
    const GstStructure* structure = gst_message_get_structure(message);
    if (!structure || !gst_structure_has_name(structure, "missing-plugin"))
        return "";
    // Structure names are restricted to a few plain characters, so the media type can go into a log line.
    std::string type = "of an unknown type";
    GstCaps* caps = nullptr;
    if (gst_structure_get(structure, "detail", GST_TYPE_CAPS, &caps, nullptr) && caps) {
        if (gst_caps_get_size(caps) > 0)
            type = "'" + std::string(gst_structure_get_name(gst_caps_get_structure(caps, 0))) + "'";
        gst_caps_unref(caps);
    }
    return "Refused a stream " + type + ": it is not one of the video formats the player offers";
}

} // namespace v
