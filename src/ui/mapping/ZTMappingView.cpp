/*
 * Fills the mapping panel: three tabs, each with a list of one input kind's mappings over a log of
 * that kind's traffic. The shared page code builds the widgets and handles their events, and turns
 * to the derived page through virtual calls for the rows, the mode changes, the removals and the
 * log. Edits reach the manager by the mapping key stored on a row, and the manager's change event
 * rebuilds the list. Pages and panel hold the same raw manager pointer and set it to null when the
 * manager announces its deletion, so it is tested before use.
 */
#include "ui/mapping/ZTMappingView.h"

#include "app/ZTApplicationServices.h"
#include "app/ZTConfigKeys.h"
#include "app/ZTLocalization.h"
#include "ui/editor/ZTEditorServices.h"

#include "v/app/application/v_App.h"

#include "v/core/files/v_Util.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/logs/v_GUIGamePadLogView.h"
#include "v/gui/logs/v_GUILogView.h"
#include "v/gui/logs/v_GUIMIDILogView.h"
#include "v/gui/logs/v_GUIOSCLogView.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIList.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"
#include "v/midi/messages/v_MIDIMessage.h"

#include <Poco/NumberFormatter.h>
#include <Poco/Timestamp.h>

namespace {

const v::ColorRGBA kBarColor{0.22f, 0.22f, 0.22f, 1.0f};
const v::ColorRGBA kLearnLit{1.0f, 1.0f, 0.0f, 1.0f};
const v::Sizing kStretchBoth{v::GUISizingMode::STRETCH, v::GUISizingMode::STRETCH, 1.0f, 1.0f};
constexpr double kActivityMilliseconds = 100.0;
constexpr int32_t kKeyBackspace = 259;
constexpr int32_t kKeyDelete = 261;

using PageChanged = v::EventHandler<ZTMappingPage, v::VoidEventArg>;
using PageBool = v::EventHandler<ZTMappingPage, bool>;
using PageKey = v::EventHandler<ZTMappingPage, v::Display::KeyEventData>;
using MIDIActivity = v::EventHandler<ZTMappingMIDIView, unsigned long>;
using PanelDeleted = v::EventHandler<ZTMappingView, v::VoidEventArg>;
using PageOSCInput = v::EventHandler<ZTMappingOSCView, v::VoidEventArg>;
// White at two strengths tells a listening port from a closed one; the reddish tone is for a port
// that could not be had.
const v::ColorRGBA kPortOpen{1.0f, 1.0f, 1.0f, 0.8f};
const v::ColorRGBA kPortClosed{1.0f, 1.0f, 1.0f, 0.35f};
const v::ColorRGBA kPortRefused{1.0f, 0.45f, 0.35f, 0.9f};

// A height of 0 leaves the height to the parent's layout: the tool bar stretches its children and
// passes 0, while the log bar's rows use fixed heights and pass 23. The caller receives the
// creation reference and has to hand it on, as Adopt does.
v::GUICheckbox* MakeCheckbox(const std::string& text, float width, float height)
{
    auto* box = new v::GUICheckbox(false);
    box->mText = text;
    box->SetWidth(width);
    if (height > 0.0f)
        box->SetHeight(height);
    for (float& inset : box->mIcon->mInsets)
        inset = 1.5f;
    return box;
}

v::GUIButton* MakeButton(const std::string& text, float width, float height)
{
    auto* button = new v::GUIButton();
    button->mName = text;
    button->mLabel->SetText(text);
    button->SetWidth(width);
    if (height > 0.0f)
        button->SetHeight(height);
    return button;
}

// Hands a new child to its parent, which keeps the only reference.
template <class T>
T* Adopt(v::GUIView* parent, T* child)
{
    parent->AddView(child);
    child->Release();
    return child;
}

// Replaces whatever the split view had in that pane. The creation reference is dropped after
// AddView, so from then on the pane keeps the view alive and the page's member pointers only
// borrow it.
void SetPane(v::GUIView* pane, v::GUIView* view)
{
    pane->RemoveAllViews();
    pane->AddView(view);
    view->Release();
}

// Names and addresses come from devices and peers: no markup or control characters into a cell.
v::GUILabel* MakeLabel(const std::string& text)
{
    return new v::GUILabel(v::GUILogView::CleanValue(text));
}

// Reads the mapping key that AddRows stored as a row property. A null row or one without the
// property gives 0.
uint64_t RowKey(const v::GUIView* row)
{
    return row ? row->GetProperty<uint64_t>(ZTMappingPage::kHashProperty, 0) : 0;
}

ZTMapping* ApplicationMapping()
{
    return ZTApplicationServices::Get().GetMapping();
}

} // namespace

