/*
 * Builds a settings page for audio devices and keeps it in step with a juce device manager. The
 * constructor makes the rows and controls, then Refresh fills them from the manager's current
 * setup, device and driver type. A user's change comes back through the handlers, which take a
 * fresh copy of the setup, alter the part that belongs to the sending control and apply it; the
 * page is then filled again, directly or through the audio object's change event. List positions
 * link the controls to the driver's data, so the filling code and the handlers must agree on the
 * order of items. The input meter runs apart from this, polled whenever the page is drawn.
 */
#include "v/gui/widgets/v_GUIAudioPreferences.h"

#include "v/audio/devices/v_Audio.h"
#include "v/gui/logs/v_GUILogView.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUIRows.h"
#include "v/gui/widgets/v_GUIScrollPanel.h"
#include "v/gui/widgets/v_GUISlider.h"

#include <Poco/Format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace v {

namespace {

using namespace GUISizingMode;
using SelectionHandler = EventHandler<GUIAudioPreferences, VoidEventArg>;

const ColorRGBA kChannelBackground{0.22f, 0.22f, 0.22f, 1.0f};
// The resting value of the input meter, also shown by the latency slider while no device is open.
// The lower bound in DrawContent's clamp is written out as 0.1 and has to change together with
// this.
constexpr float kMeterFloor = 0.1f;

std::string ToUTF8(const juce::String& text)
{
    return text.toStdString();
}

// Names that drivers report are shown, never read as markup.
std::string Shown(const juce::String& text)
{
    return GUILogView::CleanValue(ToUTF8(text));
}

// Position k of n steps on a slider from 0 to 1; a single step sits at 0.
float StepPosition(int k, int n)
{
    // Three steps sit at 0, 0.5 and 1. The test on n also keeps the division away from zero.
    // OnSelectionChanged does the reverse when it turns a slider value into an index.
    return n > 1 ? static_cast<float>(k) / static_cast<float>(n - 1) : 0.0f;
}

} // namespace

// A localised "buffer_size" must keep both %s, the sample count first and the milliseconds second,
// because FormatBufferSize passes two strings in that order.
std::map<std::string, std::string> GUIAudioPreferences::Strings = {
    {"driver", "Driver"},
    {"output", "Output"},
    {"output_channels", "Output channels"},
    {"input", "Input"},
    {"input_channels", "Input channels"},
    {"sample_rate", "Sample rate"},
    {"latency", "Latency"},
    {"none", "<< none >>"},
    {"test", "Test"},
    {"buffer_size", "%s samples (%s ms)"},
    {"no_device", "No audio device"},
    {"audio_off", "Audio is switched off"},
};

std::string GUIAudioPreferences::Text(const std::string& key)
{
    // A lookup with find leaves the map as it is when a key is absent; operator[] would add an
    // empty entry. The caller then gets an empty caption.
    const auto it = Strings.find(key);
    return it == Strings.end() ? std::string() : it->second;
}

std::string GUIAudioPreferences::FormatBufferSize(int size, double sampleRate)
{
    // Tenths of a millisecond, rounded half away from zero; no rate yet reads as 0.0.
    long long tenths = 0;
    if (sampleRate > 0.0 && std::isfinite(sampleRate)) {
        // 512 samples at 44100 Hz last 11.61 ms, which makes 116.1 tenths, rounded to 116 and
        // printed as "11.6".
        const double value = std::round(static_cast<double>(size) * 1000.0 / sampleRate * 10.0);
        // A tiny rate can push the quotient beyond what a long long holds, and converting such a
        // double is undefined. The bounds lie well inside that range.
        tenths = static_cast<long long>(std::clamp(value, -1.0e15, 1.0e15));
    }
    // The sign is split off because integer division drops it for small values: -5 tenths would
    // give 0 and a remainder of -5. Handled apart, they read as "-0.5".
    const std::string sign = tenths < 0 ? "-" : "";
    const long long magnitude = tenths < 0 ? -tenths : tenths;
    const std::string ms = sign + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
    return Poco::format(Text("buffer_size"), std::to_string(size), ms);
}

std::string GUIAudioPreferences::FormatSampleRate(double rate)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), rate, std::chars_format::fixed);
    // Fixed notation of a very large double can need over 300 digits. to_chars then reports an
    // error instead of overrunning the buffer, and the text is left without a number.
    if (result.ec != std::errc())
        return " Hz";
    return std::string(buffer, result.ptr) + " Hz";
}

