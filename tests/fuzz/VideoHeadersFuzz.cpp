// libFuzzer entry points for the video header reader: every input is one stream's buffers, read one after
// another by one reader as the probe before a decoder reads them. Besides the sanitizers' checks, what the
// reader says must hold together: no size it states is past what its header can code, and a VP9 packet that
// gets the index of its one frame reads as that one frame, as the decoder will read it.
//
// Input: a first byte that chooses the codec (and H.264's form), then buffers, each after its length in two
// bytes, high byte first.

#include "tests/fuzz/FuzzArguments.h"
#include "tests/v/video/VideoTestSupport.h"

#include "v/video/formats/v_VideoHeaders.h"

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
};
const Form kForms[] = {{v::VideoCodec::H264, 0}, {v::VideoCodec::H264, 4}, {v::VideoCodec::MPEG2, 0},
                       {v::VideoCodec::MPEG4, 0}, {v::VideoCodec::VP8, 0},  {v::VideoCodec::VP9, 0},
                       {v::VideoCodec::THEORA, 0}};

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
struct MadeSeed {
    const char* name;
    size_t form;
    const char* format;
    const char* encoder;
};
const MadeSeed kMadeSeeds[] = {
    {"h264-byte-stream", 0, "I420", "openh264enc ! h264parse ! video/x-h264,stream-format=byte-stream,alignment=au"},
    {"h264-avc", 1, "I420", "openh264enc ! h264parse ! video/x-h264,stream-format=avc,alignment=au"},
    {"mpeg2", 2, "I420", "mpeg2enc format=3 ! mpegvideoparse"},
    {"mpeg4", 3, "I420", "avenc_mpeg4 ! mpeg4videoparse"},
    {"vp8", 4, "I420", "vp8enc"},
    {"vp9-profile0", 5, "I420", "vp9enc"},
    {"vp9-profile3", 5, "Y444_10LE", "vp9enc"},
    {"theora-422", 6, "Y42B", "theoraenc"},
};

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
            const std::string packet{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    WriteSeedsWhenAsked(*argc, *argv, WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const Form& form = kForms[data[0] % std::size(kForms)];
    v::CodedFrameReader reader(form.codec);
    reader.SetLengthBytes(form.lengthBytes);
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<v::CodedFrameHeader> headers;
    for (size_t at = 0; input.size() - at >= 2;) {
        const size_t length = size_t(static_cast<uint8_t>(input[at])) << 8 | static_cast<uint8_t>(input[at + 1]);
        at += 2;
        const std::string_view buffer = input.substr(at, length);
        at += buffer.size();
        headers.clear();
        // An H.264 stream's first buffer may be its configuration record.
        v::UnreadFrames unread = v::UnreadFrames::NONE;
        if (!(form.codec == v::VideoCodec::H264 && reader.ReadAVCConfiguration(buffer, headers, unread)))
            unread = reader.Read(buffer, headers);
        CheckHeaders(headers);
        if (unread != v::UnreadFrames::NONE)
            break;
        const std::string index = v::GetVP9OneFrameIndex(buffer);
        if (form.codec == v::VideoCodec::VP9 && !index.empty()) {
            v::CodedFrameReader decoder(v::VideoCodec::VP9);
            std::vector<v::CodedFrameHeader> decoded;
            if (decoder.Read(std::string(buffer) + index, decoded) != v::UnreadFrames::NONE ||
                decoded.size() != headers.size())
                Finding("a VP9 packet with the index of its one frame reads otherwise");
        }
    }
    return 0;
}
