/*
 * Counts dropped deliveries and folds them into at most one warning a second; drops in between are
 * reported by a later drop or accepted delivery.
 */
#include "v/core/events/v_DeliveryLimit.h"

#include "v/core/files/v_Util.h"
#include "v/core/text/v_Text.h"

namespace v {

DeliveryLimit::DeliveryLimit(Poco::Logger& logger, const std::string& source)
    : mLogger(logger), mSource(source.empty() ? source : " from '" + EscapeControlChars(source) + "'")
{
}

void DeliveryLimit::Dropped()
{
    mDropped.fetch_add(1);
    ++mUnlogged;
    LogDrops();
}

void DeliveryLimit::LogDrops()
{
    // The first drop is logged at once; another 400 ms later only raises mUnlogged.
    const double now = GetElapsedMilliseconds();
    if (mLogged && now - mLastLog < kLogIntervalMilliseconds)
        return;
    mLogged = true;
    mLastLog = now;
    if (mLogger.warning())
        mLogger.warning("Receive queue full (" + std::to_string(kMaxPending) + " waiting): dropped " +
                        std::to_string(mUnlogged) + (mUnlogged == 1 ? " delivery" : " deliveries") + mSource);
    mUnlogged = 0;
}

} // namespace v
