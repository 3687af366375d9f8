/*
 * Checks how the monitor manager turns a window system's answers into a list, on-screen checks and
 * events. Its constructor and each update compare the source with the known monitors and change
 * the list at once, while the events wait in the queue until it is dispatched. The tests therefore
 * change a fake source, update, dispatch, and then read what the recorder wrote down. A removed
 * monitor stays alive until the same dispatch has delivered its event. One test repeats all this
 * while a second thread asks the on-screen questions.
 */
#include "v/app/native/v_Monitor_GLFW.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

namespace {

// Stands in for the window system: monitors by slot number, plugged in and out by the test.
class FakeSource : public v::MonitorSource {
public:
    struct Screen {
        // A default size does not exist here, so a test gives name, position and size in that
        // order when it plugs a screen in.
        std::string name;
        int x, y, width, height;
        bool hasMode = true;
    };

    std::vector<GLFWmonitor*> GetMonitors() override
    {
        std::vector<GLFWmonitor*> handles;
        // The plug order decides the order of the list, not the slot number.
        for (int slot : mOrder)
            handles.push_back(Handle(slot));
        return handles;
    }
    std::string GetName(GLFWmonitor* monitor) override { return Get(monitor).name; }
    void GetPosition(GLFWmonitor* monitor, int& x, int& y) override
    {
        x = Get(monitor).x;
        y = Get(monitor).y;
    }
    bool GetModeSize(GLFWmonitor* monitor, int& width, int& height) override
    {
        const Screen& s = Get(monitor);
        width = s.width;
        height = s.height;
        return s.hasMode;
    }

    void Plug(int slot, Screen screen)
    {
        mScreens[slot] = std::move(screen);
        mOrder.push_back(slot);
    }
    // Only the order loses the slot. The screen's data stays, so a handle given out earlier can
    // still be asked for its name and area.
    void Unplug(int slot) { mOrder.erase(std::remove(mOrder.begin(), mOrder.end(), slot), mOrder.end()); }
    Screen& operator[](int slot) { return mScreens[slot]; }

private:
    // The handle is the address of one byte in the slot array and is never used as a real monitor;
    // Get takes the array's start away again. For slot 3 the difference is 3. Slots must lie
    // between 0 and 7.
    GLFWmonitor* Handle(int slot) { return reinterpret_cast<GLFWmonitor*>(&mSlots[slot]); }
    Screen& Get(GLFWmonitor* monitor) { return mScreens[static_cast<int>(reinterpret_cast<char*>(monitor) - mSlots)]; }

    char mSlots[8] = {};
    std::map<int, Screen> mScreens;
    std::vector<int> mOrder;
};

std::string Describe(const v::Monitor* m)
{
    return m->mName + " " + std::to_string(m->mRect.x) + "," + std::to_string(m->mRect.y) + " " +
           std::to_string(m->mRect.width) + "x" + std::to_string(m->mRect.height);
}

// Records every delivered event as text; reading the monitor in each handler proves it is alive.
class Recorder {
public:
    explicit Recorder(v::Monitors& monitors)
    {
        monitors.mAddedEvent.AddHandler(v::EventHandler<Recorder, v::Monitor*>(this, &Recorder::OnAdded));
        monitors.mRemovedEvent.AddHandler(v::EventHandler<Recorder, v::Monitor*>(this, &Recorder::OnRemoved));
    }

    bool OnAdded(void*, v::Monitor*& m)
    {
        mLog.push_back("added " + Describe(m));
        // The monitor's own events can only be followed from here on. In the first refresh they
        // are queued behind the added events, so none is missed.
        m->mNameChangedEvent.AddHandler(v::EventHandler<Recorder, v::VoidEventArg>(this, &Recorder::OnName));
        m->mRectChangedEvent.AddHandler(v::EventHandler<Recorder, v::VoidEventArg>(this, &Recorder::OnRect));
        return false;
    }
    bool OnRemoved(void*, v::Monitor*& m)
    {
        mLog.push_back("removed " + Describe(m));
        return false;
    }
    bool OnName(void* sender, v::VoidEventArg&)
    {
        mLog.push_back("name " + static_cast<v::Monitor*>(sender)->mName);
        return false;
    }
    bool OnRect(void* sender, v::VoidEventArg&)
    {
        mLog.push_back("rect " + Describe(static_cast<v::Monitor*>(sender)));
        return false;
    }

