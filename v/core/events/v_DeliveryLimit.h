#pragma once

#include "v/core/events/v_Event.h"

#include <Poco/Logger.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace v {

// Bounds what one producer leaves waiting on a deferred event, so that input arriving faster than the main
// thread drains (a network peer, a MIDI port) cannot grow memory without limit. Direct events never hold
// anything back. Drops are counted and logged, one line a second at most. One producing thread at a time.
class DeliveryLimit {
public:
    static constexpr size_t kMaxPending = 4096;
    static constexpr double kLogIntervalMilliseconds = 1000.0;

    // The source, when given, is named in the log line.
    explicit DeliveryLimit(Poco::Logger& logger, const std::string& source = std::string());

    // False when the delivery was dropped.
    template <class T>
    bool Notify(Event<T>& event, void* sender, T arg)
    {
        if (event.GetPendingCount() >= kMaxPending) {
            Dropped();
            return false;
        }
        if (mUnlogged > 0)
            LogDrops();
        event.Notify(sender, std::move(arg));
        return true;
    }

    uint64_t GetDroppedCount() const { return mDropped.load(); }

private:
    void Dropped();
    // Logs the drops not logged yet once the last line is a second old.
    void LogDrops();

    Poco::Logger& mLogger;
    const std::string mSource;
    std::atomic<uint64_t> mDropped{0};
    // Touched by the producing thread only.
    uint64_t mUnlogged = 0;
    double mLastLog = 0.0;
    bool mLogged = false;
};

} // namespace v
