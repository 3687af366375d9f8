#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

// Logs when the frame loop has not turned for kStallTime, naming the project and the pass the frame drew
// last, so that a frame stuck in a driver call (a shader that takes minutes to draw) can be traced to its
// text. While a pass draws a frame for longer than part of the bound given, it keeps a note of that pass on
// disk, so that a start after an end during that frame can hold the pass back; so too while a pass draws a new
// program for the first time, which may take the driver down with it. The watching thread only reads what the
// loop wrote; the loop never waits for it.
class ZTFrameWatchdog {
public:
    static constexpr std::chrono::seconds kStallTime{5};

    // A pass that was drawing a frame for longer than the bound when its run ended.
    struct SlowPassNote {
        // The project's file; empty for an untitled one.
        std::string mProject;
        // From 1, in the order the passes draw.
        size_t mPassNumber = 0;
        std::string mPassLabel;
        // Noted as it drew a new program for the first time, not as slow.
        bool mNewProgram = false;
    };

    ZTFrameWatchdog() = delete;

    // Starts the watching thread; once per process, on the main thread.
    static void Start();
    // Where the note of a slow pass is kept while it draws, and how long a pass may draw before it is noted.
    // The watching thread writes the note under another name and renames it into place, and removes it once
    // the pass has drawn. Before Start; without it nothing is noted.
    static void NoteSlowPasses(const std::string& path, std::chrono::milliseconds bound);
    // How long a pass draws before it is noted, of the bound given.
    static std::chrono::milliseconds NotedAfter(std::chrono::nanoseconds bound);
    // Where the note of a pass drawing a new program for the first time is kept. Before Start.
    static void NoteNewPrograms(const std::string& path);
    // The note at path: nothing when there is none or it is not one.
    static std::optional<SlowPassNote> ReadNote(const std::string& path);
    // The frame loop turned; once a turn, on the main thread.
    static void Turned();
    // The frame draws this pass of this project: its file (empty when it has none) and the name it goes by.
    // Copies into room of its own: nothing is allocated in the frame loop.
    static void Drawing(const std::string& path, const std::string& name, size_t passNumber,
                        const std::string& passLabel);
    // The pass named last draws a new program: noted on disk before this returns, until Drawn. Only once in a
    // program's life, so the frame loop may wait for the write.
    static void DrawingNewProgram();
    // The pass named last has drawn, its device work ended.
    static void Drawn();
    // The loop has ended: what follows is the exit, which may take its time.
    static void Stop();
};
