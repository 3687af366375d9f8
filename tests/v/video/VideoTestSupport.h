#pragma once

// Clips made with gst-launch-1.0, hand-made NV12 samples, and a loop that drives a player's Update
// until something happened, shared by the player's tests.
#include "v/video/native/v_AVPlayer_GST.h"
#include "v/video/player/v_AVPlayer.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace videotest {

inline std::string RawCaps(int width, int height, int fps)
{
    return "video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
           ",framerate=" + std::to_string(fps) + "/1";
}

// True when the program (a name looked up on PATH, then its arguments) ran and ended with status 0.
inline bool Spawn(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// True when gst-launch-1.0 ran the pipeline to its end.
inline bool Launch(std::vector<std::string> args)
{
    args.insert(args.begin(), {"gst-launch-1.0", "-q"});
    return Spawn(std::move(args));
}

// An Ogg/Theora clip of the test pattern; true when gst-launch-1.0 made it.
inline bool MakeClip(const std::string& path, int width, int height, int frames, int fps)
{
    return Launch({"videotestsrc", "num-buffers=" + std::to_string(frames), "!", RawCaps(width, height, fps), "!",
                   "theoraenc", "!", "oggmux", "!", "filesink", "location=" + path});
}

// An Ogg/Theora clip, left half black and right half white. Theora stores limited range, as most video
// does: the decoder gives black as luminance 16 and white as 235.
inline bool MakeBlackWhiteClip(const std::string& path, int width, int height, int frames)
{
    const std::string count = "num-buffers=" + std::to_string(frames);
    return Launch({"compositor", "name=mix", "sink_1::xpos=" + std::to_string(width / 2), "!",
                   RawCaps(width, height, 10), "!", "theoraenc", "!", "oggmux", "!", "filesink", "location=" + path,
                   "videotestsrc", "pattern=black", count, "!", RawCaps(width, height, 10), "!", "mix.",
                   "videotestsrc", "pattern=white", count, "!", RawCaps(width / 2, height, 10), "!", "mix."});
}

// An NV12 frame at the default strides (rows rounded up to 4 bytes, the padding filled with 0xEE):
// luma from the function, every chroma byte pair (u, v). Its caps say full range and BT.601 unless told
// otherwise.
inline GstSample* MakeSample(int width, int height, const std::function<uint8_t(int x, int y)>& luma, uint8_t u,
                             uint8_t v, GstVideoFormat format = GST_VIDEO_FORMAT_NV12,
                             GstVideoColorRange range = GST_VIDEO_COLOR_RANGE_0_255,
                             GstVideoColorMatrix matrix = GST_VIDEO_COLOR_MATRIX_BT601)
{
    GstVideoInfo info;
    gst_video_info_set_format(&info, format, static_cast<guint>(width), static_cast<guint>(height));
    info.colorimetry.range = range;
    info.colorimetry.matrix = matrix;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, info.size, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    std::fill(map.data, map.data + map.size, uint8_t(0xEE));
    if (format == GST_VIDEO_FORMAT_NV12) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                map.data[info.offset[0] + size_t(y * info.stride[0] + x)] = luma(x, y);
        }
        for (int y = 0; y < (height + 1) / 2; ++y) {
            for (int x = 0; x < (width + 1) / 2; ++x) {
                map.data[info.offset[1] + size_t(y * info.stride[1] + 2 * x)] = u;
                map.data[info.offset[1] + size_t(y * info.stride[1] + 2 * x + 1)] = v;
            }
        }
    }
    gst_buffer_unmap(buffer, &map);
    GstCaps* caps = gst_video_info_to_caps(&info);
    GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    gst_caps_unref(caps);
    gst_buffer_unref(buffer);
    return sample;
}

// Calls Update every few milliseconds until the condition holds or ten seconds have passed.
inline bool UpdateUntil(v::AVPlayerImpl* player, const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        player->Update();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

struct EventCounter {
    bool OnEvent(void*, v::VoidEventArg&)
    {
        ++mCount;
        return false;
    }
    int mCount = 0;
};

} // namespace videotest
