// The MIDI page against the port double: one box per system port showing whether it is switched on,
// clicks acted on by the manager's next scan, the program's own virtual input kept out of the list,
// and nothing to list without a manager.
#include "app/ZTApplicationServices.h"
#include "app/ZTConfigDefaults.h"
#include "app/ZTConfigKeys.h"
#include "app/ZTLocalization.h"
#include "ui/options/ZTOptionsServices.h"
#include "ui/options/ZTOptionsView.h"

#include "tests/support/FakeMIDIPorts.h"

#include "v/core/notifications/v_NotificationCenter.h"
#include "v/core/settings/v_Config.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUISection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The page's settings and its MIDI manager; the manager exists only while MIDI is on.
class MIDIPageServices : public ZTOptionsServices, public ZTApplicationServices {
public:
    v::Config* GetConfig() override { return &mConfig; }
    v::NotificationCenter* GetNotificationCenter() override { return &mCenter; }
    // Records whether the caller wanted a manager created but does not create one, so the result
    // is null until a test has started MIDI.
    v::MIDI* GetMIDI(bool create) override
    {
        mRequests.push_back(create);
        return mMIDI.get();
    }

    v::Config mConfig;
    v::NotificationCenter mCenter;
    std::unique_ptr<v::PdrMIDI> mMIDI;
    std::vector<bool> mRequests;
};

// What the application does when the virtual-input key changes.
struct VirtualInputOwner {
    // Runs when the notification is dispatched, not when the setting is written, and reads the
    // value from the settings as it is by then. With MIDI off there is nothing to create or
    // destroy.
    void OnConfig(v::ConfigNotification* notification)
    {
        if (notification->mKey != kConfigMappingMidiInputPort || !mServices->mMIDI)
            return;
        if (mServices->mConfig.Get<bool>(kConfigMappingMidiInputPort, false))
            mServices->mMIDI->CreateInput("Zentrope");
        else
            mServices->mMIDI->DestroyInput("Zentrope");
    }
    MIDIPageServices* mServices;
};

// The name is what finds the port again, the caption is what the user reads; they differ when a
// device name holds control characters.
struct PortBox {
    std::string name;
    std::string caption;
    bool checked;
    bool operator==(const PortBox&) const = default;
};

// Lets a failed comparison print its boxes in readable form, such as "Keys/Keys on".
std::ostream& operator<<(std::ostream& out, const PortBox& box)
{
    return out << box.name << "/" << box.caption << (box.checked ? " on" : " off");
}

// A child that is not a check box becomes an entry of its own rather than being skipped, so a
// stray view in the list fails the comparison.
std::vector<PortBox> Boxes(const v::GUIView* list)
{
    std::vector<PortBox> boxes;
    for (v::GUIView* child : list->GetChildren()) {
        auto* box = dynamic_cast<v::GUICheckbox*>(child);
        if (box)
            boxes.push_back({box->mName, box->mText, box->mChecked});
        else
            boxes.push_back({"<not a check box>", "", false});
    }
    return boxes;
}