GUIAudioPreferences::GUIAudioPreferences() : GUIAudioPreferences(Audio::getInstance()) {}

GUIAudioPreferences::GUIAudioPreferences(Audio* audio)
{
    SetSizing({DEFAULT, FIT, 1.0f, 1.0f});
    auto* layout = new GUILayoutVertical();
    layout->SetSpacing({10.0f, 10.0f});
    SetLayout(layout);

    // Appends a captioned row to the page and returns it. The returned pointer stays usable after
    // Release because the page now holds the row; the same pattern of add, then release, is used
    // for the controls below.
    const auto addRow = [this](const std::string& key, float height) {
        auto* row = new GUIView();
        row->SetSizing({STRETCH, FIXED, 1.0f, 1.0f});
        row->SetHeight(height);
        auto* rowLayout = new GUILayoutHorizontal();
        rowLayout->SetSpacing({10.0f, 0.0f});
        row->SetLayout(rowLayout);
        auto* label = new GUILabel();
        label->mName = key;
        label->mBackgroundColor = ColorRGBA{0.0f, 0.0f, 0.0f, 0.0f};
        label->SetWidth(100.0f);
        label->SetTextAlignment({GUIAlign::END, GUIAlign::CENTER});
        // The status row has no caption: its text stands under the output device.
        label->SetText(key.empty() ? std::string() : Text(key) + ":");
        // Channel rows are 50 high to make room for a list. Their caption is fixed at 25, the
        // height of the other rows, rather than stretched along the whole list.
        const bool channels = key == "output_channels" || key == "input_channels";
        label->SetSizing({FIXED, channels ? FIXED : STRETCH, 1.0f, 1.0f});
        if (channels)
            label->SetHeight(25.0f);
        row->AddView(label);
        label->Release();
        AddView(row);
        row->Release();
        return row;
    };
    // The popups made here share one handler with the latency slider; OnSelectionChanged tells
    // them apart by the sender's address.
    const auto addPopup = [this](GUIView* row, bool withNone) {
        auto* popup = new GUIPopup();
        popup->SetFlag(FLAG_ROUNDED, true);
        popup->SetSizing({STRETCH, STRETCH, 1.0f, 1.0f});
        popup->mChangeEvent.AddHandler(SelectionHandler(this, &GUIAudioPreferences::OnSelectionChanged));
        // This entry stands in until the constructor's Refresh, where FillDevices empties the
        // popup and puts the same entry last.
        if (withNone) {
            popup->AddItem(Text("none"), "");
            popup->SetSelectedIndex(0);
        }
        row->AddView(popup);
        popup->Release();
        return popup;
    };
    const auto addChannelList = [this](GUIView* row) {
        auto* scroll = new GUIScrollPanel();
        scroll->SetFlag(FLAG_ROUNDED, true);
        scroll->SetFlag(FLAG_SHADE, true);
        scroll->SetFlag(FLAG_SHADE_INVERTED, true);
        // Reads the driver popup's colour, so the driver row has to be built before the first
        // channel list.
        scroll->mBackgroundColor = mDriverPopup->mBackgroundColor;
        scroll->SetSizing({STRETCH, STRETCH, 1.0f, 1.0f});
        auto* list = new GUIView();
        list->SetSizing({STRETCH, FIT, 1.0f, 1.0f});
        auto* listLayout = new GUILayoutVertical();
        listLayout->SetDefaultSizing({STRETCH, DEFAULT, 1.0f, 1.0f});
        listLayout->SetPadding({3.0f, 3.0f, 3.0f, 3.0f});
        listLayout->SetSpacing({0.0f, 3.0f});
        list->SetLayout(listLayout);
        scroll->SetContentView(list);
        list->Release();
        row->AddView(scroll);
        scroll->Release();
        // Returns the inner list, not the scroll panel: FillChannels puts the check boxes straight
        // into it, and OnChannelToggled compares a box's parent with it.
        return list;
    };
    // The property is the mark by which SetAdvancedVisible finds these rows again, so a row
    // without it would stay visible when the others are hidden.
    const auto markAdvanced = [this](GUIView* row) {
        row->mProperties["advanced"] = true;
        row->SetVisible(mAdvancedVisible);
    };

    GUIView* row = addRow("driver", 25.0f);
    mDriverPopup = addPopup(row, false);

    row = addRow("output", 25.0f);
    mOutputPopup = addPopup(row, true);
    mTestButton = new GUIButton();
    mTestButton->SetFlag(FLAG_ROUNDED, true);
    mTestButton->SetWidth(50.0f);
    mTestButton->SetSizing({FIXED, STRETCH, 1.0f, 1.0f});
    mTestButton->mLabel->SetText(Text("test"));
    mTestButton->mActionEvent.AddHandler(
        EventHandler<GUIAudioPreferences, bool>(this, &GUIAudioPreferences::OnTestButton));
    row->AddView(mTestButton);
    mTestButton->Release();

    // The empty key gives a row without caption. Refresh shows or hides the whole row through the
    // label's parent, so the label must remain a direct child of it.
    row = addRow("", 25.0f);
    mStatusLabel = new GUILabel();
    mStatusLabel->mBackgroundColor = ColorRGBA{0.0f, 0.0f, 0.0f, 0.0f};
    mStatusLabel->mForegroundColor = kStatusColor;
    mStatusLabel->SetTextAlignment({GUIAlign::START, GUIAlign::CENTER});
    mStatusLabel->SetSizing({STRETCH, STRETCH, 1.0f, 1.0f});
    row->AddView(mStatusLabel);
    mStatusLabel->Release();

    row = addRow("input", 25.0f);
    mInputPopup = addPopup(row, true);
    mInputLevelSlider = new GUISlider();
    mInputLevelSlider->SetFlag(FLAG_ROUNDED, true);
    // Disabled because it serves as a meter: DrawContent sets its value and no change handler is
    // attached.
    mInputLevelSlider->SetEnabled(false);
    mInputLevelSlider->SetValue(kMeterFloor);
    mInputLevelSlider->SetWidth(50.0f);
    mInputLevelSlider->SetSizing({FIXED, STRETCH, 1.0f, 1.0f});
    row->AddView(mInputLevelSlider);
    mInputLevelSlider->Release();

    mOutputChannelsView = addChannelList(addRow("output_channels", 50.0f));
    mInputChannelsView = addChannelList(addRow("input_channels", 50.0f));

    row = addRow("sample_rate", 25.0f);
    mSampleRatePopup = addPopup(row, false);
    markAdvanced(row);
    row->SetMargins({20.0f, 0.0f, 0.0f, 0.0f});

    row = addRow("latency", 25.0f);
    mLatencySlider = new GUISlider();
    mLatencySlider->SetFlag(FLAG_ROUNDED, true);
    mLatencySlider->mShowHandle = true;
    mLatencySlider->SetSizing({STRETCH, STRETCH, 1.0f, 1.0f});
    mLatencySlider->mChangeEvent.AddHandler(SelectionHandler(this, &GUIAudioPreferences::OnSelectionChanged));
    // The stack layout stretches the label over the slider, so that the buffer size reads on top
    // of it.
    auto* stack = new GUILayoutStack();
    stack->SetDefaultSizing({STRETCH, STRETCH, 1.0f, 1.0f});
    mLatencySlider->SetLayout(stack);
    mLatencyLabel = new GUILabel();
    mLatencyLabel->SetShadow(true, mLatencyLabel->mShadowColor);
    mLatencyLabel->mBackgroundColor = ColorRGBA{0.0f, 0.0f, 0.0f, 0.0f};
    mLatencyLabel->SetTextAlignment({GUIAlign::CENTER, GUIAlign::CENTER});
    mLatencyLabel->SetSizing({STRETCH, STRETCH, 1.0f, 1.0f});
    mLatencySlider->AddView(mLatencyLabel);
    mLatencyLabel->Release();
    row->AddView(mLatencySlider);
    mLatencySlider->Release();
    markAdvanced(row);

    // Set only after the controls are built. Until then Manager gives null, so a selection handler
    // called during construction returns before it can write to the device.
    mAudio = audio;
    if (juce::AudioDeviceManager* manager = Manager())
        mInputLevelMeter = manager->getInputLevelGetter();
    // Refresh uses the controls without null checks, so it must come after the last of them is
    // made. The change event is connected after that for the same reason.
    Refresh();
    if (mAudio)
        mAudio->mDeviceChangedEvent.AddHandler(SelectionHandler(this, &GUIAudioPreferences::OnAudioDeviceChanged));
}