    // The log since the last call, sorted where the order is the map's own.
    std::vector<std::string> Take(bool sorted = false)
    {
        std::vector<std::string> log;
        // The swap leaves the recorder empty, so the next call returns only what came after this
        // one.
        log.swap(mLog);
        if (sorted)
            std::sort(log.begin(), log.end());
        return log;
    }

    std::vector<std::string> mLog;
};

std::vector<std::string> Names(const v::Monitors& monitors)
{
    std::vector<std::string> names;
    for (const v::Monitor* m : monitors.GetMonitors())
        names.push_back(m->mName);
    return names;
}

using Log = std::vector<std::string>;

class MonitorsTest : public testing::Test {
protected:
    MonitorsTest()
    {
        // Slot 3 goes first so that the window system's order, B then A, differs from the order of
        // the slots.
        mSource.Plug(3, {"B", 1920, 0, 1280, 1024});
        mSource.Plug(1, {"A", 0, 0, 1920, 1080});
    }

    // The queue and the source belong to the fixture and so outlive the manager, which each test
    // makes as a local object.
    v::EventQueue mQueue;
    FakeSource mSource;
};

} // namespace

TEST_F(MonitorsTest, FirstRefreshListsInWindowSystemOrderAndDefersEvents)
{
    // The constructor does the first refresh itself. Its events are still waiting in the queue, so
    // a recorder added on the next line misses nothing.
    v::PdrMonitors monitors(&mQueue, mSource);
    Recorder recorder(monitors);
    EXPECT_EQ(Names(monitors), (Log{"B", "A"}));
    EXPECT_TRUE(recorder.mLog.empty()); // nothing before the queue is drained

    mQueue.Dispatch();
    const Log log = recorder.Take();
    // Two monitors with three events each: added, name and area.
    ASSERT_EQ(log.size(), 6u);
    // Added handlers already see the name and area of the same refresh.
    EXPECT_EQ(Log(log.begin(), log.begin() + 2), (Log{"added B 1920,0 1280x1024", "added A 0,0 1920x1080"}));
    // The order among the name and area events is not fixed, so they are sorted before the
    // comparison.
    Log rest(log.begin() + 2, log.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (Log{"name A", "name B", "rect A 0,0 1920x1080", "rect B 1920,0 1280x1024"}));

    // Nothing changed in the source, so the update must not even queue an event.
    monitors.Update();
    EXPECT_TRUE(mQueue.IsEmpty());

    monitors.NotifyAllAdded();
    mQueue.Dispatch();
    EXPECT_EQ(recorder.Take(), (Log{"added B 1920,0 1280x1024", "added A 0,0 1920x1080"}));
}

TEST_F(MonitorsTest, ChangesFireOnlyTheirOwnEvent)
{
    v::PdrMonitors monitors(&mQueue, mSource);
    Recorder recorder(monitors);
    mQueue.Dispatch();
    recorder.Take();

    mSource[3].width = 2560;
    // Width and height change together and still give a single area event.
    mSource[3].height = 1440;
    monitors.Update();
    mQueue.Dispatch();
    EXPECT_EQ(recorder.Take(), (Log{"rect B 1920,0 2560x1440"}));

    mSource[1].name = "A2";
    monitors.Update();
    mQueue.Dispatch();
    EXPECT_EQ(recorder.Take(), (Log{"name A2"}));

    // The fake goes on filling in 1920 x 1080 while it answers false, so the 0x0 below shows that
    // the manager goes by the answer and not by the numbers.
    mSource[1].hasMode = false; // no current mode: no size
    monitors.Update();
    mQueue.Dispatch();
    EXPECT_EQ(recorder.Take(), (Log{"rect A2 0,0 0x0"}));
}

