#pragma once

#include "v/video/formats/v_VideoHeaders.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace v {

// The GStreamer elements the video player may choose when it opens a file: the demuxers of the containers
// that hold the offered formats, the parsers their decoders need, and those decoders. Nothing else is
// plugged, whatever the file's name or content, so that a file reaches only these parsers of outside data.
inline constexpr std::array<std::string_view, 15> kVideoElementFactories = {
    // MP4, MOV and M4V; AVI; MPEG program streams; Matroska and WebM; Ogg.
    "qtdemux", "avidemux", "mpegpsdemux", "matroskademux", "oggdemux",
    // Parsers that frame H.264, MPEG-4 part 2 and MPEG-1/2 for their decoders.
    "h264parse", "mpeg4videoparse", "mpegvideoparse",
    // H.264, MPEG-4 part 2, MPEG-1/2, MJPEG, VP8, VP9, Theora.
    "avdec_h264", "avdec_mpeg4", "avdec_mpeg2video", "jpegdec", "vp8dec", "vp9dec", "theoradec"};

// Takes every other demuxer, parser, decoder and sink out of automatic choice (rank none) and gives the
// allowed ones a rank that decode bins consider. Once per process, after gst_init and before the first
// pipeline; later calls do nothing. The names of allowed elements that are not installed are logged.
void RestrictToVideoFormats();

// The decoding threads each decoder runs: the libav decoders hold frames and tables for every one.
inline constexpr int kVideoDecoderThreads = 2;

// The codec of a stream on its way to a decoder, by its caps.
VideoCodec CodecOfCaps(GstCaps* caps);

// Gives an allowed decoder its settings once it is made: its thread count.
void SetUpVideoDecoder(GstElement* decoder);

// The most memory the decoder of frames of that codec and header holds, with the frames the pipeline keeps
// between it and the application sink: its reference and working frames at the coded size with their
// borders, its tables, the raw frames queued for conversion and the converted ones waiting for the player.
// Where the header does not say how many frames the stream keeps, the decoder's most is taken. For frames
// within the pictures' limits.
uint64_t DecoderMemoryBytes(VideoCodec codec, const CodedFrameHeader& frames);

// Whether frames of the size and format a decoder's output caps give take no more than frames of the size
// and format counted for it.
bool IsCountedOutput(const CodedFrameHeader& counted, const GstVideoInfo& output);

// What is wrong with a file, in the player's words, for an error GStreamer reported on it.
std::string DescribeStreamError(const GError* error);

// The words for a stream that no allowed element decodes, from a "missing-plugin" element message, or an
// empty text for any other message.
std::string DescribeRefusedStream(GstMessage* message);

} // namespace v