const char* const ZTMappingPage::kHashProperty = "hash";

// Only the frame is set up here. The widgets wait for Build because it calls KindEnabled and
// LogArea, which are pure virtual and can't be reached while the base constructor runs. The member
// pointer picks the kind's change event, so one page class serves all three kinds.
ZTMappingPage::ZTMappingPage(ZTMapping* mapping, Changed changed) : mMapping(mapping), mChanged(changed)
{
    SetFlag(FLAG_CLIP, true);
    SetOrientation(1);
    SetSplitPosition(0.65f);
}

// After the manager's deletion mMapping is null and there is nothing left to unsubscribe from.
// While the manager lives, both handlers have to go, or it would call into a destroyed page.
ZTMappingPage::~ZTMappingPage()
{
    if (mMapping) {
        (mMapping->*mChanged).RemoveHandler(PageChanged(this, &ZTMappingPage::OnMappingsChanged));
        mMapping->mDeletedEvent.RemoveHandler(PageChanged(this, &ZTMappingPage::OnMappingDeleted));
    }
}

// Must be called from the derived constructor after mLogView is set, since LogArea reads that
// member. It also takes over the creation reference of logView, leaving the page's pointer as a
// borrowed one.
void ZTMappingPage::Build(const std::array<const char*, 4>& columns, bool sorted, v::GUIView* logView)
{
    mTopPane = new v::GUIView();
    mTopPane->SetSizing(kStretchBoth);
    auto* topLayout = new v::GUILayoutVertical();
    topLayout->SetDefaultSizing(kStretchBoth);
    mTopPane->SetLayout(topLayout);

    auto* toolbar = Adopt(mTopPane, new v::GUIView());
    toolbar->mBackgroundColor = kBarColor;
    toolbar->SetSizing({v::GUISizingMode::STRETCH, v::GUISizingMode::FIXED, 1.0f, 1.0f});
    toolbar->SetHeight(30.0f);
    auto* toolLayout = new v::GUILayoutHorizontal();
    toolLayout->SetDefaultAlignment({v::GUIAlign::START, v::GUIAlign::CENTER});
    toolLayout->SetDefaultSizing({v::GUISizingMode::DEFAULT, v::GUISizingMode::STRETCH, 1.0f, 1.0f});
    toolLayout->SetPadding({4.0f, 3.0f, 10.0f, 10.0f});
    toolLayout->SetSpacing({10.0f, 10.0f});
    toolbar->SetLayout(toolLayout);
    mEnabledCheckbox = Adopt(toolbar, MakeCheckbox("Enabled", 80.0f, 0.0f));
    // KindEnabled refers to a field of the manager, so it may not be called without one; the box
    // then starts cleared.
    mEnabledCheckbox->SetChecked(mMapping ? KindEnabled() : false);
    mShowActivityCheckbox = Adopt(toolbar, MakeCheckbox("Show Activity", 110.0f, 0.0f));
    // An empty view that takes up the spare width and so pushes the Learn button to the right end
    // of the bar.
    Adopt(toolbar, new v::GUIView())->SetSizing(kStretchBoth);
    mLearnButton = Adopt(toolbar, MakeButton("Learn", 75.0f, 0.0f));
    // OnButton sets the selected state itself from the manager's learn flag.
    mLearnButton->mManualState = true;
    mLearnButton->SetBackgroundColorOn(kLearnLit);
    mLearnButton->UpdateColors();

    mList = Adopt(mTopPane, new v::GUIList());
    mList->SetSorter(new v::GUIListModelSorterText<v::GUILabel>());
    // One width for each entry of columns; a change in the column count has to change this array
    // too.
    const float widths[4] = {200.0f, 200.0f, 150.0f, 100.0f};
    for (size_t i = 0; i < columns.size(); ++i) {
        mList->AddColumn(columns[i], true);
        mList->SetColumnWidth(i, widths[i]);
    }
    if (sorted) {
        mList->SetSortingEnabled(true);
        mList->Sort();
    }
    mList->mKeyEvent.AddHandler(PageKey(this, &ZTMappingPage::OnListKey));
    SetPane(mFirstPane, mTopPane);

    auto* bottom = new v::GUIView();
    bottom->SetSizing(kStretchBoth);
    auto* bottomLayout = new v::GUILayoutVertical();
    bottomLayout->SetDefaultSizing(kStretchBoth);
    bottom->SetLayout(bottomLayout);

    auto* logBar = Adopt(bottom, new v::GUIView());
    logBar->mBackgroundColor = kBarColor;
    logBar->SetSizing({v::GUISizingMode::STRETCH, v::GUISizingMode::FIT, 1.0f, 1.0f});
    auto* barLayout = new v::GUILayoutRows();
    barLayout->SetDefaultSizing({v::GUISizingMode::DEFAULT, v::GUISizingMode::FIXED, 1.0f, 1.0f});
    barLayout->SetPadding({4.0f, 4.0f, 10.0f, 10.0f});
    barLayout->SetSpacing({10.0f, 5.0f});
    logBar->SetLayout(barLayout);
    auto* logLabel = Adopt(logBar, new v::GUILabel("LOG"));
    logLabel->SetHeight(23.0f);
    logLabel->mBackgroundColor = {0.0f, 0.0f, 0.0f, 0.0f};
    logLabel->SetFitWidth(true);
    mLogEnabledCheckbox = Adopt(logBar, MakeCheckbox("Enabled", 90.0f, 23.0f));
    mMarkerButton = Adopt(logBar, MakeButton("Marker", 90.0f, 23.0f));
    mClearButton = Adopt(logBar, MakeButton("Clear", 90.0f, 23.0f));

    LogArea()->SetFont(ZTEditorServices::Get().GetCodeFont());
    Adopt(bottom, logView);
    SetPane(mSecondPane, bottom);

    // Attached after the initial SetChecked above, so that setting up the box can't run OnCheckbox
    // and be taken for a user's click.
    for (v::GUICheckbox* box : {mEnabledCheckbox, mShowActivityCheckbox, mLogEnabledCheckbox})
        box->mActionEvent.AddHandler(PageChanged(this, &ZTMappingPage::OnCheckbox));
    for (v::GUIButton* button : {mLearnButton, mMarkerButton, mClearButton})
        button->mActionEvent.AddHandler(PageBool(this, &ZTMappingPage::OnButton));
    // Subscribed last, when mList exists: the handlers clear and refill it. The destructor removes
    // these same two.
    if (mMapping) {
        (mMapping->*mChanged).AddHandler(PageChanged(this, &ZTMappingPage::OnMappingsChanged));
        mMapping->mDeletedEvent.AddHandler(PageChanged(this, &ZTMappingPage::OnMappingDeleted));
    }
}

