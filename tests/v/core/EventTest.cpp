/*
 * Checks how an event hands its argument to its handlers, either directly inside Notify or, once a
 * queue is set, later inside EventQueue::Dispatch. Many of the tests register EventListener
 * objects that append their name and the received value to one shared log, so a single comparison
 * shows who ran, in which order and with what value. The queue tests fire first and expect effects
 * only from the drain. Others remove handlers, destroy objects or fire again from inside a running
 * handler, and there the order of registration and firing decides the expected log.
 */
#include "v/core/events/v_Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The log is borrowed and shared between listeners, so it is declared before them in each test and
// outlives them.
struct EventListener {
    EventListener(std::string name, std::vector<std::string>* log) : mName(std::move(name)), mLog(log) {}
    std::string mName;
    std::vector<std::string>* mLog;
    // OnInt returns this; true ends the delivery of that value before later handlers see it.
    bool mHandles = false;
    // Runs in the middle of a delivery with the argument by reference, so a test can change what
    // later handlers receive or alter the event itself.
    std::function<void(int&)> mAction;

    bool OnInt(void*, int& value)
    {
        // Logged before the action runs, so the entry shows the value as it arrived, not as the
        // action leaves it.
        mLog->push_back(mName + std::to_string(value));
        // Calling an empty std::function throws std::bad_function_call, and most listeners here
        // have no action.
        if (mAction)
            mAction(value);
        return mHandles;
    }
    // Has the signature of OnInt, which lets a test register or remove a handler that differs by
    // method alone.
    bool OnOther(void*, int& value)
    {
        mLog->push_back(mName + "other" + std::to_string(value));
        return false;
    }
};

using IntHandler = v::EventHandler<EventListener, int>;

TEST(Event, DirectDeliveryInOrderUntilHandledWithoutDuplicates)
{
    std::vector<std::string> log;
    EventListener a{"a", &log}, b{"b", &log}, c{"c", &log};
    v::Event<int> event;
    event.AddHandler(IntHandler(&a, &EventListener::OnInt));
    event.AddHandler(IntHandler(&a, &EventListener::OnInt)); // same object and method: kept once
    event.AddHandler(IntHandler(&b, &EventListener::OnInt));
    event.AddHandler(IntHandler(&c, &EventListener::OnInt));
    EXPECT_EQ(event.GetHandlerCount(), 3u);

    b.mHandles = true;
    // a logs and returns false, b logs and returns true, so c does not get the 1.
    event.Notify(&a, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1"}));

    event.RemoveHandler(IntHandler(&b, &EventListener::OnInt));
    event.RemoveHandler(IntHandler(&b, &EventListener::OnOther)); // not registered: no change
    event.Notify(nullptr, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "a2", "c2"}));
}

TEST(Event, HandlersShareTheArgumentAndNullObjectsAreNotHandled)
{
    std::vector<std::string> log;
    EventListener a{"a", &log}, b{"b", &log};
    a.mAction = [](int& v) { v *= 10; };
    v::Event<int> event;
    // The null handler comes first on purpose: if it counted as handled, neither a nor b would
    // run.
    event.AddHandler(IntHandler(nullptr, &EventListener::OnInt));
    event.AddHandler(IntHandler(&a, &EventListener::OnInt));
    event.AddHandler(IntHandler(&b, &EventListener::OnInt));
    // One int travels through all handlers: a logs 3 and multiplies it by 10, then b logs 30.
    event.Notify(nullptr, 3);
    EXPECT_EQ(log, (std::vector<std::string>{"a3", "b30"}));
}

