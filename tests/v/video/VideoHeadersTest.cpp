// The headers that state a video frame's size before its decoder takes memory for it, read from bytes made
// here bit by bit, and the containers a file is told by.
#include "v/video/formats/v_VideoFiles.h"
#include "v/video/formats/v_VideoHeaders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using v::CodedFrameHeader;
using v::UnreadFrames;
using v::VideoCodec;

// Writes bits from the most significant down, and H.264's Exp-Golomb codes.
class BitWriter {
public:
    BitWriter& Bits(uint64_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (mBit % 8 == 0)
                mBytes.push_back('\0');
            if ((value >> i) & 1)
                mBytes.back() = static_cast<char>(mBytes.back() | (0x80 >> (mBit % 8)));
            ++mBit;
        }
        return *this;
    }
    BitWriter& Golomb(uint64_t value)
    {
        int length = 0;
        while ((value + 1) >> (length + 1))
            ++length;
        Bits(0, length);
        return Bits(value + 1, length + 1);
    }
    BitWriter& SignedGolomb(int64_t value) { return Golomb(value > 0 ? uint64_t(2 * value - 1) : uint64_t(-2 * value)); }
    // Ends the unit as H.264 does: a stop bit, then zeros to the byte.
    std::string Finish()
    {
        Bits(1, 1);
        while (mBit % 8 != 0)
            Bits(0, 1);
        return mBytes;
    }
    const std::string& Bytes() const { return mBytes; }

private:
    std::string mBytes;
    size_t mBit = 0;
};

// The sizes a new reader finds in data it accounts for whole.
std::vector<CodedFrameHeader> Read(VideoCodec codec, const std::string& data, int lengthBytes = 0)
{
    v::CodedFrameReader reader(codec);
    reader.SetLengthBytes(lengthBytes);
    std::vector<CodedFrameHeader> headers;
    EXPECT_EQ(reader.Read(data, headers), UnreadFrames::NONE);
    return headers;
}

UnreadFrames Unread(VideoCodec codec, const std::string& data, int lengthBytes = 0)
{
    v::CodedFrameReader reader(codec);
    reader.SetLengthBytes(lengthBytes);
    std::vector<CodedFrameHeader> headers;
    return reader.Read(data, headers);
}

std::string TheoraHeader(uint32_t blocksWide, uint32_t blocksHigh, uint32_t pictureWidth, uint32_t pictureHeight,
                         uint32_t pixelFormat)
{
    BitWriter bits;
    bits.Bits(0x80, 8);
    for (char c : std::string("theora"))
        bits.Bits(static_cast<uint8_t>(c), 8);
    bits.Bits(3, 8).Bits(2, 8).Bits(1, 8);
    bits.Bits(blocksWide, 16).Bits(blocksHigh, 16).Bits(pictureWidth, 24).Bits(pictureHeight, 24);
    bits.Bits(0, 16).Bits(25, 32).Bits(1, 32).Bits(1, 24).Bits(1, 24).Bits(0, 8).Bits(0, 24);
    bits.Bits(32, 6).Bits(6, 5).Bits(pixelFormat, 2).Bits(0, 3);
    return bits.Bytes();
}

struct VP9Frame {
    uint32_t profile = 0;
    bool keyFrame = true;
    bool shown = true;
    bool intraOnly = false;
    // The inter frame takes the size of its first reference.
    bool sizeOfReference = false;
    uint32_t width = 64;
    uint32_t height = 48;
    // 4:4:4 for profiles 1 and 3 unless the columns or rows are halved.
    bool halfColumns = false;
    bool halfRows = false;
};

std::string VP9Header(const VP9Frame& frame)
{
    BitWriter bits;
    bits.Bits(2, 2).Bits(frame.profile & 1, 1).Bits(frame.profile >> 1, 1);
    if (frame.profile == 3)
        bits.Bits(0, 1);
    bits.Bits(0, 1).Bits(frame.keyFrame ? 0 : 1, 1).Bits(frame.shown, 1).Bits(0, 1);
    const auto colour = [&] {
        if (frame.profile >= 2)
            bits.Bits(0, 1);
        bits.Bits(1, 3).Bits(0, 1);
        if (frame.profile == 1 || frame.profile == 3)
            bits.Bits(frame.halfColumns, 1).Bits(frame.halfRows, 1).Bits(0, 1);
    };
    if (frame.keyFrame) {
        bits.Bits(0x498342, 24);
        colour();
    } else {
        if (!frame.shown)
            bits.Bits(frame.intraOnly, 1);
        bits.Bits(0, 2);
        if (frame.intraOnly) {
            bits.Bits(0x498342, 24);
            if (frame.profile > 0)
                colour();
            bits.Bits(0xff, 8);
        } else {
            bits.Bits(0xff, 8).Bits(0, 12).Bits(frame.sizeOfReference, 1);
            if (!frame.sizeOfReference)
                bits.Bits(0, 2);
        }
    }
    if (!frame.sizeOfReference)
        bits.Bits(frame.width - 1, 16).Bits(frame.height - 1, 16);
    bits.Bits(0, 1);
    // Some of the compressed frame.
    return bits.Bytes() + std::string(16, '\x55');
}

