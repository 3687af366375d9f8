/*
 * Builds the MIDI page: a checkbox, bound to a setting, for creating a virtual input, and lists of
 * the ports that are not virtual, with one checkbox per port. The port boxes are not bound to
 * config keys; UpdateEndpointLists ticks them from each endpoint's mActive, and OnValueChanged
 * writes a click back to it. The manager's added, removed and changed events all lead to a full
 * rebuild of both lists. The page is registered for those events from the constructor to the
 * destructor.
 */
#include "ui/options/ZTOptionsView.h"

#include "app/ZTApplicationServices.h"
#include "app/ZTConfigKeys.h"
#include "app/ZTLocalization.h"
#include "ui/options/ZTOptionsParts.h"

#include "v/gui/logs/v_GUILogView.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIScrollPanel.h"
#include "v/gui/widgets/v_GUISection.h"
#include "v/midi/ports/v_MIDI.h"

#include <atomic>

using namespace v::GUISizingMode;

namespace {

using EndpointHandler = v::EventHandler<ZTOptionsMIDIView, v::MIDIEndpoint*>;

// A titled section in the row holding a scrolling column; returns the column.
v::GUIView* AddPortList(v::GUIView* row, const std::string& title, v::GUISection** sectionOut)
{
    auto* section = new v::GUISection();
    section->mTitleLabel->SetText(title);
    row->AddView(section);
    section->Release();
    *sectionOut = section;

    // The panel's height is fixed while the list inside grows with its boxes, so a long list
    // scrolls. Boxes are 15 high and 3 apart: eight need 8 x 15 + 7 x 3 + 2 for padding = 143 and
    // fit in 150, a ninth makes 161.
    auto* panel = new v::GUIScrollPanel();
    panel->SetSizing({STRETCH, FIXED, 1.0f, 1.0f});
    panel->SetHeight(150.0f);
    section->mContent->AddView(panel);
    panel->Release();

    auto* list = new v::GUIView();
    list->mBackgroundColor = v::kColorTransparent;
    list->SetFlag(v::GUIView::FLAG_CLIP, true);
    list->SetSizing({STRETCH, FIT, 1.0f, 1.0f});
    auto* layout = new v::GUILayoutVertical();
    layout->SetSpacing({0.0f, 3.0f});
    layout->SetPadding({1.0f, 1.0f, 1.0f, 1.0f});
    layout->SetDefaultSizing({STRETCH, FIXED, 1.0f, 1.0f});
    list->SetLayout(layout);
    panel->SetContentView(list);
    list->Release();
    return list;
}

} // namespace

ZTOptionsMIDIView::ZTOptionsMIDIView() : ZTOptionsPage("midi")
{
    v::GUISection* section = ZTAddOptionsSection(this, ZTLocalize(ZTText::VIRTUAL_PORTS));
    mCreateInputCheckbox =
        ZTAddOptionsCheckbox(section->mContent, ZTLocalize(ZTText::CREATE_MIDI_INPUT), 200.0f, 18.0f);
    Bind(kConfigMappingMidiInputPort, ZTOptionBinding::CHECK, mCreateInputCheckbox);

    v::GUIView* row = ZTAddOptionsRow(this, {STRETCH, FIT, 1.0f, 1.0f}, 2.0f);
    row->GetLayout()->SetDefaultSizing({STRETCH, FIT, 1.0f, 1.0f});
    v::GUISection* inputs = nullptr;
    v::GUISection* outputs = nullptr;
    mInputList = AddPortList(row, ZTLocalize(ZTText::INPUTS), &inputs);
    mOutputList = AddPortList(row, ZTLocalize(ZTText::OUTPUTS), &outputs);
    // Outputs are kept up to date but not offered.
    outputs->SetVisible(false);

    UpdateEndpointLists();
    if (v::MIDI* midi = ZTApplicationServices::Get().GetMIDI(true)) {
        // The destructor builds an equal handler, same object and same method, to find these
        // registrations again; the two have to change together.
        const EndpointHandler handler(this, &ZTOptionsMIDIView::OnEndpointsChanged);
        midi->mEndpointAdded.AddHandler(handler);
        midi->mEndpointRemoved.AddHandler(handler);
        midi->mEndpointChanged.AddHandler(handler);
    }
    Observe();
}

// The manager can outlive the page, and a port event arriving after that would call into a
// destroyed object if the handlers stayed registered.
ZTOptionsMIDIView::~ZTOptionsMIDIView()
{
    // Never makes the manager just to leave it.
    if (v::MIDI* midi = ZTApplicationServices::Get().GetMIDI(false)) {
        const EndpointHandler handler(this, &ZTOptionsMIDIView::OnEndpointsChanged);
        midi->mEndpointAdded.RemoveHandler(handler);
        midi->mEndpointRemoved.RemoveHandler(handler);
        midi->mEndpointChanged.RemoveHandler(handler);
    }
}

void ZTOptionsMIDIView::UpdateEndpointLists()
{
    v::MIDI* midi = ZTApplicationServices::Get().GetMIDI(true);
    if (!midi)
        return;
    const v::EventHandler<ZTOptionsPage, v::VoidEventArg> handler(this, &ZTOptionsPage::OnValueChanged);
    const auto fill = [&handler](v::GUIView* list, const std::vector<v::MIDIEndpoint*>& endpoints) {
        // Emptying the list first keeps ports from appearing twice after a rebuild. No tick is
        // lost with the old boxes, because the state lives in the endpoint and is read back from
        // mActive.
        list->RemoveAllViews();
        for (const v::MIDIEndpoint* endpoint : endpoints) {
            if (endpoint->mVirtual)
                continue;
            auto* box = new v::GUICheckbox(endpoint->mActive.load());
            box->SetSizing({STRETCH, FIXED, 1.0f, 1.0f});
            box->SetHeight(15.0f);
            box->mFontSize -= 1;
            box->SetFlag(v::GUIView::FLAG_ROUNDED, true);
            // The name finds the port again; the caption is text from a device and shown cleaned.
            box->mName = endpoint->mName;
            box->mText = v::GUILogView::CleanValue(endpoint->mName);
            box->mActionEvent.AddHandler(handler);
            list->AddView(box);
            box->Release();
        }
    };
    fill(mInputList, midi->GetInputEndpoints());
    fill(mOutputList, midi->GetOutputEndpoints());
}

bool ZTOptionsMIDIView::OnEndpointsChanged(void*, v::MIDIEndpoint*&)
{
    UpdateEndpointLists();
    return false;
}

bool ZTOptionsMIDIView::OnValueChanged(void* sender, v::VoidEventArg& arg)
{
    if (sender == mCreateInputCheckbox)
        return ZTOptionsPage::OnValueChanged(sender, arg);
    // Only the port boxes of this page carry this handler besides the create-input box.
    auto* box = static_cast<v::GUICheckbox*>(sender);
    // The parent list tells the direction. The name alone could not, since a device may use the
    // same name for its input and its output.
    const bool input = box && box->GetParent() == mInputList;
    if (!box || (!input && box->GetParent() != mOutputList))
        return true;
    v::MIDI* midi = ZTApplicationServices::Get().GetMIDI(true);
    if (!midi)
        return true;
    // Looked up by name at the time of the click, so no box holds a pointer to an endpoint that
    // may have been unplugged. A port no longer found is left alone.
    v::MIDIEndpoint* endpoint = input ? midi->FindInputEndpoint(box->mName) : midi->FindOutputEndpoint(box->mName);
    if (endpoint)
        endpoint->mActive.store(box->mChecked, std::memory_order_seq_cst);
    return true;
}
