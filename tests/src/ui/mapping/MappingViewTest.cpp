/*
 * Builds a mapping panel on a live mapping manager, with no window or frame loop, and checks that
 * the two keep each other up to date. Mappings go in through the manager, whose change events make
 * the page for that kind fill its list again; the tests then read the rows back cell by cell. User
 * input is imitated by notifying the widgets' own events, so the handlers run at once, inside the
 * call. Row pointers therefore hold only until the next change to the mappings. Time matters only
 * to the activity highlight, which runs on a clock moved by hand.
 */
#include "mapping/ZTMapping.h"
#include "ui/mapping/ZTMappingView.h"

#include "v/core/time/v_Clock.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/logs/v_GUILogView.h"
#include "v/gui/logs/v_GUIMIDILogView.h"
#include "v/gui/logs/v_GUIOSCLogView.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIList.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUITabBar.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using MIDIType = v::MIDIMessage::Type;

// Bindings need a target to point at, not one that reacts, so writes are dropped and reads give
// zero. It supplies no names, so the target text expected in the rows is not its own.
class PanelTarget : public ZTMappable {
public:
    void SetMappableFunctionValue(const signed char&, float) override {}
    float GetMappableFunctionValue(const signed char&) override { return 0.0f; }
};

// A missing column throws through at() and fails the test. A cell that is not a label gives a
// marker text that matches no expected value, instead of a null dereference.
std::string CellText(v::GUIView* row, size_t column)
{
    auto* label = dynamic_cast<v::GUILabel*>(row->GetChildren().at(column));
    return label ? label->GetText() : "<not a label>";
}

// Members are destroyed in reverse order: the panel, then the manager, then the target that the
// bindings point to. Keep the declarations in this order.
struct MappingPanel : ::testing::Test {
    MappingPanel()
    {
        mMapping = std::make_unique<ZTMapping>();
        mPanel.reset(new ZTMappingView(mMapping.get()));
    }
    // A test's manual clock is a local that is already gone here, so the global source must let go
    // of it before the panel and manager are destroyed.
    ~MappingPanel() override { v::SetClockSource(nullptr); }

    ZTMapping::Binding Bind(ZTMappingMode::Type mode = ZTMappingMode::DIRECT) { return {&mTarget, 0, mode}; }
    // The channel counts from zero, while the row shows it from one. An empty port stands for any
    // port and is listed as "ANY".
    void AddMIDI(const std::string& port, MIDIType type, int32_t data1, uint32_t channel = 0)
    {
        ZTMapping::MIDISource source;
        source.message = v::MIDIMessage(channel, type, data1, 0);
        source.port = port;
        mMapping->AddMIDIMapping(source, Bind());
    }
    // The event's argument is the pressed state; false means the button was let go, which is the
    // moment the handlers act on.
    static void Release(v::GUIButton* button)
    {
        bool pressed = false;
        button->mActionEvent.Notify(button, pressed);
    }
    static void Key(ZTMappingPage* page, int32_t key, int32_t action)
    {
        v::Display::KeyEventData data{key, action, 0, 0.0};
        page->mList->mKeyEvent.Notify(page->mList, data);
    }
    // The state is set before the event, so a handler that asks the box finds the new value.
    static void Tick(v::GUICheckbox* box, bool checked)
    {
        box->SetChecked(checked);
        v::VoidEventArg arg;
        box->mActionEvent.Notify(box, arg);
    }

    PanelTarget mTarget;
    std::unique_ptr<ZTMapping> mMapping;
    v::RefOwner<ZTMappingView> mPanel;
};

TEST_F(MappingPanel, ShowsThreeTabsWithMIDIFirstAndIsTheManagersSendLog)
{
    const auto& buttons = mPanel->mTabBar->GetTabButtons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(mPanel->GetSelectedIndex(), 0);
    EXPECT_EQ(mPanel->GetTabContent(0), mPanel->mMIDIView);
    EXPECT_EQ(mPanel->GetTabContent(1), mPanel->mOSCView);
    EXPECT_EQ(mPanel->GetTabContent(2), mPanel->mGamePadView);
    EXPECT_EQ(mMapping->GetSendLog(), mPanel.get());
    // The manager holds a plain pointer to its send log, so a panel that goes away has to withdraw
    // itself or the next send would reach freed memory.
    mPanel.reset();
    EXPECT_EQ(mMapping->GetSendLog(), nullptr);
}