TEST(Event, DisabledEventRecordsAndDeliversNothing)
{
    std::vector<std::string> log;
    EventListener a{"a", &log};
    v::EventQueue queue;
    // One event per delivery path: direct has no queue and would call its handler within Notify,
    // while deferred would record the firing in the queue.
    v::Event<int> direct, deferred;
    direct.AddHandler(IntHandler(&a, &EventListener::OnInt));
    deferred.AddHandler(IntHandler(&a, &EventListener::OnOther));
    deferred.SetEventQueue(&queue);
    direct.SetEnabled(false);
    deferred.SetEnabled(false);
    direct.Notify(nullptr, 1);
    deferred.Notify(nullptr, 1);
    // Nothing was dispatched before this check, so an empty queue means the firing was not
    // recorded at all, rather than dropped during a drain.
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_TRUE(log.empty());
}

TEST(Event, RemovingAHandlerDuringDeliverySkipsItAndNothingDangles)
{
    std::vector<std::string> log;
    v::Event<int> event;
    auto later = std::make_unique<EventListener>("later", &log);
    EventListener first{"first", &log};
    EventListener self{"self", &log};
    first.mAction = [&](int&) {
        // The removal has to come before the reset, because the handler is identified by
        // later.get(), which is null afterwards.
        event.RemoveHandler(IntHandler(later.get(), &EventListener::OnInt));
        later.reset(); // its owner is gone: it must not be called again
    };
    self.mAction = [&](int&) { event.RemoveHandler(IntHandler(&self, &EventListener::OnInt)); };
    // self goes first, so its own removal must not make the delivery skip first; later goes last,
    // so it is still due when first removes it.
    event.AddHandler(IntHandler(&self, &EventListener::OnInt));
    event.AddHandler(IntHandler(&first, &EventListener::OnInt));
    event.AddHandler(IntHandler(later.get(), &EventListener::OnInt));

    event.Notify(nullptr, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"self1", "first1"}));
    // Only first is left. Its action runs again with a null later.get(), which matches no
    // registered handler, and resetting the empty pointer does nothing.
    event.Notify(nullptr, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"self1", "first1", "first2"}));
}

TEST(Event, RemovingAllHandlersDuringDeliveryEndsItAndLaterHandlersCanJoin)
{
    std::vector<std::string> log;
    v::Event<int> event;
    EventListener first{"first", &log};
    EventListener second{"second", &log};
    // second is still due when this empties the list, so it must not receive the 1.
    first.mAction = [&](int&) { event.RemoveAllHandlers(); };
    event.AddHandler(IntHandler(&first, &EventListener::OnInt));
    event.AddHandler(IntHandler(&second, &EventListener::OnInt));

    event.Notify(nullptr, 1);
    EXPECT_EQ(log, std::vector<std::string>{"first1"});
    EXPECT_EQ(event.GetHandlerCount(), 0u);
    // Without this the second delivery would empty the handler list again.
    first.mAction = nullptr;
    event.AddHandler(IntHandler(&first, &EventListener::OnInt));
    event.Notify(nullptr, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"first1", "first2"}));
}

TEST(Event, HandlerAddedDuringDeliveryJoinsLaterDeliveries)
{
    std::vector<std::string> log;
    v::Event<int> event;
    EventListener added{"added", &log};
    EventListener adder{"adder", &log};
    // Runs in both deliveries, but the second add repeats a registered handler and is not kept
    // twice, so added logs 2 once.
    adder.mAction = [&](int&) { event.AddHandler(IntHandler(&added, &EventListener::OnInt)); };
    event.AddHandler(IntHandler(&adder, &EventListener::OnInt));
    event.Notify(nullptr, 1);
    event.Notify(nullptr, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"adder1", "adder2", "added2"}));
}

TEST(Event, NestedFiringFromAHandlerDoesNotDeadlock)
{
    std::vector<std::string> log;
    v::Event<int> event;
    EventListener a{"a", &log};
    a.mAction = [&](int& v) {
        // The condition ends the recursion: the inner firing passes 2, for which the handler does
        // not fire again. A plain mutex held while handlers run would block here.
        if (v == 1)
            event.Notify(nullptr, 2);
    };
    event.AddHandler(IntHandler(&a, &EventListener::OnInt));
    event.Notify(nullptr, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "a2"}));
}

