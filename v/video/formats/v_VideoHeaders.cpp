#include "v/video/formats/v_VideoHeaders.h"

#include <algorithm>
#include <string>

namespace v {

namespace {

// Reads bits from the most significant down; past the end every read fails and leaves the reader failed.
class BitReader {
public:
    explicit BitReader(std::string_view bytes) : mBytes(bytes) {}

    bool Failed() const { return mFailed; }

    uint32_t Bits(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (mBit >= mBytes.size() * 8) {
                mFailed = true;
                return 0;
            }
            const auto byte = static_cast<uint8_t>(mBytes[mBit / 8]);
            value = (value << 1) | ((byte >> (7 - mBit % 8)) & 1u);
            ++mBit;
        }
        return value;
    }

    bool Flag() { return Bits(1) != 0; }

    // The next bits without reading them; past the end they are zeros, as libav's padded buffers give them.
    uint32_t Peek(int count) const
    {
        uint32_t value = 0;
        for (size_t bit = mBit; bit < mBit + size_t(count); ++bit) {
            const uint32_t next =
                bit < mBytes.size() * 8 ? (static_cast<uint8_t>(mBytes[bit / 8]) >> (7 - bit % 8)) & 1u : 0u;
            value = (value << 1) | next;
        }
        return value;
    }

    // Exp-Golomb, as H.264 codes most of its header; more than 31 leading zeros is no value a decoder takes.
    uint64_t UnsignedGolomb()
    {
        int zeros = 0;
        while (!mFailed && Bits(1) == 0) {
            if (++zeros > 31) {
                mFailed = true;
                return 0;
            }
        }
        if (mFailed)
            return 0;
        return (uint64_t(1) << zeros) - 1 + Bits(zeros);
    }

    int64_t SignedGolomb()
    {
        const uint64_t code = UnsignedGolomb();
        return (code & 1) ? static_cast<int64_t>((code + 1) / 2) : -static_cast<int64_t>(code / 2);
    }

private:
    std::string_view mBytes;
    size_t mBit = 0;
    bool mFailed = false;
};

// An H.264 unit's payload without the bytes that keep start codes out of it.
std::string UnescapeNAL(std::string_view unit)
{
    std::string payload;
    payload.reserve(unit.size());
    int zeros = 0;
    for (char c : unit) {
        if (zeros >= 2 && c == 3) {
            zeros = 0;
            continue;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        payload.push_back(c);
    }
    return payload;
}

void SetChromaFormat(CodedFrameHeader& header, int format)
{
    // 1 4:2:0, 2 4:2:2, 3 4:4:4: H.264's and MPEG-2's codes. H.264's 0 is grey, which libav makes as 4:2:0
    // with empty chroma.
    header.mChromaShiftX = format <= 2 ? 1 : 0;
    header.mChromaShiftY = format <= 1 ? 1 : 0;
}

// Theora's identification header: the frame in whole macroblocks, the picture inside it, the pixel format.
// Other packets state nothing.
UnreadFrames ReadTheora(std::string_view packet, std::vector<CodedFrameHeader>& headers)
{
    if (packet.empty() || static_cast<uint8_t>(packet[0]) != 0x80)
        return UnreadFrames::NONE;
    if (packet.size() < 42 || packet.compare(0, 7, std::string_view("\x80theora", 7)) != 0)
        return UnreadFrames::UNREADABLE_HEADER;
    const auto byte = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(packet[at])); };
    CodedFrameHeader header;
    header.mWidth = int64_t((byte(10) << 8) | byte(11)) * 16;
    header.mHeight = int64_t((byte(12) << 8) | byte(13)) * 16;
    header.mPictureWidth = (byte(14) << 16) | (byte(15) << 8) | byte(16);
    header.mPictureHeight = (byte(17) << 16) | (byte(18) << 8) | byte(19);
    // The picture's offsets within the frame.
    if (header.mPictureWidth + byte(20) > header.mWidth || header.mPictureHeight + byte(21) > header.mHeight)
        return UnreadFrames::PICTURE_OUTSIDE_FRAME;
    // 0 4:2:0, 2 4:2:2, 3 4:4:4: a set low bit keeps the columns whole, a set high bit the rows. The decoder
    // refuses 1, which is reserved.
    const uint32_t format = (byte(41) >> 3) & 3;
    if (format == 1)
        return UnreadFrames::UNREADABLE_HEADER;
    header.mChromaShiftX = (format & 1) ? 0 : 1;
    header.mChromaShiftY = (format & 2) ? 0 : 1;
    headers.push_back(header);
    return UnreadFrames::NONE;
}

