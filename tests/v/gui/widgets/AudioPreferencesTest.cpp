// Audio device page against a device type of the test's own: what a refresh shows, and what each
// control writes to the device manager.
#include "WidgetTestSupport.h"

#include "v/audio/devices/v_Audio.h"
#include "v/gui/widgets/v_GUIAudioPreferences.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUISlider.h"

#include <juce_events/juce_events.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace widgettest {
namespace {

// What the next opened test device reports; a forced size stands for a driver that ignores the request.
struct TestDeviceSpec {
    // Used for outputs and inputs alike, and the position in this list is the device index.
    juce::StringArray mDeviceNames{"Test Device"};
    juce::Array<int> mBufferSizes{128, 256, 512, 1024};
    // Zero means that the requested size is honoured.
    int mForcedBufferSize = 0;
};
// Global because JUCE creates the devices itself through the device type, which leaves no place to
// pass a spec in. Tests change it before the device is opened or the page is built.
TestDeviceSpec sTestDeviceSpec;

// A device without hardware: it remembers what open was given and reports it back, so the manager
// and the page see a consistent open device. It drops the callback handed to start and never
// delivers a block of audio.
class TestAudioDevice : public juce::AudioIODevice {
public:
    explicit TestAudioDevice(const juce::String& name) : juce::AudioIODevice(name, "Test") {}

    juce::StringArray getOutputChannelNames() override { return {"Out L", "Out R"}; }
    juce::StringArray getInputChannelNames() override { return {"In L", "In R"}; }
    juce::Array<double> getAvailableSampleRates() override { return {44100.0, 48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return sTestDeviceSpec.mBufferSizes; }
    int getDefaultBufferSize() override
    {
        // A list without 512 falls back to its first entry, so {256} gives 256.
        return sTestDeviceSpec.mBufferSizes.contains(512) ? 512 : sTestDeviceSpec.mBufferSizes.getFirst();
    }
    juce::String open(const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int size) override
    {
        mInputs = inputs;
        mOutputs = outputs;
        mRate = rate;
        // The size reported later is this one, not the requested one, so a forced 300 reaches the
        // page even though the size list lacks it.
        mSize = sTestDeviceSpec.mForcedBufferSize > 0 ? sTestDeviceSpec.mForcedBufferSize : size;
        mOpen = true;
        // An empty string is JUCE's sign that the device opened without error.
        return {};
    }
    void close() override { mOpen = false; }
    bool isOpen() override { return mOpen; }
    void start(juce::AudioIODeviceCallback*) override { mPlaying = true; }
    void stop() override { mPlaying = false; }
    bool isPlaying() override { return mPlaying; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return mSize; }
    double getCurrentSampleRate() override { return mRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return mOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return mInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::BigInteger mInputs, mOutputs;
    double mRate = 44100.0;
    int mSize = 512;
    bool mOpen = false;
    bool mPlaying = false;
};

// Hands the manager devices built from the shared spec. Names are read from the spec on each call,
// so a name added by a test shows up without a rescan.
class TestAudioDeviceType : public juce::AudioIODeviceType {
public:
    TestAudioDeviceType() : juce::AudioIODeviceType("Test") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool) const override { return sTestDeviceSpec.mDeviceNames; }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool) const override
    {
        // JUCE expects -1 when there is no device or its name is not listed.
        return device ? sTestDeviceSpec.mDeviceNames.indexOf(device->getName()) : -1;
    }
    // Lets the output and input be chosen separately, which the tests need in order to set one to
    // none while the other stays open.
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String& output, const juce::String& input) override
    {
        // With the output set to none its name is empty, and the device takes the input's name
        // instead. The caller owns the returned device.
        return new TestAudioDevice(output.isNotEmpty() ? output : input);
    }
};

// The audio object and JUCE's shared objects go before the process ends, as in the program.
class AudioEnvironment : public testing::Environment {
public:
    void TearDown() override
    {
        v::Audio::deleteInstance();
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }
};