// Looks the audio object up without creating it, since a page closed during shutdown must not
// bring a new one to life.
GUIAudioPreferences::~GUIAudioPreferences()
{
    // An audio object deleted before the page has no handler left to remove.
    if (mAudio && Audio::getInstanceWithoutCreating() == mAudio)
        mAudio->mDeviceChangedEvent.RemoveHandler(SelectionHandler(this, &GUIAudioPreferences::OnAudioDeviceChanged));
    mInputLevelMeter = nullptr;
}

// Null stands both for no audio object and for one without a manager. Callers ask at each use and
// keep no pointer between calls.
juce::AudioDeviceManager* GUIAudioPreferences::Manager() const
{
    return mAudio ? mAudio->mDeviceManager.get() : nullptr;
}

// The driver's names come first, in its own order, and "none" last. OnSelectionChanged depends on
// this: with three devices "none" has index 3, just past the names, and so yields an empty device
// name.
void GUIAudioPreferences::FillDevices(GUIPopup* popup, bool input, const juce::String& current)
{
    popup->RemoveAllItems();
    juce::AudioDeviceManager* manager = Manager();
    if (juce::AudioIODeviceType* type = manager ? manager->getCurrentDeviceTypeObject() : nullptr)
        for (const juce::String& name : type->getDeviceNames(input))
            popup->AddItem(Shown(name), "");
    popup->AddItem(Text("none"), "");
    // "None" is selected first and remains so when the setup names no device.
    popup->SetSelectedIndex(static_cast<int32_t>(popup->GetMenu()->GetItemCount()) - 1);
    // The current name goes through the same cleaning as the titles; a raw name could fail to
    // match its own item.
    if (!current.isEmpty())
        popup->SelectByTitle(Shown(current));
}