// A superframe: the frames one after the other, then an index of their sizes in two bytes each.
std::string VP9Superframe(const std::vector<std::string>& frames)
{
    const char marker = static_cast<char>(0xc0 | (1 << 3) | (frames.size() - 1));
    std::string data;
    std::string index(1, marker);
    for (const std::string& frame : frames) {
        data += frame;
        index += static_cast<char>(frame.size() & 0xff);
        index += static_cast<char>(frame.size() >> 8);
    }
    return data + index + marker;
}

struct SequenceParameters {
    uint32_t profile = 66;
    uint32_t chromaFormat = 1;
    uint32_t depthAbove8 = 0;
    bool scalingLists = false;
    uint32_t orderType = 0;
    uint32_t references = 1;
    uint32_t widthInBlocks = 4;
    uint32_t heightInUnits = 3;
    bool framesOnly = true;
    // Cropped to the picture on each side by this many samples' units.
    uint32_t cropRight = 0;
    int reorder = -1;
};

// An H.264 sequence parameter set, its unit header byte first.
std::string SPS(const SequenceParameters& p)
{
    BitWriter bits;
    bits.Bits(0x67, 8).Bits(p.profile, 8).Bits(0, 8).Bits(40, 8).Golomb(0);
    if (p.profile == 100 || p.profile == 110 || p.profile == 122 || p.profile == 244 || p.profile == 144) {
        bits.Golomb(p.chromaFormat);
        if (p.chromaFormat == 3)
            bits.Bits(0, 1);
        bits.Golomb(p.depthAbove8).Golomb(p.depthAbove8).Bits(0, 1).Bits(p.scalingLists, 1);
        if (p.scalingLists) {
            for (int i = 0; i < (p.chromaFormat != 3 ? 8 : 12); ++i) {
                bits.Bits(1, 1);
                // A list that changes its first scale and then keeps it.
                bits.SignedGolomb(i < 6 ? 5 : -3);
                for (int j = 1; j < (i < 6 ? 16 : 64); ++j)
                    bits.SignedGolomb(0);
            }
        }
    }
    bits.Golomb(0).Golomb(p.orderType);
    if (p.orderType == 0) {
        bits.Golomb(2);
    } else if (p.orderType == 1) {
        bits.Bits(0, 1).SignedGolomb(-1).SignedGolomb(2).Golomb(3).SignedGolomb(1).SignedGolomb(-2).SignedGolomb(3);
    }
    bits.Golomb(p.references).Bits(0, 1).Golomb(p.widthInBlocks - 1).Golomb(p.heightInUnits - 1).Bits(p.framesOnly, 1);
    if (!p.framesOnly)
        bits.Bits(0, 1);
    bits.Bits(1, 1);
    bits.Bits(p.cropRight > 0, 1);
    if (p.cropRight > 0)
        bits.Golomb(0).Golomb(p.cropRight).Golomb(0).Golomb(0);
    bits.Bits(p.reorder >= 0, 1);
    if (p.reorder >= 0) {
        // Aspect ratio given as numbers, timing, one HRD of two buffers, then the bitstream restriction.
        bits.Bits(1, 1).Bits(255, 8).Bits(4, 16).Bits(3, 16);
        bits.Bits(0, 1).Bits(0, 1).Bits(0, 1);
        bits.Bits(1, 1).Bits(1001, 32).Bits(60000, 32).Bits(1, 1);
        bits.Bits(1, 1).Golomb(1).Bits(0, 4).Bits(0, 4);
        for (int i = 0; i < 2; ++i)
            bits.Golomb(1000).Golomb(2000).Bits(0, 1);
        bits.Bits(23, 5).Bits(23, 5).Bits(23, 5).Bits(24, 5);
        bits.Bits(0, 1).Bits(0, 1).Bits(0, 1);
        bits.Bits(1, 1).Bits(1, 1).Golomb(2).Golomb(1).Golomb(16).Golomb(16).Golomb(p.reorder).Golomb(4);
    }
    // Emulation prevention, as an encoder writes it, wherever two zero bytes are followed by one of 0 to 3.
    const std::string raw = bits.Finish();
    std::string unit;
    int zeros = 0;
    for (char c : raw) {
        if (zeros >= 2 && static_cast<uint8_t>(c) <= 3) {
            unit += '\3';
            zeros = 0;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        unit += c;
    }
    return unit;
}

std::string StartCode(const std::string& unit)
{
    return std::string("\0\0\0\1", 4) + unit;
}

std::string Length(const std::string& unit, int bytes)
{
    std::string length;
    for (int i = bytes - 1; i >= 0; --i)
        length += static_cast<char>(unit.size() >> (8 * i));
    return length + unit;
}

// A sequence header as an encoder writes it, its marker set and no matrices; the marker cleared, the decoder
// does not take it.
std::string MPEGSequenceHeader(uint32_t width, uint32_t height, bool marker = true)
{
    BitWriter header;
    header.Bits(0xb3, 8).Bits(width & 0xfff, 12).Bits(height & 0xfff, 12).Bits(0x13, 8).Bits(0x3fff, 18);
    header.Bits(marker, 1).Bits(0, 13);
    return StartCode(header.Bytes());
}

std::string MPEGSequenceExtension(uint32_t width, uint32_t height, uint32_t chromaFormat)
{
    BitWriter extension;
    extension.Bits(0xb5, 8).Bits(1, 4).Bits(0x44, 8).Bits(1, 1).Bits(chromaFormat, 2).Bits(width >> 12, 2);
    extension.Bits(height >> 12, 2).Bits(0, 21);
    return StartCode(extension.Bytes());
}

const std::string kMPEGPicture = StartCode(std::string("\x00\x00\x0f\xff\xf8", 5)) + StartCode(std::string("\x01\x12\x34", 3));
const std::string kMPEGGroup = StartCode(std::string("\xb8\x00\x08\x00\x00", 5));

std::string MPEGSequence(uint32_t width, uint32_t height, uint32_t chromaFormat)
{
    return MPEGSequenceHeader(width, height) + MPEGSequenceExtension(width, height, chromaFormat) + kMPEGGroup +
           kMPEGPicture;
}

std::string MPEG4Layer(uint32_t width, uint32_t height, bool rectangular, uint32_t type = 1)
{
    BitWriter bits;
    bits.Bits(0x20, 8).Bits(0, 1).Bits(type, 8).Bits(1, 1).Bits(2, 4).Bits(1, 3).Bits(15, 4).Bits(12, 8).Bits(11, 8);
    bits.Bits(1, 1).Bits(1, 2).Bits(1, 1).Bits(1, 1).Bits(0, 79);
    bits.Bits(rectangular ? 0 : 1, 2).Bits(1, 1).Bits(30000, 16).Bits(1, 1).Bits(1, 1).Bits(1001, 15);
    bits.Bits(1, 1).Bits(width, 13).Bits(1, 1).Bits(height, 13).Bits(1, 1).Bits(0, 8);
    return std::string("\0\0\1", 3) + bits.Bytes();
}

struct Expected {
    int64_t width;
    int64_t height;
    int shiftX = 1;
    int shiftY = 1;
    int sampleBytes = 1;
    int references = -1;
    int reorder = -1;
};

void ExpectHeaders(const std::vector<CodedFrameHeader>& headers, const std::vector<Expected>& expected)
{
    ASSERT_EQ(headers.size(), expected.size());
    for (size_t i = 0; i < headers.size(); ++i) {
        SCOPED_TRACE("header " + std::to_string(i));
        EXPECT_EQ(headers[i].mWidth, expected[i].width);
        EXPECT_EQ(headers[i].mHeight, expected[i].height);
        EXPECT_EQ(headers[i].mChromaShiftX, expected[i].shiftX);
        EXPECT_EQ(headers[i].mChromaShiftY, expected[i].shiftY);
        EXPECT_EQ(headers[i].mSampleBytes, expected[i].sampleBytes);
        EXPECT_EQ(headers[i].mReferences, expected[i].references);
        EXPECT_EQ(headers[i].mReorder, expected[i].reorder);
    }
}

TEST(VideoHeaders, TheoraStatesItsFrameAroundThePictureAndItsSampling)
{
    const std::string aroundPicture = TheoraHeader(1024, 1024, 64, 48, 3);
    const std::vector<CodedFrameHeader> headers = Read(VideoCodec::THEORA, aroundPicture);
    ExpectHeaders(headers, {{16384, 16384, 0, 0}});
    EXPECT_EQ(headers[0].mPictureWidth, 64);
    EXPECT_EQ(headers[0].mPictureHeight, 48);
    ExpectHeaders(Read(VideoCodec::THEORA, TheoraHeader(4, 3, 64, 48, 0)), {{64, 48, 1, 1}});
    ExpectHeaders(Read(VideoCodec::THEORA, TheoraHeader(4, 3, 64, 48, 2)), {{64, 48, 1, 0}});
    // The comment and setup headers, and data packets, state nothing.
    EXPECT_TRUE(Read(VideoCodec::THEORA, "\x81theora" + std::string(40, 'x')).empty());
    EXPECT_TRUE(Read(VideoCodec::THEORA, std::string("\x3c\x00\x80", 3)).empty());
}

TEST(VideoHeaders, VP8AndVP9StateTheSizesOfTheirFrames)
{
    ExpectHeaders(Read(VideoCodec::VP8, std::string("\x50\x02\x00\x9d\x01\x2a\xff\x3f\x30\x00", 10)),
                  {{16383, 48}});
    // An inter frame of VP8 keeps the size of the key frame before it.
    EXPECT_TRUE(Read(VideoCodec::VP8, std::string("\x51\x02\x00\x9d\x01\x2a\xff\x3f\x30\x00", 10)).empty());

    const struct {
        const char* name;
        VP9Frame frame;
        std::vector<Expected> expected;
    } rows[] = {
        {"key frame", {.width = 16384, .height = 16384}, {{16384, 16384}}},
        {"4:4:4 key frame", {.profile = 1}, {{64, 48, 0, 0}}},
        {"subsampled key frame of profile 1", {.profile = 1, .halfColumns = true, .halfRows = true}, {{64, 48, 1, 1}}},
        {"10-bit key frame", {.profile = 2}, {{64, 48, 1, 1, 2}}},
        {"12-bit 4:4:4 key frame", {.profile = 3}, {{64, 48, 0, 0, 2}}},
        {"intra-only frame", {.keyFrame = false, .shown = false, .intraOnly = true, .width = 300}, {{300, 48}}},
        {"inter frame of a new size", {.keyFrame = false, .width = 8000, .height = 9000}, {{8000, 9000}}},
        {"inter frame of its reference's size", {.keyFrame = false, .sizeOfReference = true}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectHeaders(Read(VideoCodec::VP9, VP9Header(row.frame)), row.expected);
    }

    // Every frame of a superframe, the hidden one included.
    const std::string hidden = VP9Header({.keyFrame = false, .shown = false, .width = 5000, .height = 6000});
    const std::string shown = VP9Header({.keyFrame = false, .sizeOfReference = true});
    ExpectHeaders(Read(VideoCodec::VP9, VP9Superframe({hidden, VP9Header({.width = 7000})})),
                  {{5000, 6000}, {7000, 48}});
    ExpectHeaders(Read(VideoCodec::VP9, VP9Superframe({hidden, shown})), {{5000, 6000}});
    // A frame that shows one decoded before states nothing.
    EXPECT_TRUE(Read(VideoCodec::VP9, std::string("\x88", 1)).empty());
}

// What the reader cannot account for is refused, never passed on with a frame uncounted.
TEST(VideoHeaders, DataWithFramesTheReaderCannotSizeIsRefused)
{
    const std::string hidden = VP9Header({.keyFrame = false, .shown = false, .width = 5000, .height = 6000});
    const std::string shown = VP9Header({.keyFrame = false, .sizeOfReference = true});
    // The last frame's size, by the index, runs over the index itself: libvpx decodes it over those bytes.
    std::string overIndex = VP9Superframe({hidden, shown});
    overIndex[overIndex.size() - 4] = static_cast<char>(overIndex[overIndex.size() - 4] + 4);
    // A marker at the end without its index, which libvpx refuses whole.
    std::string noIndex = VP9Header({}) + "\xc1";
    std::string avcOverRun = Length(SPS({}), 4);
    avcOverRun[3] = static_cast<char>(avcOverRun[3] + 1);
    const struct {
        const char* name;
        VideoCodec codec;
        std::string data;
        int lengthBytes;
        UnreadFrames unread;
    } rows[] = {
        {"Theora header cut short", VideoCodec::THEORA, TheoraHeader(4, 3, 64, 48, 0).substr(0, 41), 0,
         UnreadFrames::UNREADABLE_HEADER},
        {"Theora picture wider than its frame", VideoCodec::THEORA, TheoraHeader(4, 3, 65, 48, 0), 0,
         UnreadFrames::PICTURE_OUTSIDE_FRAME},
        {"Theora picture taller than its frame", VideoCodec::THEORA, TheoraHeader(4, 3, 64, 49, 0), 0,
         UnreadFrames::PICTURE_OUTSIDE_FRAME},
        {"VP8 key frame cut short", VideoCodec::VP8, std::string("\x50\x02\x00\x9d\x01\x2a\xff", 7), 0,
         UnreadFrames::UNREADABLE_HEADER},
        {"VP8 key frame without its start code", VideoCodec::VP8,
         std::string("\x50\x02\x00\x9d\x01\x2b\xff\x3f\x30\x00", 10), 0, UnreadFrames::UNREADABLE_HEADER},
        {"VP9 index over itself", VideoCodec::VP9, overIndex, 0, UnreadFrames::BROKEN_FRAMING},
        {"VP9 marker without its index", VideoCodec::VP9, noIndex, 0, UnreadFrames::BROKEN_FRAMING},
        {"VP9 frame without its marker", VideoCodec::VP9, std::string("\x02\x49\x83\x42\x00\x3f\xff\x3f\xff", 9), 0,
         UnreadFrames::UNREADABLE_HEADER},
        {"VP9 key frame cut short", VideoCodec::VP9, VP9Header({.width = 16384}).substr(0, 5), 0,
         UnreadFrames::UNREADABLE_HEADER},
        {"VP9 superframe with a frame cut short", VideoCodec::VP9, VP9Superframe({hidden.substr(0, 4), shown}), 0,
         UnreadFrames::UNREADABLE_HEADER},
        {"H.264 sequence parameters cut short", VideoCodec::H264, StartCode(SPS({}).substr(0, 5)), 0,
         UnreadFrames::UNREADABLE_HEADER},
        {"H.264 unit longer than its data", VideoCodec::H264, avcOverRun, 4, UnreadFrames::BROKEN_FRAMING},
        {"MPEG-2 sequence header cut short", VideoCodec::MPEG2, StartCode("\xb3\x10\x0f"), 0,
         UnreadFrames::UNREADABLE_HEADER},
        {"MPEG-2 sequence extension cut short", VideoCodec::MPEG2, MPEGSequenceHeader(16, 16) + StartCode("\xb5\x14"), 0,
         UnreadFrames::UNREADABLE_HEADER},
        {"MPEG-4 object of another shape", VideoCodec::MPEG4, MPEG4Layer(64, 48, false), 0, UnreadFrames::UNKNOWN_MODE},
        {"MPEG-4 studio object", VideoCodec::MPEG4, MPEG4Layer(64, 48, true, 14), 0, UnreadFrames::UNKNOWN_MODE},
        {"MPEG-4 studio sequence", VideoCodec::MPEG4, std::string("\0\0\1\xb0\xe1", 5) + MPEG4Layer(64, 48, true), 0,
         UnreadFrames::UNKNOWN_MODE},
        {"MPEG-4 layer cut short", VideoCodec::MPEG4, MPEG4Layer(64, 48, true).substr(0, 20), 0,
         UnreadFrames::UNREADABLE_HEADER},
        // libvpx decodes it, but has no format to give its frames out in.
        {"VP9 key frame in 4:4:0", VideoCodec::VP9, VP9Header({.profile = 1, .halfRows = true}), 0,
         UnreadFrames::SAMPLING_NOT_MADE},
        {"VP9 intra-only frame in 4:4:0", VideoCodec::VP9,
         VP9Header({.profile = 3, .keyFrame = false, .shown = false, .intraOnly = true, .halfRows = true}), 0,
         UnreadFrames::SAMPLING_NOT_MADE},
        {"Theora of the reserved pixel format", VideoCodec::THEORA, TheoraHeader(4, 3, 64, 48, 1), 0,
         UnreadFrames::UNREADABLE_HEADER},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Unread(row.codec, row.data, row.lengthBytes), row.unread);
        EXPECT_NE(std::string(v::DescribeUnreadFrames(row.unread)), "");
    }
}

// libvpx decodes whatever follows a VP9 packet's frame as more frames unless an index says where its frames
// end: a packet without one gets an index of its one frame, which the reader and the decoder both follow.
TEST(VideoHeaders, AVP9PacketWithoutAnIndexGetsOneOfItsSingleFrame)
{
    const std::string small = VP9Header({});
    const std::string hiddenLarge = small + VP9Header({.width = 8192, .height = 4096});
    const std::string index = v::GetVP9OneFrameIndex(hiddenLarge);
    ASSERT_EQ(index.size(), 6u);
    // As the decoder reads it: one frame, over the whole packet.
    ExpectHeaders(Read(VideoCodec::VP9, hiddenLarge + index), {{64, 48}});
    EXPECT_EQ(v::GetVP9OneFrameIndex(hiddenLarge + index), "");
    EXPECT_EQ(v::GetVP9OneFrameIndex(VP9Superframe({small, small})), "");
    EXPECT_EQ(v::GetVP9OneFrameIndex(""), "");
}

TEST(VideoHeaders, H264SequenceParametersStateTheCodedFrameWhateverTheStreamsForm)
{
    const struct {
        const char* name;
        SequenceParameters sps;
        Expected expected;
    } rows[] = {
        {"baseline 64 x 48", {}, {64, 48, 1, 1, 1, 1}},
        // The picture is cropped to 64 wide; the decoder makes the whole frame.
        {"cropped", {.widthInBlocks = 1024, .heightInUnits = 1024, .cropRight = 8160}, {16384, 16384, 1, 1, 1, 1}},
        {"fields", {.heightInUnits = 3, .framesOnly = false}, {64, 96, 1, 1, 1, 1}},
        {"4:2:2 10-bit with scaling lists",
         {.profile = 122, .chromaFormat = 2, .depthAbove8 = 2, .scalingLists = true, .references = 4},
         {64, 48, 1, 0, 2, 4}},
        {"4:4:4 with every scaling list", {.profile = 244, .chromaFormat = 3, .scalingLists = true}, {64, 48, 0, 0, 1, 1}},
        // The High 4:4:4 profile withdrawn from the standard, which libav still reads so.
        {"old 4:4:4 profile", {.profile = 144, .chromaFormat = 3}, {64, 48, 0, 0, 1, 1}},
        // Made as 4:2:0 with empty chroma.
        {"grey", {.profile = 100, .chromaFormat = 0}, {64, 48, 1, 1, 1, 1}},
        {"picture order of type 1", {.orderType = 1, .references = 16}, {64, 48, 1, 1, 1, 16}},
        {"reordering stated", {.profile = 100, .references = 3, .widthInBlocks = 120, .heightInUnits = 68, .reorder = 2},
         {1920, 1088, 1, 1, 1, 3, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string sps = SPS(row.sps);
        const std::string slice("\x65\x88\x84\x00\x00\x03\x00\x10", 8);
        ExpectHeaders(Read(VideoCodec::H264, StartCode(sps) + StartCode(slice)), {row.expected});
        ExpectHeaders(Read(VideoCodec::H264, Length(sps, 4) + Length(slice, 4), 4), {row.expected});
        ExpectHeaders(Read(VideoCodec::H264, Length(slice, 2) + Length(sps, 2), 2), {row.expected});
    }
    EXPECT_EQ(Read(VideoCodec::H264, StartCode(SPS({})) + StartCode(SPS({.widthInBlocks = 80}))).size(), 2u);
    // The configuration record of an avc stream: its lengths' size and its sequence parameters.
    const std::string sps = SPS({.widthInBlocks = 200});
    const std::string record = std::string("\x01\x42\x00\x28\xfd\xe1", 6) + Length(sps, 2) + std::string("\x01\x00\x02\x68\x00", 5);
    v::CodedFrameReader reader(VideoCodec::H264);
    std::vector<CodedFrameHeader> headers;
    UnreadFrames unread = UnreadFrames::UNKNOWN_MODE;
    ASSERT_TRUE(reader.ReadAVCConfiguration(record, headers, unread));
    EXPECT_EQ(unread, UnreadFrames::NONE);
    EXPECT_EQ(reader.GetLengthBytes(), 2);
    ExpectHeaders(headers, {{3200, 48, 1, 1, 1, 1}});
    EXPECT_FALSE(reader.ReadAVCConfiguration(std::string("\x00\x42\x00\x28\xff\xe1", 6), headers, unread));
    ASSERT_TRUE(reader.ReadAVCConfiguration(record.substr(0, 12), headers, unread));
    EXPECT_EQ(unread, UnreadFrames::BROKEN_FRAMING);
}

// An avc stream's configuration record, its units' lengths of that many bytes, holding the sequence parameters
// given and a picture parameter set.
std::string AVCRecord(int lengthBytes, const std::string& sps)
{
    return std::string("\x01\x42\x00\x1f", 4) + static_cast<char>(0xfc | (lengthBytes - 1)) + "\xe1" + Length(sps, 2) +
           "\x01" + Length(std::string("\x68\xce\x38\x80", 4), 2);
}

// Every packet is read as libav's H.264 decoder reads it, whatever the form the stream declared: a packet that
// is itself a configuration record is taken as codec data, start codes inside a unit framed by a length begin
// units of their own, and data the decoder would read in another form is refused.
TEST(VideoHeaders, H264PacketsAreReadAsTheDecoderReadsThem)
{
    const std::string large = SPS({.widthInBlocks = 512, .heightInUnits = 256});
    const std::string slice("\x65\x88\x84\x21", 4);
    const Expected largeFrames{8192, 4096, 1, 1, 1, 1};
    const struct {
        std::string name;
        int lengthBytes;
        std::string data;
        UnreadFrames unread;
        std::vector<Expected> expected;
    } rows[] = {
        {"record in packet, 1-byte lengths", 1, AVCRecord(1, large), UnreadFrames::NONE, {largeFrames}},
        {"record in packet, 2-byte lengths", 2, AVCRecord(2, large), UnreadFrames::NONE, {largeFrames}},
        {"record in packet, 3-byte lengths", 3, AVCRecord(3, large), UnreadFrames::NONE, {largeFrames}},
        {"record in packet, 4-byte lengths", 4, AVCRecord(4, large), UnreadFrames::NONE, {largeFrames}},
        // libav does not take it, but its units are counted all the same.
        {"record in a byte stream", 0, AVCRecord(4, large), UnreadFrames::NONE, {largeFrames}},
        // Whether libav takes the new lengths depends on how it reads the rest of the record.
        {"record of other lengths", 2, AVCRecord(4, large), UnreadFrames::UNDECLARED_FORM, {largeFrames}},
        {"record with its sequence parameters cut short", 2, AVCRecord(2, large.substr(0, 4)),
         UnreadFrames::UNREADABLE_HEADER, {}},
        // Without a picture parameter set libav reads the packet as units, the first longer than the packet.
        {"record without picture parameters", 2, AVCRecord(2, large).substr(0, 6 + 2 + large.size()) + '\0',
         UnreadFrames::BROKEN_FRAMING, {}},
        {"start code inside a framed unit", 2, Length(slice + StartCode(large), 2), UnreadFrames::NONE, {largeFrames}},
        {"start code at the start of a framed unit", 4, Length(StartCode(large), 4), UnreadFrames::NONE, {largeFrames}},
        {"unit of type 0", 2, Length(std::string("\x00\x42\x00", 3), 2), UnreadFrames::UNDECLARED_FORM, {}},
        {"reserved unit of type 17", 4, Length(slice, 4) + Length("\x11\x01", 4), UnreadFrames::UNDECLARED_FORM, {}},
        {"reserved unit of type 23", 0, StartCode("\x17\x01"), UnreadFrames::UNDECLARED_FORM, {}},
        {"unspecified unit of type 24", 3, Length("\x18\x01", 3), UnreadFrames::UNDECLARED_FORM, {}},
        {"unspecified unit of type 31", 1, Length("\x1f\x01", 1), UnreadFrames::UNDECLARED_FORM, {}},
        // libav reads this packet, and every later one, as a byte stream.
        {"a length of 1, then one past the end", 4, std::string("\0\0\0\1\x09\x7f\xff\xff\xff", 9) + StartCode(large),
         UnreadFrames::UNDECLARED_FORM, {}},
        {"zero bytes before and between start codes", 0,
         std::string(3, '\0') + StartCode(large) + std::string(2, '\0') + StartCode(std::string(2, '\0')) +
             StartCode(slice),
         UnreadFrames::NONE, {largeFrames}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        v::CodedFrameReader reader(VideoCodec::H264);
        reader.SetLengthBytes(row.lengthBytes);
        std::vector<CodedFrameHeader> headers;
        EXPECT_EQ(reader.Read(row.data, headers), row.unread);
        ExpectHeaders(headers, row.expected);
        if (row.unread == UnreadFrames::NONE) {
            EXPECT_EQ(reader.GetLengthBytes(), row.lengthBytes);
        }
    }
    // After a record in a packet, units go on in the form it gives.
    v::CodedFrameReader reader(VideoCodec::H264);
    reader.SetLengthBytes(2);
    std::vector<CodedFrameHeader> headers;
    EXPECT_EQ(reader.Read(AVCRecord(2, SPS({})), headers), UnreadFrames::NONE);
    EXPECT_EQ(reader.Read(Length(slice, 2) + Length(large, 2), headers), UnreadFrames::NONE);
    ExpectHeaders(headers, {{64, 48, 1, 1, 1, 1}, largeFrames});
}

TEST(VideoHeaders, MPEGSequenceHeadersAndVideoObjectLayersStateTheirSize)
{
    // The size at the picture: the sequence header's 12 bits with the bits its extension adds, never the 12 bits
    // alone, which code 0 for a width of 4096.
    ExpectHeaders(Read(VideoCodec::MPEG2, MPEGSequence(16383, 5000, 2)), {{16383, 5000, 1, 0}});
    ExpectHeaders(Read(VideoCodec::MPEG2, MPEGSequence(4096, 64, 1)), {{4096, 64}});
    // MPEG-1 has no extension.
    ExpectHeaders(Read(VideoCodec::MPEG2, MPEGSequenceHeader(352, 288) + kMPEGPicture), {{352, 288}});
    ExpectHeaders(Read(VideoCodec::MPEG4, std::string("\0\0\1\xb0\x01", 5) + MPEG4Layer(8191, 4000, true)),
                  {{8191, 4000}});
}

// libav carries its size from buffer to buffer and adds an extension's high bits to it wherever one comes;
// where it may not have taken a sequence header, the larger size stays. The rows are one stream's buffers.
TEST(VideoHeaders, MPEGVideoSizesAreCarriedAcrossBuffersAsTheDecoderCarriesThem)
{
    v::CodedFrameReader reader(VideoCodec::MPEG2);
    const struct {
        const char* name;
        std::string data;
        std::vector<Expected> expected;
    } rows[] = {
        {"a sequence of 16 x 3904", MPEGSequence(16, 3904, 1), {{16, 3904}}},
        {"a later buffer's extension after its group", kMPEGGroup + MPEGSequenceExtension(8208, 8000, 1) + kMPEGPicture,
         {{8208, 8000}}},
        {"a sequence header after a picture", kMPEGPicture + MPEGSequenceHeader(720, 576), {{8912, 8000}}},
        {"a sequence header without its marker", MPEGSequenceHeader(32, 32, false) + kMPEGPicture, {{8912, 8000}}},
        {"a whole sequence before the pictures", MPEGSequence(720, 576, 1), {{720, 576}}},
        {"an extension after a picture", kMPEGPicture + MPEGSequenceExtension(4096, 0, 3), {{4816, 576, 0, 0}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<CodedFrameHeader> headers;
        EXPECT_EQ(reader.Read(row.data, headers), UnreadFrames::NONE);
        ExpectHeaders(headers, row.expected);
    }
}

TEST(VideoFiles, ContainersOfTheOfferedFormatsAreToldByTheirStart)
{
    const struct {
        std::string head;
        const char* container;
    } rows[] = {
        {"\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01", "Matroska"},
        {std::string("\0\0\0\x20", 4) + "ftypisom", "MP4"},
        {std::string("\0\0\0\x14", 4) + "ftypqt  ", "MP4"},
        {std::string("\0\0\0\x08", 4) + "wide", "MP4"},
        {std::string("\0\0\0\x20", 4) + "ftypM4A ", ""},
        {std::string("RIFF\x10\0\0\0AVI LIST", 16), "AVI"},
        {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), ""},
        {std::string("\0\0\1\xba\x44", 5), "MPEG"},
        {std::string("\0\0\1\xb3\x16", 5), "MPEG"},
        {std::string("OggS\0\2", 6) + std::string(22, '\0') + "\x2a\x80theora", "Ogg"},
        {std::string("OggS\0\2", 6) + std::string(22, '\0') + "\x1e\x01vorbis", ""},
        {"\x89PNG\r\n\x1a\n", ""},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(v::RecogniseVideoContainer(row.head), row.container) << row.head;
}

} // namespace