TEST(EventQueue, FiringsFromAWorkerArriveGroupedByFirstFiring)
{
    std::vector<std::string> log;
    EventListener a{"A", &log}, b{"B", &log};
    v::EventQueue queue;
    v::Event<int> eventA, eventB;
    eventA.AddHandler(IntHandler(&a, &EventListener::OnInt));
    eventB.AddHandler(IntHandler(&b, &EventListener::OnInt));
    eventA.SetEventQueue(&queue);
    eventB.SetEventQueue(&queue);

    std::thread worker([&] {
        eventA.Notify(nullptr, 1);
        eventB.Notify(nullptr, 2);
        eventA.Notify(nullptr, 3);
    });
    // Joining first means all three firings are recorded and no other thread is active when the
    // log is read.
    worker.join();
    EXPECT_TRUE(log.empty()); // nothing runs before the drain

    queue.Dispatch();
    // eventA fired first, so its 3 is delivered together with its 1, ahead of the 2 that eventB
    // fired in between.
    EXPECT_EQ(log, (std::vector<std::string>{"A1", "A3", "B2"}));
    EXPECT_TRUE(queue.IsEmpty());
    queue.Dispatch(); // empty queue: nothing
    EXPECT_EQ(log.size(), 3u);
}

TEST(EventQueue, HandledStopsLaterHandlersForEveryEntryOfTheBatch)
{
    std::vector<std::string> log;
    EventListener a{"a", &log}, b{"b", &log};
    a.mHandles = true;
    v::EventQueue queue;
    v::Event<int> event;
    event.AddHandler(IntHandler(&a, &EventListener::OnInt));
    event.AddHandler(IntHandler(&b, &EventListener::OnInt));
    event.SetEventQueue(&queue);
    event.Notify(nullptr, 1);
    event.Notify(nullptr, 2);
    queue.Dispatch();
    // Returning true ends the delivery of one entry, not of the batch: a still gets the 2, and b
    // gets neither value.
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "a2"}));
}

TEST(EventQueue, DestroyedEventsDeliverNothing)
{
    std::vector<std::string> log;
    EventListener a{"a", &log}, b{"b", &log};
    v::EventQueue queue;

    auto doomed = std::make_unique<v::Event<int>>();
    doomed->AddHandler(IntHandler(&a, &EventListener::OnInt));
    doomed->SetEventQueue(&queue);
    doomed->Notify(nullptr, 1);
    doomed.reset(); // destroyed before the drain
    queue.Dispatch();
    EXPECT_TRUE(log.empty());

    // One handler destroys an event that is queued behind it in the same pass.
    auto victim = std::make_unique<v::Event<int>>();
    v::Event<int> killer;
    a.mAction = [&](int&) { victim.reset(); };
    killer.AddHandler(IntHandler(&a, &EventListener::OnInt));
    victim->AddHandler(IntHandler(&b, &EventListener::OnInt));
    killer.SetEventQueue(&queue);
    victim->SetEventQueue(&queue);
    // killer must fire before victim so that its batch runs first and destroys victim while the 3
    // is still queued.
    killer.Notify(nullptr, 2);
    victim->Notify(nullptr, 3);
    queue.Dispatch();
    EXPECT_EQ(log, std::vector<std::string>{"a2"});
}

TEST(EventQueue, RefiringDuringTheDrainIsDeliveredAtTheNextDrain)
{
    std::vector<std::string> log;
    EventListener a{"a", &log}, b{"b", &log};
    v::EventQueue queue;
    v::Event<int> first, second;
    a.mAction = [&](int& v) {
        // Limits the refiring to the first value; the 10 comes back to this same handler and must
        // not fire again.
        if (v == 1) {
            first.Notify(nullptr, 10);  // already taken in this pass: next drain
            second.Notify(nullptr, 20); // still waiting in this pass: joins its batch
        }
    };
    first.AddHandler(IntHandler(&a, &EventListener::OnInt));
    second.AddHandler(IntHandler(&b, &EventListener::OnInt));
    first.SetEventQueue(&queue);
    second.SetEventQueue(&queue);
    first.Notify(nullptr, 1);
    second.Notify(nullptr, 2);
    queue.Dispatch();
    // Taking first's batch leaves only the 1 in it, so the 10 starts a new entry. second's batch
    // is not taken yet and grows from 2 to 2, 20.
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b2", "b20"}));
    queue.Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b2", "b20", "a10"}));
}