TEST_F(MappingPanel, OSCSendIsLoggedOnlyWhileTheLogShowsSentMessages)
{
    v::GUILogView* log = mPanel->mOSCView->mLogView->GetLogView();
    const Poco::Net::SocketAddress to("[::ffff:127.0.0.1]:9000");
    mPanel->LogOSCSend(to, "/x", 0.5f);
    EXPECT_EQ(log->GetLineCount(), 0u);

    Tick(mPanel->mOSCView->mLogEnabledCheckbox, true);
    // Without the time column the line is the same on each run and can be compared as fixed text.
    log->SetShowTime(false);
    mPanel->mOSCView->mLogView->SetLogFlag(3, false);
    mPanel->LogOSCSend(to, "/x", 0.5f);
    // Counting from here measures the last send alone, whatever lines the log already holds.
    const uint64_t before = log->GetLineCount();
    mPanel->mOSCView->mLogView->SetLogFlag(3, true);
    mPanel->LogOSCSend(to, "/x", 0.5f);
    ASSERT_EQ(log->GetLineCount(), before + 1);
    EXPECT_NE(log->GetText().find("SEND       | ENDPOINT([::ffff:127.0.0.1]:9000) ADDRESS(/x) FLOAT(0.5)"),
        std::string::npos)
        << log->GetText();
}

TEST_F(MappingPanel, ListsStayEmptyUntilTheKindChangesAndEachPageFollowsItsOwnKind)
{
    AddMIDI("", MIDIType::NOTE_ON, 60);
    // This panel is built after the mapping was added and has seen no change event, so its list is
    // empty, while the fixture's panel was there to hear it.
    ZTMappingView fresh(mMapping.get());
    EXPECT_EQ(fresh.mMIDIView->mList->GetRowCount(), 0u);
    EXPECT_EQ(mPanel->mMIDIView->mList->GetRowCount(), 1u);
    EXPECT_EQ(mPanel->mOSCView->mList->GetRowCount(), 0u);

    Tick(mPanel->mOSCView->mEnabledCheckbox, false);
    EXPECT_FALSE(mMapping->mOSCEnabled);
    EXPECT_TRUE(mMapping->mMIDIEnabled);
    EXPECT_TRUE(mMapping->mGamePadEnabled);
}

TEST_F(MappingPanel, MIDIRowsShowAnyPortsNumbersAndComeSortedByEndpoint)
{
    // Added as zeta, any, alpha and expected back as any, alpha, zeta: the order comes from
    // sorting, not from insertion.
    AddMIDI("zeta", MIDIType::PROGRAMCHANGE, 5, 3);
    AddMIDI("", MIDIType::NOTE_ON, 60);
    AddMIDI("alpha", MIDIType::CONTROLCHANGE, 7);
    v::GUIList* list = mPanel->mMIDIView->mList;
    ASSERT_EQ(list->GetRowCount(), 3u);
    EXPECT_EQ(CellText(list->GetRow(0), 0), "ANY");
    EXPECT_EQ(CellText(list->GetRow(1), 0), "alpha");
    EXPECT_EQ(CellText(list->GetRow(2), 0), "zeta");

    struct Row {
        size_t index;
        const char* type;
        const char* channel;
        const char* data1;
        bool data1Enabled;
    };
    // Channel 0 is shown as "1" and channel 3 as "4". A program change was added with data1 5, yet
    // its field stays empty and disabled.
    for (const Row& row : {Row{0, "NOTE_ON", "1", "60", true}, Row{2, "PROGRAMCHANGE", "4", "", false}}) {
        const auto& parts = list->GetRow(row.index)->GetChildren().at(1)->GetChildren();
        ASSERT_EQ(parts.size(), 3u);
        EXPECT_EQ(static_cast<v::GUILabel*>(parts[0])->GetText(), row.type);
        EXPECT_EQ(static_cast<v::GUITextField*>(parts[1])->GetText(), row.channel);
        EXPECT_EQ(static_cast<v::GUITextField*>(parts[2])->GetText(), row.data1);
        EXPECT_EQ(parts[2]->IsEnabled(), row.data1Enabled) << row.type;
    }
    EXPECT_EQ(CellText(list->GetRow(0), 2), "MappableTarget / MappableFunction ");
}