// Appends one check box per channel, so the caller has to empty the list beforehand. A channel
// beyond the highest set bit of the active set reads as unchecked.
void GUIAudioPreferences::FillChannels(GUIView* list, const juce::StringArray& names, const juce::BigInteger& active)
{
    for (int i = 0; i < names.size(); ++i) {
        auto* box = new GUICheckbox();
        box->SetFlag(FLAG_ROUNDED, true);
        box->mBackgroundColor = kChannelBackground;
        box->SetHeight(17.0f);
        box->SetChecked(active[i]);
        box->mText = Shown(names[i]);
        // The channel's bit number, read back by OnChannelToggled; the box's text is cleaned for
        // display and could not identify the channel.
        box->mProperties["index"] = i;
        box->mActionEvent.AddHandler(SelectionHandler(this, &GUIAudioPreferences::OnChannelToggled));
        list->AddView(box);
        box->Release();
    }
}

// Everything is read anew from the manager and nothing is merged with what the controls showed.
// Without a manager the setup stays at its defaults, and the lists end up empty or with "none"
// alone.
void GUIAudioPreferences::Refresh()
{
    juce::AudioDeviceManager* manager = Manager();
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    juce::AudioIODevice* device = nullptr;
    juce::AudioIODeviceType* type = nullptr;
    if (manager) {
        setup = manager->getAudioDeviceSetup();
        device = manager->getCurrentAudioDevice();
        type = manager->getCurrentDeviceTypeObject();
    }

    mDriverPopup->RemoveAllItems();
    if (manager) {
        // Unlike device names, these titles are left uncleaned, because OnSelectionChanged hands
        // the selected title back to the manager as the type name.
        for (juce::AudioIODeviceType* available : manager->getAvailableDeviceTypes())
            mDriverPopup->AddItem(ToUTF8(available->getTypeName()), "");
        if (type)
            mDriverPopup->SelectByTitle(ToUTF8(type->getTypeName()));
    }

    FillDevices(mOutputPopup, false, setup.outputDeviceName);
    mOutputChannelsView->RemoveAllViews();
    if (device)
        FillChannels(mOutputChannelsView, device->getOutputChannelNames(), setup.outputChannels);

    FillDevices(mInputPopup, true, setup.inputDeviceName);
    mInputChannelsView->RemoveAllViews();
    if (device)
        FillChannels(mInputChannelsView, device->getInputChannelNames(), setup.inputChannels);

    mSampleRatePopup->RemoveAllItems();
    if (device) {
        // Items keep the order of the device's rates, since the handler uses the selected index to
        // pick from that same list.
        for (double rate : device->getAvailableSampleRates())
            mSampleRatePopup->AddItem(FormatSampleRate(rate), "");
        // The match works because both sides use the same formatter, and its shortest exact form
        // gives different rates different titles.
        mSampleRatePopup->SelectByTitle(FormatSampleRate(setup.sampleRate));
    }

    // Nothing sounds without a device: the page says so, and what needs one is out of reach.
    const std::string status = !manager ? Text("audio_off") : !device ? Text("no_device") : std::string();
    mStatusLabel->SetText(status);
    mStatusLabel->GetParent()->SetVisible(!status.empty());
    // Driver and device popups need only a manager, so a device can still be chosen while none is
    // open. The controls in the next loop act on an open device.
    for (GUIView* control : {static_cast<GUIView*>(mDriverPopup), static_cast<GUIView*>(mOutputPopup),
                             static_cast<GUIView*>(mInputPopup)})
        control->SetEnabled(manager != nullptr);
    for (GUIView* control : {static_cast<GUIView*>(mTestButton), static_cast<GUIView*>(mSampleRatePopup),
                             static_cast<GUIView*>(mLatencySlider)})
        control->SetEnabled(device != nullptr);

    mLatencyLabel->SetText("");
    mLatencySlider->SetValue(kMeterFloor);
    if (device) {
        // Sizes are spaced by position, not by value: with 64, 128, 256, 512 and 1024, a current
        // size of 256 has index 2 and sits at 2 / 4 = 0.5.
        const juce::Array<int> sizes = device->getAvailableBufferSizes();
        const int n = sizes.size();
        if (n > 0) {
            // An absent size gives -1, which the slider clamps to 0.
            mLatencySlider->SetValue(n > 1 ? static_cast<float>(sizes.indexOf(setup.bufferSize)) /
                                                 static_cast<float>(n - 1)
                                           : 0.0f);
            mLatencyLabel->SetText(FormatBufferSize(setup.bufferSize, setup.sampleRate));
        }
    }
}