// The queue and the ports are declared before the services that hold the manager, so they outlive
// it. The owner comes last because it is given the address of the services.
class OptionsMIDIPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The defaults are filled in before the notification center is attached, so they queue
        // nothing for the observers.
        ZTSetConfigDefaults(mServices.mConfig);
        mServices.mConfig.AddNotificationCenter(&mServices.mCenter);
        mServices.mCenter.AddObserver(
            v::NotificationHandler<VirtualInputOwner, v::ConfigNotification>(&mOwner, &VirtualInputOwner::OnConfig));
        ZTOptionsServices::Set(&mServices);
        ZTApplicationServices::Set(&mServices);
        // The event queue and the settings are static and shared by all tests in the process, so
        // they are set here and put back in TearDown.
        v::MIDI::SetEventQueue(&mQueue);
        v::MIDI::sSettings.clear();
    }
    void TearDown() override
    {
        mServices.mCenter.RemoveObserver(
            v::NotificationHandler<VirtualInputOwner, v::ConfigNotification>(&mOwner, &VirtualInputOwner::OnConfig));
        // The manager is destroyed while the event queue and both service pointers it ran with are
        // still in place.
        mServices.mMIDI.reset();
        ZTApplicationServices::Set(nullptr);
        ZTOptionsServices::Set(nullptr);
        v::MIDI::SetEventQueue(nullptr);
        v::MIDI::sSettings.clear();
        // The language is global too; a test that switches it would otherwise change the captions
        // that later tests expect.
        ZTCurrentLanguage = ZTLanguage::ENGLISH;
    }

    // Ports and stored setup have to be in place before the manager is constructed. Without a
    // setup the key stays absent, and ports that can be opened start switched on.
    v::PdrMIDI& StartMIDI(std::vector<v::MIDIDeviceInfo> inputs, std::vector<v::MIDIDeviceInfo> outputs,
                          const std::string& setup = "")
    {
        mPorts.mInputs = std::move(inputs);
        mPorts.mOutputs = std::move(outputs);
        if (!setup.empty())
            v::MIDI::sSettings["deviceSetup"] = setup;
        mServices.mMIDI = std::make_unique<v::PdrMIDI>(std::make_unique<zt::test::FakeBackend>(mPorts), false);
        Drain();
        return *mServices.mMIDI;
    }
    void SetInputs(std::vector<v::MIDIDeviceInfo> devices)
    {
        // The running manager's backend works on these same ports, hence the lock. StartMIDI fills
        // them before its backend exists.
        Poco::FastMutex::ScopedLock lock(mPorts.mMutex);
        mPorts.mInputs = std::move(devices);
    }
    // Settings notifications, then the manager's deferred events (endpoints go one turn after removal).
    void Drain()
    {
        // Settings go first because their observer may create or destroy the virtual input, whose
        // events then land in the queue. The second queue dispatch picks up what the first one
        // queued.
        mServices.mCenter.Dispatch();
        mQueue.Dispatch();
        mQueue.Dispatch();
    }
    // Flips the state before notifying, as a real click would leave it. A failed assertion here
    // leaves only this helper, not the calling test.
    static void Click(v::GUIView* view)
    {
        auto* box = dynamic_cast<v::GUICheckbox*>(view);
        ASSERT_NE(box, nullptr);
        box->mChecked = !box->mChecked;
        box->mActionEvent.Notify(box, v::VoidEventArg());
    }

    v::EventQueue mQueue;
    zt::test::FakePorts mPorts;
    MIDIPageServices mServices;
    VirtualInputOwner mOwner{&mServices};
};

// In the caption each escape byte becomes U+FFFD, written as EF BF BD in UTF-8. The expected
// literal is split before the "c" because a hex escape would otherwise take that letter as one
// more digit.
TEST_F(OptionsMIDIPageTest, EachSystemInputIsABoxCheckedWhenActiveAndOutputsAreOutOfSight)
{
    // The setup lists Keys without an active attribute, which reads as switched off. Pads and
    // Synth are not mentioned and start switched on.
    v::PdrMIDI& midi = StartMIDI({{"Keys", "k1"}, {"Pads\33c" "ff0000ff\33", "p1"}}, {{"Synth", "o1"}},
                                 "<DEVICESETUP><input><![CDATA[Keys]]></input></DEVICESETUP>");
    // The program's own input exists before the page is built, so the comparison below also proves
    // that it is left out.
    midi.CreateInput("Zentrope");
    Drain();
    v::RefOwner<ZTOptionsMIDIView> page(new ZTOptionsMIDIView());
    EXPECT_EQ(page->mName, "midi");
    // The device's name finds the port again; only the caption is cleaned of markup.
    EXPECT_EQ(Boxes(page->mInputList), (std::vector<PortBox>{{"Keys", "Keys", false},
                                                             {"Pads\33c" "ff0000ff\33", "Pads\xEF\xBF\xBD" "cff0000ff\xEF\xBF\xBD", true}}));
    EXPECT_EQ(Boxes(page->mOutputList), (std::vector<PortBox>{{"Synth", "Synth", true}}));
    for (v::GUIView* list : {page->mInputList, page->mOutputList}) {
        auto* box = dynamic_cast<v::GUICheckbox*>(list->GetChildren()[0]);
        EXPECT_EQ(box->GetFrame().height, 15.0f);
        // Measured against a fresh check box, so the test keeps working if the default font size
        // changes.
        EXPECT_EQ(box->mFontSize, v::GUICheckbox().mFontSize - 1);
        EXPECT_TRUE(box->GetFlag(v::GUIView::FLAG_ROUNDED));
    }
    // The output list's section is hidden; the input list's shows.
    const auto sectionOf = [](v::GUIView* list) {
        // Climbs from the list through its parents to the nearest section and gives null when
        // there is none.
        v::GUIView* view = list;
        while (view && !dynamic_cast<v::GUISection*>(view))
            view = view->GetParent();
        return view;
    };
    ASSERT_NE(sectionOf(page->mOutputList), nullptr);
    EXPECT_FALSE(sectionOf(page->mOutputList)->IsVisible());
    EXPECT_TRUE(sectionOf(page->mInputList)->IsVisible());
    EXPECT_EQ(dynamic_cast<v::GUISection*>(sectionOf(page->mInputList))->mTitleLabel->GetText(), "Inputs");
    EXPECT_EQ(page->mCreateInputCheckbox->mText, "Create MIDI input");
}

