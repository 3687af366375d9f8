#pragma once

#include "v/core/events/v_Link.h"

#include <Poco/Mutex.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace v {

class EventQueue;

// Argument of events that carry nothing.
struct VoidEventArg {};

class AbstractEvent : public LinkTarget<AbstractEvent> {
public:
    ~AbstractEvent() override = default;
    // Delivers the pending batch; called only by EventQueue::Dispatch.
    virtual void DispatchQueued() = 0;
};

template <class T>
class AbstractEventHandler {
public:
    virtual ~AbstractEventHandler() = default;
    // True when the firing is handled and delivery stops.
    virtual bool Invoke(void* sender, T& arg) = 0;
    virtual bool Equals(const AbstractEventHandler<T>& other) const = 0;
    virtual AbstractEventHandler<T>* Clone() const = 0;
};

template <class C, class T>
class EventHandler : public AbstractEventHandler<T> {
public:
    using Method = bool (C::*)(void*, T&);

    EventHandler(C* object, Method method) : mObject(object), mMethod(method) {}

    bool Invoke(void* sender, T& arg) override
    {
        if (!mObject)
            return false;
        return (mObject->*mMethod)(sender, arg);
    }

    bool Equals(const AbstractEventHandler<T>& other) const override
    {
        auto* o = dynamic_cast<const EventHandler<C, T>*>(&other);
        return o && o->mObject == mObject && o->mMethod == mMethod;
    }

    AbstractEventHandler<T>* Clone() const override { return new EventHandler<C, T>(mObject, mMethod); }

private:
    C* mObject;
    Method mMethod;
};

// Deferred-event queue: holds one weak link per event with a batch waiting.
class EventQueue {
public:
    EventQueue() = default;
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;
    ~EventQueue() = default;

    void Push(AbstractEvent* event);
    // Delivers every queued event's batch, in the order of their first firing.
    void Dispatch();
    bool IsEmpty() const;

private:
    std::vector<Link<AbstractEvent>> mLinks;
    std::vector<Link<AbstractEvent>> mSpare; // storage reused between ticks
    mutable Poco::Mutex mMutex;
};

// Typed observer; delivers directly in the firing thread, or deferred through an EventQueue.
template <class T>
class Event : public AbstractEvent {
public:
    Event() : mHandlers(std::make_shared<const HandlerList>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    ~Event() override
    {
        Poco::Mutex::ScopedLock lock(mHandlerMutex);
        for (const auto& entry : *mHandlers)
            entry->mRemoved.store(true);
        mHandlers.reset();
    }

    void AddHandler(const AbstractEventHandler<T>& handler)
    {
        Poco::Mutex::ScopedLock lock(mHandlerMutex);
        for (const auto& entry : *mHandlers)
            if (entry->mHandler->Equals(handler))
                return;
        auto list = std::make_shared<HandlerList>(*mHandlers);
        list->push_back(std::make_shared<Entry>(handler.Clone()));
        mHandlers = std::move(list);
    }

    void RemoveHandler(const AbstractEventHandler<T>& handler)
    {
        Poco::Mutex::ScopedLock lock(mHandlerMutex);
        for (size_t i = 0; i < mHandlers->size(); ++i) {
            const auto& entry = (*mHandlers)[i];
            if (!entry->mHandler->Equals(handler))
                continue;
            // A delivery running on an older snapshot skips it from now on.
            entry->mRemoved.store(true);
            auto list = std::make_shared<HandlerList>(*mHandlers);
            list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
            mHandlers = std::move(list);
            return;
        }
    }

    // For shared senders (menus, dialogs) whose latest user replaces every earlier one; also from
    // inside a delivery: the rest of that delivery skips them.
    void RemoveAllHandlers()
    {
        Poco::Mutex::ScopedLock lock(mHandlerMutex);
        for (const auto& entry : *mHandlers)
            entry->mRemoved.store(true);
        mHandlers = std::make_shared<HandlerList>();
    }

    size_t GetHandlerCount() const
    {
        Poco::Mutex::ScopedLock lock(mHandlerMutex);
        return mHandlers->size();
    }

    void SetEventQueue(EventQueue* queue)
    {
        Poco::Mutex::ScopedLock lock(mNotifyMutex);
        mEventQueue = queue;
    }

    // Firings waiting for the queue; producers on other threads use it to bound what they queue.
    size_t GetPendingCount() const
    {
        Poco::Mutex::ScopedLock queueLock(mQueueMutex);
        return mPending.size();
    }

    void SetEnabled(bool enabled) { mEnabled.store(enabled); }
    bool IsEnabled() const { return mEnabled.load(); }

    void Notify(void* sender, T arg)
    {
        if (!mEnabled.load())
            return;
        Poco::Mutex::ScopedLock notifyLock(mNotifyMutex);
        if (mEventQueue) {
            Poco::Mutex::ScopedLock queueLock(mQueueMutex);
            mPending.emplace_back(sender, std::move(arg));
            if (!mQueued.load()) {
                mQueued.store(true);
                mEventQueue->Push(this);
            }
            return;
        }
        Poco::Mutex::ScopedLock handlerLock(mHandlerMutex);
        std::shared_ptr<const HandlerList> snapshot = mHandlers;
        Deliver(*snapshot, sender, arg);
    }

    void DispatchQueued() override
    {
        if (!mEnabled.load())
            return;
        std::vector<Pending> batch;
        {
            Poco::Mutex::ScopedLock queueLock(mQueueMutex);
            if (mPending.empty())
                return;
            batch.swap(mPending);
            mPending.swap(mSpare);
            mQueued.store(false);
        }
        {
            Poco::Mutex::ScopedLock handlerLock(mHandlerMutex);
            std::shared_ptr<const HandlerList> snapshot = mHandlers;
            for (auto& [sender, arg] : batch)
                Deliver(*snapshot, sender, arg);
        }
        batch.clear();
        Poco::Mutex::ScopedLock queueLock(mQueueMutex);
        if (mSpare.capacity() < batch.capacity())
            mSpare.swap(batch);
    }

private:
    struct Entry {
        explicit Entry(AbstractEventHandler<T>* handler) : mHandler(handler) {}
        std::unique_ptr<AbstractEventHandler<T>> mHandler;
        std::atomic<bool> mRemoved{false};
    };
    // Copy-on-write: a delivery keeps the list it started with without copying it,
    // and entries outlive their removal while a delivery still holds them.
    using HandlerList = std::vector<std::shared_ptr<Entry>>;
    using Pending = std::pair<void*, T>;

    static void Deliver(const HandlerList& handlers, void* sender, T& arg)
    {
        for (const auto& entry : handlers) {
            if (entry->mRemoved.load())
                continue;
            if (entry->mHandler->Invoke(sender, arg))
                return;
        }
    }

    std::shared_ptr<const HandlerList> mHandlers;
    std::vector<Pending> mPending;
    std::vector<Pending> mSpare;
    EventQueue* mEventQueue = nullptr;
    mutable Poco::Mutex mHandlerMutex;
    mutable Poco::Mutex mQueueMutex;
    Poco::Mutex mNotifyMutex;
    std::atomic<bool> mQueued{false};
    std::atomic<bool> mEnabled{true};
};

} // namespace v