class AudioPreferencesTest : public WidgetTest {
protected:
    static void SetUpTestSuite()
    {
        WidgetTest::SetUpTestSuite();
        // The static initializer runs its lambda once per process. Were the suite set up again, a
        // second pass would otherwise add the test device type twice.
        static const bool made = [] {
            testing::AddGlobalTestEnvironment(new AudioEnvironment);
            juce::MessageManager::getInstance();
            v::Audio::getInstance()->mDeviceManager->addAudioDeviceType(std::make_unique<TestAudioDeviceType>());
            return true;
        }();
        (void)made;
    }

    void SetUp() override
    {
        WidgetTest::SetUp();
        // Reset before the manager is touched, because opening a device reads the spec that the
        // previous test may have changed.
        sTestDeviceSpec = {};
        // The caption table is static and shared by all pages, so it is copied here and put back
        // in TearDown; otherwise one test's translated captions would show up in the next.
        mSavedStrings = v::GUIAudioPreferences::Strings;
        Manager().setCurrentAudioDeviceType("Test", true);
        // The manager outlives each test, so everything a test may have altered is set again: both
        // device names, rate, buffer size and the default channel flags.
        Apply([](Setup& setup) {
            setup.outputDeviceName = setup.inputDeviceName = "Test Device";
            setup.sampleRate = 44100.0;
            setup.bufferSize = 512;
            setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        });
    }
    void TearDown() override
    {
        v::GUIAudioPreferences::Strings = mSavedStrings;
        WidgetTest::TearDown();
    }