// Gives the target's name and its function's name with a slash between, for example "Blur / radius
// ", or the bare separator when the binding has no target. Both names are cleaned because they end
// up in a label that obeys markup.
std::string ZTMappingPage::TargetText(const ZTMapping::Binding& binding)
{
    if (!binding.target)
        return " /  ";
    signed char function = binding.function;
    return v::GUILogView::CleanValue(binding.target->GetMappableTargetName()) + " / "
        + v::GUILogView::CleanValue(binding.target->GetMappableFunctionName(function)) + " ";
}

v::GUIPopup* ZTMappingPage::MakeModePopup(ZTMappingMode::Type mode)
{
    auto* popup = new v::GUIPopup();
    popup->AddItem("DIRECT", "");
    popup->AddItem("TOGGLE", "");
    // The selection is made before the handler is attached, so filling a row can't be mistaken for
    // the user changing its mode. A mode other than TOGGLE shows as DIRECT.
    popup->SetSelectedIndex(mode == ZTMappingMode::TOGGLE ? 1 : 0);
    popup->mChangeEvent.AddHandler(PageChanged(this, &ZTMappingPage::OnModeChanged));
    return popup;
}

// Rebuilds the whole list instead of patching it. Every row, cell and popup pointer taken before
// the call is stale afterwards, which is why handlers fetch the key before they change a mapping.
void ZTMappingPage::UpdateList()
{
    mList->RemoveAllRows();
    if (mMapping)
        AddRows();
}

