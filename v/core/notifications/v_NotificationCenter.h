#pragma once

#include "v/core/notifications/v_Notification.h"

#include <Poco/Mutex.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace v {

// Mailbox for notifications: posted from any thread, delivered in posting order on the
// dispatching (main) thread to every observer, in registration order.
class NotificationCenter {
public:
    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;
    ~NotificationCenter();

    void AddObserver(const AbstractNotificationHandler& handler);
    void RemoveObserver(const AbstractNotificationHandler& handler);
    // Takes over the caller's reference.
    void PostNotification(Notification* notification);
    // Gives up (and drops the notification) when the lock is not free within the time-out.
    void PostNotificationTimed(Notification* notification, int64_t timeoutMs);
    void Dispatch();
    size_t GetObserverCount() const;
    bool IsQueueEmpty() const;
    void ClearNotifications();
    void RemoveAllObservers();

private:
    struct Observer {
        AbstractNotificationHandler* mHandler;
        bool mRemoved;
    };
    void PurgeRemovedObservers();

    mutable Poco::Mutex mMutex;
    std::deque<Notification*> mQueue;
    std::vector<Observer> mObservers;
    size_t mObserverCount = 0;
    int mDispatchDepth = 0;
};

} // namespace v
