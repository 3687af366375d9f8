#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// Logs when the frame loop has not turned for kStallTime, naming the project and the pass the frame drew
// last, so that a frame stuck in a driver call (a shader that takes minutes to draw) can be traced to its
// text. The watching thread only reads what the loop wrote; the loop never waits for it.
class ZTFrameWatchdog {
public:
    static constexpr std::chrono::seconds kStallTime{5};

    ZTFrameWatchdog() = delete;

    // Starts the watching thread; once per process, on the main thread.
    static void Start();
    // The frame loop turned; once a turn, on the main thread.
    static void Turned();
    // The frame draws this pass of this project (its path, or its name when it has none). Copies into
    // room of its own: nothing is allocated in the frame loop.
    static void Drawing(const std::string& project, size_t passNumber, const std::string& passLabel);
    // The loop has ended: what follows is the exit, which may take its time.
    static void Stop();
};
