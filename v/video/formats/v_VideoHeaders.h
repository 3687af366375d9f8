#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace v {

// The coded video formats the player offers.
enum class VideoCodec { OTHER, H264, MPEG4, MPEG2, JPEG, VP8, VP9, THEORA };

const char* GetVideoCodecName(VideoCodec codec);

// What a stream's own headers say of the frames its decoder will make, read before the decoder takes them.
struct CodedFrameHeader {
    // The frames the decoder works on, which can be larger than the picture they hold.
    int64_t mWidth = 0;
    int64_t mHeight = 0;
    // The picture shown; the whole frame where the header says nothing else.
    int64_t mPictureWidth = 0;
    int64_t mPictureHeight = 0;
    // Each chroma plane has a 2^shift-th of the luma's columns and rows: 1 and 1 for 4:2:0, 0 and 0 for 4:4:4.
    int mChromaShiftX = 1;
    int mChromaShiftY = 1;
    bool mMonochrome = false;
    // 2 for samples of more than 8 bits.
    int mSampleBytes = 1;
    // Frames the stream keeps for prediction, and frames it holds back to reorder; -1 where it does not say.
    int mReferences = -1;
    int mReorder = -1;
};

// The headers that state a frame size in data on its way to a decoder of the codec: a Theora packet, a VP8 or
// VP9 packet (every frame of a VP9 superframe that states a size; one that is not a key frame says nothing of
// its sampling and depth, and gives 8-bit 4:2:0), units after start codes (MPEG video, H.264 as
// a byte stream), or H.264 units after lengths of lengthBytes (1 to 4). A header cut short or broken states
// nothing: its decoder refuses it too before it takes memory for it.
void ReadCodedFrameHeaders(VideoCodec codec, std::string_view data, int lengthBytes,
                           std::vector<CodedFrameHeader>& headers);

// An H.264 configuration record (the codec data of a stream in the avc form): the length of its units'
// lengths, and the sizes its sequence parameters state. False when it is no such record.
bool ReadAVCConfiguration(std::string_view record, int& lengthBytes, std::vector<CodedFrameHeader>& headers);

} // namespace v