void GUIAudioPreferences::SetAdvancedVisible(bool visible)
{
    if (visible == mAdvancedVisible)
        return;
    mAdvancedVisible = visible;
    std::vector<GUIView*> views;
    FindViewsWithProperty("advanced", views);
    for (GUIView* view : views)
        view->SetVisible(visible);
}

// Polls the meter each time the page is drawn, so the slider moves only as often as drawing
// happens.
void GUIAudioPreferences::DrawContent(Graphics2D&)
{
    if (!mInputLevelMeter)
        return;
    const double level = mInputLevelMeter->getCurrentLevel();
    // The cube root lifts quiet input into view; a silent input rests on the floor.
    double value = level > 0.0 ? std::cbrt(level) + kMeterFloor : kMeterFloor;
    // An infinite level shows as the floor rather than a full meter. A level that is not a number
    // already fails the comparison above.
    if (!std::isfinite(value))
        value = kMeterFloor;
    // A level of 0.001 has the cube root 0.1 and shows as 0.2; from 0.729 upwards the meter is
    // full.
    mInputLevelSlider->SetValue(static_cast<float>(std::clamp(value, 0.1, 1.0)));
}

// Finds the changed control by comparing the sender with the page's own pointers; an unknown
// sender changes nothing. Each path returns true.
bool GUIAudioPreferences::OnSelectionChanged(void* sender, VoidEventArg&)
{
    juce::AudioDeviceManager* manager = Manager();
    if (!manager)
        return true;
    // Starting from the manager's present setup keeps the settings that the sender does not
    // concern.
    juce::AudioDeviceManager::AudioDeviceSetup setup = manager->getAudioDeviceSetup();
    juce::AudioIODevice* device = manager->getCurrentAudioDevice();
    // The error text is not shown: the next refresh shows whatever state the manager reports.
    const auto apply = [&] { manager->setAudioDeviceSetup(setup, true); };
    // Items stand for the driver's names by position (titles are cleaned); the last one is "none".
    const auto chosenDevice = [manager](GUIPopup* popup, bool input) {
        juce::AudioIODeviceType* type = manager->getCurrentDeviceTypeObject();
        const juce::StringArray names = type ? type->getDeviceNames(input) : juce::StringArray();
        const int index = popup->GetSelectedIndex();
        return index >= 0 && index < names.size() ? names[index] : juce::String();
    };

    if (sender == mOutputPopup) {
        setup.outputDeviceName = chosenDevice(mOutputPopup, false);
        // The channel set in the copied setup was chosen for the previous device, so the manager
        // is told to pick defaults for the new one.
        setup.useDefaultOutputChannels = true;
        apply();
        Refresh();
    } else if (sender == mInputPopup) {
        // Drops the meter at once, so that the old device's last level does not linger while the
        // new one opens.
        mInputLevelSlider->SetValue(kMeterFloor);
        setup.inputDeviceName = chosenDevice(mInputPopup, true);
        setup.useDefaultInputChannels = true;
        apply();
        Refresh();
    } else if (sender == mSampleRatePopup) {
        if (!device)
            return true;
        const juce::Array<double> rates = device->getAvailableSampleRates();
        const int index = mSampleRatePopup->GetSelectedIndex();
        // A rate of zero, used when the selection matches no listed rate, leaves the choice to the
        // manager.
        setup.sampleRate = index >= 0 && index < rates.size() ? rates[index] : 0.0;
        apply();
        Refresh();
    } else if (sender == mDriverPopup) {
        // The setup copy is not applied here, as it still names devices of the previous driver.
        manager->setCurrentAudioDeviceType(juce::String::fromUTF8(mDriverPopup->GetSelectedTitle().c_str()), true);
        Refresh();
    } else if (sender == mLatencySlider) {
        if (!device)
            return true;
        const juce::Array<int> sizes = device->getAvailableBufferSizes();
        const int n = sizes.size();
        // With no sizes the highest index would be -1 and there would be nothing to look up.
        if (n == 0)
            return true;
        // Clamping before rounding keeps k within 0 to n - 1. With five sizes a value of 0.6 gives
        // 2.4, so k is 2.
        const int k = static_cast<int>(std::round(std::clamp(mLatencySlider->mValue, 0.0f, 1.0f) * (n - 1)));
        // While the slider is held, only the label and the handle follow, the handle snapping to
        // its step (0.6 becomes 0.5 with five sizes). The device is reconfigured once it is no
        // longer pressed, not at each step of a drag.
        if (mLatencySlider->mPressed) {
            mLatencyLabel->SetText(FormatBufferSize(sizes[k], setup.sampleRate));
            mLatencySlider->SetValue(StepPosition(k, n));
        } else {
            setup.bufferSize = sizes[k];
            // The manager's change report refreshes the page.
            apply();
        }
    }
    return true;
}