bool ZTMappingPage::OnMappingsChanged(void*, v::VoidEventArg&)
{
    UpdateList();
    return false;
}

bool ZTMappingPage::OnMappingDeleted(void*, v::VoidEventArg&)
{
    // Must come before the pointer is cleared, because the OSC page still uses mMapping in its
    // OnMappingGone. Clearing it then stops the destructors from touching the dead manager.
    OnMappingGone();
    mMapping = nullptr;
    mList->RemoveAllRows();
    return false;
}

// The log box works without a manager. The tool bar's Enabled box needs one, as OnEnabledBox
// writes through KindEnabled into the manager.
bool ZTMappingPage::OnCheckbox(void* sender, v::VoidEventArg&)
{
    if (sender == mEnabledCheckbox) {
        if (mMapping)
            OnEnabledBox(mEnabledCheckbox->mChecked);
    } else if (sender == mLogEnabledCheckbox) {
        SetLogEnabled(mLogEnabledCheckbox->mChecked);
    } else if (sender == mShowActivityCheckbox) {
        OnShowActivity(mShowActivityCheckbox->mChecked);
    }
    return true;
}

bool ZTMappingPage::OnButton(void* sender, bool& pressed)
{
    // The event comes with the button's state; acting only when it is no longer pressed gives one
    // action per click.
    if (pressed)
        return true;
    if (sender == mLearnButton) {
        if (mMapping) {
            mMapping->SetLearn(!mMapping->GetLearn());
            // The flag is read back after setting it, so the button shows the state the manager
            // really has.
            mLearnButton->SetSelected(mMapping->GetLearn());
        }
    } else if (sender == mMarkerButton) {
        LogArea()->AddLine("MARKER", Poco::Timestamp());
    } else if (sender == mClearButton) {
        LogArea()->Clear();
    }
    return true;
}

bool ZTMappingPage::OnModeChanged(void* sender, v::VoidEventArg&)
{
    // The cast holds because MakeModePopup is the only place that attaches this handler, and it
    // attaches it to popups.
    auto* popup = static_cast<v::GUIPopup*>(sender);
    if (!popup || !mMapping)
        return true;
    // The manager's change rebuilds the list and frees this popup: read everything first.
    const uint64_t key = RowKey(popup->GetParent());
    // Index 0 is DIRECT and 1 is TOGGLE, the order in which MakeModePopup adds the items; the
    // index is passed on as the mode.
    const int mode = popup->GetSelectedIndex();
    SetMode(key, mode);
    return true;
}

bool ZTMappingPage::OnListKey(void*, v::Display::KeyEventData& key)
{
    // Acts when the key is let go, so holding it down does not remove one mapping after another.
    if ((key.key != kKeyBackspace && key.key != kKeyDelete) || key.action != v::Display::KEY_ACTION_UP)
        return true;
    const int32_t selected = mList->GetSelectedIndex();
    if (selected < 0 || !mMapping)
        return true;
    // The key is taken from the row and not worked out from its position, since sorting moves rows
    // away from the order in which they were added.
    Remove(RowKey(mList->GetRow(static_cast<size_t>(selected))));
    return true;
}

