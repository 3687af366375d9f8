/*
 * Tests three layers on a fake source: the pad record that cleans the values stored in it, the
 * manager that polls the slots and raises plug events, and the adapters that report differences
 * from what they last sent. A test changes a fake device, lets the manager update so that the
 * record follows, then lets the adapter update and compares the journal's texts. The order
 * matters, because an adapter that updates first still sees the old record. Raw axes and buttons
 * are the exception: the raw adapter fetches them during its own update.
 */
#include "tests/support/LogCapture.h"
#include "tests/v/app/GamePadTestSupport.h"
#include "v/app/input/v_GamePadEventAdapter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using zt::test::FakeGamePadSource;

// Every plug event as "in N" or "out N".
struct PlugJournal {
    // The handlers get this object's address, so a journal must not be copied or moved while
    // events can still reach it.
    explicit PlugJournal(v::GamePads& pads)
    {
        pads.mPluggedInEvent.AddHandler(v::EventHandler<PlugJournal, v::GamePadSlot::Type>(this, &PlugJournal::In));
        pads.mUnpluggedEvent.AddHandler(v::EventHandler<PlugJournal, v::GamePadSlot::Type>(this, &PlugJournal::Out));
    }
    bool In(void*, v::GamePadSlot::Type& slot) { return Add("in " + std::to_string(slot)); }
    bool Out(void*, v::GamePadSlot::Type& slot) { return Add("out " + std::to_string(slot)); }
    // Returning false keeps the event going, so this journal never hides a plug event from a
    // handler added after it.
    bool Add(const std::string& entry)
    {
        mEntries.push_back(entry);
        return false;
    }
    // Empties the journal as it hands it over, so each expectation covers only what came since the
    // one before.
    std::vector<std::string> Take() { return std::exchange(mEntries, {}); }
    std::vector<std::string> mEntries;
};

// Every adapter event as text, reading the adapter's state as the log view does.
struct AdapterJournal {
    explicit AdapterJournal(v::GamePadEventAdapter& adapter)
    {
        adapter.mConnectedEvent.AddHandler(v::EventHandler<AdapterJournal, v::VoidEventArg>(this, &AdapterJournal::Connected));
        adapter.mDisconnectedEvent.AddHandler(v::EventHandler<AdapterJournal, v::VoidEventArg>(this, &AdapterJournal::Disconnected));
        adapter.mInputEvent.AddHandler(v::EventHandler<AdapterJournal, v::GamePadInput::Type>(this, &AdapterJournal::Input));
    }
    // The cast selects the constructor for the base adapter, which adds the three shared handlers.
    // Without it this constructor would delegate to itself.
    explicit AdapterJournal(v::GamePadRawEventAdapter& adapter) : AdapterJournal(static_cast<v::GamePadEventAdapter&>(adapter))
    {
        adapter.mAxisEvent.AddHandler(v::EventHandler<AdapterJournal, unsigned long>(this, &AdapterJournal::Axis));
        adapter.mButtonEvent.AddHandler(v::EventHandler<AdapterJournal, unsigned long>(this, &AdapterJournal::Button));
    }
    // The name is read from the sender during the event, so the entry shows that the adapter had
    // updated it before it announced the connection.
    bool Connected(void* sender, v::VoidEventArg&)
    {
        return Add("connect " + static_cast<v::GamePadEventAdapter*>(sender)->mName);
    }
    bool Disconnected(void*, v::VoidEventArg&) { return Add("disconnect"); }
    bool Input(void* sender, v::GamePadInput::Type& type)
    {
        // The event carries only the input's number. The value comes from the adapter, which
        // therefore has to store it before it notifies.
        const float value = static_cast<v::GamePadEventAdapter*>(sender)->mValues[type];
        Add(v::GamePadInput::ToString(type) + "=" + Number(value));
        // True ends this notification, so handlers added later do not get it. The entry is already
        // in the journal by then.
        return type == mStopAt;
    }
    bool Axis(void* sender, unsigned long& index)
    {
        return Add("axis " + std::to_string(index) + "=" + Number(static_cast<v::GamePadRawEventAdapter*>(sender)->mAxes[index]));
    }
    bool Button(void* sender, unsigned long& index)
    {
        return Add("button " + std::to_string(index) + "=" +
                   std::to_string(static_cast<v::GamePadRawEventAdapter*>(sender)->mButtons[index]));
    }
    // Text makes the values easy to compare: %g drops trailing zeros, so -1.0f gives "-1" and
    // 0.25f gives "0.25". A NaN, which as a float equals nothing, becomes a text that can be
    // matched.
    static std::string Number(float value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
        return text;
    }
    bool Add(const std::string& entry)
    {
        mEntries.push_back(entry);
        return false;
    }
    std::vector<std::string> Take() { return std::exchange(mEntries, {}); }
    std::vector<std::string> mEntries;
    // No named input has the value -1, so nothing is stopped until a test sets this.
    int mStopAt = -1;
};