// A VP8 key frame: its start code, then its width and height in 14 bits each. Other frames keep the size.
UnreadFrames ReadVP8(std::string_view frame, std::vector<CodedFrameHeader>& headers)
{
    const auto byte = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(frame[at])); };
    if (frame.empty() || (byte(0) & 1) != 0)
        return UnreadFrames::NONE;
    if (frame.size() < 10 || byte(3) != 0x9d || byte(4) != 0x01 || byte(5) != 0x2a)
        return UnreadFrames::UNREADABLE_HEADER;
    CodedFrameHeader header;
    header.mWidth = (byte(6) | byte(7) << 8) & 0x3fff;
    header.mHeight = (byte(8) | byte(9) << 8) & 0x3fff;
    headers.push_back(header);
    return UnreadFrames::NONE;
}

void ReadVP9ColourConfig(BitReader& bits, uint32_t profile, CodedFrameHeader& header)
{
    if (profile >= 2) {
        bits.Bits(1); // 10 or 12 bits
        header.mSampleBytes = 2;
    }
    const bool subsampled = profile == 1 || profile == 3;
    if (bits.Bits(3) != 7) {
        bits.Bits(1);
        if (subsampled) {
            header.mChromaShiftX = static_cast<int>(bits.Bits(1));
            header.mChromaShiftY = static_cast<int>(bits.Bits(1));
            bits.Bits(1);
        }
    } else if (subsampled) {
        // RGB: every plane whole.
        header.mChromaShiftX = 0;
        header.mChromaShiftY = 0;
        bits.Bits(1);
    }
}

// One VP9 frame's uncompressed header, as far as the size it states: key frames, intra-only frames and inter
// frames that take a size of none of their references. A frame that shows one decoded before, or takes the
// size of a reference, states none.
UnreadFrames ReadVP9Frame(std::string_view frame, std::vector<CodedFrameHeader>& headers)
{
    BitReader bits(frame);
    CodedFrameHeader header;
    if (bits.Bits(2) != 2)
        return UnreadFrames::UNREADABLE_HEADER;
    // Low bit first: the two reads are sequenced, as the operands of one expression would not be.
    const uint32_t low = bits.Bits(1);
    const uint32_t profile = low | (bits.Bits(1) << 1);
    if (profile == 3)
        bits.Bits(1);
    if (bits.Flag())
        return bits.Failed() ? UnreadFrames::UNREADABLE_HEADER : UnreadFrames::NONE;
    const bool keyFrame = bits.Bits(1) == 0;
    const bool showFrame = bits.Flag();
    const bool errorResilient = bits.Flag();
    const uint32_t syncCode = 0x498342;
    bool sizeOfReference = false;
    if (keyFrame) {
        if (bits.Bits(24) != syncCode)
            return UnreadFrames::UNREADABLE_HEADER;
        ReadVP9ColourConfig(bits, profile, header);
    } else {
        const bool intraOnly = !showFrame && bits.Flag();
        if (!errorResilient)
            bits.Bits(2);
        if (intraOnly) {
            if (bits.Bits(24) != syncCode)
                return UnreadFrames::UNREADABLE_HEADER;
            if (profile > 0)
                ReadVP9ColourConfig(bits, profile, header);
            bits.Bits(8);
        } else {
            bits.Bits(8);
            bits.Bits(3 * 4);
            for (int i = 0; i < 3 && !sizeOfReference; ++i)
                sizeOfReference = bits.Flag();
        }
    }
    // libvpx decodes 4:4:0, but its frames have no format to be given out in.
    if (header.mChromaShiftX == 0 && header.mChromaShiftY == 1)
        return bits.Failed() ? UnreadFrames::UNREADABLE_HEADER : UnreadFrames::SAMPLING_NOT_MADE;
    if (!sizeOfReference) {
        header.mWidth = int64_t(bits.Bits(16)) + 1;
        header.mHeight = int64_t(bits.Bits(16)) + 1;
    }
    if (bits.Failed())
        return UnreadFrames::UNREADABLE_HEADER;
    if (!sizeOfReference)
        headers.push_back(header);
    return UnreadFrames::NONE;
}

