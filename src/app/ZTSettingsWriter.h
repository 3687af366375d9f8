#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// Writes the settings file on a thread of its own each time the frame loop hands it a new text, so that the
// settings are on disk before a frame can stall: a stop that cannot wait for the loop still finds them
// there. Only the newest text counts; each is written beside the file and renamed over it.
class ZTSettingsWriter {
public:
    // Texts that come closer together than this are written as one, the newest: dragging a window hands
    // one a frame.
    static constexpr std::chrono::milliseconds kGap{200};

    explicit ZTSettingsWriter(std::string path);
    ZTSettingsWriter(const ZTSettingsWriter&) = delete;
    ZTSettingsWriter& operator=(const ZTSettingsWriter&) = delete;
    // Writes the text that waits before it ends.
    ~ZTSettingsWriter();

    // The newest settings text; replaces one that waits.
    void Hand(std::string text);
    // Blocks until the text last handed is on disk, written or failed, or for at most bound; any thread may
    // ask. True when that text is written (or none was handed).
    bool Flush(std::chrono::milliseconds bound);
    // The number of texts written, for a test to wait on.
    uint64_t GetWritten() const;
    // Why the last write failed, in the system's words; empty when it did not.
    std::string GetLastError() const;

    // The writer that a stop which finds the frame loop stuck flushes: set once, for the life of the process.
    static void SetForStop(ZTSettingsWriter* writer);
    static ZTSettingsWriter* GetForStop();

private:
    void Run();

    const std::string mPath;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDone;
    std::string mText;
    // Handed counts the texts given, settled those written or failed; a newer text settles the ones it replaced.
    uint64_t mHanded = 0;
    uint64_t mSettled = 0;
    uint64_t mWritten = 0;
    std::string mLastError;
    bool mHurry = false;
    bool mStop = false;
    std::thread mThread;
};