bool GUIAudioPreferences::OnChannelToggled(void* sender, VoidEventArg&)
{
    auto* box = static_cast<GUICheckbox*>(sender);
    juce::AudioDeviceManager* manager = Manager();
    if (!box || !manager)
        return true;
    // Channel sets are bounded: a stray index must not grow them without limit.
    const int index = std::clamp(box->GetProperty<int>("index", 0), 0, 255);
    juce::AudioDeviceManager::AudioDeviceSetup setup = manager->getAudioDeviceSetup();
    // The two lists share this handler, and the box's parent tells output from input.
    if (box->GetParent() == mOutputChannelsView) {
        setup.outputChannels.setBit(index, box->mChecked);
        // With the default flag left on, the manager would replace the edited set with its own
        // choice.
        setup.useDefaultOutputChannels = false;
    } else {
        setup.inputChannels.setBit(index, box->mChecked);
        setup.useDefaultInputChannels = false;
    }
    manager->setAudioDeviceSetup(setup, true);
    // The box must not be used from here on: Refresh takes the check boxes out of their lists and
    // builds new ones.
    Refresh();
    return true;
}

bool GUIAudioPreferences::OnTestButton(void*, bool& pressed)
{
    // An action that arrives with pressed false is ignored, so the sound is tied to the press
    // alone.
    if (pressed)
        if (juce::AudioDeviceManager* manager = Manager())
            manager->playTestSound();
    return true;
}

// Keeps the page current when the device changes from elsewhere, and completes a latency change,
// whose handler does not refresh by itself.
bool GUIAudioPreferences::OnAudioDeviceChanged(void*, VoidEventArg&)
{
    Refresh();
    return false;
}

} // namespace v
