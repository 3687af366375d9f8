/*
 * Checks how notifications travel: a post puts one in the center's queue and hands over the
 * caller's reference, and Dispatch takes them out in order and calls the observers that accept
 * their kind, in order of registration. The center gives its reference up after delivery, on
 * clearing, on a timed-out post or in its destructor, which the tests see through a counter of
 * destructions. Handlers run while the center's lock is held, so another thread cannot post
 * meanwhile, yet the handler itself may. The last tests cover the matching of handlers and the
 * helper that turns notifications into virtual hooks.
 */
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/core/notifications/v_NotificationHelper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts its own destructions so tests can see every reference given up.
struct TrackedNotification : v::Notification {
    // The counter may be left out. When given it must outlive the notification, which is why the
    // tests declare it before the center; it is atomic because the destructor may run on another
    // thread.
    explicit TrackedNotification(int id, std::atomic<int>* deleted = nullptr) : mId(id), mDeleted(deleted) {}
    ~TrackedNotification() override
    {
        if (mDeleted)
            ++*mDeleted;
    }
    int mId;
    std::atomic<int>* mDeleted;
};

struct OtherNotification : v::Notification {};

// Writes down the calls as a letter for the method and a number for the notification, so one list
// shows both the order of delivery and the order of observers.
struct NotificationRecorder {
    std::vector<std::string> mLog;
    v::NotificationCenter* mCenter = nullptr;
    std::function<void(TrackedNotification*)> mOnTracked;

    void OnTracked(TrackedNotification* n)
    {
        // Logged before the hook runs, so a hook that throws or blocks still leaves its entry.
        mLog.push_back("A" + std::to_string(n->mId));
        if (mOnTracked)
            mOnTracked(n);
    }
    void OnTrackedB(TrackedNotification* n) { mLog.push_back("B" + std::to_string(n->mId)); }
    void OnOther(OtherNotification*) { mLog.push_back("other"); }
};

using TrackedHandler = v::NotificationHandler<NotificationRecorder, TrackedNotification>;

// All observers get one notification before the next is taken from the queue, hence A1, B1 and
// then A2, B2. The observer of the other kind sits between the two but is called for its own kind
// alone.
TEST(NotificationCenter, DeliversInPostingOrderToObserversInRegistrationOrder)
{
    v::NotificationCenter center;
    NotificationRecorder r;
    center.AddObserver(TrackedHandler(&r, &NotificationRecorder::OnTracked));
    center.AddObserver(v::NotificationHandler<NotificationRecorder, OtherNotification>(&r, &NotificationRecorder::OnOther));
    center.AddObserver(TrackedHandler(&r, &NotificationRecorder::OnTrackedB));

    center.PostNotification(new TrackedNotification(1));
    center.PostNotification(new OtherNotification());
    center.PostNotification(new TrackedNotification(2));
    center.Dispatch();

    EXPECT_EQ(r.mLog, (std::vector<std::string>{"A1", "B1", "other", "A2", "B2"}));
    EXPECT_TRUE(center.IsQueueEmpty());
    center.Dispatch(); // empty queue: nothing happens
    EXPECT_EQ(r.mLog.size(), 5u);
}

TEST(NotificationCenter, ReleasesEveryNotificationOnceDeliveredDroppedOrUnobserved)
{
    std::atomic<int> deleted{0};
    {
        v::NotificationCenter center;
        center.PostNotification(new TrackedNotification(1, &deleted)); // nobody observes it
        center.Dispatch();
        EXPECT_EQ(deleted, 1);

        auto* kept = new TrackedNotification(2, &deleted);
        // Needed before the post: the center gives up the reference it was handed once delivery is
        // over, and without a second one kept would be gone by the Release below.
        kept->Retain(); // a second holder keeps it alive past delivery
        center.PostNotification(kept);
        center.Dispatch();
        EXPECT_EQ(deleted, 1);
        kept->Release();
        EXPECT_EQ(deleted, 2);

        center.PostNotification(new TrackedNotification(3, &deleted));
        center.ClearNotifications();
        EXPECT_EQ(deleted, 3);

        // Left in the queue on purpose, so that the end of this scope has something to drop.
        center.PostNotification(new TrackedNotification(4, &deleted)); // dropped by the destructor
    }
    EXPECT_EQ(deleted, 4);
}