TEST_F(MonitorsTest, UnpluggedMonitorLivesThroughRemovedHandlers)
{
    v::PdrMonitors monitors(&mQueue, mSource);
    Recorder recorder(monitors);
    mQueue.Dispatch();
    recorder.Take();

    mSource.Unplug(3);
    monitors.Update();
    // The list and the handle table drop the monitor during the update, before any handler has
    // heard of it.
    EXPECT_EQ(Names(monitors), (Log{"A"}));
    EXPECT_EQ(monitors.mHandles.size(), 1u);
    mQueue.Dispatch(); // the removed handler reads the monitor, then the release deletes it
    EXPECT_EQ(recorder.Take(), (Log{"removed B 1920,0 1280x1024"}));

    // A window system that reports nothing (not running) takes every monitor away.
    mSource.Unplug(1);
    monitors.Update();
    mQueue.Dispatch();
    EXPECT_EQ(recorder.Take(), (Log{"removed A 0,0 1920x1080"}));
    EXPECT_TRUE(monitors.GetMonitors().empty());
    EXPECT_FALSE(monitors.IsPointOnScreen(0, 0));
    EXPECT_FALSE(monitors.IsRectOnScreen(0, 0, 10, 10));

    // Plugged in again: a new object, announced again.
    mSource.Plug(3, {"B", 1920, 0, 1280, 1024});
    monitors.Update();
    mQueue.Dispatch();
    EXPECT_EQ(recorder.Take(true), (Log{"added B 1920,0 1280x1024", "name B", "rect B 1920,0 1280x1024"}));
}

TEST(Monitors, OnScreenRules)
{
    v::EventQueue queue;
    FakeSource source;
    source.Plug(0, {"A", 0, 0, 1920, 1080});
    v::PdrMonitors monitors(&queue, source);

    struct Row {
        int x, y, width, height;
        bool expected;
    };
    // A rectangle has to share some area with a monitor. At x 1919 one column overlaps, and at -99
    // a width of 100 ends at 1, which is one pixel inside; at 1920 and at -100 the edges only
    // meet.
    const Row rects[] = {
        {1920, 0, 100, 100, false}, // touches the right edge only
        {1919, 0, 100, 100, true},
        {-100, -100, 100, 100, false}, // touches the top left corner only
        {-99, -99, 100, 100, true},
        {0, 1080, 100, 100, false},
        {-5000, -5000, 10000, 10000, true}, // covers the monitor
    };
    for (const auto& r : rects)
        EXPECT_EQ(monitors.IsRectOnScreen(r.x, r.y, r.width, r.height), r.expected) << r.x << "," << r.y;

    // Points are judged more generously than rectangles: the right and bottom edges count, so 1920
    // is on screen and 1921 is not. Width and height are unused in these rows.
    const Row points[] = {
        {1920, 1080, 0, 0, true}, // both ends included
        {0, 0, 0, 0, true},
        {1921, 1080, 0, 0, false},
        {-1, 0, 0, 0, false},
    };
    for (const auto& p : points)
        EXPECT_EQ(monitors.IsPointOnScreen(p.x, p.y), p.expected) << p.x << "," << p.y;
}

// Another thread checking saved rectangles while monitors come and go on the main thread.
TEST_F(MonitorsTest, ReadersOnOtherThreadsSurviveReleases)
{
    v::PdrMonitors monitors(&mQueue, mSource);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            // From 1900 to 2000 the rectangle crosses from A into B, so B is involved while it
            // comes and goes. The answers are ignored; what counts is that the calls survive.
            monitors.IsRectOnScreen(1900, 10, 100, 100);
            monitors.IsPointOnScreen(1920, 0);
        }
    });
    // Even rounds unplug B and odd rounds plug it in. The last round is 299, so B is there at the
    // end, and it stands behind A because it was plugged in last.
    for (int i = 0; i < 300; ++i) {
        if (i % 2)
            mSource.Plug(3, {"B", 1920, 0, 1280, 1024});
        else
            mSource.Unplug(3);
        monitors.Update();
        // This is where a removed monitor is deleted while the reader may be looking through the
        // list.
        mQueue.Dispatch();
    }
    // The reader has to finish before the manager goes, and a thread that is not joined would end
    // the program.
    done.store(true);
    reader.join();
    EXPECT_EQ(Names(monitors), (Log{"A", "B"}));
}

TEST(Monitors, NoInstanceBeforeCreation)
{
    // False asks without creating, so the answer is null until a call with true has made the
    // instance.
    EXPECT_EQ(v::Monitors::GetInstance(false), nullptr);
}