// MIDI

ZTMappingMIDIView::ZTMappingMIDIView(ZTMapping* mapping)
    : ZTMappingPage(mapping, &ZTMapping::mMIDIMappingsChangedEvent)
{
    mLogView = new v::GUIMIDILogView(true);
    Build({"ENDPOINT", "MESSAGE", "TARGET", "MODE"}, true, mLogView);
}

// The activity handler is there only while Show Activity is ticked, but its removal doesn't depend
// on the box. This runs before the base destructor, which removes the shared handlers.
ZTMappingMIDIView::~ZTMappingMIDIView()
{
    if (mMapping)
        mMapping->mMIDIActivityEvent.RemoveHandler(MIDIActivity(this, &ZTMappingMIDIView::OnMappingActivity));
}

// Channel messages are matched with the channel bits clear, so 0x90 gives NOTE_ON but 0x93 would
// give UNKNOWN. From 0xF0 on, the whole byte tells the messages apart.
std::string ZTMappingMIDIView::TypeName(uint32_t type)
{
    switch (type) {
    case 0x80: return "NOTE_OFF";
    case 0x90: return "NOTE_ON";
    case 0xA0: return "POLYPRESSURE";
    case 0xB0: return "CONTROLCHANGE";
    case 0xC0: return "PROGRAMCHANGE";
    case 0xD0: return "CHANNELPRESSURE";
    case 0xE0: return "PITCHBEND";
    case 0xF0: return "SYSTEMEXCLUSIVE";
    case 0xF1: return "QUARTERFRAME";
    case 0xF2: return "SONGPOSITION";
    case 0xF3: return "SONGSELECT";
    case 0xF6: return "TUNEREQUEST";
    case 0xF8: return "CLOCK";
    case 0xFA: return "START";
    case 0xFB: return "CONTINUE";
    case 0xFC: return "STOP";
    case 0xFE: return "ACTIVESENSING";
    case 0xFF: return "SYSTEMRESET";
    default: return "UNKNOWN";
    }
}

void ZTMappingMIDIView::AddRows()
{
    // The list has just dropped its rows, so the old pointers in this map are dead and must go
    // before new ones are entered.
    mRowsByKey.clear();
    // The manager groups records by target; each record gets its own row, so a target with three
    // mappings takes three rows.
    for (const auto& [pair, records] : mMapping->GetMIDIMappingsByTarget()) {
        for (const auto& record : records) {
            const v::MIDIMessage& message = record->source.message;
            const uint32_t type = static_cast<uint32_t>(message.mType);
            // Only these four types show a data byte. For the others the second number field stays
            // empty and is disabled.
            const bool hasData1 = type == 0x80 || type == 0x90 || type == 0xA0 || type == 0xB0;

            auto* cell = new v::GUIView();
            auto* layout = new v::GUILayoutHorizontal();
            layout->SetSpacing({1.0f, 1.0f});
            cell->SetLayout(layout);
            Adopt(cell, new v::GUILabel(TypeName(type)))->SetSizing(kStretchBoth);
            // The message counts channels from 0 and the list from 1: a stored channel 0 reads "1"
            // and 15 reads "16".
            const std::string numbers[2] = {std::to_string(message.mChannel + 1),
                hasData1 ? std::to_string(message.mData1) : std::string()};
            for (size_t i = 0; i < 2; ++i) {
                auto* field = Adopt(cell, new v::GUITextField());
                field->SetWidth(35.0f);
                field->SetSizing({v::GUISizingMode::FIXED, v::GUISizingMode::STRETCH, 1.0f, 1.0f});
                field->SetAlignment(2, 2);
                field->SetText(numbers[i]);
                if (i == 1 && !hasData1)
                    field->SetEnabled(false);
            }
            const std::string& port = record->source.port;
            const uint64_t key = ZTMapping::MappingKey(*record);
            v::GUIPopup* popup = MakeModePopup(record->binding.mode);
            // An empty port shows as "ANY". The port name goes through MakeLabel for cleaning,
            // while TargetText has already cleaned its own parts.
            mList->AddRow({MakeLabel(port.empty() ? "ANY" : port), cell, new v::GUILabel(TargetText(record->binding)),
                              popup},
                {{kHashProperty, Poco::Dynamic::Var(key)}});
            // The popup's parent is the row just made, wherever sorting put it.
            mRowsByKey[key] = popup->GetParent();
        }
    }
}