TEST(NotificationCenter, SameHandlerTwiceIsCalledTwiceAndRemovedOneAtATime)
{
    v::NotificationCenter center;
    NotificationRecorder r;
    center.AddObserver(TrackedHandler(&r, &NotificationRecorder::OnTracked));
    center.AddObserver(TrackedHandler(&r, &NotificationRecorder::OnTracked));
    EXPECT_EQ(center.GetObserverCount(), 2u);
    center.PostNotification(new TrackedNotification(1));
    center.Dispatch();
    EXPECT_EQ(r.mLog, (std::vector<std::string>{"A1", "A1"}));

    // A new handler object is enough to remove an observer: it is matched by object and method,
    // not by identity. One call takes away one registration.
    center.RemoveObserver(TrackedHandler(&r, &NotificationRecorder::OnTracked));
    EXPECT_EQ(center.GetObserverCount(), 1u);
    center.RemoveObserver(TrackedHandler(&r, &NotificationRecorder::OnTrackedB)); // matches nothing
    EXPECT_EQ(center.GetObserverCount(), 1u);
    center.PostNotification(new TrackedNotification(2));
    center.Dispatch();
    EXPECT_EQ(r.mLog, (std::vector<std::string>{"A1", "A1", "A2"}));
}

TEST(NotificationCenter, HandlersMayPostAddAndRemoveDuringDispatch)
{
    v::NotificationCenter center;
    NotificationRecorder r;
    NotificationRecorder late;
    bool posted = false;
    // Handling #1 adds to both the queue and the observers while Dispatch goes through them. The
    // queue then yields #2 in the same call, and the new observer at the end of the list is
    // reached for #1 as well.
    r.mOnTracked = [&](TrackedNotification* n) {
        if (n->mId == 1 && !posted) {
            posted = true;
            center.PostNotification(new TrackedNotification(2));  // same dispatch, after #1
            center.AddObserver(TrackedHandler(&late, &NotificationRecorder::OnTracked)); // sees #1 too
        }
        if (n->mId == 2) {
            // Removes the handler that is running now. The second removal takes effect at once:
            // "B2" is missing from the log although OnTrackedB was registered when the delivery of
            // #2 began.
            center.RemoveObserver(TrackedHandler(&r, &NotificationRecorder::OnTracked)); // itself
            center.RemoveObserver(TrackedHandler(&r, &NotificationRecorder::OnTrackedB)); // a later one
        }
    };
    center.AddObserver(TrackedHandler(&r, &NotificationRecorder::OnTracked));
    center.AddObserver(TrackedHandler(&r, &NotificationRecorder::OnTrackedB));
    center.PostNotification(new TrackedNotification(1));
    center.Dispatch();

    EXPECT_EQ(r.mLog, (std::vector<std::string>{"A1", "B1", "A2"}));
    EXPECT_EQ(late.mLog, (std::vector<std::string>{"A1", "A2"}));
    EXPECT_EQ(center.GetObserverCount(), 1u);

    center.PostNotification(new TrackedNotification(3));
    center.Dispatch();
    EXPECT_EQ(r.mLog.size(), 3u); // removed observers are never called again
    EXPECT_EQ(late.mLog.back(), "A3");
}

// The exception leaves through Dispatch. The notification being delivered is given up, its
// remaining observers are skipped and it is not delivered again; the ones behind it wait for the
// next Dispatch.
TEST(NotificationCenter, ThrowingHandlerLeavesTheRestQueuedAndLeaksNothing)
{
    std::atomic<int> deleted{0};
    v::NotificationCenter center;
    NotificationRecorder r;
    r.mOnTracked = [](TrackedNotification* n) {
        if (n->mId == 1)
            throw std::runtime_error("handler failed");
    };
    center.AddObserver(TrackedHandler(&r, &NotificationRecorder::OnTracked));
    center.AddObserver(TrackedHandler(&r, &NotificationRecorder::OnTrackedB));
    center.PostNotification(new TrackedNotification(1, &deleted));
    center.PostNotification(new TrackedNotification(2, &deleted));
    EXPECT_THROW(center.Dispatch(), std::runtime_error);
    // There is no "B1": the first observer threw before the second had its turn.
    EXPECT_EQ(r.mLog, (std::vector<std::string>{"A1"}));
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(center.IsQueueEmpty());
    center.Dispatch();
    EXPECT_EQ(r.mLog, (std::vector<std::string>{"A1", "A2", "B2"}));
    EXPECT_EQ(deleted, 2);
}