// A superframe's index at the end of a VP9 packet, as libvpx finds it: its marker byte last and first.
struct VP9Index {
    size_t mFrames = 0;
    size_t mSizeBytes = 0;
    size_t mBytes = 0;
};

// False for a packet whose last byte is no index marker; a marker without its index gives mBytes 0.
bool FindVP9Index(std::string_view packet, VP9Index& index)
{
    if (packet.empty())
        return false;
    const auto marker = static_cast<uint8_t>(packet.back());
    if ((marker & 0xe0) != 0xc0)
        return false;
    index.mFrames = (marker & 7u) + 1;
    index.mSizeBytes = ((marker >> 3) & 3u) + 1;
    const size_t bytes = 2 + index.mSizeBytes * index.mFrames;
    if (packet.size() >= bytes && static_cast<uint8_t>(packet[packet.size() - bytes]) == marker)
        index.mBytes = bytes;
    return true;
}

// A VP9 packet: one frame, or a superframe of several whose sizes its index gives. libvpx decodes each frame
// the index names over the bytes that follow it, the index's own included, and refuses a packet whose last
// byte is a marker without its index.
UnreadFrames ReadVP9(std::string_view packet, std::vector<CodedFrameHeader>& headers)
{
    if (packet.empty())
        return UnreadFrames::NONE;
    VP9Index index;
    if (!FindVP9Index(packet, index))
        return ReadVP9Frame(packet, headers);
    if (index.mBytes == 0)
        return UnreadFrames::BROKEN_FRAMING;
    const char* sizes = packet.data() + packet.size() - index.mBytes + 1;
    const size_t frameBytes = packet.size() - index.mBytes;
    size_t at = 0;
    for (size_t i = 0; i < index.mFrames; ++i) {
        size_t size = 0;
        for (size_t b = 0; b < index.mSizeBytes; ++b)
            size |= size_t(static_cast<uint8_t>(sizes[i * index.mSizeBytes + b])) << (8 * b);
        if (size > frameBytes - at)
            return UnreadFrames::BROKEN_FRAMING;
        const UnreadFrames unread = ReadVP9Frame(packet.substr(at, size), headers);
        if (unread != UnreadFrames::NONE)
            return unread;
        at += size;
    }
    return UnreadFrames::NONE;
}
void SkipScalingList(BitReader& bits, int size)
{
    int64_t last = 8;
    int64_t next = 8;
    for (int i = 0; i < size && !bits.Failed(); ++i) {
        if (next != 0)
            next = (last + bits.SignedGolomb() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

void SkipHRD(BitReader& bits)
{
    const uint64_t count = bits.UnsignedGolomb() + 1;
    bits.Bits(8);
    for (uint64_t i = 0; i < count && i < 32 && !bits.Failed(); ++i) {
        bits.UnsignedGolomb();
        bits.UnsignedGolomb();
        bits.Bits(1);
    }
    bits.Bits(20);
}

// The reordering an H.264 stream's usability information promises; -1 where it does not.
int ReadReorder(BitReader& bits)
{
    // Aspect ratio (its own numbers after the code 255), overscan, video signal and its colours, chroma sites,
    // timing.
    if (bits.Flag() && bits.Bits(8) == 255)
        bits.Bits(32);
    if (bits.Flag())
        bits.Bits(1);
    if (bits.Flag()) {
        bits.Bits(4);
        if (bits.Flag())
            bits.Bits(24);
    }
    if (bits.Flag()) {
        bits.UnsignedGolomb();
        bits.UnsignedGolomb();
    }
    if (bits.Flag())
        bits.Bits(65);
    const bool nalHRD = bits.Flag();
    if (nalHRD)
        SkipHRD(bits);
    const bool vclHRD = bits.Flag();
    if (vclHRD)
        SkipHRD(bits);
    if (nalHRD || vclHRD)
        bits.Bits(1);
    bits.Bits(1);
    if (!bits.Flag())
        return -1;
    bits.Bits(1);
    for (int i = 0; i < 4; ++i)
        bits.UnsignedGolomb();
    const uint64_t reorder = bits.UnsignedGolomb();
    bits.UnsignedGolomb();
    return bits.Failed() || reorder > 16 ? -1 : static_cast<int>(reorder);
}

// An H.264 sequence parameter set (the unit's header byte included): the frame in macroblocks, the
// sampling, the depth, the reference frames and, where its usability information says, the reordering.
bool ReadH264SequenceParameters(std::string_view unit, CodedFrameHeader& header)
{
    if (unit.empty() || (static_cast<uint8_t>(unit[0]) & 0x1f) != 7)
        return false;
    const std::string payload = UnescapeNAL(unit.substr(1));
    BitReader bits(payload);
    const uint32_t profile = bits.Bits(8);
    bits.Bits(16);
    bits.UnsignedGolomb();
    int chromaFormat = 1;
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83 ||
        profile == 86 || profile == 118 || profile == 128 || profile == 138 || profile == 139 || profile == 134 ||
        profile == 135 || profile == 144) {
        const uint64_t format = bits.UnsignedGolomb();
        if (format > 3)
            return false;
        chromaFormat = static_cast<int>(format);
        if (chromaFormat == 3)
            bits.Bits(1);
        const uint64_t lumaDepth = bits.UnsignedGolomb();
        const uint64_t chromaDepth = bits.UnsignedGolomb();
        header.mSampleBytes = lumaDepth > 0 || chromaDepth > 0 ? 2 : 1;
        bits.Bits(1);
        if (bits.Flag()) {
            for (int i = 0; i < (chromaFormat != 3 ? 8 : 12); ++i)
                if (bits.Flag())
                    SkipScalingList(bits, i < 6 ? 16 : 64);
        }
    }
    SetChromaFormat(header, chromaFormat);
    bits.UnsignedGolomb();
    const uint64_t orderType = bits.UnsignedGolomb();
    if (orderType == 0) {
        bits.UnsignedGolomb();
    } else if (orderType == 1) {
        bits.Bits(1);
        bits.SignedGolomb();
        bits.SignedGolomb();
        const uint64_t cycle = bits.UnsignedGolomb();
        if (cycle > 255)
            return false;
        for (uint64_t i = 0; i < cycle; ++i)
            bits.SignedGolomb();
    }
    const uint64_t references = bits.UnsignedGolomb();
    bits.Bits(1);
    const uint64_t widthInBlocks = bits.UnsignedGolomb() + 1;
    const uint64_t heightInUnits = bits.UnsignedGolomb() + 1;
    const bool framesOnly = bits.Flag();
    if (bits.Failed())
        return false;
    header.mWidth = static_cast<int64_t>(widthInBlocks * 16);
    header.mHeight = static_cast<int64_t>(heightInUnits * (framesOnly ? 16 : 32));
    header.mReferences = static_cast<int>(std::min<uint64_t>(references, 16));
    if (!framesOnly)
        bits.Bits(1);
    bits.Bits(1);
    if (bits.Flag()) {
        for (int i = 0; i < 4; ++i)
            bits.UnsignedGolomb();
    }
    if (bits.Flag())
        header.mReorder = ReadReorder(bits);
    return true;
}

const std::string_view kStartCode("\0\0\1", 3);

// An H.264 unit: a sequence parameter set states its frames; other units state nothing. A unit of a type the
// standard leaves unspecified or reserved is no unit of the declared form.
UnreadFrames ReadH264Unit(std::string_view unit, std::vector<CodedFrameHeader>& headers)
{
    // Zero bytes alone are what libav drops as the padding before a start code.
    if (unit.find_first_not_of('\0') == std::string_view::npos)
        return UnreadFrames::NONE;
    const int type = static_cast<uint8_t>(unit[0]) & 0x1f;
    if (type == 0 || type == 17 || type == 18 || type >= 22)
        return UnreadFrames::UNDECLARED_FORM;
    if (type != 7)
        return UnreadFrames::NONE;
    CodedFrameHeader header;
    if (!ReadH264SequenceParameters(unit, header))
        return UnreadFrames::UNREADABLE_HEADER;
    headers.push_back(header);
    return UnreadFrames::NONE;
}

// Units after start codes; libav skips what comes before the first.
UnreadFrames ReadH264StartCodes(std::string_view data, std::vector<CodedFrameHeader>& headers);

// A unit framed by a length, as libav splits it: a start code inside it ends it, and each start code after
// that begins another unit, up to the length's end.
UnreadFrames ReadH264Framed(std::string_view framed, std::vector<CodedFrameHeader>& headers)
{
    const size_t inside = framed.find(kStartCode);
    const UnreadFrames unread = ReadH264Unit(framed.substr(0, inside), headers);
    if (unread != UnreadFrames::NONE || inside == std::string_view::npos)
        return unread;
    return ReadH264StartCodes(framed.substr(inside), headers);
}

// True for a packet that libav's H.264 decoder of an avc stream takes as a new configuration record rather
// than as units: its first bytes as a record's, then at least one sequence and one picture parameter set,
// each within the packet. libav reads past the end as zeros, its padding.
bool IsInBandConfiguration(std::string_view packet)
{
    const auto byte = [&](size_t at) { return at < packet.size() ? uint32_t(static_cast<uint8_t>(packet[at])) : 0u; };
    if (packet.size() < 9 || byte(0) != 1 || byte(2) != 0 || (byte(4) & 0xfc) != 0xfc)
        return false;
    size_t at = 6;
    size_t count = byte(5) & 0x1f;
    for (const uint32_t type : {7u, 8u}) {
        if (count == 0)
            return false;
        for (; count > 0; --count) {
            const size_t size = size_t(byte(at) << 8 | byte(at + 1)) + 2;
            if (at > packet.size() || size > packet.size() - at || (byte(at + 2) & 0x9f) != type)
                return false;
            at += size;
        }
        count = byte(at++);
    }
    return true;
}

// Reads a configuration record's parameter sets as libav does, each a unit framed by its 2-byte length; its
// units' length, or false with unread set.
bool ReadConfigurationRecord(std::string_view record, std::vector<CodedFrameHeader>& headers, UnreadFrames& unread,
                             int& lengthBytes)
{
    size_t at = 6;
    size_t count = static_cast<uint8_t>(record[5]) & 0x1f;
    for (int kind = 0; kind < 2; ++kind) {
        for (size_t i = 0; i < count; ++i) {
            if (record.size() - at < 2) {
                unread = UnreadFrames::BROKEN_FRAMING;
                return false;
            }
            const size_t size = size_t(static_cast<uint8_t>(record[at])) << 8 | static_cast<uint8_t>(record[at + 1]);
            at += 2;
            if (size > record.size() - at) {
                unread = UnreadFrames::BROKEN_FRAMING;
                return false;
            }
            unread = ReadH264Framed(record.substr(at, size), headers);
            if (unread != UnreadFrames::NONE)
                return false;
            at += size;
        }
        // A record without its picture parameter sets' count has none.
        if (at >= record.size())
            break;
        count = static_cast<uint8_t>(record[at++]);
    }
    lengthBytes = (static_cast<uint8_t>(record[4]) & 3) + 1;
    return true;
}

// Visual object sequences of the studio profile (its code 14 with levels 1 to 8), and studio object layers
// (types 14 and 15), are coded in another syntax, with other sizes.
bool IsMPEG4StudioProfile(uint32_t profileAndLevel)
{
    return profileAndLevel >> 4 == 14 && (profileAndLevel & 15) >= 1 && (profileAndLevel & 15) <= 8;
}

// An MPEG-4 part 2 video object layer, read as libav reads it, on past its unit to the end of the data: its
// size, which only rectangular objects state.
UnreadFrames ReadMPEG4VideoObjectLayer(std::string_view layer, std::vector<CodedFrameHeader>& headers)
{
    BitReader bits(layer);
    bits.Bits(1);
    const uint32_t type = bits.Bits(8);
    if (type == 14 || type == 15)
        return UnreadFrames::UNKNOWN_MODE;
    if (bits.Flag())
        bits.Bits(4 + 3);
    if (bits.Bits(4) == 15)
        bits.Bits(16);
    if (bits.Flag()) {
        // 4:2:0 is the only chroma format there is.
        bits.Bits(3);
        if (bits.Flag())
            bits.Bits(79);
    }
    const uint32_t shape = bits.Bits(2);
    if (bits.Failed())
        return UnreadFrames::UNREADABLE_HEADER;
    // The decoder would make frames of the container's size for the object's bounding box.
    if (shape != 0)
        return UnreadFrames::UNKNOWN_MODE;
    bits.Bits(1);
    const uint32_t resolution = bits.Bits(16);
    bits.Bits(1);
    if (bits.Flag()) {
        int increment = 1;
        while (increment < 16 && (1u << increment) < resolution)
            ++increment;
        bits.Bits(increment);
    }
    bits.Bits(1);
    CodedFrameHeader header;
    header.mWidth = bits.Bits(13);
    bits.Bits(1);
    header.mHeight = bits.Bits(13);
    if (bits.Failed())
        return UnreadFrames::UNREADABLE_HEADER;
    // libav keeps the size it had for a layer of no size.
    if (header.mWidth > 0 && header.mHeight > 0)
        headers.push_back(header);
    return UnreadFrames::NONE;
}

// Calls visit with the position of each start code (0 0 1) in the data until it returns other than NONE.
template <class Visit>
UnreadFrames ForEachStartCode(std::string_view data, Visit visit)
{
    for (size_t at = data.find(kStartCode); at != std::string_view::npos; at = data.find(kStartCode, at + 3)) {
        const UnreadFrames unread = visit(at + 3);
        if (unread != UnreadFrames::NONE)
            return unread;
    }
    return UnreadFrames::NONE;
}

UnreadFrames ReadH264StartCodes(std::string_view data, std::vector<CodedFrameHeader>& headers)
{
    return ForEachStartCode(data, [&](size_t begin) {
        const size_t next = data.find(kStartCode, begin);
        return ReadH264Unit(data.substr(begin, next == std::string_view::npos ? std::string_view::npos : next - begin),
                            headers);
    });
}

} // namespace

const char* GetVideoCodecName(VideoCodec codec)
{
    switch (codec) {
    case VideoCodec::H264:
        return "H.264";
    case VideoCodec::MPEG4:
        return "MPEG-4 part 2";
    case VideoCodec::MPEG2:
        return "MPEG-1/2";
    case VideoCodec::JPEG:
        return "Motion JPEG";
    case VideoCodec::VP8:
        return "VP8";
    case VideoCodec::VP9:
        return "VP9";
    case VideoCodec::THEORA:
        return "Theora";
    case VideoCodec::OTHER:
        break;
    }
    return "video";
}

const char* DescribeUnreadFrames(UnreadFrames unread)
{
    switch (unread) {
    case UnreadFrames::UNREADABLE_HEADER:
        return "a frame's header cannot be read";
    case UnreadFrames::BROKEN_FRAMING:
        return "its frames' lengths run past their data";
    case UnreadFrames::UNKNOWN_MODE:
        return "its frames are of a shape or mode the player does not decode";
    case UnreadFrames::PICTURE_OUTSIDE_FRAME:
        return "its picture is larger than the frame it is coded in";
    case UnreadFrames::UNDECLARED_FORM:
        return "its data is not in the form its stream declares";
    case UnreadFrames::SAMPLING_NOT_MADE:
        return "its frames are sampled 4:4:0, which its decoder cannot give out";
    case UnreadFrames::NONE:
        break;
    }
    return "";
}

UnreadFrames CodedFrameReader::Read(std::string_view data, std::vector<CodedFrameHeader>& headers)
{
    switch (mCodec) {
    case VideoCodec::THEORA:
        return ReadTheora(data, headers);
    case VideoCodec::VP8:
        return ReadVP8(data, headers);
    case VideoCodec::VP9:
        return ReadVP9(data, headers);
    case VideoCodec::H264:
        return ReadH264(data, headers);
    case VideoCodec::MPEG2:
        return ReadMPEGVideo(data, headers);
    case VideoCodec::MPEG4:
        return ForEachStartCode(data, [&](size_t begin) {
            if (begin >= data.size())
                return UnreadFrames::NONE;
            const auto code = static_cast<uint8_t>(data[begin]);
            if (code == 0xb0 && begin + 1 < data.size() && IsMPEG4StudioProfile(static_cast<uint8_t>(data[begin + 1])))
                return UnreadFrames::UNKNOWN_MODE;
            if ((code & 0xf0) == 0x20)
                return ReadMPEG4VideoObjectLayer(data.substr(begin + 1), headers);
            return UnreadFrames::NONE;
        });
    case VideoCodec::JPEG:
        // Pictures are read by the pictures' own reader.
    case VideoCodec::OTHER:
        break;
    }
    return UnreadFrames::NONE;
}

// libav takes a sequence header, an extension of it or a group of pictures only before the first picture of
// a buffer, and a sequence header only when it is whole: its marker, its matrices without a zero, and 23
// zero bits after it. An extension's high bits are added to the size it holds, until the next header it
// takes. Where it may not have taken a header, the reader keeps the larger size. The size is stated where
// a picture may be decoded at it: at each picture, and at the buffer's end for the buffers after; a sequence
// header's 12 bits alone, which its extension adds to, are no size the decoder makes.
UnreadFrames CodedFrameReader::ReadMPEGVideo(std::string_view data, std::vector<CodedFrameHeader>& headers)
{
    bool afterPicture = false;
    bool changed = false;
    const auto state = [&] {
        if (!changed)
            return;
        changed = false;
        CodedFrameHeader header;
        header.mWidth = mLowWidth | mHighWidth;
        header.mHeight = mLowHeight | mHighHeight;
        header.mChromaShiftX = mMPEGChromaShiftX;
        header.mChromaShiftY = mMPEGChromaShiftY;
        headers.push_back(header);
    };
    const UnreadFrames unread = ForEachStartCode(data, [&](size_t begin) {
        if (begin >= data.size())
            return UnreadFrames::NONE;
        const auto code = static_cast<uint8_t>(data[begin]);
        BitReader bits(data.substr(begin + 1));
        if (code == 0x00) {
            afterPicture = true;
            state();
        } else if (code == 0xb3) {
            const int64_t width = bits.Bits(12);
            const int64_t height = bits.Bits(12);
            bits.Bits(8 + 18);
            bool whole = bits.Flag();
            bits.Bits(11);
            for (int matrix = 0; matrix < 2; ++matrix) {
                if (bits.Flag()) {
                    for (int i = 0; i < 64; ++i)
                        whole = bits.Bits(8) != 0 && whole;
                }
            }
            if (bits.Failed())
                return UnreadFrames::UNREADABLE_HEADER;
            whole = whole && bits.Peek(23) == 0;
            if (whole && !afterPicture) {
                mLowWidth = width;
                mLowHeight = height;
                mHighWidth = 0;
                mHighHeight = 0;
                mMPEGChromaShiftX = 1;
                mMPEGChromaShiftY = 1;
            } else {
                mLowWidth = std::max(mLowWidth, width);
                mLowHeight = std::max(mLowHeight, height);
            }
            changed = true;
        } else if (code == 0xb5 && bits.Peek(4) == 1) {
            bits.Bits(4 + 1 + 3 + 4 + 1);
            const int format = static_cast<int>(bits.Bits(2));
            const int64_t widthHigh = bits.Bits(2);
            const int64_t heightHigh = bits.Bits(2);
            if (bits.Failed())
                return UnreadFrames::UNREADABLE_HEADER;
            mHighWidth |= widthHigh << 12;
            mHighHeight |= heightHigh << 12;
            // A format of 0 is taken as 4:2:0.
            CodedFrameHeader sampling;
            SetChromaFormat(sampling, std::max(format, 1));
            if (afterPicture) {
                mMPEGChromaShiftX = std::min(mMPEGChromaShiftX, sampling.mChromaShiftX);
                mMPEGChromaShiftY = std::min(mMPEGChromaShiftY, sampling.mChromaShiftY);
            } else {
                mMPEGChromaShiftX = sampling.mChromaShiftX;
                mMPEGChromaShiftY = sampling.mChromaShiftY;
            }
            changed = true;
        }
        return UnreadFrames::NONE;
    });
    if (unread == UnreadFrames::NONE)
        state();
    return unread;
}

UnreadFrames CodedFrameReader::ReadH264(std::string_view data, std::vector<CodedFrameHeader>& headers)
{
    const auto bigEndian = [&](size_t at) {
        uint32_t value = 0;
        for (size_t b = at; b < at + 4; ++b)
            value = value << 8 | static_cast<uint8_t>(data[b]);
        return value;
    };
    if (mLengthBytes < 1 || mLengthBytes > 4) {
        // libav reads such a packet as units after start codes; the parameter sets of the record it looks like
        // are counted too.
        if (IsInBandConfiguration(data)) {
            UnreadFrames unread = UnreadFrames::NONE;
            int lengthBytes = 0;
            if (!ReadConfigurationRecord(data, headers, unread, lengthBytes))
                return unread;
        }
        return ReadH264StartCodes(data, headers);
    }
    // libav takes the packet as new codec data and decodes nothing else of it. The length it sets takes hold
    // only when every parameter set of the record is good, which the reader cannot tell: a change is refused.
    if (IsInBandConfiguration(data)) {
        UnreadFrames unread = UnreadFrames::NONE;
        int lengthBytes = 0;
        if (!ReadConfigurationRecord(data, headers, unread, lengthBytes))
            return unread;
        return lengthBytes == mLengthBytes ? UnreadFrames::NONE : UnreadFrames::UNDECLARED_FORM;
    }
    // With lengths of 4 bytes, libav reads a packet that starts with a length of 1 followed by one that runs
    // past it, and every packet after, as a byte stream.
    if (mLengthBytes == 4 && data.size() > 8 && bigEndian(0) == 1 && bigEndian(5) > data.size())
        return UnreadFrames::UNDECLARED_FORM;
    const auto lengthBytes = size_t(mLengthBytes);
    // Fewer bytes than a length at the end are padding, as libav takes them.
    for (size_t at = 0; data.size() - at >= lengthBytes;) {
        size_t size = 0;
        for (size_t b = 0; b < lengthBytes; ++b)
            size = (size << 8) | static_cast<uint8_t>(data[at + b]);
        at += lengthBytes;
        if (size > data.size() - at)
            return UnreadFrames::BROKEN_FRAMING;
        const UnreadFrames unread = ReadH264Framed(data.substr(at, size), headers);
        if (unread != UnreadFrames::NONE)
            return unread;
        at += size;
    }
    return UnreadFrames::NONE;
}

bool CodedFrameReader::ReadAVCConfiguration(std::string_view record, std::vector<CodedFrameHeader>& headers,
                                            UnreadFrames& unread)
{
    unread = UnreadFrames::NONE;
    if (record.size() < 7 || record[0] != 1)
        return false;
    int lengthBytes = 0;
    if (ReadConfigurationRecord(record, headers, unread, lengthBytes))
        mLengthBytes = lengthBytes;
    return true;
}

std::string GetVP9OneFrameIndex(std::string_view packet)
{
    VP9Index index;
    if (packet.empty() || FindVP9Index(packet, index))
        return "";
    // One frame, its size in four bytes.
    const char marker = static_cast<char>(0xc0 | (3 << 3));
    std::string bytes(1, marker);
    for (int b = 0; b < 4; ++b)
        bytes += static_cast<char>((uint64_t(packet.size()) >> (8 * b)) & 0xff);
    return bytes + marker;
}

} // namespace v
