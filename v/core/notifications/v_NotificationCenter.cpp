/*
 * Queues notifications and hands them to the observers. Posting appends to the queue; Dispatch
 * takes from its front, offers the notification to the observers and releases it. One recursive
 * mutex guards queue and observers and stays held while handlers run, so a handler may call back
 * into the centre on its own thread while other threads wait. Observers removed during a dispatch
 * are only marked, and deleted when it ends.
 */
#include "v/core/notifications/v_NotificationCenter.h"

namespace v {

NotificationCenter::~NotificationCenter()
{
    // Notifications still queued are released without being delivered.
    ClearNotifications();
    RemoveAllObservers();
}

void NotificationCenter::AddObserver(const AbstractNotificationHandler& handler)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    // Duplicates are not looked for: a handler added twice is called twice for one notification.
    mObservers.push_back({handler.Clone(), false});
    ++mObserverCount;
}

// Takes out only the first match not yet marked, so a handler added twice needs two removals.
// Without a match nothing changes.
void NotificationCenter::RemoveObserver(const AbstractNotificationHandler& handler)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    for (auto it = mObservers.begin(); it != mObservers.end(); ++it) {
        if (it->mRemoved || !it->mHandler->Equals(handler))
            continue;
        --mObserverCount;
        if (mDispatchDepth > 0) {
            // A walk may be inside this very handler: delete it once the dispatch is over.
            it->mRemoved = true;
        } else {
            delete it->mHandler;
            mObservers.erase(it);
        }
        return;
    }
}

void NotificationCenter::PostNotification(Notification* notification)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    mQueue.push_back(notification);
}

void NotificationCenter::PostNotificationTimed(Notification* notification, int64_t timeoutMs)
{
    if (!mMutex.tryLock(static_cast<long>(timeoutMs))) {
        // The caller's reference was handed over with the call, so it must be given up here too.
        notification->Release();
        return;
    }
    mQueue.push_back(notification);
    mMutex.unlock();
}

void NotificationCenter::Dispatch()
{
    Poco::Mutex::ScopedLock lock(mMutex);
    // Handlers may call Dispatch again, so only the outermost level purges; an inner one would
    // shift the indices an outer walk still uses. Declared after the lock, the guard is destroyed
    // before it, so the purge runs with the mutex held, also when a handler throws.
    struct DepthGuard {
        NotificationCenter& mCenter;
        explicit DepthGuard(NotificationCenter& center) : mCenter(center) { ++mCenter.mDispatchDepth; }
        ~DepthGuard()
        {
            if (--mCenter.mDispatchDepth == 0)
                mCenter.PurgeRemovedObservers();
        }
    } depthGuard(*this);

    // Also delivers what handlers post meanwhile. Each entry leaves the queue before its handlers
    // run, so a nested Dispatch goes on with the next one.
    while (!mQueue.empty()) {
        Notification* notification = mQueue.front();
        mQueue.pop_front();
        // Released even when a handler throws; the rest of the queue waits for the next dispatch.
        struct Releaser {
            Notification* mNotification;
            ~Releaser() { mNotification->Release(); }
        } releaser{notification};
        // By index: observers appended by a handler are reached by this walk.
        for (size_t i = 0; i < mObservers.size(); ++i) {
            if (mObservers[i].mRemoved)
                continue;
            mObservers[i].mHandler->Notify(notification);
        }
    }
}

void NotificationCenter::PurgeRemovedObservers()
{
    for (auto it = mObservers.begin(); it != mObservers.end();) {
        if (it->mRemoved) {
            delete it->mHandler;
            it = mObservers.erase(it);
        } else {
            ++it;
        }
    }
}

size_t NotificationCenter::GetObserverCount() const
{
    Poco::Mutex::ScopedLock lock(mMutex);
    return mObserverCount;
}

bool NotificationCenter::IsQueueEmpty() const
{
    Poco::Mutex::ScopedLock lock(mMutex);
    return mQueue.empty();
}

void NotificationCenter::ClearNotifications()
{
    Poco::Mutex::ScopedLock lock(mMutex);
    while (!mQueue.empty()) {
        Notification* notification = mQueue.front();
        mQueue.pop_front();
        notification->Release();
    }
}

void NotificationCenter::RemoveAllObservers()
{
    Poco::Mutex::ScopedLock lock(mMutex);
    if (mDispatchDepth > 0) {
        for (auto& observer : mObservers)
            observer.mRemoved = true;
    } else {
        for (auto& observer : mObservers)
            delete observer.mHandler;
        mObservers.clear();
    }
    // Marked observers no longer count, even while they wait in the vector for the purge.
    mObserverCount = 0;
}

} // namespace v