TEST(NotificationCenter, TimedPostGivesUpAgainstAHeldLock)
{
    std::atomic<int> deleted{0};
    v::NotificationCenter center;
    NotificationRecorder r;
    std::atomic<bool> inHandler{false};
    std::atomic<bool> release{false};
    // Holds the dispatcher inside the delivery of #1, and with it the center's lock, until the
    // test sets release. Other notifications pass straight through, which #3 needs later.
    r.mOnTracked = [&](TrackedNotification* n) {
        if (n->mId != 1)
            return;
        inHandler = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    center.AddObserver(TrackedHandler(&r, &NotificationRecorder::OnTracked));
    center.PostNotification(new TrackedNotification(1, &deleted));
    std::thread dispatcher([&] { center.Dispatch(); });
    // Without this wait the timed post could come before the dispatcher has the lock, and would
    // then succeed.
    while (!inHandler)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Runs on a thread that does not hold the lock, so it waits its time and gives up. The center
    // owns the notification even then and destroys it, so the caller must not touch it afterwards.
    center.PostNotificationTimed(new TrackedNotification(2, &deleted), 20);
    EXPECT_EQ(deleted, 1); // the timed-out post was dropped at once
    // Must be reached along with the join, because destroying a thread that is still joinable ends
    // the program. The checks before it are therefore EXPECT, which does not return early.
    release = true;
    dispatcher.join();
    EXPECT_EQ(deleted, 2);

    center.PostNotificationTimed(new TrackedNotification(3, &deleted), 20); // free lock: a normal post
    center.Dispatch();
    // "A2" is missing, so the post that timed out was not queued for later either.
    EXPECT_EQ(r.mLog, (std::vector<std::string>{"A1", "A3"}));
}

TEST(NotificationCenter, PostsFromManyThreadsAllArrive)
{
    std::atomic<int> deleted{0};
    v::NotificationCenter center;
    // Needs no lock of its own: handlers run on the thread that calls Dispatch, which is this one
    // alone.
    NotificationRecorder r;
    center.AddObserver(TrackedHandler(&r, &NotificationRecorder::OnTracked));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The ids differ between threads, 0 to 249 for the first and 3000 to 3249 for the
            // last.
            for (int i = 0; i < 250; ++i)
                center.PostNotification(new TrackedNotification(t * 1000 + i, &deleted));
        });
    size_t delivered = 0;
    while (delivered < 1000) {
        center.Dispatch();
        delivered = r.mLog.size();
    }
    for (auto& t : threads)
        t.join();
    // With all posters joined, one more round would bring any notification delivered beyond the
    // 1000.
    center.Dispatch();
    EXPECT_EQ(r.mLog.size(), 1000u);
    EXPECT_EQ(deleted, 1000);
}

TEST(NotificationHandler, AcceptsAndEqualsFollowKindObjectAndMethod)
{
    NotificationRecorder a, b;
    TrackedHandler h(&a, &NotificationRecorder::OnTracked);
    // These two live on the stack, so nothing here may release them; Accepts and Notify just look
    // at them.
    TrackedNotification tracked(1);
    OtherNotification other;
    EXPECT_TRUE(h.Accepts(&tracked));
    EXPECT_FALSE(h.Accepts(&other));
    EXPECT_FALSE(h.Accepts(nullptr));
    EXPECT_TRUE(h.Equals(TrackedHandler(&a, &NotificationRecorder::OnTracked)));
    EXPECT_FALSE(h.Equals(TrackedHandler(&b, &NotificationRecorder::OnTracked)));
    EXPECT_FALSE(h.Equals(TrackedHandler(&a, &NotificationRecorder::OnTrackedB)));

    // Null, a wrong kind and a handler without an object are each ignored quietly, so the log
    // stays empty.
    h.Notify(nullptr);
    h.Notify(&other);
    TrackedHandler(nullptr, &NotificationRecorder::OnTracked).Notify(&tracked);
    EXPECT_TRUE(a.mLog.empty());
}

struct QuitOnly : v::NotificationHelper {
    int mQuits = 0;
    // Starts at a value that is not posted, so a hook that was not reached shows.
    int mLastValue = -1;
    void OnQuitNotification(v::QuitNotification* n) override
    {
        ++mQuits;
        mLastValue = n->mValue;
    }
};

struct ConfigWatcher : v::NotificationHelper {
    std::vector<std::string> mKeys;
    void OnConfigNotification(v::ConfigNotification* n) override { mKeys.push_back(n->mKey); }
};

TEST(NotificationHelper, HooksReachTheSubclassAndOtherKindsAreDropped)
{
    QuitOnly helper;
    v::NotificationCenter* center = helper.GetNotificationCenter();
    ASSERT_NE(center, nullptr);
    // The observers are there before the test adds one: the helper registers them itself, and a
    // subclass just overrides the hooks it wants.
    EXPECT_EQ(center->GetObserverCount(), 14u);

    std::atomic<int> deleted{0};
    center->PostNotification(new v::AboutNotification());
    center->PostNotification(new v::FileNotification(v::FileNotification::kOpen, ""));
    center->PostNotification(new v::QuitNotification(0));
    // No hook takes this kind, yet it is removed from the queue and destroyed like the rest.
    center->PostNotification(new TrackedNotification(1, &deleted)); // not a framework kind
    center->PostNotification(new v::QuitNotification(1));
    center->Dispatch();
    EXPECT_EQ(helper.mQuits, 2);
    EXPECT_EQ(helper.mLastValue, 1);
    EXPECT_EQ(deleted, 1);

    ConfigWatcher watcher;
    watcher.GetNotificationCenter()->PostNotification(new v::ConfigNotification("general.debug"));
    watcher.GetNotificationCenter()->Dispatch();
    EXPECT_EQ(watcher.mKeys, std::vector<std::string>{"general.debug"});
}

} // namespace
