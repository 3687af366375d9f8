#pragma once

#include <Poco/Logger.h>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

// Wall-clock milliseconds since the Unix epoch; all ones when the clock cannot be read.
uint64_t UsageStatsNowMs();
// Tests drive the statistics' time; null restores the wall clock.
using UsageStatsClockFunction = uint64_t (*)();
void SetUsageStatsClock(UsageStatsClockFunction clock);

// One recorded event: id -1 marks the answer past the end of the queue.
struct UsageStatsEvent {
    int32_t mID = -1;
    std::string mText;
};

// The device identifier ("app.dat" in the data path) and the queue of recorded events, each already its
// JSON text. Every operation takes the store's mutex, so events may be recorded from any thread.
class UsageStatsStore {
public:
    using Segmentation = std::map<std::string, std::string>;
    // Events beyond this wait nowhere: a server that never answers must not make the queue grow forever.
    static constexpr int kMaxQueuedEvents = 10000;

    UsageStatsStore();

    // A directory path ending with "/". Empty: the identifier lives for this run only.
    void SetDataPath(const std::string& path);
    // Loads the identifier, or makes and writes a new one when none valid is stored. Always true.
    bool Load();
    // Empty only when the system gave no random bytes.
    std::string GetDeviceID();
    int GetEventCount();
    // Index 0 is the oldest; past the end: id -1 and no text.
    UsageStatsEvent GetEvent(int index);
    void PopEvent();
    // False when the queue is full.
    bool AddEvent(const std::string& text);
    bool RecordEvent(const std::string& key, int32_t count);
    bool RecordEvent(const std::string& key, int32_t count, double sum);
    bool RecordEvent(const std::string& key, const Segmentation& segmentation, int32_t count);
    bool RecordEvent(const std::string& key, const Segmentation& segmentation, int32_t count, double sum);

    // 40 lower-case hexadecimal digits from the system's random source; empty when it fails.
    static std::string GenerateDeviceID();
    static bool IsDeviceID(const std::string& text);
    static std::string RenderEvent(const std::string& key, const Segmentation* segmentation, int32_t count,
                                   const double* sum);

private:
    // Written beside the target and renamed over it, readable by the owner only.
    bool WriteDeviceID(const std::string& path, const std::string& id);

    std::string mDataPath;
    std::deque<UsageStatsEvent> mEvents;
    int32_t mNextEventID = 0;
    std::string mDeviceID;
    std::mutex mMutex;
    Poco::Logger& mLogger;
};

// JSON string content: quotes, backslashes and control characters escaped.
std::string UsageStatsEscapeJSON(const std::string& text);