// A manager on a fake source, installed as the one the adapters and records reach.
struct Pads {
    explicit Pads(FakeGamePadSource& source) : mManager(source) { v::GamePads::SetInstance(&mManager); }
    // The destructor's body runs before the members go, so the instance is cleared while the
    // manager still exists. Adapters are declared after this object in the tests and are destroyed
    // before it.
    ~Pads() { v::GamePads::SetInstance(nullptr); }
    // The slot is not checked here; callers keep to 0 to 3.
    v::GamePad& operator[](int slot) { return *mManager.mGamePads[static_cast<size_t>(slot)]; }
    v::PdrGamePads mManager;
};

using Strings = std::vector<std::string>;

} // namespace

TEST(GamePadRecord, SetValueSanitisesEveryKindOfInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Applied in order to one fresh record: the at-rest bit carries from row to row.
    const struct {
        uint32_t index;
        float input;
        float stored;
        bool atRest;
    } rows[] = {
        {0, 0.75f, 0.0f, false}, // never seen at rest yet
        {0, 0.1f, 0.0f, true},   // the dead zone includes its edge
        {0, 0.75f, 0.75f, true},
        {0, -0.1f, 0.0f, true},
        {0, -1.0f, -1.0f, true},
        {0, 1.5f, 0.0f, false},  // out of range clears the bit
        {0, 0.75f, 0.0f, false},
        {0, 0.05f, 0.0f, true},
        {0, nan, 0.0f, false},
        {0, 0.5f, 0.0f, false},
        {3, 0.0f, 0.0f, true},
        {3, -inf, 0.0f, false},
        {4, -1.0f, -1.0f, false}, // a released trigger stays -1
        {5, 0.05f, 0.05f, false}, // triggers have no dead zone
        {5, nan, 0.0f, false},
        {10, 1.0f, 1.0f, false},
        {20, 1.0f, 1.0f, false},
    };
    v::GamePad pad;
    pad.Reset();
    // Followed for index 0: 0.75 is stored as 0 because bit 0 is still clear, 0.1 sets the bit,
    // and the next 0.75 is kept. Then 1.5 clears the bit, so 0.75 gives 0 again until 0.05 brings
    // the stick back to rest.
    for (const auto& row : rows) {
        pad.SetValue(row.index, row.input);
        // An exact comparison works, since a value is either stored unchanged or replaced by 0. A
        // NaN that got through would fail here, because it equals nothing.
        EXPECT_EQ(pad.mValues[row.index], row.stored) << row.index << " <- " << row.input;
        // Only the four stick axes, 0 to 3, have an at-rest bit.
        if (row.index < 4) {
            EXPECT_EQ((pad.mAtRest >> row.index) & 1u, row.atRest ? 1u : 0u) << row.index << " <- " << row.input;
        }
    }
    // Indexes 4, 5, 10 and 20 were written as well, and none of them may leave a bit behind.
    EXPECT_EQ(pad.mAtRest >> 4, 0u);

    // BUTTON_HOME at 20 is the last input, so 21 is the first index past the table, and 0xFFFFFFFF
    // is the largest a uint32_t can hold.
    pad.SetValue(21, 1.0f);
    pad.SetValue(0xFFFFFFFFu, 1.0f);
    pad.ResetValues();
    for (float value : pad.mValues)
        EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(pad.mAtRest, 0u);
}

