// libFuzzer entry points for the video header reader: every input is one stream's buffers, read one after
// another by one reader as the probe before a decoder reads them. Besides the sanitizers' checks, what the
// reader says must hold together: no size it states is past what its header can code, and a VP9 packet that
// gets the index of its one frame reads as that one frame, as the decoder will read it. The buffers the reader
// takes then go to the real decoder that the player would choose: a frame it makes larger than the reader
// stated, or one where the reader stated none, is a finding.
//
// Input: a first byte that chooses the codec (and H.264's form), then buffers, each after its length in two
// bytes, high byte first. An avc stream's first buffer may be its configuration record; without one, the
// decoder is given a record of 64 x 48 in the form's lengths.

#include "tests/fuzz/FuzzArguments.h"
#include "tests/v/video/VideoTestSupport.h"

#include "v/video/formats/v_VideoHeaders.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Form {
    v::VideoCodec codec;
    // H.264 units after lengths of that many bytes; 0 for start codes.
    int lengthBytes;
    // The caps and the decoder the player's decode bin gives such a stream.
    const char* caps;
    const char* decoder;
};
// New forms go at the end: a seed's first byte names its form.
const Form kForms[] = {
    {v::VideoCodec::H264, 0, "video/x-h264,stream-format=byte-stream,alignment=au", "avdec_h264"},
    {v::VideoCodec::H264, 4, "video/x-h264,stream-format=avc,alignment=au", "avdec_h264"},
    {v::VideoCodec::MPEG2, 0, "video/mpeg,mpegversion=2,systemstream=false,parsed=true", "avdec_mpeg2video"},
    {v::VideoCodec::MPEG4, 0, "video/mpeg,mpegversion=4,systemstream=false,parsed=true", "avdec_mpeg4"},
    {v::VideoCodec::VP8, 0, "video/x-vp8", "vp8dec"},
    {v::VideoCodec::VP9, 0, "video/x-vp9", "vp9dec"},
    {v::VideoCodec::THEORA, 0, "video/x-theora", "theoradec"},
    {v::VideoCodec::H264, 1, "video/x-h264,stream-format=avc,alignment=au", "avdec_h264"},
    {v::VideoCodec::H264, 2, "video/x-h264,stream-format=avc,alignment=au", "avdec_h264"},
    {v::VideoCodec::H264, 3, "video/x-h264,stream-format=avc,alignment=au", "avdec_h264"},
};
// Frames past this are not decoded: the player's limits and budget refuse them before their decoder does.
constexpr int64_t kMaxDecodedPixels = int64_t(4096) * 4096;

// A 64 x 48 stream's parameter sets, as an encoder here writes them.
const std::string_view kSmallSPS("\x67\x42\xd0\x0b\x8c\x8d\x42\x39\x00\xf0\x88\x46\xa0", 13);
const std::string_view kSmallPPS("\x68\xce\x3c\x80", 4);

std::string DefaultRecord(int lengthBytes)
{
    std::string record("\x01\x42\x00\x0b", 4);
    record += static_cast<char>(0xfc | (lengthBytes - 1));
    record += "\xe1";
    record += static_cast<char>(kSmallSPS.size() >> 8);
    record += static_cast<char>(kSmallSPS.size() & 0xff);
    record += kSmallSPS;
    record += '\x01';
    record += static_cast<char>(kSmallPPS.size() >> 8);
    record += static_cast<char>(kSmallPPS.size() & 0xff);
    return record += kSmallPPS;
}

[[noreturn]] void Finding(const char* what)
{
    std::fprintf(stderr, "zt_video_headers_fuzz: %s\n", what);
    std::abort();
}

void CheckHeaders(const std::vector<v::CodedFrameHeader>& headers)
{
    for (const v::CodedFrameHeader& header : headers) {
        // H.264's 32 bits of macroblocks, in pairs of them for fields, are the widest sizes coded.
        if (header.mWidth < 0 || header.mHeight < 0 || header.mWidth > (int64_t(1) << 37) ||
            header.mHeight > (int64_t(1) << 37))
            Finding("a size past what a header codes");
        if (header.mChromaShiftX < 0 || header.mChromaShiftX > 1 || header.mChromaShiftY < 0 ||
            header.mChromaShiftY > 1 || (header.mSampleBytes != 1 && header.mSampleBytes != 2))
            Finding("a sampling no decoder makes");
    }
}

