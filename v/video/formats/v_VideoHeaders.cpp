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

// Calls visit with each unit that follows a start code (0 0 1), start code excluded, up to the next one.
template <class Visit>
void ForEachStartCodeUnit(std::string_view data, Visit visit)
{
    size_t at = data.find(std::string_view("\0\0\1", 3));
    while (at != std::string_view::npos) {
        const size_t begin = at + 3;
        const size_t next = data.find(std::string_view("\0\0\1", 3), begin);
        visit(data.substr(begin, next == std::string_view::npos ? std::string_view::npos : next - begin));
        at = next;
    }
}

void SetChromaFormat(CodedFrameHeader& header, int format)
{
    // 0 grey, 1 4:2:0, 2 4:2:2, 3 4:4:4: H.264's and MPEG-2's codes (MPEG-2 has no 0).
    header.mMonochrome = format == 0;
    header.mChromaShiftX = format == 1 || format == 2 ? 1 : 0;
    header.mChromaShiftY = format == 1 ? 1 : 0;
}

// Theora's identification header: the frame in whole macroblocks, the picture inside it, the pixel format.
bool ReadTheora(std::string_view packet, CodedFrameHeader& header)
{
    if (packet.size() < 42 || packet.compare(0, 7, std::string_view("\x80theora", 7)) != 0)
        return false;
    const auto byte = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(packet[at])); };
    header.mWidth = int64_t((byte(10) << 8) | byte(11)) * 16;
    header.mHeight = int64_t((byte(12) << 8) | byte(13)) * 16;
    header.mPictureWidth = (byte(14) << 16) | (byte(15) << 8) | byte(16);
    header.mPictureHeight = (byte(17) << 16) | (byte(18) << 8) | byte(19);
    // 0 4:2:0, 2 4:2:2, 3 4:4:4: a set low bit keeps the columns whole, a set high bit the rows.
    const uint32_t format = (byte(41) >> 3) & 3;
    header.mChromaShiftX = (format & 1) ? 0 : 1;
    header.mChromaShiftY = (format & 2) ? 0 : 1;
    return true;
}

// A VP8 key frame: its start code, then its width and height in 14 bits each.
bool ReadVP8(std::string_view frame, CodedFrameHeader& header)
{
    const auto byte = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(frame[at])); };
    if (frame.size() < 10 || (byte(0) & 1) != 0 || byte(3) != 0x9d || byte(4) != 0x01 || byte(5) != 0x2a)
        return false;
    header.mWidth = (byte(6) | byte(7) << 8) & 0x3fff;
    header.mHeight = (byte(8) | byte(9) << 8) & 0x3fff;
    return true;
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

// One VP9 frame's uncompressed header, as far as a size it states: key frames, intra-only frames and inter
// frames that take a size of none of their references.
bool ReadVP9Frame(std::string_view frame, CodedFrameHeader& header)
{
    BitReader bits(frame);
    if (bits.Bits(2) != 2)
        return false;
    // Low bit first: the two reads are sequenced, as the operands of one expression would not be.
    const uint32_t low = bits.Bits(1);
    const uint32_t profile = low | (bits.Bits(1) << 1);
    if (profile == 3)
        bits.Bits(1);
    if (bits.Flag())
        return false; // shows a frame decoded before
    const bool keyFrame = bits.Bits(1) == 0;
    const bool showFrame = bits.Flag();
    const bool errorResilient = bits.Flag();
    const uint32_t syncCode = 0x498342;
    if (keyFrame) {
        if (bits.Bits(24) != syncCode)
            return false;
        ReadVP9ColourConfig(bits, profile, header);
    } else {
        const bool intraOnly = !showFrame && bits.Flag();
        if (!errorResilient)
            bits.Bits(2);
        if (intraOnly) {
            if (bits.Bits(24) != syncCode)
                return false;
            if (profile > 0)
                ReadVP9ColourConfig(bits, profile, header);
            bits.Bits(8);
        } else {
            bits.Bits(8);
            bits.Bits(3 * 4);
            for (int i = 0; i < 3; ++i)
                if (bits.Flag())
                    return false; // the size of a reference, stated when that one came
        }
    }
    header.mWidth = int64_t(bits.Bits(16)) + 1;
    header.mHeight = int64_t(bits.Bits(16)) + 1;
    return !bits.Failed();
}