TEST(GamePadRecord, InputNamesCoverTheTableOnly)
{
    const struct {
        int type;
        const char* text;
    } rows[] = {{0, "STICK_LEFT_X"}, {4, "TRIGGER_LEFT"}, {9, "BUTTON_RIGHT"}, {10, "BUTTON_A"}, {14, "BUTTON_STICK_LEFT"},
                {16, "BUMPER_LEFT"}, {19, "BUTTON_SELECT"}, {20, "BUTTON_HOME"},   {21, ""},         {-1, ""}};
    // The casts also produce 21 and -1, which lie just outside the named inputs on either side.
    // Both give an empty text.
    for (const auto& row : rows)
        EXPECT_EQ(v::GamePadInput::ToString(static_cast<v::GamePadInput::Type>(row.type)), row.text) << row.type;
}

TEST(GamePads, PadPresentAtConstructionIsAnnouncedBeforeAnyoneListens)
{
    FakeGamePadSource source;
    source[0].present = true;
    source[2].present = true;
    source[2].name = "Second";
    source[0].buttons[0] = 1;
    Pads pads(source);

    EXPECT_TRUE(pads[0].mConnected);
    EXPECT_TRUE(pads[0].mIsGamepad);
    EXPECT_EQ(pads[0].mName, "Test Pad");
    EXPECT_EQ(pads[0].mGUID, "03000000de280000ff11000001000000");
    EXPECT_EQ(pads[2].mName, "Second");
    EXPECT_FALSE(pads[1].mConnected);
    EXPECT_EQ(pads[1].mName, "Unknown");
    // The state is read by the first update, not by the constructor.
    EXPECT_EQ(pads[0].mValues[v::GamePadInput::BUTTON_A], 0.0f);

    // The journal comes after the constructor has taken in pads 0 and 2. The next update finds
    // them already connected, so it raises no plug event for them.
    PlugJournal journal(pads.mManager);
    pads.mManager.Update();
    EXPECT_TRUE(journal.Take().empty());
    EXPECT_EQ(pads[0].mValues[v::GamePadInput::BUTTON_A], 1.0f);
    EXPECT_EQ(pads[0].mValues[v::GamePadInput::TRIGGER_LEFT], -1.0f);

    // A listener that came late learns of the connected pads through this call, in slot order and
    // without the empty slots 1 and 3.
    pads.mManager.NotifyAllPluggedIn();
    EXPECT_EQ(journal.Take(), (Strings{"in 0", "in 2"}));

    // Only ids 0 to 3 are ever asked for.
    for (int32_t id : source.mPolledIds)
        EXPECT_LT(id, 4);
}

TEST(GamePads, PlugChangesAreSeenOnlyAtTicks)
{
    FakeGamePadSource source;
    Pads pads(source);
    PlugJournal journal(pads.mManager);

    source[1].present = true;
    pads.mManager.Update();
    EXPECT_EQ(journal.Take(), (Strings{"in 1"}));

    // Present at two ticks in a row: no event and the texts of the plug-in stay.
    source[1].name = "Renamed";
    pads.mManager.Update();
    EXPECT_TRUE(journal.Take().empty());
    EXPECT_EQ(pads[1].mName, "Test Pad");

    // Gone and back between two ticks is invisible; across ticks it is unplug, then plug-in.
    source[1].present = false;
    pads.mManager.Update();
    EXPECT_EQ(pads[1].mName, "Unknown");
    EXPECT_EQ(pads[1].mGUID, "Unknown");
    EXPECT_FALSE(pads[1].mIsGamepad);
    for (float value : pads[1].mValues)
        EXPECT_EQ(value, 0.0f);
    source[1].present = true;
    pads.mManager.Update();
    EXPECT_EQ(journal.Take(), (Strings{"out 1", "in 1"}));
    // The name is read when a pad is plugged in. The change made while it was connected therefore
    // appears only with this new connection.
    EXPECT_EQ(pads[1].mName, "Renamed");
}