void ZTMappingMIDIView::SetLogEnabled(bool on)
{
    mLogView->SetEnabled(on);
}

v::GUILogView* ZTMappingMIDIView::LogArea() const
{
    return mLogView->GetLogView();
}

void ZTMappingMIDIView::OnShowActivity(bool on)
{
    if (!mMapping)
        return;
    const MIDIActivity handler(this, &ZTMappingMIDIView::OnMappingActivity);
    // Removing before adding keeps the handler from being registered twice if the box reports
    // being ticked again.
    mMapping->mMIDIActivityEvent.RemoveHandler(handler);
    if (on)
        mMapping->mMIDIActivityEvent.AddHandler(handler);
}

// The manager's rows are about to be removed from the list, so no pointer to them may stay in the
// map.
void ZTMappingMIDIView::OnMappingGone()
{
    mRowsByKey.clear();
}

bool ZTMappingMIDIView::OnMappingActivity(void*, unsigned long& key)
{
    // A page behind another tab is not in the visible hierarchy.
    if (!IsVisibleInHierarchy())
        return false;
    // The lookup can fail for a mapping that has no row in the list; such activity is ignored.
    const auto it = mRowsByKey.find(key);
    if (it == mRowsByKey.end())
        return false;
    // Each new hit overwrites the time, so a mapping in steady use stays lit until 100 ms after
    // its last message.
    it->second->mProperties["tap"] = v::GetElapsedMilliseconds();
    it->second->SetFlag(FLAG_HIGHLIGHT, true);
    return false;
}

void ZTMappingMIDIView::DrawContent(v::Graphics2D&)
{
    ExpireActivity();
}

void ZTMappingMIDIView::ExpireActivity()
{
    const double now = v::GetElapsedMilliseconds();
    for (size_t i = 0; i < mList->GetRowCount(); ++i) {
        v::GUIView* row = mList->GetRow(i);
        if (!row->GetFlag(FLAG_HIGHLIGHT))
            continue;
        // A row hit at 1000 ms is still lit in a draw at 1099 and goes dark in the first draw from
        // 1100 on. Without a draw nothing expires.
        if (now - row->GetProperty<double>("tap", 0.0) >= kActivityMilliseconds)
            row->SetFlag(FLAG_HIGHLIGHT, false);
    }
}

// OSC

ZTMappingOSCView::ZTMappingOSCView(ZTMapping* mapping) : ZTMappingPage(mapping, &ZTMapping::mOSCMappingsChangedEvent)
{
    mLogView = new v::GUIOSCLogView(false);
    Build({"ENDPOINT", "MESSAGE", "TARGET", "MODE"}, false, mLogView);
    // The tool bar isn't kept as a member, so it is reached through one of its children. This
    // works only after Build has made the box.
    v::GUIView* toolbar = mEnabledCheckbox->GetParent();
    mPortLabel = new v::GUILabel();
    mPortLabel->mName = "osc_port";
    mPortLabel->mBackgroundColor = {0.0f, 0.0f, 0.0f, 0.0f};
    mPortLabel->SetFitWidth(true);
    // Index 1 is the place right after the Enabled box, which Build added first.
    toolbar->InsertView(1, mPortLabel);
    mPortLabel->Release();
    if (mMapping)
        mMapping->mOSCInputEvent.AddHandler(PageOSCInput(this, &ZTMappingOSCView::OnOSCInputChanged));
    // Needs mPortLabel, so it comes last. It also replaces the tick that Build took from
    // KindEnabled with the real state of the input.
    ShowOSCInput();
}