// Each seed: the form, and a pipeline whose encoder's packets become the buffers.
// Each seed: the form, and a pipeline whose encoder's packets become the buffers; an avc seed's units are
// framed again in lengths of its form's bytes.
struct MadeSeed {
    const char* name;
    size_t form;
    const char* format;
    const char* encoder;
};
const MadeSeed kMadeSeeds[] = {
    {"h264-byte-stream", 0, "I420", "openh264enc ! h264parse ! video/x-h264,stream-format=byte-stream,alignment=au"},
    {"h264-avc", 1, "I420", "openh264enc ! h264parse ! video/x-h264,stream-format=avc,alignment=au"},
    {"h264-avc-1", 7, "I420", "openh264enc ! h264parse ! video/x-h264,stream-format=avc,alignment=au"},
    {"h264-avc-2", 8, "I420", "openh264enc ! h264parse ! video/x-h264,stream-format=avc,alignment=au"},
    {"h264-avc-3", 9, "I420", "openh264enc ! h264parse ! video/x-h264,stream-format=avc,alignment=au"},
    {"mpeg2", 2, "I420", "mpeg2enc format=3 ! mpegvideoparse"},
    {"mpeg4", 3, "I420", "avenc_mpeg4 ! mpeg4videoparse"},
    {"vp8", 4, "I420", "vp8enc"},
    {"vp9-profile0", 5, "I420", "vp9enc"},
    {"vp9-profile3", 5, "Y444_10LE", "vp9enc"},
    {"theora-422", 6, "Y42B", "theoraenc"},
};

// An avc packet's units, framed by 4 bytes, framed again by that many.
std::string Reframed(const std::string& packet, int lengthBytes)
{
    std::string out;
    for (size_t at = 0; packet.size() - at >= 4;) {
        size_t size = 0;
        for (size_t b = 0; b < 4; ++b)
            size = size << 8 | static_cast<uint8_t>(packet[at + b]);
        at += 4;
        size = std::min(size, packet.size() - at);
        // A unit too long for the form is left out.
        if (size >> (8 * lengthBytes) == 0) {
            for (int b = lengthBytes - 1; b >= 0; --b)
                out += static_cast<char>((size >> (8 * b)) & 0xff);
            out.append(packet, at, size);
        }
        at += size;
    }
    return out;
}

bool WriteSeeds(const std::string& folder)
{
    const std::filesystem::path seeds = std::filesystem::path(folder) / "seeds";
    const std::filesystem::path packets = std::filesystem::path(folder) / "packets";
    std::filesystem::create_directories(seeds);
    for (const MadeSeed& seed : kMadeSeeds) {
        std::filesystem::remove_all(packets);
        std::filesystem::create_directories(packets);
        std::vector<std::string> args = {"videotestsrc", "num-buffers=4", "!",
                                         std::string("video/x-raw,format=") + seed.format +
                                             ",width=32,height=16,framerate=25/1",
                                         "!"};
        for (std::string_view rest = seed.encoder; !rest.empty();) {
            const size_t space = rest.find(' ');
            args.emplace_back(rest.substr(0, space));
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        }
        args.insert(args.end(), {"!", "multifilesink", "location=" + (packets / "%03d").string()});
        if (!videotest::Launch(args)) {
            std::fprintf(stderr, "zt_video_headers_fuzz: gst-launch-1.0 could not make %s\n", seed.name);
            return false;
        }
        std::string input(1, static_cast<char>(seed.form));
        std::set<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(packets))
            files.insert(entry.path());
        for (const std::filesystem::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::string packet{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            const int lengthBytes = kForms[seed.form].lengthBytes;
            if (lengthBytes >= 1 && lengthBytes < 4)
                packet = Reframed(packet, lengthBytes);
            if (packet.size() > 0xffff)
                continue;
            input += static_cast<char>(packet.size() >> 8);
            input += static_cast<char>(packet.size() & 0xff);
            input += packet;
        }
        std::ofstream out(seeds / seed.name, std::ios::binary);
        out << input;
        if (!out)
            return false;
    }
    std::filesystem::remove_all(packets);
    return true;
}

// What the decoder made: the largest output it gave, in each direction.
struct Decoded {
    bool mAny = false;
    int64_t mWidth = 0;
    int64_t mHeight = 0;
};

GstPadProbeReturn OnDecoderOutput(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    GstCaps* caps = nullptr;
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS)
        gst_event_parse_caps(event, &caps);
    const GstStructure* structure = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    gint width = 0;
    gint height = 0;
    if (structure && gst_structure_get_int(structure, "width", &width) &&
        gst_structure_get_int(structure, "height", &height)) {
        auto& decoded = *static_cast<Decoded*>(data);
        decoded.mAny = true;
        decoded.mWidth = std::max<int64_t>(decoded.mWidth, width);
        decoded.mHeight = std::max<int64_t>(decoded.mHeight, height);
    }
    return GST_PAD_PROBE_OK;
}