TEST_F(OptionsMIDIPageTest, UntickingClosesThePortAtTheNextScanAndTheRebuiltBoxShowsIt)
{
    // Refusal goes by port id. Pads would start switched on, but because it cannot be opened its
    // box comes up clear.
    mPorts.mRefused = {"p1"};
    v::PdrMIDI& midi = StartMIDI({{"Keys", "k1"}, {"Pads", "p1"}}, {});
    v::RefOwner<ZTOptionsMIDIView> page(new ZTOptionsMIDIView());
    ASSERT_EQ(Boxes(page->mInputList), (std::vector<PortBox>{{"Keys", "Keys", true}, {"Pads", "Pads", false}}));
    v::MIDIEndpoint* keys = midi.FindInputEndpoint("Keys");
    ASSERT_TRUE(midi.IsInputOpen(keys));

    Click(page->mInputList->GetChildren()[0]);
    // The click only changes the wanted state, which is atomic; the port itself stays open until
    // the scan compares the two.
    EXPECT_FALSE(keys->mActive.load());
    EXPECT_TRUE(midi.IsInputOpen(keys)) << "the scan closes it, not the click";
    // Ticking a port that refuses to open: the scan clears it again.
    Click(page->mInputList->GetChildren()[1]);
    EXPECT_TRUE(midi.FindInputEndpoint("Pads")->mActive.load());
    // A click writes no setting.
    mServices.mCenter.Dispatch();
    // The fallback is true, so a false result can only be the stored value.
    EXPECT_FALSE(mServices.mConfig.Get<bool>(kConfigMappingMidiInputPort, true));

    midi.ScanPorts();
    Drain();
    EXPECT_FALSE(midi.IsInputOpen(keys));
    EXPECT_EQ(Boxes(page->mInputList), (std::vector<PortBox>{{"Keys", "Keys", false}, {"Pads", "Pads", false}}));
    // The choice is also written to the device setup, as active="0", so that it can be restored
    // from there.
    EXPECT_NE(midi.GetDeviceSetup().find("<input active=\"0\"><![CDATA[Keys]]></input>"), std::string::npos)
        << midi.GetDeviceSetup();
}

TEST_F(OptionsMIDIPageTest, CreateMIDIInputMakesTheProgramsInputWhichIsNotListed)
{
    v::PdrMIDI& midi = StartMIDI({{"Keys", "k1"}}, {});
    // Fixes the starting value, so the click below is certain to turn the setting on.
    mServices.mConfig.Set<bool>(kConfigMappingMidiInputPort, false);
    Drain();
    v::RefOwner<ZTOptionsMIDIView> page(new ZTOptionsMIDIView());
    EXPECT_FALSE(page->mCreateInputCheckbox->mChecked);

    Click(page->mCreateInputCheckbox);
    EXPECT_TRUE(mServices.mConfig.Get<bool>(kConfigMappingMidiInputPort, false));
    // The click wrote only the setting. The endpoint comes into being here, when the dispatched
    // notification reaches the owner.
    Drain();
    v::MIDIEndpoint* own = midi.FindInputEndpoint("Zentrope");
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->mVirtual);
    EXPECT_EQ(Boxes(page->mInputList), (std::vector<PortBox>{{"Keys", "Keys", true}}));

    // Written elsewhere: the box follows at once; an equal value posts nothing.
    int notified = 0;
    // Counts notifications for any key. It is registered after the click's own one was delivered,
    // so only the two writes below can add to it: the change to false counts one, the repeated
    // false none.
    struct Counter {
        void On(v::ConfigNotification*) { ++*count; }
        int* count;
    } counter{&notified};
    mServices.mCenter.AddObserver(v::NotificationHandler<Counter, v::ConfigNotification>(&counter, &Counter::On));
    mServices.mConfig.Set<bool>(kConfigMappingMidiInputPort, false);
    Drain();
    EXPECT_FALSE(page->mCreateInputCheckbox->mChecked);
    EXPECT_EQ(midi.FindInputEndpoint("Zentrope"), nullptr);
    mServices.mConfig.Set<bool>(kConfigMappingMidiInputPort, false);
    Drain();
    EXPECT_EQ(notified, 1);
    // The counter is a local while the center lives on in the fixture, so the observer must go
    // before the test returns.
    mServices.mCenter.RemoveObserver(v::NotificationHandler<Counter, v::ConfigNotification>(&counter, &Counter::On));
}