ZTMappingOSCView::~ZTMappingOSCView()
{
    if (mMapping)
        mMapping->mOSCInputEvent.RemoveHandler(PageOSCInput(this, &ZTMappingOSCView::OnOSCInputChanged));
    // The log view still exists here, as the panes that own it go only with the base class. Its
    // sockets are dropped whether or not a manager is left.
    mLogView->RemoveAllSockets();
}

bool ZTMappingOSCView::OnOSCInputChanged(void*, v::VoidEventArg&)
{
    ShowOSCInput();
    return false;
}

void ZTMappingOSCView::ShowOSCInput()
{
    // Dropped first because the manager may have closed or replaced its socket since the last
    // call; the current one, if there is one, is added again below.
    mLogView->RemoveAllSockets();
    const bool open = mMapping && mMapping->IsOSCInputOpen();
    mEnabledCheckbox->SetChecked(open);
    if (mMapping && mMapping->GetOSCSocket())
        mLogView->AddSocket(mMapping->GetOSCSocket());
    const int port = mMapping ? mMapping->GetOSCInputPort() : 0;
    const bool refused = mMapping && mMapping->IsOSCInputRefused();
    // No port gives an empty label. With port 9000 it reads "UDP 9000", both open and closed, and
    // only the colour tells the two apart; a refused port gets the message instead.
    mPortLabel->SetText(port <= 0 ? std::string()
                        : refused  ? ZTMessage("UDP %s unavailable", {std::to_string(port)})
                                   : "UDP " + std::to_string(port));
    mPortLabel->mForegroundColor = open ? kPortOpen : refused ? kPortRefused : kPortClosed;
}

// Differs from the base version in also writing the setting. If the input could not be opened, the
// closing ShowOSCInput clears the box that the user has just ticked.
void ZTMappingOSCView::OnEnabledBox(bool on)
{
    KindEnabled() = on;
    // The setting opens or closes the input; the box then shows what came of it.
    if (v::App* app = v::App::GetInstance())
        app->GetConfig().Set<bool>(kConfigMappingOscEnable, on);
    ShowOSCInput();
}

// Rows appear in the manager's order, as this page is built unsorted. No map from key to row is
// kept, since this page lights no rows.
void ZTMappingOSCView::AddRows()
{
    for (const auto& [pair, records] : mMapping->GetOSCMappingsByTarget()) {
        for (const auto& record : records) {
            mList->AddRow({MakeLabel(record->source.sender.toString()), MakeLabel(record->source.address),
                              new v::GUILabel(TargetText(record->binding)), MakeModePopup(record->binding.mode)},
                {{kHashProperty, Poco::Dynamic::Var(ZTMapping::MappingKey(*record))}});
        }
    }
}

void ZTMappingOSCView::SetLogEnabled(bool on)
{
    mLogView->SetEnabled(on);
}

v::GUILogView* ZTMappingOSCView::LogArea() const
{
    return mLogView->GetLogView();
}

// Called while mMapping is still set. The base class clears it right after, and the destructor
// then skips its own RemoveHandler.
void ZTMappingOSCView::OnMappingGone()
{
    // The manager's socket goes with it.
    mMapping->mOSCInputEvent.RemoveHandler(PageOSCInput(this, &ZTMappingOSCView::OnOSCInputChanged));
    mLogView->RemoveAllSockets();
}