TEST_F(MappingPanel, LearnOnOnePageSwitchesAllKindsAndLightsOnlyThatButton)
{
    Release(mPanel->mOSCView->mLearnButton);
    EXPECT_TRUE(mMapping->GetLearn());
    EXPECT_TRUE(mPanel->mOSCView->mLearnButton->IsSelected());
    EXPECT_FALSE(mPanel->mMIDIView->mLearnButton->IsSelected());

    bool pressed = true;
    mPanel->mMIDIView->mLearnButton->mActionEvent.Notify(mPanel->mMIDIView->mLearnButton, pressed);
    EXPECT_TRUE(mMapping->GetLearn()) << "a press alone does nothing";
    Release(mPanel->mMIDIView->mLearnButton);
    EXPECT_FALSE(mMapping->GetLearn());
    EXPECT_FALSE(mPanel->mMIDIView->mLearnButton->IsSelected());
    // Learn is one switch in the manager, but a page updates only its own button, so the OSC
    // button stays lit after the MIDI page has turned learning off.
    EXPECT_TRUE(mPanel->mOSCView->mLearnButton->IsSelected());
}

TEST_F(MappingPanel, DeleteActsOnceOnReleaseAndOnlyWithASelection)
{
    ZTMapping::GamePadSource pad;
    for (const char* name : {"pad A", "pad B"}) {
        pad.controller = name;
        mMapping->AddGamePadMapping(pad, Bind());
    }
    ZTMappingGamePadView* page = mPanel->mGamePadView;
    ASSERT_EQ(page->mList->GetRowCount(), 2u);
    Key(page, 259, v::Display::KEY_ACTION_UP);
    EXPECT_EQ(page->mList->GetRowCount(), 2u) << "no selection";

    page->mList->SetSelectedIndex(0);
    // Row 0 is selected for deletion, so the name in row 1 is the one that must remain.
    const std::string kept = CellText(page->mList->GetRow(1), 0);
    Key(page, 261, v::Display::KEY_ACTION_DOWN);
    Key(page, 261, v::Display::KEY_ACTION_DOWN);
    EXPECT_EQ(page->mList->GetRowCount(), 2u) << "presses and repeats delete nothing";
    Key(page, 261, v::Display::KEY_ACTION_UP);
    ASSERT_EQ(page->mList->GetRowCount(), 1u);
    EXPECT_EQ(CellText(page->mList->GetRow(0), 0), kept);
    EXPECT_EQ(page->mList->GetSelectedIndex(), -1);
    // Deleting cleared the selection, so another key release has nothing to act on and cannot run
    // on through the list.
    Key(page, 259, v::Display::KEY_ACTION_UP);
    EXPECT_EQ(page->mList->GetRowCount(), 1u);
}

// The popup's own change handler makes the manager rebuild the list, freeing the popup: run under ASan.
TEST_F(MappingPanel, ChoosingToggleRebuildsTheRowAsToggle)
{
    ZTMapping::OSCSource source;
    source.address = "/x";
    source.sender = Poco::Net::SocketAddress("127.0.0.1:9000");
    mMapping->AddOSCMapping(source, Bind());
    v::GUIList* list = mPanel->mOSCView->mList;
    ASSERT_EQ(list->GetRowCount(), 1u);
    EXPECT_EQ(CellText(list->GetRow(0), 0), "127.0.0.1:9000");
    auto* popup = dynamic_cast<v::GUIPopup*>(list->GetRow(0)->GetChildren().at(3));
    ASSERT_NE(popup, nullptr);
    // As a person chooses it from the popup's menu.
    v::GUIMenu* menu = popup->GetMenu();
    menu->SetHighlightedIndex(1);
    v::VoidEventArg arg;
    menu->mChooseEvent.Notify(menu, arg);
    ASSERT_EQ(list->GetRowCount(), 1u);
    // The rebuild replaced the row, so the earlier popup and menu pointers are dead and the row is
    // looked up again.
    auto* rebuilt = dynamic_cast<v::GUIPopup*>(list->GetRow(0)->GetChildren().at(3));
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->GetSelectedIndex(), 1);
    EXPECT_EQ(mMapping->GetOSCMappingsByTarget().begin()->second.front()->binding.mode, ZTMappingMode::TOGGLE);
}

