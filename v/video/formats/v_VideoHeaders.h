#pragma once

#include <cstdint>
#include <string>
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
    // The frames as the decoder makes them: each chroma plane has a 2^shift-th of the luma's columns and rows
    // (1 and 1 for 4:2:0, 0 and 0 for 4:4:4), and 2 bytes a sample for more than 8 bits.
    int mChromaShiftX = 1;
    int mChromaShiftY = 1;
    int mSampleBytes = 1;
    // Frames the stream keeps for prediction, and frames it holds back to reorder; -1 where it does not say.
    int mReferences = -1;
    int mReorder = -1;
};

// Why data cannot go to its decoder: the reader cannot account for every frame the decoder would make of it.
enum class UnreadFrames {
    NONE,
    // A header cut short, or one whose fields its decoder does not take.
    UNREADABLE_HEADER,
    // An index or a unit's length that runs past the data it frames.
    BROKEN_FRAMING,
    // A shape or mode whose frames the reader cannot size.
    UNKNOWN_MODE,
    // A header that contradicts itself.
    PICTURE_OUTSIDE_FRAME,
    // Bytes the decoder would read otherwise than in the form the stream declares: a unit of a type no
    // standard gives a meaning, or a packet that would change the form.
    UNDECLARED_FORM,
    // Frames sampled 4:4:0, which the decoder cannot give out.
    SAMPLING_NOT_MADE,
};

// The words for a reason, as a refusal gives it; empty for NONE.
const char* DescribeUnreadFrames(UnreadFrames unread);

// Reads the headers that state a frame size in one stream's data, buffer by buffer, as its decoder reads
// them: a Theora packet, a VP8 packet, a VP9 packet (every frame of a superframe), units after start codes
// (MPEG video, H.264 as a byte stream), or H.264 units after lengths. What the decoder carries from one
// buffer to the next is carried here too: the size an MPEG-1/2 sequence extension adds its bits to, and the
// length of H.264's unit lengths, which a packet that is itself a configuration record sets anew. It fails
// closed: data with a frame it cannot size is refused, never passed on with that frame uncounted.
class CodedFrameReader {
public:
    explicit CodedFrameReader(VideoCodec codec = VideoCodec::OTHER) : mCodec(codec) {}

    VideoCodec GetCodec() const { return mCodec; }
    // H.264 units after lengths of that many bytes (1 to 4); 0 for units after start codes.
    void SetLengthBytes(int lengthBytes) { mLengthBytes = lengthBytes; }
    int GetLengthBytes() const { return mLengthBytes; }

    // Appends the sizes the data states. A VP9 frame that takes its size from a reference states nothing:
    // that size was stated by the frame the reference holds.
    UnreadFrames Read(std::string_view data, std::vector<CodedFrameHeader>& headers);

    // An H.264 configuration record (the codec data of a stream in the avc form): takes the length of its
    // units' lengths, and reads its sequence parameters. False when it is no such record.
    bool ReadAVCConfiguration(std::string_view record, std::vector<CodedFrameHeader>& headers, UnreadFrames& unread);

private:
    UnreadFrames ReadH264(std::string_view data, std::vector<CodedFrameHeader>& headers);
    UnreadFrames ReadMPEGVideo(std::string_view data, std::vector<CodedFrameHeader>& headers);

    VideoCodec mCodec;
    int mLengthBytes = 0;
    // MPEG-1/2: the most the decoder's size can be. Its 12 low bits come from a sequence header, and
    // extensions add high bits to them; where the decoder may or may not have taken a header, both are kept.
    int64_t mLowWidth = 0;
    int64_t mLowHeight = 0;
    int64_t mHighWidth = 0;
    int64_t mHighHeight = 0;
    int mMPEGChromaShiftX = 1;
    int mMPEGChromaShiftY = 1;
};

// libvpx decodes whatever follows the first frame of a VP9 packet without a superframe index as further
// frames, which no header reader can find without decoding: such a packet goes to the decoder with an
// index of that one frame appended. The index to append; empty for a packet that has one, or is empty.
std::string GetVP9OneFrameIndex(std::string_view packet);

} // namespace v