void ZTMappingOSCView::LogSend(const Poco::Net::SocketAddress& address, const std::string& pattern, float value)
{
    // Two switches have to be on, the log itself and bit 3 of its flags; otherwise the line isn't
    // even put together.
    if (!mLogView->IsEnabled() || !(mLogView->mLogFlags & (uint64_t(1) << 3)))
        return;
    LogArea()->AddLine("SEND       | ENDPOINT(" + address.toString() + ") ADDRESS("
            + v::GUILogView::CleanValue(pattern) + ") FLOAT(" + Poco::NumberFormatter::format(value) + ")",
        Poco::Timestamp());
}

// Gamepad

ZTMappingGamePadView::ZTMappingGamePadView(ZTMapping* mapping)
    : ZTMappingPage(mapping, &ZTMapping::mGamePadMappingsChangedEvent)
{
    mLogView = new v::GUIGamePadLogView();
    mLogView->SetInputTypeEnabled(0, false);
    mLogView->SetInputTypeEnabled(1, false);
    Build({"CONTROLLER", "INPUT", "TARGET", "MODE"}, false, mLogView);
}

// The controller's name is cleaned by MakeLabel. The input's name comes from the log view's own
// naming function and goes into its label as it is.
void ZTMappingGamePadView::AddRows()
{
    for (const auto& [pair, records] : mMapping->GetGamePadMappingsByTarget()) {
        for (const auto& record : records) {
            mList->AddRow({MakeLabel(record->source.controller),
                              new v::GUILabel(v::GUIGamePadLogView::InputName(record->source.input)),
                              new v::GUILabel(TargetText(record->binding)), MakeModePopup(record->binding.mode)},
                {{kHashProperty, Poco::Dynamic::Var(ZTMapping::MappingKey(*record))}});
        }
    }
}

void ZTMappingGamePadView::SetLogEnabled(bool on)
{
    mLogView->SetEnabled(on);
}

v::GUILogView* ZTMappingGamePadView::LogArea() const
{
    return mLogView->GetLogView();
}

// Panel

ZTMappingView::ZTMappingView(ZTMapping* mapping) : mMapping(mapping ? mapping : ApplicationMapping())
{
    SetSizing(kStretchBoth);
    mMIDIView = new ZTMappingMIDIView(mMapping);
    mOSCView = new ZTMappingOSCView(mMapping);
    mGamePadView = new ZTMappingGamePadView(mMapping);
    AddTab("MIDI", mMIDIView);
    AddTab("OSC", mOSCView);
    AddTab("GAMEPAD", mGamePadView);
    // The tabs now hold the pages; the member pointers stay usable as long as the tab panel keeps
    // them.
    mMIDIView->Release();
    mOSCView->Release();
    mGamePadView->Release();
    SetSelectedTab(0);
    if (mMapping) {
        // From here on the manager reports what it sends to this panel, which passes each report
        // to the MIDI or OSC page. This waits until the pages exist, because both log methods use
        // them without a check.
        mMapping->SetSendLog(this);
        mMapping->mDeletedEvent.AddHandler(PanelDeleted(this, &ZTMappingView::OnMappingDeleted));
    }
}

ZTMappingView::~ZTMappingView()
{
    if (!mMapping)
        return;
    mMapping->mDeletedEvent.RemoveHandler(PanelDeleted(this, &ZTMappingView::OnMappingDeleted));
    // Another panel may have registered itself since; only this panel's own registration is taken
    // back, so the other one keeps getting the reports.
    if (mMapping->GetSendLog() == this)
        mMapping->SetSendLog(nullptr);
}

bool ZTMappingView::OnMappingDeleted(void*, v::VoidEventArg&)
{
    // Keeps the destructor from calling into the deleted manager. The pages have their own
    // handlers for the same event and clear their own pointers.
    mMapping = nullptr;
    return false;
}

void ZTMappingView::LogMIDISend(const std::string& port, const v::MIDIMessage& message)
{
    mMIDIView->mLogView->LogMessage(port, message, false);
}

void ZTMappingView::LogOSCSend(const Poco::Net::SocketAddress& address, const std::string& pattern, float value)
{
    mOSCView->LogSend(address, pattern, value);
}