TEST_F(MappingPanel, GamePadInputsPastTheNamedOnesShowAnEmptyCell)
{
    ZTMapping::GamePadSource pad;
    // The controller name carries an escape character, which must not reach the label. Input 21
    // lies past the named inputs and must give an empty cell.
    pad.controller = "pad\x1b[31m";
    pad.input = 21;
    mMapping->AddGamePadMapping(pad, Bind());
    v::GUIView* row = mPanel->mGamePadView->mList->GetRow(0);
    EXPECT_EQ(CellText(row, 1), "");
    EXPECT_EQ(CellText(row, 0).find('\x1b'), std::string::npos);
}

TEST_F(MappingPanel, ActivityLightsARowUntilTheFirstDrawAHundredMillisecondsLater)
{
    v::ManualClock clock;
    v::SetClockSource(&clock);
    clock.SetMilliseconds(1000.0);
    AddMIDI("b", MIDIType::NOTE_ON, 60);
    AddMIDI("a", MIDIType::NOTE_ON, 61);
    ZTMappingMIDIView* page = mPanel->mMIDIView;
    // The second mapping sorts first.
    v::GUIView* row = page->mList->GetRow(1);
    // Row 1 is "b", the first mapping added. Its stored hash is the key by which an activity event
    // finds the row.
    unsigned long key = row->GetProperty<uint64_t>("hash", 0);

    mMapping->mMIDIActivityEvent.Notify(mMapping.get(), key);
    EXPECT_FALSE(row->GetFlag(v::GUIView::FLAG_HIGHLIGHT)) << "Show Activity is off";

    Tick(page->mShowActivityCheckbox, true);
    mPanel->SetSelectedTab(1);
    mMapping->mMIDIActivityEvent.Notify(mMapping.get(), key);
    EXPECT_FALSE(row->GetFlag(v::GUIView::FLAG_HIGHLIGHT)) << "hidden tab";

    mPanel->SetSelectedTab(0);
    mMapping->mMIDIActivityEvent.Notify(mMapping.get(), key);
    EXPECT_TRUE(row->GetFlag(v::GUIView::FLAG_HIGHLIGHT));
    EXPECT_FALSE(page->mList->GetRow(0)->GetFlag(v::GUIView::FLAG_HIGHLIGHT));

    // Switching the option off does not clear a row already lit; it still waits for its time. Lit
    // at 1000, it stays at 1099 and goes out at 1100, when the full 100 ms have passed.
    Tick(page->mShowActivityCheckbox, false);
    clock.SetMilliseconds(1099.0);
    page->ExpireActivity();
    EXPECT_TRUE(row->GetFlag(v::GUIView::FLAG_HIGHLIGHT));
    clock.SetMilliseconds(1100.0);
    page->ExpireActivity();
    EXPECT_FALSE(row->GetFlag(v::GUIView::FLAG_HIGHLIGHT));
}

TEST_F(MappingPanel, AManagerDestroyedFirstLeavesThePanelUsable)
{
    AddMIDI("", MIDIType::NOTE_ON, 60);
    Tick(mPanel->mMIDIView->mShowActivityCheckbox, true);
    // From here on the panel has no manager. Its lists must be empty, and the clicks below must do
    // without one.
    mMapping.reset();
    EXPECT_EQ(mPanel->mMIDIView->mList->GetRowCount(), 0u);
    Release(mPanel->mMIDIView->mLearnButton);
    Tick(mPanel->mMIDIView->mShowActivityCheckbox, false);
    Release(mPanel->mOSCView->mMarkerButton);
    EXPECT_EQ(mPanel->mOSCView->mLogView->GetLogView()->GetLineCount(), 1u) << "a marker even on a disabled log";
    // Destroying the panel must also work with the manager gone, so it must not try to unregister
    // from it.
    mPanel.reset();
}

} // namespace