TEST_F(OptionsMIDIPageTest, DevicesPluggedInOrOutWhileTheDialogIsOpenAddOrRemoveTheirBoxes)
{
    v::PdrMIDI& midi = StartMIDI({{"Keys", "k1"}}, {});
    {
        // The inner scope destroys the page while the manager and the notification center are
        // still running.
        v::RefOwner<ZTOptionsMIDIView> page(new ZTOptionsMIDIView());
        SetInputs({{"Keys", "k1"}, {"Drums", "d1"}});
        midi.ScanPorts();
        Drain();
        EXPECT_EQ(Boxes(page->mInputList), (std::vector<PortBox>{{"Keys", "Keys", true}, {"Drums", "Drums", true}}));
        SetInputs({{"Drums", "d1"}});
        midi.ScanPorts();
        Drain();
        EXPECT_EQ(Boxes(page->mInputList), (std::vector<PortBox>{{"Drums", "Drums", true}}));

        // The port went between the rebuild and the click: nothing changes until the removal arrives.
        SetInputs({});
        // The scan queues the removal, but without a Drain the page still shows the box, and the
        // click looks for a port that is gone.
        midi.ScanPorts();
        Click(page->mInputList->GetChildren()[0]);
        Drain();
        EXPECT_TRUE(Boxes(page->mInputList).empty());
        // Emptied just before the page is destroyed, so what is recorded afterwards comes from its
        // destructor alone: one request, with create false.
        mServices.mRequests.clear();
    }
    // The page left the manager's events without asking for a new manager; later events reach no page.
    EXPECT_EQ(mServices.mRequests, std::vector<bool>{false});
    // Plugging a device in again sends events that would call into the destroyed page if it were
    // still registered.
    SetInputs({{"Keys", "k1"}});
    midi.ScanPorts();
    Drain();
}

TEST_F(OptionsMIDIPageTest, TwoPortsOfOneNameAreSwitchedThroughTheFirst)
{
    v::PdrMIDI& midi = StartMIDI({{"Twin", "t1"}, {"Twin", "t2"}}, {});
    v::RefOwner<ZTOptionsMIDIView> page(new ZTOptionsMIDIView());
    ASSERT_EQ(page->mInputList->GetChildren().size(), 2u);
    const std::vector<v::MIDIEndpoint*> twins = midi.GetInputEndpoints();
    // The boxes find their port by name, and the search stops at the first match. Clicking the
    // second box therefore switches t1 off and leaves t2 on.
    Click(page->mInputList->GetChildren()[1]);
    EXPECT_FALSE(twins[0]->mActive.load());
    EXPECT_TRUE(twins[1]->mActive.load());
}

TEST_F(OptionsMIDIPageTest, WithMIDIOffTheListsStayEmptyAndTheVirtualInputIsStillASetting)
{
    // StartMIDI is not called, so the services hand out no manager and the owner ignores the
    // change; only the setting itself is stored.
    mServices.mConfig.Set<bool>(kConfigMappingMidiInputPort, true);
    Drain();
    // The captions are taken when the page is built, so the language has to be chosen before that.
    ZTCurrentLanguage = ZTLanguage::JAPANESE;
    v::RefOwner<ZTOptionsMIDIView> page(new ZTOptionsMIDIView());
    EXPECT_EQ(page->mCreateInputCheckbox->mText, "入力ポートを作成");
    EXPECT_TRUE(page->mCreateInputCheckbox->mChecked);
    EXPECT_TRUE(page->mInputList->GetChildren().empty());
    EXPECT_TRUE(page->mOutputList->GetChildren().empty());
    Click(page->mCreateInputCheckbox);
    EXPECT_FALSE(mServices.mConfig.Get<bool>(kConfigMappingMidiInputPort, true));
    Drain();
    EXPECT_TRUE(page->mInputList->GetChildren().empty());
}

} // namespace