TEST(EventQueue, DestroyingTheQueueDeliversNothingAndLeavesEventsUsable)
{
    std::vector<std::string> log;
    EventListener a{"a", &log};
    v::Event<int> event;
    event.AddHandler(IntHandler(&a, &EventListener::OnInt));
    {
        // The inner scope destroys the queue while a firing is still undelivered; the event
        // outlives it.
        v::EventQueue queue;
        event.SetEventQueue(&queue);
        event.Notify(nullptr, 1);
        queue.Push(nullptr); // a link without target is skipped
    }
    EXPECT_TRUE(log.empty());
    // Back to direct delivery, so the 2 reaches the handler inside Notify, and the lost 1 does not
    // reappear.
    event.SetEventQueue(nullptr);
    event.Notify(nullptr, 2);
    EXPECT_EQ(log, std::vector<std::string>{"a2"});
}

TEST(EventQueue, DeferredDeletionHandlerNullsTheArgument)
{
    struct Owner {
        int mDeleted = 0;
        // The argument is a reference to the stored pointer, so the handler can delete the string
        // and leave null behind instead of a dangling pointer. Returning true also keeps Later
        // from being called.
        bool OnRemoved(void*, std::string*& removed)
        {
            delete removed;
            removed = nullptr;
            ++mDeleted;
            return true;
        }
        bool Later(void*, std::string*&) { return false; }
    } owner;
    v::EventQueue queue;
    v::Event<std::string*> removed;
    removed.AddHandler(v::EventHandler<Owner, std::string*>(&owner, &Owner::OnRemoved));
    removed.AddHandler(v::EventHandler<Owner, std::string*>(&owner, &Owner::Later));
    removed.SetEventQueue(&queue);
    // The handler takes ownership of the string, so each firing has to be delivered exactly once:
    // a lost one leaks and a repeated one would raise the count.
    removed.Notify(&owner, new std::string("pass"));
    removed.Notify(&owner, new std::string("parameter"));
    queue.Dispatch();
    EXPECT_EQ(owner.mDeleted, 2); // ASan checks that nothing leaked
}

TEST(EventQueue, ManyWorkersOneDrainingThread)
{
    struct Counter {
        std::atomic<int> mCount{0};
        bool On(void*, int&)
        {
            ++mCount;
            return false;
        }
    } counter;
    // Declared before the events, so it is destroyed after them.
    v::EventQueue queue;
    std::vector<std::unique_ptr<v::Event<int>>> events;
    // Each worker gets an event of its own, with handler and queue set before the threads start;
    // the queue is what the workers share.
    for (int i = 0; i < 4; ++i) {
        events.push_back(std::make_unique<v::Event<int>>());
        events.back()->AddHandler(v::EventHandler<Counter, int>(&counter, &Counter::On));
        events.back()->SetEventQueue(&queue);
    }
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&, i] {
            for (int n = 0; n < 500; ++n)
                events[i]->Notify(nullptr, n);
        });
    // Drains while the workers are still firing, until 4 x 500 = 2000 calls have been counted. A
    // lost firing would show as a loop that does not end, not as a failed expectation.
    while (counter.mCount < 2000)
        queue.Dispatch();
    for (auto& w : workers)
        w.join();
    // With all workers joined, this drain would bring out any surplus entry and push the count
    // above 2000.
    queue.Dispatch();
    EXPECT_EQ(counter.mCount, 2000);
}

} // namespace