TEST(GamePads, StandardStateReachesTheNamedInputs)
{
    FakeGamePadSource source;
    source[0].present = true;
    Pads pads(source);
    // The sticks read 0 at this tick and at those in the loop below, which sets their at-rest
    // bits. Otherwise the 0.5 given to axis 2 later would be stored as 0.
    pads.mManager.Update();

    // GLFW's button order against the inputs' order.
    const v::GamePadInput::Type expected[15] = {
        v::GamePadInput::BUTTON_A,          v::GamePadInput::BUTTON_B,           v::GamePadInput::BUTTON_X,
        v::GamePadInput::BUTTON_Y,          v::GamePadInput::BUMPER_LEFT,        v::GamePadInput::BUMPER_RIGHT,
        v::GamePadInput::BUTTON_SELECT,     v::GamePadInput::BUTTON_START,       v::GamePadInput::BUTTON_HOME,
        v::GamePadInput::BUTTON_STICK_LEFT, v::GamePadInput::BUTTON_STICK_RIGHT, v::GamePadInput::BUTTON_UP,
        v::GamePadInput::BUTTON_RIGHT,      v::GamePadInput::BUTTON_DOWN,        v::GamePadInput::BUTTON_LEFT,
    };
    // One button is down at a time and all button inputs, 6 to 20, are checked, so a wrong mapping
    // shows as a missing value and as a stray one. For example, button 4 must arrive at
    // BUMPER_LEFT, which is input 16, and nowhere else.
    for (int button = 0; button < 15; ++button) {
        source[0].buttons[button] = 1;
        pads.mManager.Update();
        for (int input = 6; input < 21; ++input)
            EXPECT_EQ(pads[0].mValues[input], input == expected[button] ? 1.0f : 0.0f) << button << " " << input;
        // Released before the next round, or two inputs would read 1 there.
        source[0].buttons[button] = 0;
    }

    source[0].axes[2] = 0.5f;
    source[0].axes[5] = 1.0f;
    pads.mManager.Update();
    EXPECT_EQ(pads[0].mValues[v::GamePadInput::STICK_RIGHT_X], 0.5f); // centred at the earlier ticks
    EXPECT_EQ(pads[0].mValues[v::GamePadInput::TRIGGER_RIGHT], 1.0f);

    // A failed read zeroes the values, and the sticks must come to rest again.
    source[0].stateReadable = false;
    pads.mManager.Update();
    EXPECT_EQ(pads[0].mValues[v::GamePadInput::TRIGGER_RIGHT], 0.0f);
    EXPECT_TRUE(pads[0].mConnected);
    source[0].stateReadable = true;
    // The failed read also cleared the at-rest bits. Axis 2 still stands at 0.5 without having
    // been centred, so it gives 0, while the trigger needs no rest and returns to 1 at once.
    pads.mManager.Update();
    EXPECT_EQ(pads[0].mValues[v::GamePadInput::STICK_RIGHT_X], 0.0f);
    EXPECT_EQ(pads[0].mValues[v::GamePadInput::TRIGGER_RIGHT], 1.0f);
}