    using Setup = juce::AudioDeviceManager::AudioDeviceSetup;
    static juce::AudioDeviceManager& Manager() { return *v::Audio::getInstance()->mDeviceManager; }
    static Setup Current() { return Manager().getAudioDeviceSetup(); }
    template <class F>
    static void Apply(F change)
    {
        // The change works on a copy of the current setup, so fields it doesn't touch keep their
        // values. A test that sets only the buffer size keeps the rate picked before it.
        Setup setup = Current();
        change(setup);
        // The manager returns an error text, empty on success. A failed assertion leaves only this
        // helper, not the calling test, and skips the message loop below.
        ASSERT_TRUE(Manager().setAudioDeviceSetup(setup, true).isEmpty());
        // The change broadcast arrives through JUCE's message loop, as in the program.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    static void Pick(v::GUIPopup* popup, const std::string& title)
    {
        v::GUIMenu* menu = popup->GetMenu();
        for (size_t i = 0; i < menu->GetItemCount(); ++i) {
            if (menu->GetItemTitle(i) == title) {
                // The choose event carries no index, so the highlight has to be set before it is
                // raised.
                menu->SetHighlightedIndex(static_cast<int32_t>(i));
                menu->mChooseEvent.Notify(menu, v::VoidEventArg());
                return;
            }
        }
        // Reached only when no title matched; the test then fails here instead of carrying on as
        // if something had been picked.
        ADD_FAILURE() << "no item " << title;
    }
    static std::vector<std::string> Titles(v::GUIPopup* popup)
    {
        std::vector<std::string> titles;
        for (size_t i = 0; i < popup->GetMenu()->GetItemCount(); ++i)
            titles.push_back(popup->GetMenu()->GetItemTitle(i));
        return titles;
    }
    static std::vector<v::GUICheckbox*> Boxes(v::GUIView* list)
    {
        std::vector<v::GUICheckbox*> boxes;
        // The cast is unchecked, so this is only for lists whose children are all checkboxes. The
        // pointers are good until the page rebuilds the list; fetch them again after a click.
        for (v::GUIView* child : list->GetChildren())
            boxes.push_back(static_cast<v::GUICheckbox*>(child));
        return boxes;
    }
    // A release over the box's centre, as a click ends.
    void Click(v::GUICheckbox* box)
    {
        // The centre comes from the box's frame, so the page must have been laid out first.
        const v::Rectangle<float>& frame = box->GetFrame();
        const glm::vec2 centre = box->ConvertToWindow(
            {frame.x + frame.width / 2.0f, frame.y + frame.height / 2.0f});
        box->OnPointerUp(0, centre.x, centre.y, 0);
    }

    // Driver, output and input selectors, test button, sample rate selector, latency slider.
    static std::vector<bool> Enabled(const v::GUIAudioPreferences& page)
    {
        std::vector<bool> enabled;
        for (const v::GUIView* control : std::initializer_list<const v::GUIView*>{
                 page.mDriverPopup, page.mOutputPopup, page.mInputPopup, page.mTestButton, page.mSampleRatePopup,
                 page.mLatencySlider})
            enabled.push_back(control->IsEnabled());
        return enabled;
    }

    std::map<std::string, std::string> mSavedStrings;
};

TEST_F(AudioPreferencesTest, RefreshShowsTheDeviceManagersState)
{
    v::RefOwner<v::GUIAudioPreferences> page(new v::GUIAudioPreferences());
    ASSERT_EQ(page->mAudio, v::Audio::getInstance());
    EXPECT_EQ(page->mDriverPopup->GetSelectedTitle(), "Test");
    EXPECT_EQ(Titles(page->mOutputPopup), (std::vector<std::string>{"Test Device", "<< none >>"}));
    EXPECT_EQ(page->mOutputPopup->GetSelectedTitle(), "Test Device");
    EXPECT_EQ(page->mInputPopup->GetSelectedTitle(), "Test Device");
    EXPECT_EQ(Titles(page->mSampleRatePopup), (std::vector<std::string>{"44100 Hz", "48000 Hz"}));
    EXPECT_EQ(page->mSampleRatePopup->GetSelectedIndex(), 0);
    // 512 is at index 2 of four sizes, and the slider spreads the indices evenly from 0 to 1: 2 /
    // (4 - 1).
    EXPECT_FLOAT_EQ(page->mLatencySlider->mValue, 2.0f / 3.0f);
    // 512 samples / 44100 Hz = 11.6 ms.
    EXPECT_EQ(page->mLatencyLabel->GetText(), "512 samples (11.6 ms)");
    ASSERT_EQ(page->mInputChannelsView->GetChildren().size(), 2u);
    EXPECT_EQ(Boxes(page->mInputChannelsView)[1]->mText, "In R");

    // Silence rests the meter on its floor.
    page->DrawContent(*mGraphics);
    EXPECT_FLOAT_EQ(page->mInputLevelSlider->mValue, 0.1f);

    // A rate picked from the list is applied and shown with its own duration.
    Pick(page->mSampleRatePopup, "48000 Hz");
    EXPECT_EQ(Current().sampleRate, 48000.0);
    EXPECT_EQ(page->mSampleRatePopup->GetSelectedTitle(), "48000 Hz");
    EXPECT_EQ(page->mLatencyLabel->GetText(), "512 samples (10.7 ms)");

    // A change made elsewhere reaches the page through the audio object's event.
    Apply([](Setup& setup) { setup.bufferSize = 128; });
    // The rate is still 48000 from the pick above, hence 128 / 48000 = 2.7 ms and not the 2.9 ms
    // it would be at 44100.
    EXPECT_EQ(page->mLatencyLabel->GetText(), "128 samples (2.7 ms)");
    EXPECT_FLOAT_EQ(page->mLatencySlider->mValue, 0.0f);
}

TEST_F(AudioPreferencesTest, UntickingAChannelClearsItsBitAndTheDefaultChannelsFlag)
{
    // Only bit 0 is set, so the two boxes start out different. The default flag has to be off, or
    // JUCE would replace this mask with its default channels.
    Apply([](Setup& setup) {
        setup.outputChannels = 1;
        setup.useDefaultOutputChannels = false;
    });
    v::RefOwner<v::GUIAudioPreferences> page(new v::GUIAudioPreferences());
    page->SetFrame({0.0f, 0.0f, 400.0f, 400.0f});
    // The boxes sit five levels down: more passes than a plain settle.
    Settle(*page);
    Settle(*page);
    ASSERT_GT(Boxes(page->mOutputChannelsView)[0]->GetWidth(), 100.0f);
    std::vector<v::GUICheckbox*> boxes = Boxes(page->mOutputChannelsView);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->GetHeight(), 17.0f);
    EXPECT_EQ(boxes[0]->mText, "Out L");
    EXPECT_TRUE(boxes[0]->mChecked);
    EXPECT_FALSE(boxes[1]->mChecked);