// A VP9 packet: one frame, or a superframe of several with their sizes in an index at its end.
void ReadVP9(std::string_view packet, std::vector<CodedFrameHeader>& headers)
{
    const auto add = [&](std::string_view frame) {
        CodedFrameHeader header;
        if (ReadVP9Frame(frame, header))
            headers.push_back(header);
    };
    if (packet.empty())
        return;
    const auto marker = static_cast<uint8_t>(packet.back());
    if ((marker & 0xe0) == 0xc0) {
        const size_t frames = (marker & 7u) + 1;
        const size_t sizeBytes = ((marker >> 3) & 3u) + 1;
        const size_t indexBytes = 2 + sizeBytes * frames;
        if (packet.size() >= indexBytes && static_cast<uint8_t>(packet[packet.size() - indexBytes]) == marker) {
            size_t at = 0;
            const char* index = packet.data() + packet.size() - indexBytes + 1;
            for (size_t i = 0; i < frames; ++i) {
                size_t size = 0;
                for (size_t b = 0; b < sizeBytes; ++b)
                    size |= size_t(static_cast<uint8_t>(index[i * sizeBytes + b])) << (8 * b);
                if (size > packet.size() - indexBytes - at)
                    return;
                add(packet.substr(at, size));
                at += size;
            }
            return;
        }
    }
    add(packet);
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
        profile == 135) {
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

// An MPEG-1 or MPEG-2 sequence header (after its start code), and the size and sampling its extension adds.
bool ReadMPEGSequenceHeader(std::string_view unit, CodedFrameHeader& header)
{
    BitReader bits(unit.substr(1));
    header.mWidth = bits.Bits(12);
    header.mHeight = bits.Bits(12);
    return !bits.Failed();
}

void ReadMPEGSequenceExtension(std::string_view unit, CodedFrameHeader& header)
{
    BitReader bits(unit.substr(1));
    if (bits.Bits(4) != 1)
        return;
    bits.Bits(9);
    const int format = static_cast<int>(bits.Bits(2));
    const int64_t widthHigh = bits.Bits(2);
    const int64_t heightHigh = bits.Bits(2);
    if (bits.Failed())
        return;
    if (format != 0)
        SetChromaFormat(header, format);
    header.mWidth |= widthHigh << 12;
    header.mHeight |= heightHigh << 12;
}

// An MPEG-4 part 2 video object layer: its size, stated for rectangular objects, the only kind decoded.
bool ReadMPEG4VideoObjectLayer(std::string_view unit, CodedFrameHeader& header)
{
    BitReader bits(unit.substr(1));
    bits.Bits(9);
    uint32_t version = 1;
    if (bits.Flag()) {
        version = bits.Bits(4);
        bits.Bits(3);
    }
    if (bits.Bits(4) == 15)
        bits.Bits(16);
    if (bits.Flag()) {
        // 4:2:0 is the only chroma format there is.
        bits.Bits(3);
        if (bits.Flag())
            bits.Bits(79);
    }
    const uint32_t shape = bits.Bits(2);
    if (shape == 3 && version != 1)
        bits.Bits(4);
    bits.Bits(1);
    const uint32_t resolution = bits.Bits(16);
    bits.Bits(1);
    if (bits.Flag()) {
        int increment = 1;
        while (increment < 16 && (1u << increment) < resolution)
            ++increment;
        bits.Bits(increment);
    }
    if (shape != 0)
        return false;
    bits.Bits(1);
    header.mWidth = bits.Bits(13);
    bits.Bits(1);
    header.mHeight = bits.Bits(13);
    return !bits.Failed();
}

void ReadH264Unit(std::string_view unit, std::vector<CodedFrameHeader>& headers)
{
    CodedFrameHeader header;
    if (ReadH264SequenceParameters(unit, header))
        headers.push_back(header);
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

void ReadCodedFrameHeaders(VideoCodec codec, std::string_view data, int lengthBytes,
                           std::vector<CodedFrameHeader>& headers)
{
    CodedFrameHeader header;
    switch (codec) {
    case VideoCodec::THEORA:
        if (ReadTheora(data, header))
            headers.push_back(header);
        break;
    case VideoCodec::VP8:
        if (ReadVP8(data, header))
            headers.push_back(header);
        break;
    case VideoCodec::VP9:
        ReadVP9(data, headers);
        break;
    case VideoCodec::H264:
        if (lengthBytes >= 1 && lengthBytes <= 4) {
            size_t at = 0;
            while (data.size() - at >= size_t(lengthBytes)) {
                size_t size = 0;
                for (int b = 0; b < lengthBytes; ++b)
                    size = (size << 8) | static_cast<uint8_t>(data[at + size_t(b)]);
                at += size_t(lengthBytes);
                if (size > data.size() - at)
                    break;
                ReadH264Unit(data.substr(at, size), headers);
                at += size;
            }
        } else {
            ForEachStartCodeUnit(data, [&](std::string_view unit) { ReadH264Unit(unit, headers); });
        }
        break;
    case VideoCodec::MPEG2: {
        bool open = false;
        ForEachStartCodeUnit(data, [&](std::string_view unit) {
            if (unit.empty())
                return;
            const auto code = static_cast<uint8_t>(unit[0]);
            if (code == 0xb3) {
                if (open)
                    headers.push_back(header);
                header = CodedFrameHeader();
                open = ReadMPEGSequenceHeader(unit, header);
            } else if (code == 0xb5 && open) {
                ReadMPEGSequenceExtension(unit, header);
            }
        });
        if (open)
            headers.push_back(header);
        break;
    }
    case VideoCodec::MPEG4:
        ForEachStartCodeUnit(data, [&](std::string_view unit) {
            CodedFrameHeader layer;
            if (!unit.empty() && (static_cast<uint8_t>(unit[0]) & 0xf0) == 0x20 && ReadMPEG4VideoObjectLayer(unit, layer))
                headers.push_back(layer);
        });
        break;
    case VideoCodec::JPEG:
        // Pictures are read by the pictures' own reader.
    case VideoCodec::OTHER:
        break;
    }
}

bool ReadAVCConfiguration(std::string_view record, int& lengthBytes, std::vector<CodedFrameHeader>& headers)
{
    if (record.size() < 7 || record[0] != 1)
        return false;
    lengthBytes = (static_cast<uint8_t>(record[4]) & 3) + 1;
    const size_t count = static_cast<uint8_t>(record[5]) & 0x1f;
    size_t at = 6;
    for (size_t i = 0; i < count && record.size() - at >= 2; ++i) {
        const size_t size = size_t(static_cast<uint8_t>(record[at])) << 8 | static_cast<uint8_t>(record[at + 1]);
        at += 2;
        if (size > record.size() - at)
            break;
        ReadH264Unit(record.substr(at, size), headers);
        at += size;
    }
    return true;
}

} // namespace v