TEST(GamePads, DeviceWithoutMappingIsTakenInWithOneWarning)
{
    // The capture starts before the manager is made, because the expected texts begin with the
    // manager's own CONSTRUCT entry.
    zt::test::ScopedLogCapture log("v.glfw.PdrGamePads", Poco::Message::PRIO_DEBUG);
    FakeGamePadSource source;
    Pads pads(source);
    source[3].present = true;
    source[3].gamepad = false;
    source[3].rawButtons = {1, 0};
    PlugJournal journal(pads.mManager);
    pads.mManager.Update();
    // The second tick finds the same device and must add neither another plug event nor another
    // warning.
    pads.mManager.Update();

    EXPECT_EQ(journal.Take(), (Strings{"in 3"}));
    EXPECT_TRUE(pads[3].mConnected);
    EXPECT_FALSE(pads[3].mIsGamepad);
    for (float value : pads[3].mValues)
        EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(log->Texts("v.glfw.PdrGamePads"), (Strings{"CONSTRUCT", "PluggedIn: !glfwJoystickIsGamepad"}));

    // Starts at a value no call returns, so the 2 below must have been written by GetButtons.
    int32_t count = -1;
    const unsigned char* raw = pads[3].GetButtons(count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(raw[0], 1);
    // An empty slot and an id past the last slot are treated alike: the pointer is null and the
    // count is set to 0, so a loop over the count does nothing.
    EXPECT_EQ(pads[1].GetButtons(count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(pads.mManager.GetAxes(7, count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(GamePads, DeviceTextsCarryNoControlCharacters)
{
    FakeGamePadSource source;
    source[0].present = true;
    // The literal is split because a hex escape takes in every hex digit that follows; unsplit,
    // the c and the digits after it would become part of \x1b.
    source[0].name = "Pad \x1b" "cFF0000FF red\n\xff";
    source[1].present = true;
    source[1].name = ""; // the device went away between the polls
    source[1].guid = "";
    Pads pads(source);

    // The escape character, the line feed and the byte 0xff, which never occurs in valid UTF-8,
    // each become one U+FFFD, written here as EF BF BD. The printable rest of the colour sequence
    // stays.
    EXPECT_EQ(pads[0].mName, "Pad \xEF\xBF\xBD" "cFF0000FF red\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(pads[1].mName, "Unknown");
    EXPECT_EQ(pads[1].mGUID, "Unknown");
}

TEST(GamePadAdapter, ConnectThenInputsInOrderThenChangesOnly)
{
    FakeGamePadSource source;
    source[0].present = true;
    Pads pads(source);
    pads.mManager.Update();
    // Made after the pad was plugged in, the adapter takes its name at once but stays unconnected
    // until its first update. Listeners added in between therefore still get the connect event.
    v::GamePadEventAdapter adapter(0);
    AdapterJournal journal(adapter);
    // Added second, so it is notified after the first journal and misses whatever that one stops.
    AdapterJournal later(adapter);
    EXPECT_EQ(adapter.mName, "Test Pad");
    EXPECT_FALSE(adapter.mConnected);

    // A pad at rest: the released triggers read -1, everything else 0.
    adapter.Update();
    EXPECT_EQ(journal.Take(), (Strings{"connect Test Pad", "TRIGGER_LEFT=-1", "TRIGGER_RIGHT=-1"}));

    source[0].buttons[0] = 1;
    source[0].buttons[3] = 1;
    pads.mManager.Update();
    adapter.Update();
    EXPECT_EQ(journal.Take(), (Strings{"BUTTON_A=1", "BUTTON_Y=1"}));

    // A handler that stops one notification does not stop the next input.
    journal.mStopAt = v::GamePadInput::BUTTON_A;
    // Drops what this journal gathered in the earlier steps, so that only the two releases are
    // compared below.
    later.Take();
    source[0].buttons[0] = 0;
    source[0].buttons[3] = 0;
    pads.mManager.Update();
    adapter.Update();
    EXPECT_EQ(journal.Take(), (Strings{"BUTTON_A=0", "BUTTON_Y=0"}));
    EXPECT_EQ(later.Take(), (Strings{"BUTTON_Y=0"}));

    // Changed and changed back between ticks: nothing.
    source[0].buttons[1] = 1;
    source[0].buttons[1] = 0;
    pads.mManager.Update();
    adapter.Update();
    EXPECT_TRUE(journal.Take().empty());

    // The press falls in the same tick as the unplug and is not reported. The fake keeps the
    // button down, which matters when the pad returns.
    source[0].buttons[2] = 1;
    source[0].present = false;
    pads.mManager.Update();
    adapter.Update();
    // A second update without a pad must not repeat the disconnect.
    adapter.Update();
    EXPECT_EQ(journal.Take(), (Strings{"disconnect"}));

    // Back again: the values last reported survive, so only real differences are sent.
    source[0].present = true;
    source[0].name = "Again";
    pads.mManager.Update();
    adapter.Update();
    // BUTTON_X was last reported as 0 and now reads 1, so it is sent. The triggers were last
    // reported as -1 and still read -1, so unlike at the first connection they send nothing.
    EXPECT_EQ(journal.Take(), (Strings{"connect Again", "BUTTON_X=1"}));
}

TEST(GamePadAdapter, RawEventsStartOneTickAfterTheConnection)
{
    FakeGamePadSource source;
    Pads pads(source);
    v::GamePadRawEventAdapter adapter(2);
    AdapterJournal journal(adapter);

    source[2].present = true;
    source[2].gamepad = false;
    source[2].rawAxes = {-1.0f, 0.0f, 0.5f};
    source[2].rawButtons = {0, 1, 0, 0};
    pads.mManager.Update();
    adapter.Update();
    EXPECT_EQ(journal.Take(), (Strings{"connect Test Pad"})); // no mapping: no input events

    pads.mManager.Update();
    adapter.Update();
    // The first raw pass compares with buffers full of zeros. That is why axis 1 and buttons 0, 2
    // and 3, which are 0, are not reported.
    EXPECT_EQ(journal.Take(), (Strings{"axis 0=-1", "axis 2=0.5", "button 1=1"}));
    adapter.Update();
    EXPECT_TRUE(journal.Take().empty());

    source[2].rawAxes[1] = std::numeric_limits<float>::quiet_NaN();
    // No manager update comes before this one: the raw pass fetches the axes itself.
    adapter.Update();
    EXPECT_EQ(journal.Take(), (Strings{"axis 1=nan"}));
    adapter.Update();
    EXPECT_EQ(journal.Take(), (Strings{"axis 1=nan"})); // NaN never equals what was stored

    // A different axis count gives fresh zeroed buffers: every non-zero entry is reported again.
    source[2].rawAxes = {-1.0f, 0.25f};
    adapter.Update();
    // Axis 0 is sent again although it did not move, because its stored value went with the old
    // buffer. The button count is still 4, so button 1 keeps its stored value and is not repeated.
    EXPECT_EQ(journal.Take(), (Strings{"axis 0=-1", "axis 1=0.25"}));
    EXPECT_EQ(adapter.mAxisCount, 2);

    // Unplugged: the raw pass finds nothing and drops its buffers, then the disconnect.
    source[2].present = false;
    pads.mManager.Update();
    adapter.Update();
    EXPECT_EQ(journal.Take(), (Strings{"disconnect"}));
    EXPECT_EQ(adapter.mAxisCount, 0);
    EXPECT_EQ(adapter.mAxes, nullptr);
    EXPECT_EQ(adapter.mButtons, nullptr);
}

TEST(GamePadAdapter, SlotOutsideTheManagerWatchesNothing)
{
    FakeGamePadSource source;
    source[0].present = true;
    Pads pads(source);
    // Slots run from 0 to 3, so 4 is the first number outside. The pad connected in slot 0 must
    // not show up here.
    v::GamePadRawEventAdapter adapter(4);
    AdapterJournal journal(adapter);
    pads.mManager.Update();
    adapter.Update();
    adapter.Update();
    EXPECT_TRUE(journal.Take().empty());
    EXPECT_EQ(adapter.mName, "Unknown");
}