    // The click rebuilds the list that holds the clicked box.
    Click(boxes[0]);
    EXPECT_FALSE(Current().outputChannels[0]);
    EXPECT_FALSE(Current().useDefaultOutputChannels);
    // The pointers fetched before the click belong to the old list, so the boxes are looked up
    // again.
    boxes = Boxes(page->mOutputChannelsView);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_FALSE(boxes[0]->mChecked);

    // Rebuilt boxes have to be laid out again before a click can be aimed at their centre.
    Settle(*page);
    Settle(*page);
    Click(Boxes(page->mInputChannelsView)[1]);
    // The default had both input channels on; unticking the second must clear bit 1 alone and
    // leave bit 0 set.
    EXPECT_TRUE(Current().inputChannels[0]);
    EXPECT_FALSE(Current().inputChannels[1]);
    EXPECT_FALSE(Current().useDefaultInputChannels);
}

TEST_F(AudioPreferencesTest, NoneStoresAnEmptyDeviceNameAndNoDeviceEmptiesTheControls)
{
    v::RefOwner<v::GUIAudioPreferences> page(new v::GUIAudioPreferences());
    Pick(page->mOutputPopup, "<< none >>");
    // The menu's extra entry stands for an empty name; its title must not reach the setup.
    EXPECT_EQ(Current().outputDeviceName, "");
    EXPECT_EQ(page->mOutputPopup->GetSelectedTitle(), "<< none >>");
    // The input device stays open and still lists its channels.
    EXPECT_EQ(page->mInputChannelsView->GetChildren().size(), 2u);

    Pick(page->mInputPopup, "<< none >>");
    EXPECT_EQ(Current().inputDeviceName, "");
    // Only with both names empty does the manager have no device at all.
    EXPECT_EQ(Manager().getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE(page->mOutputChannelsView->GetChildren().empty());
    EXPECT_TRUE(page->mInputChannelsView->GetChildren().empty());
    EXPECT_TRUE(Titles(page->mSampleRatePopup).empty());
    EXPECT_EQ(page->mLatencyLabel->GetText(), "");
    // With no sizes there is no index to show, and the slider rests at 0.1, which differs from the
    // 0.0 of the smallest size.
    EXPECT_FLOAT_EQ(page->mLatencySlider->mValue, 0.1f);
    // Without a device the rate and latency controls change nothing.
    page->mLatencySlider->mChangeEvent.Notify(page->mLatencySlider, v::VoidEventArg());
    // Both events are raised by hand, so the handlers run even though the controls are disabled
    // and have to cope with the missing device themselves.
    page->mSampleRatePopup->mChangeEvent.Notify(page->mSampleRatePopup, v::VoidEventArg());
    // The page says so, and what needs a device is out of reach; a device can still be chosen.
    EXPECT_TRUE(page->mStatusLabel->GetParent()->IsVisible());
    EXPECT_EQ(page->mStatusLabel->GetText(), "No audio device");
    EXPECT_EQ(Enabled(*page), (std::vector<bool>{true, true, true, false, false, false}));

    // Choosing an output alone is enough to open a device again; the input is still set to none.
    Pick(page->mOutputPopup, "Test Device");
    EXPECT_EQ(Current().outputDeviceName, "Test Device");
    EXPECT_EQ(page->mOutputChannelsView->GetChildren().size(), 2u);
    EXPECT_FALSE(page->mStatusLabel->GetParent()->IsVisible());
    EXPECT_EQ(Enabled(*page), std::vector<bool>(6, true));
}

TEST_F(AudioPreferencesTest, DriverNamesAreShownCleanAndChosenAsTheDriverGaveThem)
{
    // The literal is split after \x1b because a hex escape takes in every hex digit that follows,
    // and "cff0000ff" consists of nothing else.
    const juce::String odd = juce::String::fromUTF8("Odd\x1b" "cff0000ffName");
    sTestDeviceSpec.mDeviceNames.add(odd);
    v::RefOwner<v::GUIAudioPreferences> page(new v::GUIAudioPreferences());
    // The escape character appears as the three UTF-8 bytes of U+FFFD, the replacement character,
    // while the rest of the name is left as it was.
    EXPECT_EQ(Titles(page->mOutputPopup),
              (std::vector<std::string>{"Test Device", "Odd\xef\xbf\xbd" "cff0000ffName", "<< none >>"}));
    // Picked by index, since the title shown no longer equals the name that must be stored.
    page->mOutputPopup->GetMenu()->SetHighlightedIndex(1);
    page->mOutputPopup->GetMenu()->mChooseEvent.Notify(page->mOutputPopup->GetMenu(), v::VoidEventArg());
    EXPECT_EQ(Current().outputDeviceName, odd);
    EXPECT_EQ(page->mOutputPopup->GetSelectedIndex(), 1);
}

TEST_F(AudioPreferencesTest, TheLatencySliderSitsAtTheSizesIndex)
{
    // Each row gives the sizes the device offers, the size it forces (0 for none), and the slider
    // position and label expected from them.
    struct Row {
        juce::Array<int> sizes;
        int forced;
        float slider;
        const char* text;
    };
    const Row rows[] = {
        {{128, 256, 512, 1024}, 0, 2.0f / 3.0f, "512 samples (11.6 ms)"},
        {{128, 256, 512, 1024}, 300, 0.0f, "300 samples (6.8 ms)"}, // a size the list lacks
        {{256}, 0, 0.0f, "256 samples (5.8 ms)"},                   // one size: no division by zero
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        sTestDeviceSpec.mBufferSizes = row.sizes;
        sTestDeviceSpec.mForcedBufferSize = row.forced;
        // With the device still open, applying an unchanged setup would do nothing. Closing it
        // makes the next Apply open a new device, which reads the altered spec. In the last row
        // the size in the setup is not on offer, so the device's default of 256 is used.
        Manager().closeAudioDevice();
        Apply([](Setup&) {});
        v::RefOwner<v::GUIAudioPreferences> page(new v::GUIAudioPreferences());
        EXPECT_FLOAT_EQ(page->mLatencySlider->mValue, row.slider);
        EXPECT_EQ(page->mLatencyLabel->GetText(), row.text);
    }
    // A setup without a rate yet has no duration to divide out.
    EXPECT_EQ(v::GUIAudioPreferences::FormatBufferSize(512, 0.0), "512 samples (0.0 ms)");
    // A fraction is kept, whereas whole rates are shown without decimals.
    EXPECT_EQ(v::GUIAudioPreferences::FormatSampleRate(44100.5), "44100.5 Hz");
}

TEST_F(AudioPreferencesTest, DraggingTheLatencyPreviewsAndTheReleaseApplies)
{
    v::RefOwner<v::GUIAudioPreferences> page(new v::GUIAudioPreferences());
    v::GUISlider* slider = page->mLatencySlider;
    // The pressed flag is what tells a drag from a release in the slider's change handler.
    slider->mPressed = true;
    // 0.3 * 3 = 0.9 rounds to index 1, which is 256 samples, and the slider snaps to 1/3.
    slider->mValue = 0.3f;
    slider->mChangeEvent.Notify(slider, v::VoidEventArg());
    EXPECT_EQ(page->mLatencyLabel->GetText(), "256 samples (5.8 ms)");
    EXPECT_FLOAT_EQ(slider->mValue, 1.0f / 3.0f);
    // The setup must stay as it was during the drag, as applying each step would reopen the device
    // again and again.
    EXPECT_EQ(Current().bufferSize, 512);

    slider->mPressed = false;
    // 0.9 * 3 = 2.7 rounds to index 3, the last size.
    slider->mValue = 0.9f;
    slider->mChangeEvent.Notify(slider, v::VoidEventArg());
    EXPECT_EQ(Current().bufferSize, 1024);
    // The setup has already changed, but the manager's broadcast only arrives once the message
    // loop runs.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(page->mLatencyLabel->GetText(), "1024 samples (23.2 ms)");
    EXPECT_FLOAT_EQ(slider->mValue, 1.0f);
}

TEST_F(AudioPreferencesTest, CaptionsComeFromTheSharedTableAndAdvancedRowsHide)
{
    // The table is filled in before the page is built, because the captions are taken from it
    // during construction.
    v::GUIAudioPreferences::Strings["driver"] = "Pilote";
    // The first %s receives the sample count and the second the milliseconds, so a translation has
    // to keep that order.
    v::GUIAudioPreferences::Strings["buffer_size"] = "%s サンプル (%s ミリ秒)";
    v::RefOwner<v::GUIAudioPreferences> page(new v::GUIAudioPreferences());
    // The cast relies on the layout: the page's first child is the driver row, and that row's
    // first child is its label.
    auto* driverLabel = static_cast<v::GUILabel*>(page->GetChildren()[0]->GetChildren()[0]);
    EXPECT_EQ(driverLabel->GetText(), "Pilote:");
    EXPECT_EQ(page->mLatencyLabel->GetText(), "512 サンプル (11.6 ミリ秒)");

    std::vector<v::GUIView*> advanced;
    page->FindViewsWithProperty("advanced", advanced);
    ASSERT_EQ(advanced.size(), 2u);
    EXPECT_EQ(advanced[0], page->mSampleRatePopup->GetParent());
    page->SetAdvancedVisible(false);
    // The repeated hide must have no further effect: the single show below has to bring the rows
    // back.
    page->SetAdvancedVisible(false);
    for (v::GUIView* row : advanced)
        EXPECT_FALSE(row->IsVisible());
    page->SetAdvancedVisible(true);
    EXPECT_TRUE(advanced[1]->IsVisible());
}

TEST_F(AudioPreferencesTest, WithoutAnAudioObjectThePageIsEmptyAndInert)
{
    // An explicit null takes the place of the shared audio object, which still exists and lets the
    // test check that nothing was written to it.
    v::RefOwner<v::GUIAudioPreferences> page(new v::GUIAudioPreferences(nullptr));
    EXPECT_TRUE(Titles(page->mDriverPopup).empty());
    EXPECT_EQ(Titles(page->mOutputPopup), std::vector<std::string>{"<< none >>"});
    Pick(page->mOutputPopup, "<< none >>");
    bool pressed = true;
    page->OnTestButton(page->mTestButton, pressed);
    page->DrawContent(*mGraphics);
    // The pick above would have stored an empty name had it reached the manager.
    EXPECT_EQ(Current().outputDeviceName, "Test Device");
    EXPECT_TRUE(page->mStatusLabel->GetParent()->IsVisible());
    EXPECT_EQ(page->mStatusLabel->GetText(), "Audio is switched off");
    // The selectors are off as well here, unlike the case with no device, where they stay usable
    // so that one can be chosen.
    EXPECT_EQ(Enabled(*page), std::vector<bool>(6, false));
}

} // namespace
} // namespace widgettest