// Runs the form's decoder on the buffers, with the codec data given, to its end or its first error.
Decoded Decode(const Form& form, const std::string& codecData, const std::vector<std::string>& buffers)
{
    Decoded decoded;
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* source = gst_element_factory_make("appsrc", nullptr);
    GstElement* decoder = gst_element_factory_make(form.decoder, nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!pipeline || !source || !decoder || !sink) {
        std::fprintf(stderr, "zt_video_headers_fuzz: cannot make the pipeline of %s\n", form.decoder);
        std::abort();
    }
    gst_bin_add_many(GST_BIN(pipeline), source, decoder, sink, nullptr);
    gst_element_link_many(source, decoder, sink, nullptr);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(decoder), "max-threads"))
        g_object_set(decoder, "max-threads", 1, nullptr);
    GstCaps* caps = gst_caps_from_string(form.caps);
    if (!codecData.empty()) {
        GstBuffer* data = gst_buffer_new_memdup(codecData.data(), codecData.size());
        gst_caps_set_simple(caps, "codec_data", GST_TYPE_BUFFER, data, nullptr);
        gst_buffer_unref(data);
    }
    g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, nullptr);
    gst_caps_unref(caps);
    GstPad* output = gst_element_get_static_pad(decoder, "src");
    gst_pad_add_probe(output, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &OnDecoderOutput, &decoded, nullptr);
    gst_object_unref(output);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstClockTime time = 0;
    for (const std::string& bytes : buffers) {
        GstBuffer* buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
        GST_BUFFER_PTS(buffer) = time;
        GST_BUFFER_DURATION(buffer) = 40 * GST_MSECOND;
        time += 40 * GST_MSECOND;
        gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
    }
    gst_app_src_end_of_stream(GST_APP_SRC(source));
    GstBus* bus = gst_element_get_bus(pipeline);
    if (GstMessage* message = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND,
                                                         GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)))
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return decoded;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    WriteSeedsWhenAsked(*argc, *argv, WriteSeeds);
    gst_init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const Form& form = kForms[data[0] % std::size(kForms)];
    v::CodedFrameReader reader(form.codec);
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<v::CodedFrameHeader> headers;
    std::vector<v::CodedFrameHeader> stated;
    // The caps' codec data of an avc stream, read first as the probe reads the caps.
    std::string codecData;
    std::vector<std::string> taken;
    bool first = true;
    for (size_t at = 0; input.size() - at >= 2;) {
        const size_t length = size_t(static_cast<uint8_t>(input[at])) << 8 | static_cast<uint8_t>(input[at + 1]);
        at += 2;
        const std::string_view buffer = input.substr(at, length);
        at += buffer.size();
        headers.clear();
        v::UnreadFrames unread = v::UnreadFrames::NONE;
        bool configuration = false;
        if (first && form.lengthBytes > 0) {
            configuration = reader.ReadAVCConfiguration(buffer, headers, unread);
            codecData = configuration ? std::string(buffer) : DefaultRecord(form.lengthBytes);
            if (!configuration && !reader.ReadAVCConfiguration(codecData, headers, unread))
                Finding("the default configuration record is not read as one");
        }
        if (!configuration && unread == v::UnreadFrames::NONE)
            unread = reader.Read(buffer, headers);
        CheckHeaders(headers);
        if (unread != v::UnreadFrames::NONE)
            break;
        stated.insert(stated.end(), headers.begin(), headers.end());
        const std::string index = form.codec == v::VideoCodec::VP9 ? v::GetVP9OneFrameIndex(buffer) : std::string();
        if (!index.empty()) {
            v::CodedFrameReader decoder(v::VideoCodec::VP9);
            std::vector<v::CodedFrameHeader> decoded;
            if (decoder.Read(std::string(buffer) + index, decoded) != v::UnreadFrames::NONE ||
                decoded.size() != headers.size())
                Finding("a VP9 packet with the index of its one frame reads otherwise");
        }
        if (!configuration && !buffer.empty())
            taken.push_back(std::string(buffer) + index);
        first = false;
    }
    int64_t width = 0;
    int64_t height = 0;
    for (const v::CodedFrameHeader& header : stated) {
        width = std::max(width, header.mWidth);
        height = std::max(height, header.mHeight);
    }
    if (taken.empty() || width * height > kMaxDecodedPixels)
        return 0;
    const Decoded decoded = Decode(form, codecData, taken);
    if (decoded.mAny && (decoded.mWidth > width || decoded.mHeight > height)) {
        std::fprintf(stderr, "zt_video_headers_fuzz: %s made %lld x %lld, the reader stated %lld x %lld\n",
                     form.decoder, static_cast<long long>(decoded.mWidth), static_cast<long long>(decoded.mHeight),
                     static_cast<long long>(width), static_cast<long long>(height));
        Finding("a decoder made frames larger than the reader stated");
    }
    return 0;
}
